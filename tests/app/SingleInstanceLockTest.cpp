// The per-user lock that keeps a second Ondrel from starting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/SingleInstanceLock.h"

namespace ondrel {
namespace {

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ::setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
    }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceLockTest, TheFirstHoldsItUntilItEndsAndNobodyElseGetsItMeanwhile) {
    EXPECT_EQ(SingleInstanceLock::lockFilePath(), dir.filePath("ondrel.lock").toStdString());
    // Another process of the user, started while no Ondrel runs, gets it and holds it
    // until it ends; then it is free again, with nothing left to clean up.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(release[1]);
        const bool got = SingleInstanceLock::acquire() == SingleInstanceLock::Result::acquired;
        char c = got ? '1' : '0';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, '1');
    EXPECT_EQ(SingleInstanceLock::acquire(), SingleInstanceLock::Result::heldElsewhere);

    ::close(release[1]);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(SingleInstanceLock::acquire(), SingleInstanceLock::Result::acquired);
}

TEST_F(SingleInstanceLockTest, ALockPathThatIsNotOurOwnFileFailsWithAReason) {
    // Planted where the lock goes, as another user could under /tmp.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("ondrel.lock")));
    std::string error;
    EXPECT_EQ(SingleInstanceLock::acquire(&error), SingleInstanceLock::Result::failed);
    EXPECT_NE(error.find("ondrel.lock"), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

TEST_F(SingleInstanceLockTest, WithoutAnAbsoluteRuntimeFolderTheLockIsTheUsersOwnUnderTmp) {
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(SingleInstanceLock::lockFilePath(),
              "/tmp/ondrel-" + std::to_string(::getuid()) + ".lock");
}

}  // namespace
}  // namespace ondrel
