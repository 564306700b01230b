// TLS listeners with a throw-away CA made at test time, and trusted links.

#include "event_text.h"
#include "switch_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace halvern::test {
namespace {

namespace csta = mv::csta;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A CA and a server certificate for 127.0.0.1/localhost, made with the
// openssl tool in a private temporary folder and removed afterwards.
class TestPki {
public:
    // `serverKey` is the server's key option for openssl req: an RSA key
    // makes suites without forward secrecy possible at all.
    explicit TestPki(const std::string& tag,
                     const std::string& serverKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1")
    {
        // The process ID and the tag keep folders apart when test programs run side by side or one
        // program makes several sets.
        dir_ = fs::temp_directory_path() / ("halvern-pki-" + std::to_string(getpid()) + "-" + tag);
        fs::create_directories(dir_);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before openssl reads it.
        std::ofstream(dir_ / "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        const std::string d = dir_.string();
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // The chain stops at the first command that fails and leaves ok_ false. The order matters:
        // the CA must exist before it can sign the server's request, and the names from san.ext
        // enter the certificate at that signing step. The last command makes an unrelated
        // self-signed certificate for the test that trusts the wrong CA.
        ok_ = sh("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
                 "/ca.pem -days 1 -subj /CN=halvern-test-ca") &&
              sh("openssl req" + serverKey + " -nodes -keyout " + d + "/server.key -out " + d +
                 "/server.csr -subj /CN=localhost") &&
              sh("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                 "/ca.key -CAcreateserial -out " + d + "/server.pem -days 1 -extfile " + d + "/san.ext") &&
              sh("openssl req -x509" + key + " -keyout " + d + "/other.key -out " + d +
                 "/other.pem -days 1 -subj /CN=someone-else");
    }
    ~TestPki() { fs::remove_all(dir_); }
    bool ok() const { return ok_; }
    // Whether a TLS 1.2 handshake offering only `cipher` succeeds.
    bool tls12HandshakeSucceeds(std::uint16_t port, const std::string& cipher) const
    {
        // Empty standard input makes s_client quit once it is connected, and -verify_return_error
        // turns a certificate that fails the check into a failed handshake. The result is only the
        // exit code, so false alone does not tell why it failed.
        return sh("openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " -tls1_2 -cipher " + cipher +
                  " -CAfile " + path("ca.pem").string() + " -verify_return_error </dev/null");
    }
    fs::path path(const char* name) const { return dir_ / name; }
    Listener listener() const
    {
        return {.tls = true, .certificate = path("server.pem").string(), .privateKey = path("server.key").string()};
    }

private:
    static bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    fs::path dir_;
    bool ok_ = false;
};

TEST(Tls, SessionRunsOverTlsWithTheServersCertificateChecked)
{
    TestPki pki("ok");
    ASSERT_TRUE(pki.ok()) << "openssl could not make the test certificates";
    RunningSwitch sw(baseConfig().listener(pki.listener()));
    ClientOptions o = sw.options();
    o.tls = true;
    // The server's certificate is signed by this CA, and the name set below matches its DNS entry,
    // so both the chain and the name fit.
    o.caFile = pki.path("ca.pem");
    o.serverName = "localhost";
    CstaClient c(o);
    c.login("alice", userPassword());
    c.monitor("201");
    // The call starts at the monitored device 201, so its first event is the ServiceInitiated
    // checked below.
    c.request(csta::MakeCall{"201", "202"});
    auto e = c.next(20s);
    ASSERT_TRUE(e);
    EXPECT_EQ(describeEvent(e->message), "ServiceInitiated 1/201 @201 initiated makeCall");
}

TEST(Tls, ClientThatTrustsAnotherCaRefusesTheSwitch)
{
    TestPki pki("wrongca");
    ASSERT_TRUE(pki.ok());
    RunningSwitch sw(baseConfig().listener(pki.listener()));
    ClientOptions o = sw.options();
    o.tls = true;
    o.caFile = pki.path("other.pem");
    o.serverName = "localhost";
    // Braces are needed: with parentheses the statement would declare a new variable named o
    // instead of building a client from the options. The refusal is expected from the constructor,
    // before any login.
    EXPECT_THROW(CstaClient{o}, ClientError);
    // The switch goes on for a client that trusts the right CA.
    o.caFile = pki.path("ca.pem");
    CstaClient good(o);
    EXPECT_NO_THROW(good.login("alice", userPassword()));
}

// The plain client is built outside the EXPECT_THROW, since the TCP connection itself is expected
// to work; the failure must come when it asks for a session.
TEST(Tls, PlainTcpPeerOnATlsListenerGetsNoSession)
{
    TestPki pki("plain");
    ASSERT_TRUE(pki.ok());
    RunningSwitch sw(baseConfig().listener(pki.listener()));
    CstaClient plain(sw.options());
    EXPECT_THROW(plain.startSession("alice", userPassword()), ClientError);
}

// The switch's key is RSA, so each refused suite would be usable but for
// the switch's list.
TEST(Tls, Tls12OffersOnlyForwardSecretAeadSuites)
{
    TestPki pki("ciphers", " -newkey rsa:2048");
    ASSERT_TRUE(pki.ok());
    RunningSwitch sw(baseConfig().listener(pki.listener()));
    const std::uint16_t port = sw.options().port;
    // The two accepted rows show that the certificate, the port and the openssl tool work, so a
    // refusal in the other rows is not just a broken setup.
    const struct {
        const char* cipher;
        bool accepted;
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
        {"AES128-SHA", false},               // static RSA key exchange, CBC
        {"AES256-GCM-SHA384", false},        // static RSA key exchange
        {"ECDHE-RSA-AES128-SHA", false},     // CBC with SHA-1
        {"ECDHE-RSA-AES256-SHA384", false},  // CBC
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pki.tls12HandshakeSucceeds(port, c.cipher), c.accepted) << c.cipher;
    }
}

// No login is made here: the listener knows the peer by its address, and its device list takes the
// place of a user's.
TEST(TrustedLink, SwitchSpeaksFirstAndGrantsOnlyItsDevices)
{
    RunningSwitch sw(baseConfig().listener({.kind = "trusted", .peers = {"127.0.0.1"}, .devices = {"201-202"}}));
    auto c = sw.connect();
    auto first = c->next(20s);
    ASSERT_TRUE(first);
    auto* status = std::get_if<csta::SystemStatus>(&first->message);
    ASSERT_NE(status, nullptr) << describe(first->message);
    EXPECT_EQ(status->systemStatus, csta::SystemStatusValue::normal);
    auto reg = c->request(csta::SystemRegister{true});
    auto* r = std::get_if<csta::SystemRegisterResponse>(&reg);
    ASSERT_NE(r, nullptr) << describe(reg);
    EXPECT_FALSE(r->sysStatRegisterID.empty());
    EXPECT_NO_THROW(c->monitor("201"));
    // 203 lies within the configured internal range 200-299 but outside this link's 201-202, so
    // the security error comes from the link's own limit.
    auto refused = c->request(csta::MonitorStart{"203", std::nullopt, std::nullopt});
    auto* e = std::get_if<csta::CSTAErrorCode>(&refused);
    ASSERT_NE(e, nullptr) << describe(refused);
    EXPECT_EQ(e->category, csta::ErrorCategory::security);
    // Both ends, 202 and 201, are on the link's list, so the call goes through after the refusal.
    auto call = c->request(csta::MakeCall{"202", "201"});
    EXPECT_TRUE(std::holds_alternative<csta::MakeCallResponse>(call)) << describe(call);
}

TEST(Tls, ALinkThatNeverStartsItsHandshakeIsClosedAtTheLoginDeadline)
{
    TestPki pki("idle");
    ASSERT_TRUE(pki.ok()) << "openssl could not make the test certificates";
    // The deadline is cut to 300 ms, so the 20 s wait below leaves ample room on a slow machine.
    RunningSwitch sw(baseConfig().server("login_timeout_ms", 300).listener(pki.listener()));
    auto silent = sw.connect();  // plain TCP: no ClientHello ever comes
    EXPECT_TRUE(silent->waitClosed(20s));
}

// The one peer listed is a documentation address, which a loopback client cannot have. Connecting
// still succeeds; the switch shows its refusal by closing the link.
TEST(TrustedLink, PeerFromAnotherAddressIsDropped)
{
    RunningSwitch sw(baseConfig().listener({.kind = "trusted", .peers = {"192.0.2.1"}, .devices = {"201"}}));
    auto c = sw.connect();
    EXPECT_TRUE(c->waitClosed(20s));
}

}  // namespace
}  // namespace halvern::test
