/*
 * Checks environment variables one after another and returns the reason for the first that fails.
 * The root folder comes first, because the other paths are compared with it in resolved form.
 */
#include "support/TestDesktop.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace ondrel::test {

namespace {

namespace fs = std::filesystem;

// Whether `path` lies strictly inside `root` once both are resolved, so neither a
// "/.." nor a sibling that merely shares the root's prefix passes.
bool inside(const fs::path& root, const fs::path& path) {
    std::error_code error;
    // Resolves the part that exists and keeps the rest, so a folder not made yet can pass.
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error || !resolved.is_absolute()) {
        return false;
    }
    // The comparison is by name only, so root must be canonical already. With root /tmp/a,
    // /tmp/a/home gives "home" and passes, /tmp/ab gives "../ab" and fails, and the root itself
    // gives "." and fails.
    const fs::path relative = resolved.lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// An unset variable becomes an empty string, since a std::string must not be built from a null
// pointer.
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::optional<std::string> outsideTestDesktop() {
    const std::string why = " (run it through scripts/test-env)";
    const fs::path given = variable("ONDREL_TEST_ENV_ROOT");
    std::error_code error;
    if (given.empty() || !given.is_absolute() || !fs::is_directory(given, error)) {
        return "ONDREL_TEST_ENV_ROOT names no folder: this is not the test desktop" + why;
    }
    const fs::path root = fs::canonical(given, error);
    if (error) {
        return "ONDREL_TEST_ENV_ROOT cannot be resolved" + why;
    }
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        if (!inside(root, variable(name))) {
            return std::string(name) + " is not inside the test desktop's folder " + root.string() +
                   ", so the user's own files could be written" + why;
        }
    }
    constexpr std::string_view kUnixPath = "unix:path=";
    const std::string bus = variable("DBUS_SESSION_BUS_ADDRESS");
    // In a D-Bus address a comma starts another key, so the rest would no longer be a plain path
    // to compare.
    if (bus.rfind(kUnixPath, 0) != 0 || bus.find(',') != std::string::npos ||
        !inside(root, bus.substr(kUnixPath.size()))) {
        return "the session bus is not the test desktop's, so the user's own keyring could be "
               "written" +
               why;
    }
    return std::nullopt;
}

}  // namespace ondrel::test
