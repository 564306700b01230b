#include "test_certificates.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace mirva::test {
namespace {

void Run(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

void MakeCa(const std::string& dir, const std::string& name)
{
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " + dir + "/" + name +
        ".key -out " + dir + "/" + name + ".pem");
}

void MakeLeaf(const std::string& dir, const std::string& name, const std::string& san, const std::string& ca)
{
    const auto base = dir + "/" + name;
    Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + base + ".key -out " + base + ".csr");
    std::ofstream(base + ".ext") << "subjectAltName=" << san << "\n";
    Run("openssl x509 -req -in " + base + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " + dir + "/" + ca +
        ".key -CAcreateserial -days 2 -extfile " + base + ".ext -out " + base + ".pem");
}

}  // namespace

void MakeTestPki(TestPki& pki)
{
    const std::string dir = pki.dir.Path().string();
    MakeCa(dir, "test-ca");
    MakeCa(dir, "other-ca");
    MakeLeaf(dir, "server", "IP:127.0.0.1,DNS:localhost", "test-ca");
    MakeLeaf(dir, "elsewhere", "DNS:elsewhere.example", "test-ca");
    pki.ca = dir + "/test-ca.pem";
    pki.other_ca = dir + "/other-ca.pem";
    pki.server_chain = dir + "/server.pem";
    pki.server_key = dir + "/server.key";
    pki.wrong_name_chain = dir + "/elsewhere.pem";
    pki.wrong_name_key = dir + "/elsewhere.key";
}

}  // namespace mirva::test
