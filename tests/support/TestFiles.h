/*
 * Gives tests whole files as byte strings, throwing if one cannot be opened, and paths into the
 * certificate folder when the build defines it.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace ondrel::test {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

#ifdef ONDREL_TEST_CERT_DIR
inline std::string testCertPath(const std::string& name) {
    return std::string(ONDREL_TEST_CERT_DIR) + "/" + name;
}
#endif

}  // namespace ondrel::test
