#pragma once

#include <optional>
#include <string>

namespace ondrel::test {

// Why this process is not inside the private desktop of scripts/test-env, or
// nothing when it is: ONDREL_TEST_ENV_ROOT names an existing folder, HOME and every
// XDG folder lie inside it, and the session bus (through which the keyring is
// reached) is the socket there. A test that would otherwise write to the user's
// own keyring or settings skips with this reason.
std::optional<std::string> outsideTestDesktop();

}  // namespace ondrel::test
