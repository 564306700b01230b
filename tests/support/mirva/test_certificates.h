// Certificates made at test time with the openssl tool: a test CA with a
// server certificate for 127.0.0.1, and a second, unrelated CA.
#pragma once

#include <string>

#include "client_helpers.h"

namespace mirva::test {

struct TestPki {
    TempDir dir;
    std::string ca;           // the CA that signed the server certificate
    std::string otherCa;      // a CA that signed nothing of ours
    std::string serverChain;  // server certificate (CN/SAN 127.0.0.1)
    std::string serverKey;
    std::string wrongNameChain;  // signed by `ca`, but for another host name
    std::string wrongNameKey;
};

// Builds the files; throws when the openssl tool fails.
void makeTestPki(TestPki& pki);

}  // namespace mirva::test
