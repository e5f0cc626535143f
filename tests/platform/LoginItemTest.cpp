/*
 * Checks how LoginItem writes, replaces and removes the desktop entry that starts a program at
 * login, and how it reports failure. The fixture points XDG_CONFIG_HOME at a temporary folder, so
 * setEnabled() works on an autostart folder there and the tests read back what it leaves. The Exec
 * line has a test of its own, which undoes the escaping with GLib. The failure cases run through a
 * table that blocks the path or gives an unusable name.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "platform/LoginItem.h"
#include "support/LogCapture.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

// A file that cannot be opened reads as empty, so a missing entry fails the comparison with the
// expected text.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives 0 when the file cannot be examined. Two files that exist side by side on one file system
// have different numbers, which is how a replaced file is told from one rewritten in place.
ino_t inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class LoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // applicationDirPath(), which the first test uses to find the program, needs an
        // application object.
        test::application();
        ASSERT_TRUE(config.isValid());
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome); }

    QString autostart() const { return config.path() + "/autostart"; }
    QString entry() const { return autostart() + "/ondrel.desktop"; }

    QTemporaryDir config;
    QByteArray savedConfigHome;
};

TEST_F(LoginItemTest, EnablingWritesAnEntryThatStartsTheInstalledProgram) {
    EXPECT_EQ(LoginItem::entryPath("ondrel"), entry());
    ASSERT_TRUE(LoginItem::setEnabled("ondrel", true));
    // The program sits beside this one, in bin/ of the build or installed tree.
    const QString program = QCoreApplication::applicationDirPath() + "/ondrel";
    ASSERT_TRUE(QDir::isAbsolutePath(program));
    EXPECT_EQ(readAll(entry()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Ondrel\n"
              "Exec=" +
                  LoginItem::execArgument(program).toUtf8() +
                  "\n"
                  "Icon=ondrel\n"
                  "X-GNOME-Autostart-enabled=true\n");
    // Hidden files are listed too, so a temporary file whose name starts with a dot would show.
    EXPECT_EQ(QDir(autostart()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"ondrel.desktop"});
}

TEST_F(LoginItemTest, AnOldEntryIsReplacedInOneStep) {
    ASSERT_TRUE(QDir().mkpath(autostart()));
    {
        QFile old(entry());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old text is over 4096 bytes, far longer than the new entry, so writing over its
        // start without truncating would leave the tail with "left-over" in place.
        old.write(QByteArray(4096, '#') + "\nExec=/old/place/ondrel --left-over\n");
    }
    const ino_t before = inode(entry());
    ASSERT_TRUE(LoginItem::setEnabled("ondrel", true));
    const QByteArray now = readAll(entry());
    EXPECT_TRUE(now.startsWith("[Desktop Entry]\n"));
    EXPECT_FALSE(now.contains("left-over"));
    // A new file renamed over the old one, never the old one rewritten in place,
    // and nothing left beside it.
    EXPECT_NE(inode(entry()), before);
    EXPECT_EQ(QDir(autostart()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"ondrel.desktop"});
}

// The Exec line read back the way GLib's launcher reads it: the key file's
// escapes, the field codes' %%, then the quoting.
TEST(LoginItemExec, AnyPathReadsBackAsOneArgument) {
    // A backslash passes through two layers of escaping: one in the path is written as four, the
    // key file reads those as two, and the quoting reads two as one. A percent sign is doubled but
    // does not call for quotes.
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"/usr/bin/ondrel", "/usr/bin/ondrel"},
        {"/home/ana/My Programs/bin/ondrel", R"("/home/ana/My Programs/bin/ondrel")"},
        {"/opt/it's/ondrel", R"("/opt/it's/ondrel")"},
        {"/opt/say \"hi\"/ondrel", R"("/opt/say \\"hi\\"/ondrel")"},
        {"/opt/$HOME/`x`/ondrel", R"("/opt/\\$HOME/\\`x\\`/ondrel")"},
        {"/opt/back\\slash/ondrel", R"("/opt/back\\\\slash/ondrel")"},
        {"/opt/100%/ondrel", "/opt/100%%/ondrel"},
        {"/opt/tab\there/ondrel", R"("/opt/tab\there/ondrel")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString written = LoginItem::execArgument(QString::fromUtf8(c.path));
        EXPECT_EQ(written, QString::fromUtf8(c.written));

        const QByteArray file = "[Desktop Entry]\nExec=" + written.toUtf8() + "\n";
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(keys, file.constData(), file.size(), G_KEY_FILE_NONE,
                                              nullptr));
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        ASSERT_NE(exec, nullptr);
        // Only %% is replaced, as it is the one field code that the expected texts contain.
        const QByteArray expanded = QByteArray(exec).replace("%%", "%");
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(expanded.constData(), &argc, &argv, nullptr));
        EXPECT_EQ(argc, 1);
        EXPECT_STREQ(argv[0], c.path);
        g_strfreev(argv);
        g_free(exec);
        g_key_file_free(keys);
    }
}

TEST_F(LoginItemTest, DisablingRemovesTheEntryAndAnAbsentOneCountsAsRemoved) {
    ASSERT_TRUE(LoginItem::setEnabled("ondrel", true));
    // The capture starts after the entry is written, so the empty log speaks for the three
    // removals alone.
    test::LogCapture log;
    EXPECT_TRUE(LoginItem::setEnabled("ondrel", false));
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_TRUE(LoginItem::setEnabled("ondrel", false));
    EXPECT_TRUE(LoginItem::setEnabled("never-written", false));
    EXPECT_EQ(log.text(), "");
}

TEST_F(LoginItemTest, AFailureIsOneLogLineAndFalse) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* identifier;
        bool enabled;
        const char* line;
    } cases[] = {
        {"the autostart folder is a file", [&] { QFile(autostart()).open(QIODevice::WriteOnly); },
         "ondrel", true, "Start at login: cannot make the folder "},
        {"a folder stands where the entry goes", [&] { QDir().mkpath(entry()); }, "ondrel", true,
         "Start at login: cannot write "},
        {"a folder that cannot be removed as an entry", [&] { QDir().mkpath(entry()); }, "ondrel",
         false, "Start at login: cannot remove "},
        {"a path for a name", [] {}, "../../somewhere/else", true,
         "Start at login: \"../../somewhere/else\" is not a usable entry name"},
        {"no name", [] {}, "", false, "Start at login: \"\" is not a usable entry name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a folder or a plain file at this path, and each kind needs
        // its own call to remove it.
        QDir(autostart()).removeRecursively();
        QFile::remove(autostart());
        c.arrange();
        // Made after arrange(), so that only what setEnabled() logs is counted.
        test::LogCapture log;
        EXPECT_FALSE(LoginItem::setEnabled(QString::fromUtf8(c.identifier), c.enabled));
        const std::string logged = log.text();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        // rfind() from position 0 matches only at the very start, so a row can leave out the end
        // of the message, where the path would follow.
        EXPECT_EQ(logged.rfind(c.line, 0), 0u) << logged;
    }
    EXPECT_FALSE(QFile::exists(config.path() + "/somewhere"));
}

}  // namespace
}  // namespace ondrel::platform
