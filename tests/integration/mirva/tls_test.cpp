// TLS: a certificate from the configured CA for the configured host is
// accepted; any other is refused before anything is sent.
#include <atomic>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace mirva::test {
namespace {

// The key material is made once for the suite and then only read by the tests. Each test starts a
// ScriptedServer with one of the certificate chains and lets openWith() play the client.
class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki = new TestPki;
        makeTestPki(*pki);
    }
    static void TearDownTestSuite()
    {
        delete pki;
        pki = nullptr;
    }

    // Opens a stream to `server` with the given TLS settings; the first event.
    std::optional<Event> openWith(ScriptedServer& server, const std::string& settings)
    {
        // The settings follow the transport line, so a test names just the TLS lines that matter
        // to it. The object stays in scope until the function returns, past the wait for the
        // event.
        ServerFile file(ServerFile::entry("Secure", server.port(), "transport = \"tls\"\n" + settings));
        ACSHandle_t handle = 0;
        // A call refused at once gives no event. A failed handshake does give one, so tests can
        // tell the two apart.
        if (openStream(handle, "Secure") != MV_OK) {
            return std::nullopt;
        }
        auto event = waitForEvent(handle);
        acsAbortStream(handle, nullptr);
        return event;
    }

    static TestPki* pki;
};

TestPki* Tls::pki = nullptr;

TEST_F(Tls, CertificateFromTheConfiguredCaIsAccepted)
{
    // The server's script sets this, and the test reads it after join().
    std::atomic<bool> session{false};
    ScriptedServer server(
        [&](Peer& peer) {
            auto start = peer.acceptSession();
            session = start.login && start.login->password.reveal() == "secret";
            peer.waitForClose();
        },
        TlsFiles{pki->serverChain, pki->serverKey});
    auto event = openWith(server, "ca_file = \"" + pki->ca + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_OPEN_STREAM);
    EXPECT_TRUE(server.join());
    EXPECT_TRUE(session);
}

TEST_F(Tls, CertificateFromAnotherCaIsRefused)
{
    std::atomic<bool> reachedScript{false};
    ScriptedServer server([&](Peer&) { reachedScript = true; }, TlsFiles{pki->serverChain, pki->serverKey});
    // The server shows the same chain as in the accepted case. Just the CA differs, so the refusal
    // comes from the trust setting.
    auto event = openWith(server, "ca_file = \"" + pki->otherCa + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_TLS_FAILURE);
    EXPECT_TRUE(server.join());
    EXPECT_FALSE(reachedScript);  // the handshake failed: no login was sent
}

TEST_F(Tls, CertificateForAnotherHostIsRefused)
{
    // Here the CA is the accepted one and the chain is changed instead, which leaves the host name
    // as the reason for the refusal.
    ScriptedServer server([&](Peer&) {}, TlsFiles{pki->wrongNameChain, pki->wrongNameKey});
    auto event = openWith(server, "ca_file = \"" + pki->ca + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_TLS_FAILURE);
    EXPECT_TRUE(server.join());
}

TEST_F(Tls, VerificationCanBeSwitchedOffExplicitly)
{
    ScriptedServer server(
        [&](Peer& peer) {
            peer.acceptSession();
            peer.waitForClose();
        },
        TlsFiles{pki->wrongNameChain, pki->wrongNameKey});
    // This is the chain refused in the test above, now without a ca_file, so the stream can open
    // just because checking is off.
    auto event = openWith(server, "verify = false");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_OPEN_STREAM);
    EXPECT_TRUE(server.join());
}

}  // namespace
}  // namespace mirva::test
