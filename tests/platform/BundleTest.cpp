/*
 * Checks how Bundle finds resource files and reads values from Info.json, first in the build tree
 * and then in a scratch folder. ONDREL_RESOURCE_DIR picks between the two: the plain tests need it
 * empty, while the fixture points it at a temporary folder before each test and unsets it
 * afterwards. Both groups ask the same Bundle::main(), so a changed variable has to take effect on
 * the next call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Bundle.h"

namespace ondrel::platform {
namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from this helper alone, so after a failed open the calling test still
    // runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

TEST(BundleTest, BuildTreeResourcesSitBesideTheExecutable) {
    // An inherited value would replace the build tree's folder and make the expected path below
    // wrong.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("ONDREL_RESOURCE_DIR"));
    // The path is cleaned as text, since the executable is a file and not a folder:
    // /b/bin/t/../../share/ondrel becomes /b/share/ondrel.
    const QString expected =
        QDir::cleanPath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath() +
                        QStringLiteral("/../../share/ondrel"));
    EXPECT_EQ(Bundle::main().resourceDirectory(), expected);

    const QUrl info = Bundle::main().urlForResource(QStringLiteral("Info"), QStringLiteral("json"));
    ASSERT_TRUE(info.isValid());
    EXPECT_TRUE(info.isLocalFile());
    EXPECT_EQ(info.toLocalFile(), expected + QStringLiteral("/Info.json"));
}

TEST(BundleTest, InfoValuesComeFromTheProject) {
    EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("CFBundleName")), ONDREL_TEST_PROJECT_NAME);
    EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("CFBundleShortVersionString")),
              ONDREL_TEST_PROJECT_VERSION);
    EXPECT_TRUE(Bundle::main()
                    .infoValue(QStringLiteral("NSHumanReadableCopyright"))
                    .startsWith(QStringLiteral("Copyright")));
    EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("NoSuchKey")), QString());
}

class BundleOverrideTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("ONDREL_RESOURCE_DIR", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("ONDREL_RESOURCE_DIR"); }

    QTemporaryDir dir;
};

TEST_F(BundleOverrideTest, FindsExactlyTheFilesThatExist) {
    writeFile(dir.filePath("begin_prompt.mp3"), "ID3");
    writeFile(dir.filePath("ui/LoginView.ui"), "<ui/>");
    writeFile(dir.filePath("README"), "x");
    QDir().mkpath(dir.filePath("basic9.html"));  // a folder is no resource

    struct Case {
        const char* name;
        const char* extension;
        const char* file;  // nullptr: no resource
    };
    // An empty extension adds no dot, so README is found as it is, and a name may carry a
    // subfolder. Begin_prompt must miss, which takes a case-sensitive file system.
    const Case cases[] = {
        {"begin_prompt", "mp3", "begin_prompt.mp3"},
        {"ui/LoginView", "ui", "ui/LoginView.ui"},
        {"README", "", "README"},
        {"begin_prompt", "wav", nullptr},
        {"Begin_prompt", "mp3", nullptr},
        {"basic9", "html", nullptr},
        {"", "mp3", nullptr},
        {"roots", "pem", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.extension);
        const QUrl url = Bundle::main().urlForResource(c.name, c.extension);
        if (c.file == nullptr) {
            EXPECT_FALSE(url.isValid());
            EXPECT_TRUE(url.isEmpty());
        } else {
            EXPECT_EQ(url, QUrl::fromLocalFile(dir.filePath(c.file)));
        }
    }
}

TEST_F(BundleOverrideTest, BadInfoFileGivesEmptyValues) {
    // In turn: no text, malformed text, a top level that is not an object, and an object whose
    // values are a number and a null.
    const QByteArray files[] = {"", "{not json", "[\"CFBundleName\"]",
                                R"({"CFBundleName": 7, "CFBundleShortVersionString": null})"};
    for (const QByteArray& content : files) {
        SCOPED_TRACE(content.toStdString());
        writeFile(dir.filePath("Info.json"), content);
        EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("CFBundleName")), QString());
        EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("CFBundleShortVersionString")),
                  QString());
    }
    // A missing file must read just like a broken one.
    QFile::remove(dir.filePath("Info.json"));
    EXPECT_EQ(Bundle::main().infoValue(QStringLiteral("CFBundleName")), QString());
}

}  // namespace
}  // namespace ondrel::platform
