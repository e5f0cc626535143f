#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/SecretServiceStore.h"
#include "platform/UserDefaults.h"
#include "support/TestDesktop.h"

namespace ondrel::platform {
namespace {

// Runs against the unlocked keyring of scripts/test-env, and only there: anywhere
// else these tests would write to the user's own keyring and settings. Each test
// uses names of its own, so tests running at the same time do not meet.
class SecretServiceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = test::outsideTestDesktop()) {
            GTEST_SKIP() << *why;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix = QStringLiteral("test.%1.").arg(info->name());
    }

    QString name(const char* base) const { return prefix + base; }

    SecretServiceStore store;
    QString prefix;
};

TEST_F(SecretServiceStoreTest, RoundTripsValuesThroughTheKeyring) {
    const QString values[] = {
        QStringLiteral("ya29.a0AfH6SMBx-token_with.all~kinds/of+chars="),
        QStringLiteral("ünïcödé ✓ and spaces"),
        QString(4096, u'x'),
    };
    for (const QString& value : values) {
        ASSERT_TRUE(store.set(name("auth_token"), value));
        EXPECT_EQ(store.get(name("auth_token")), value);
    }
}

TEST_F(SecretServiceStoreTest, NamesAreIndependentAndRemovalIsFinal) {
    ASSERT_TRUE(store.set(name("auth_token"), QStringLiteral("access")));
    ASSERT_TRUE(store.set(name("refresh_token"), QStringLiteral("refresh")));
    EXPECT_EQ(store.get(name("auth_token")), QStringLiteral("access"));
    EXPECT_EQ(store.get(name("refresh_token")), QStringLiteral("refresh"));

    EXPECT_TRUE(store.remove(name("auth_token")));
    EXPECT_EQ(store.get(name("auth_token")), std::nullopt);
    EXPECT_EQ(store.get(name("refresh_token")), QStringLiteral("refresh"));

    // Removing what is not there is no failure.
    EXPECT_TRUE(store.remove(name("auth_token")));
    EXPECT_EQ(store.get(name("never_set")), std::nullopt);
}

TEST_F(SecretServiceStoreTest, TheSecretIsInTheKeyringItselfUnderItsName) {
    // Another process reads it back through the Secret Service, so the value is
    // neither kept in this process nor under some other attribute.
    ASSERT_TRUE(store.set(name("auth_token"), QStringLiteral("seen-by-secret-tool")));
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("name"), name("auth_token")});
    ASSERT_TRUE(tool.waitForFinished(10'000)) << "secret-tool did not answer";
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardOutput(), "seen-by-secret-tool");
}

TEST_F(SecretServiceStoreTest, SecretsNeverReachTheSettingsFile) {
    // The sign-in keeps its flag and expiry in the user defaults and its tokens
    // here; the settings file must hold the first two and neither token.
    UserDefaults& defaults = UserDefaults::standard();
    const QString access = QStringLiteral("ya29.access-value-7d3f");
    const QString refresh = QStringLiteral("1//refresh-value-9b2e");
    ASSERT_TRUE(store.set(name("auth_token"), access));
    ASSERT_TRUE(store.set(name("refresh_token"), refresh));
    defaults.setBool(name("logged_in"), true);
    defaults.setDate(name("expires_in"), QDateTime::currentDateTimeUtc().addSecs(3600));
    ASSERT_TRUE(defaults.synchronize());

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << defaults.filePath().toStdString();
    const QByteArray ini = file.readAll();
    EXPECT_TRUE(ini.contains(name("logged_in").toUtf8()));
    EXPECT_FALSE(ini.contains(access.toUtf8()));
    EXPECT_FALSE(ini.contains(refresh.toUtf8()));
}

}  // namespace
}  // namespace ondrel::platform
