#include "app/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ondrel {

std::string SingleInstanceLock::lockFilePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/ondrel.lock";
    }
    return "/tmp/ondrel-" + std::to_string(::getuid()) + ".lock";
}

SingleInstanceLock::Result SingleInstanceLock::acquire(std::string* error) {
    const std::string path = lockFilePath();
    auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = std::string(what) + " " + path + ": " + std::strerror(errno);
        }
        return Result::failed;
    };
    // No symlink followed, and only a file of our own counts: under /tmp another
    // user could have put one there first.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail("cannot open");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EPERM;
        return fail("not our own lock file:");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) {
            return Result::heldElsewhere;
        }
        errno = cause;
        return fail("cannot lock");
    }
    // Kept open, and so locked, until the process ends.
    return Result::acquired;
}

}  // namespace ondrel
