/*
 * Checks that SecretServiceStore fails plainly when no Secret Service can be reached. Storing,
 * reading and removing must each give a failure and print one line that names the action and the
 * key but not the secret. The home folder is then searched for the secret, to show that it was not
 * put in a file instead.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "platform/SecretServiceStore.h"

namespace ondrel::platform {
namespace {

// This program runs with DBUS_SESSION_BUS_ADDRESS pointing at no bus (see
// CMakeLists.txt), as a desktop session without a Secret Service.

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a last newline, end is npos and the length is huge, but substr() stops at the
        // end of the text. "a\n" gives one line, not a second empty one.
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(SecretStoreNoServiceTest, EveryCallFailsWithOneClearLine) {
    SecretServiceStore store;
    const QString secret = QStringLiteral("no-service-secret-4f1c9e");

    // what serves twice: as the name of the case and as the verb expected in the message, such as
    // cannot store "auth_token".
    struct Call {
        const char* what;
        std::function<bool()> run;
    };
    const Call calls[] = {
        {"store", [&] { return store.set(QStringLiteral("auth_token"), secret); }},
        {"read", [&] { return store.get(QStringLiteral("auth_token")).has_value(); }},
        {"remove", [&] { return store.remove(QStringLiteral("auth_token")); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        ::testing::internal::CaptureStdout();
        const bool result = call.run();
        const auto out = lines(::testing::internal::GetCapturedStdout());
        EXPECT_FALSE(result);
        // Has to be fatal, because the checks below read out[0].
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NE(out[0].find(std::string("cannot ") + call.what + " \"auth_token\""),
                  std::string::npos)
            << out[0];
        EXPECT_NE(out[0].find("Secret Service"), std::string::npos) << out[0];
        EXPECT_EQ(out[0].find(secret.toStdString()), std::string::npos) << "value logged";
    }

    // Nothing fell back to a file: no file under the test desktop's home holds it.
    const QString home = qEnvironmentVariable("HOME");
    const QString root = qEnvironmentVariable("ONDREL_TEST_ENV_ROOT");
    // An unset root reads as an empty string, with which every path starts, so it is tested on its
    // own.
    if (root.isEmpty() || !home.startsWith(root)) {
        GTEST_SKIP() << "not inside scripts/test-env: the home folder is not searched";
    }
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
        }
    }
}

}  // namespace
}  // namespace ondrel::platform
