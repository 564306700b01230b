/*
 * Builds a throwaway PKI by running the openssl tool: two self-signed CAs first, then two leaf
 * certificates signed by the first CA, whose .pem and .key must exist before any leaf is made. The
 * paths are stored in the caller's TestPki only after every command has succeeded.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mirva::test {
namespace {

void run(const std::string& command)
{
    // The output is discarded, so the command text in the exception is the only clue to a failure.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

void makeCa(const std::string& dir, const std::string& name)
{
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + dir + "/" + name +
        ".key -out " + dir + "/" + name + ".pem");
}

void makeLeaf(const std::string& dir, const std::string& name, const std::string& san, const std::string& ca)
{
    const auto base = dir + "/" + name;
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + base + ".key -out " + base + ".csr");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(base + ".ext") << "subjectAltName=" << san << "\n";
    run("openssl x509 -req -in " + base + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " + dir + "/" + ca +
        ".key -CAcreateserial -days 2 -extfile " + base + ".ext -out " + base + ".pem");
}

}  // namespace

void makeTestPki(TestPki& pki)
{
    const std::string dir = pki.dir.path().string();
    makeCa(dir, "test-ca");
    makeCa(dir, "other-ca");
    makeLeaf(dir, "server", "IP:127.0.0.1,DNS:localhost", "test-ca");
    makeLeaf(dir, "elsewhere", "DNS:elsewhere.example", "test-ca");
    pki.ca = dir + "/test-ca.pem";
    pki.otherCa = dir + "/other-ca.pem";
    pki.serverChain = dir + "/server.pem";
    pki.serverKey = dir + "/server.key";
    pki.wrongNameChain = dir + "/elsewhere.pem";
    pki.wrongNameKey = dir + "/elsewhere.key";
}

}  // namespace mirva::test
