/*
 * Exercises a typed key-value store kept in an INI file, using a fresh temporary folder for each
 * test. Most tests write through one UserDefaults object and read through a second one on the same
 * path, so what is compared has really been through the file. Values registered as defaults form a
 * second layer, which shows through where nothing is stored and stays out of the file. Observers
 * are called on the writing thread after the value is stored, and several tests check their count,
 * order and values, also with many writers. The rest cover damaged files, refused values and the
 * shared standard object.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UserDefaults.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

using Option = UserDefaults::ObservingOption;

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Does not create folders, so callers make the parent first. A failed ASSERT leaves this helper
// alone; the calling test carries on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Runs the function with standard output captured and returns what it printed, line by line. Tests
// use it to count diagnostics, so a message spread over two lines would count as two.
std::vector<std::string> capturedLines(const std::function<void()>& run) {
    ::testing::internal::CaptureStdout();
    run();
    const std::string text = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // With no newline left, end is npos and the huge length is cut to the rest of the text.
        // For "a\nb" the loop yields "a", moves start to 2, then yields "b" and stops. A final
        // newline adds no empty line.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The config folder does not exist when a test starts. A first write therefore depends on
    // UserDefaults creating it, and tests that plant a file make it themselves.
    QString path() const { return dir.filePath(QStringLiteral("config/ondrel.ini")); }

    QTemporaryDir dir;
};

TEST_F(UserDefaultsTest, TypedValuesRoundTripThroughTheFile) {
    const QDateTime date = QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // data. The bytes also imitate the @ByteArray( marker used in the file, which must come back
    // as plain content.
    const QByteArray data("\x00\x01\xff@ByteArray(\n", 14);
    struct Case {
        const char* key;
        QVariant value;
    };
    // Values picked to be confused with something else: text starting with the @ marker, text
    // holding INI punctuation and a line break, the word true as a string, empty text beside empty
    // data, and a key with a slash, which QSettings treats as a group separator.
    const Case cases[] = {
        {"logged_in", true},
        {"isFirstTime", false},
        {"text", QStringLiteral("@at the start, = and ; and\nünïcode")},
        {"empty text", QString()},
        {"true text", QStringLiteral("true")},  // a string, not a Boolean
        {"number", 3.25},
        {"integer", 42},
        {"negative", -1e300},
        {"expires_in", date},
        {"customShortcut", data},
        {"empty data", QByteArray()},
        {"with/slash", QStringLiteral("nested")},
    };
    {
        UserDefaults writer(path());
        for (const Case& c : cases) {
            writer.setObject(c.key, c.value);
        }
        // Asserted, since every check after this block reads the file and would fail for an
        // unrelated reason if the write had not succeeded.
        ASSERT_TRUE(writer.synchronize());
    }
    // Each kind in its own section: what another process reads back typed.
    const QByteArray file = readFile(path());
    for (const char* line :
         {"[bool]\n", "logged_in=true\n", "[number]\n", "integer=42\n", "[date]\n",
          "expires_in=@DateTime(", "[data]\n", "customShortcut=@ByteArray(", "[string]\n"}) {
        EXPECT_TRUE(file.contains(line)) << line << " in\n" << file.toStdString();
    }

    // A second object has nothing in memory from the writer, so its values and their types come
    // from the file.
    UserDefaults reader(path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant read = reader.objectForKey(c.key);
        // Numbers have one stored kind, double. The int 42 goes in and 42.0 comes back, so the
        // expected value is converted before types are compared.
        const QVariant expected =
            c.value.typeId() == QMetaType::Int ? QVariant(c.value.toDouble()) : c.value;
        EXPECT_EQ(read.typeId(), expected.typeId()) << read.typeName();
        EXPECT_EQ(read, expected);
    }
    EXPECT_TRUE(reader.boolForKey("logged_in"));
    EXPECT_EQ(reader.dateForKey("expires_in"), date);
    EXPECT_EQ(reader.dataForKey("customShortcut"), data);
    EXPECT_EQ(reader.numberForKey("integer"), 42.0);
    EXPECT_EQ(reader.stringForKey("empty text"), QString());
    // Wrong kind reads as absent.
    EXPECT_EQ(reader.stringForKey("logged_in"), std::nullopt);
    // The typed getters return nullopt instead of converting, so a caller can tell a wrong kind
    // from an empty value. boolForKey has no such state and gives false for a missing key.
    EXPECT_EQ(reader.dateForKey("text"), std::nullopt);
    EXPECT_EQ(reader.numberForKey("true text"), std::nullopt);
    EXPECT_FALSE(reader.objectForKey("never written").isValid());
    EXPECT_FALSE(reader.boolForKey("never written"));
}

TEST_F(UserDefaultsTest, LaterWritesReplaceAndRemovalsLast) {
    {
        UserDefaults writer(path());
        writer.setBool("key", true);
        // The key changes kind here, and kinds live in separate sections, so the old entry under
        // [bool] has to go when the new one is written.
        writer.setString("key", QStringLiteral("now text"));
        writer.setBool("gone", true);
        writer.removeObjectForKey("gone");
        writer.setObject("also gone", 1);
        // Storing an invalid QVariant counts as removing the key.
        writer.setObject("also gone", QVariant());
    }
    UserDefaults reader(path());
    EXPECT_EQ(reader.objectForKey("key"), QStringLiteral("now text"));
    EXPECT_FALSE(reader.objectForKey("gone").isValid());
    EXPECT_FALSE(reader.objectForKey("also gone").isValid());
    // Two matches would mean that the Boolean was left behind in its section, and which of them a
    // reader got would depend on its reading order.
    EXPECT_EQ(readFile(path()).count("key="), 1) << readFile(path()).toStdString();
}

TEST_F(UserDefaultsTest, RegisteredDefaultsLoseToStoredValuesAndAreNeverWritten) {
    {
        UserDefaults defaults(path());
        defaults.registerDefaults({{"NSApplicationCrashOnExceptions", true},
                                   {"hardcodedShortcutEnabled", true},
                                   {"customShortcut", QByteArray("archive")}});
        EXPECT_TRUE(defaults.boolForKey("NSApplicationCrashOnExceptions"));
        EXPECT_EQ(defaults.dataForKey("customShortcut"), QByteArray("archive"));

        defaults.setBool("hardcodedShortcutEnabled", false);
        EXPECT_FALSE(defaults.boolForKey("hardcodedShortcutEnabled"));
        // Registering again after a value was stored must not bring the default back to the front.
        defaults.registerDefaults({{"hardcodedShortcutEnabled", true}});
        EXPECT_FALSE(defaults.boolForKey("hardcodedShortcutEnabled")) << "stored value must win";

        defaults.removeObjectForKey("hardcodedShortcutEnabled");
        // Removal takes away just the stored layer, so the registered true shows through again.
        EXPECT_EQ(defaults.objectForKey("hardcodedShortcutEnabled"), QVariant(true));
        defaults.setBool("isFirstTime", true);
        ASSERT_TRUE(defaults.synchronize());
    }
    const QByteArray file = readFile(path());
    EXPECT_FALSE(file.contains("NSApplicationCrashOnExceptions")) << file.toStdString();
    EXPECT_FALSE(file.contains("customShortcut")) << file.toStdString();
    // This key was stored for a while; its removal has to clear it from the file, not write the
    // registered value in its place.
    EXPECT_FALSE(file.contains("hardcodedShortcutEnabled")) << file.toStdString();

    // Registered values belong to the object they were registered on. A new one on the same file
    // knows what was stored and nothing else.
    UserDefaults later(path());
    EXPECT_FALSE(later.objectForKey("NSApplicationCrashOnExceptions").isValid());
    EXPECT_TRUE(later.boolForKey("isFirstTime"));
}

TEST_F(UserDefaultsTest, ObserverGetsOneCallPerWriteWithTheNewValue) {
    UserDefaults defaults(path());
    defaults.registerDefaults({{"logged_in", false}});
    std::vector<QVariant> seen;
    std::vector<QVariant> storedWhenCalled;
    auto observation =
        defaults.addObserver("logged_in", Option::NewValue, [&](const UserDefaults::Change& c) {
            EXPECT_EQ(c.key, QStringLiteral("logged_in"));
            EXPECT_FALSE(c.initial);
            seen.push_back(c.newValue);
            // Reading the store from inside the callback shows whether the value was already in
            // place when the observer ran.
            storedWhenCalled.push_back(defaults.objectForKey("logged_in"));
        });
    EXPECT_TRUE(seen.empty()) << "no initial call without the option";

    defaults.setBool("logged_in", true);
    defaults.setBool("logged_in", true);  // the same value is still a write
    defaults.setBool("other", true);
    defaults.removeObjectForKey("logged_in");  // the registered default comes back
    // Registering changes what the key reads as, from false to true, yet makes no call: it is not
    // a write.
    defaults.registerDefaults({{"logged_in", true}});
    defaults.setString("logged_in", QStringLiteral("not a bool"));

    // Four calls from six operations: two equal writes, the removal that uncovers false, and the
    // string. The write to another key and the registration add none.
    const std::vector<QVariant> expected{true, true, false, QStringLiteral("not a bool")};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(storedWhenCalled, expected) << "observers run after the value is stored";

    // Dropping the handle ends the observation, so the write after it must leave the count at
    // four.
    observation.reset();
    defaults.setBool("logged_in", false);
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(UserDefaultsTest, InitialValueOptionCallsOnceAtOnce) {
    UserDefaults defaults(path());
    defaults.registerDefaults({{"customShortcutEnabled", true}});
    defaults.setBool("hardcodedShortcutEnabled", false);

    struct Case {
        const char* key;
        UserDefaults::ObservingOptions options;
        QVariant initial;  // invalid: no value expected in the call
    };
    // The initial value may come from the registered layer, from the store or from nowhere. The
    // last row leaves out NewValue, and then neither the initial call nor a later one carries a
    // value.
    const Case cases[] = {
        {"customShortcutEnabled", Option::NewValue | Option::InitialValue, true},
        {"hardcodedShortcutEnabled", Option::NewValue | Option::InitialValue, false},
        {"absent", Option::NewValue | Option::InitialValue, QVariant()},
        {"hardcodedShortcutEnabled", Option::InitialValue, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<UserDefaults::Change> calls;
        // The initial call happens inside addObserver, before the handle is returned, so calls
        // must already exist at this point.
        auto observation = defaults.addObserver(
            c.key, c.options, [&](const UserDefaults::Change& change) { calls.push_back(change); });
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].initial);
        EXPECT_EQ(calls[0].newValue, c.initial);
        // In the first row this writes the value the key already had, and a second call is still
        // expected.
        defaults.setBool(c.key, true);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_FALSE(calls[1].initial);
        EXPECT_EQ(calls[1].newValue,
                  c.options.testFlag(Option::NewValue) ? QVariant(true) : QVariant());
    }
}

TEST_F(UserDefaultsTest, ObserversRunOnTheWritingThreadAndMayWrite) {
    UserDefaults defaults(path());
    std::thread::id calledOn;
    // As the application does on sign-out: the observer of one key removes others.
    auto signOut = defaults.addObserver("logged_in", Option::NewValue, [&](const auto& change) {
        calledOn = std::this_thread::get_id();
        if (change.newValue == QVariant(false)) {
            // This removal runs inside the setBool call on the same object. Holding a
            // non-recursive lock while calling observers would deadlock here.
            defaults.removeObjectForKey("expires_in");
        }
    });
    int expiryCalls = 0;
    auto expiry =
        defaults.addObserver("expires_in", Option::NewValue, [&](const auto&) { ++expiryCalls; });
    defaults.setDate("expires_in", QDateTime::currentDateTimeUtc());

    std::thread::id writer;
    // Joining at once makes the two thread ids readable below without a lock.
    std::thread([&] {
        writer = std::this_thread::get_id();
        defaults.setBool("logged_in", false);
    }).join();
    EXPECT_EQ(calledOn, writer);
    EXPECT_FALSE(defaults.objectForKey("expires_in").isValid());
    // One call for setDate and one for the removal made by the other observer, so writes from
    // inside an observer notify as well.
    EXPECT_EQ(expiryCalls, 2);
}

TEST_F(UserDefaultsTest, WritesFromManyThreadsAllReachTheFile) {
    // The main loop used further down needs the application object.
    test::application();
    UserDefaults defaults(path());
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    // Atomic because the observer runs on whichever thread wrote, several of them at once.
    std::atomic<int> observed = 0;
    auto observation =
        defaults.addObserver("shared", Option::NewValue, [&](const auto&) { ++observed; });
    std::atomic<int> finished = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kWrites; ++i) {
                // Each thread has a key of its own, where no write may be lost, and a shared key,
                // where all of them compete.
                defaults.setNumber(QStringLiteral("thread%1").arg(t), i);
                defaults.setBool("shared", i % 2 == 0);
            }
            ++finished;
        });
    }
    // The main loop runs meanwhile, as it does in the application.
    test::runMainLoopUntil([&] { return finished == kThreads; }, 30'000);
    // The wait above has a limit and its result is not used. Joining makes sure that the writers
    // are done before the counts are read.
    for (auto& writer : writers) {
        writer.join();
    }
    // 4 threads with 40 writes each give 160 calls; equal values in a row are not merged.
    EXPECT_EQ(observed, kThreads * kWrites);
    // The first object is still alive and synchronize() was not called, so the last values, 39 for
    // each thread, must already be in the file.
    UserDefaults reread(path());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(reread.numberForKey(QStringLiteral("thread%1").arg(t)), kWrites - 1);
    }
}

TEST_F(UserDefaultsTest, EachObserverCallCarriesTheValueOfTheWriteThatCausedIt) {
    // Observers run on the writing thread, so every call a thread sees belongs to
    // one of its own writes: with several writers on one key, each thread must see
    // exactly the values it wrote, in its order, never another writer's.
    UserDefaults defaults(path());
    defaults.registerDefaults({{"shared", QStringLiteral("registered")}});
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    std::mutex mutex;
    std::map<std::thread::id, std::vector<std::string>> seen;
    auto observation = defaults.addObserver("shared", Option::NewValue, [&](const auto& change) {
        // The observer runs on four threads at once and they share one map, so each insertion
        // needs the lock.
        std::lock_guard lock(mutex);
        seen[std::this_thread::get_id()].push_back(change.newValue.toString().toStdString());
    });
    // Sized before the threads start, so each one touches just its own element and nothing is
    // reallocated. That is why these two need no lock, unlike the map.
    std::vector<std::vector<std::string>> written(kThreads);
    std::vector<std::thread::id> ids(kThreads);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            ids[t] = std::this_thread::get_id();
            for (int i = 0; i < kWrites; ++i) {
                // Every fifth write is a removal, which brings the registered default.
                if (i % 5 == 4) {
                    defaults.removeObjectForKey("shared");
                    written[t].push_back("registered");
                } else {
                    // The value names its writer and step, such as t2-7, so a value taken from
                    // another thread shows up in the comparison.
                    const std::string value = "t" + std::to_string(t) + "-" + std::to_string(i);
                    defaults.setString("shared", QString::fromStdString(value));
                    written[t].push_back(value);
                }
            }
        });
    }
    // No thread is joined until all have been started, which keeps their ids distinct; an id may
    // be reused once its thread has been joined.
    for (auto& writer : writers) {
        writer.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // After the joins the map can be read without the lock. A thread that got no call yields
        // an empty list here and fails the comparison.
        EXPECT_EQ(seen[ids[t]], written[t]);
    }
}

TEST_F(UserDefaultsTest, ObservationEndsWithItsHandleOrItsDefaults) {
    int calls = 0;
    auto defaults = std::make_unique<UserDefaults>(path());
    Observation kept;
    {
        auto scoped = defaults->addObserver("k", Option::NewValue, [&](const auto&) { ++calls; });
        // Two observations on one key are independent: the first write calls both, and after
        // scoped is gone the next write calls just this one, which makes three.
        kept = defaults->addObserver("k", Option::NewValue, [&](const auto&) { ++calls; });
        defaults->setBool("k", true);
        EXPECT_EQ(calls, 2);
    }
    defaults->setBool("k", false);
    EXPECT_EQ(calls, 3);
    // The store goes first here, so the handle must cope with having nothing left to unregister
    // from.
    defaults.reset();
    kept.reset();  // outliving its defaults is harmless
}

TEST_F(UserDefaultsTest, BadFileIsReportedSurvivedAndKeptUntilTheNextWrite) {
    QDir().mkpath(dir.filePath("config"));
    // The explicit length keeps the bytes after the zero byte. The key name inside the damage must
    // not turn into a value, as checked below.
    const QByteArray corrupt("garbage\x00\xff\xfe[[[\n=\n[bool\nlogged_in", 30);
    writeFile(path(), corrupt);

    std::unique_ptr<UserDefaults> defaults;
    // The file is read in the constructor, so the object has to be created inside the capture for
    // its message to be seen.
    const auto lines = capturedLines([&] { defaults = std::make_unique<UserDefaults>(path()); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("corrupt"), std::string::npos) << lines[0];

    defaults->registerDefaults({{"RunAtLaunchEnable", false}});
    EXPECT_EQ(defaults->objectForKey("RunAtLaunchEnable"), QVariant(false));
    EXPECT_FALSE(defaults->objectForKey("logged_in").isValid());
    // With nothing to write, synchronizing succeeds and leaves the damaged bytes alone.
    // Registering defaults before it did not count as a change either.
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(readFile(path()), corrupt) << "nothing but a write may replace the file";

    // The first real write moves the damaged content to a neighbouring file with .corrupt added to
    // the name, then stores the new value under the usual path.
    defaults->setBool("isFirstTime", true);
    EXPECT_EQ(readFile(path() + ".corrupt"), corrupt) << "the bad file is kept aside";
    defaults.reset();
    UserDefaults reread(path());
    EXPECT_TRUE(reread.boolForKey("isFirstTime"));
}

TEST_F(UserDefaultsTest, UnreadableValuesAreSkippedWithOneLine) {
    QDir().mkpath(dir.filePath("config"));
    writeFile(path(),
              "[bool]\nlogged_in=true\nbad=maybe\n"
              "[number]\nn=2.5\nm=abc\n"
              "[date]\nexpires_in=tomorrow\n"
              "[General]\nloose=1\n");
    std::unique_ptr<UserDefaults> defaults;
    const auto lines = capturedLines([&] { defaults = std::make_unique<UserDefaults>(path()); });
    ASSERT_EQ(lines.size(), 1u);
    // The four are bad=maybe, m=abc, expires_in=tomorrow and loose=1, the last because General is
    // none of the typed sections. They share one line, and the good neighbours logged_in and n are
    // still read.
    EXPECT_NE(lines[0].find("ignored 4"), std::string::npos) << lines[0];
    EXPECT_TRUE(defaults->boolForKey("logged_in"));
    EXPECT_EQ(defaults->numberForKey("n"), 2.5);
    EXPECT_FALSE(defaults->objectForKey("bad").isValid());
    EXPECT_FALSE(defaults->objectForKey("expires_in").isValid());
}

TEST_F(UserDefaultsTest, PathThatIsNoFileDoesNotStopTheProgram) {
    QDir().mkpath(path());  // a folder where the file should be
    std::unique_ptr<UserDefaults> defaults;
    const auto lines = capturedLines([&] { defaults = std::make_unique<UserDefaults>(path()); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot read"), std::string::npos) << lines[0];
    // This write cannot reach the file. The capture keeps whatever it prints out of the test
    // output, and its lines are not checked.
    capturedLines([&] { defaults->setBool("logged_in", true); });
    EXPECT_TRUE(defaults->boolForKey("logged_in")) << "the value is kept in memory";
}

TEST_F(UserDefaultsTest, RefusesValuesOfOtherKinds) {
    UserDefaults defaults(path());
    defaults.setString("k", QStringLiteral("kept"));
    int calls = 0;
    auto observation = defaults.addObserver("k", Option::NewValue, [&](const auto&) { ++calls; });
    const auto lines = capturedLines([&] {
        // A list is none of the stored kinds. The null date below has a valid type but no value,
        // and it is refused too, whereas an invalid QVariant given to setObject removes the key.
        defaults.setObject("k", QVariantList{1, 2});
        defaults.setDate("k", QDateTime());
    });
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(defaults.objectForKey("k"), QStringLiteral("kept"));
    // A refused write leaves the old value and stays silent towards observers, since nothing was
    // stored.
    EXPECT_EQ(calls, 0);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveUnderTheXdgConfigFolder) {
    // standard() hands out the same object on repeated calls, so the folder has to be set before
    // it is first asked for.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(UserDefaults::standardFilePath(), dir.filePath("ondrel/ondrel.ini"));
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(&standard, &UserDefaults::standard());
    EXPECT_EQ(standard.filePath(), dir.filePath("ondrel/ondrel.ini"));

    auto injected = std::make_shared<UserDefaults>(path());
    // The shared pointer lets the test and the standard slot own the object together. Passing null
    // takes the injected one out again.
    UserDefaults::setStandard(injected);
    EXPECT_EQ(&UserDefaults::standard(), injected.get());
    UserDefaults::setStandard(nullptr);
    EXPECT_NE(&UserDefaults::standard(), injected.get());
    standard.setBool("still usable", true);  // an old reference does not dangle
    // The variable belongs to the whole process and would point later tests at a folder that is
    // deleted with this fixture.
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace ondrel::platform
