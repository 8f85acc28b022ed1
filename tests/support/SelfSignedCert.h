#pragma once
// A certificate for 127.0.0.1 and its key, made by openssl for one test run (never kept): the
// certificate is its own authority, so a client trusts it through a CA file.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Programs.h"

namespace OrvaneTest {

struct SelfSignedCert {
    std::string cert, key;
};

// Writes cert.pem and key.pem into `dir`; false when openssl failed.
inline bool MakeSelfSignedCert(const std::string& openssl, const std::filesystem::path& dir, SelfSignedCert& out) {
    out.cert = (dir / "cert.pem").string();
    out.key = (dir / "key.pem").string();
    std::string cmd = Quote(openssl) + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext " +
                      "subjectAltName=IP:127.0.0.1 -keyout " + Quote(out.key) + " -out " + Quote(out.cert) + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace OrvaneTest
