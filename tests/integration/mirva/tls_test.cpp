// TLS: a certificate from the configured CA for the configured host is
// accepted; any other is refused before anything is sent.
#include <atomic>

#include <gtest/gtest.h>

#include "client_helpers.h"
#include "scripted_server.h"
#include "test_certificates.h"

namespace mirva::test {
namespace {

class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki_ = new TestPki;
        MakeTestPki(*pki_);
    }
    static void TearDownTestSuite()
    {
        delete pki_;
        pki_ = nullptr;
    }

    // Opens a stream to `server` with the given TLS settings; the first event.
    std::optional<Event> OpenWith(ScriptedServer& server, const std::string& settings)
    {
        ServerFile file(ServerFile::Entry("Secure", server.Port(), "transport = \"tls\"\n" + settings));
        ACSHandle_t handle = 0;
        if (Open(handle, "Secure") != MV_OK) {
            return std::nullopt;
        }
        auto event = WaitForEvent(handle);
        acsAbortStream(handle, nullptr);
        return event;
    }

    static TestPki* pki_;
};

TestPki* Tls::pki_ = nullptr;

TEST_F(Tls, CertificateFromTheConfiguredCaIsAccepted)
{
    std::atomic<bool> session{false};
    ScriptedServer server(
        [&](Peer& peer) {
            auto start = peer.AcceptSession();
            session = start.login && start.login->password.reveal() == "secret";
            peer.WaitForClose();
        },
        TlsFiles{pki_->server_chain, pki_->server_key});
    auto event = OpenWith(server, "ca_file = \"" + pki_->ca + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_OPEN_STREAM);
    EXPECT_TRUE(server.Join());
    EXPECT_TRUE(session);
}

TEST_F(Tls, CertificateFromAnotherCaIsRefused)
{
    std::atomic<bool> reached_script{false};
    ScriptedServer server([&](Peer&) { reached_script = true; }, TlsFiles{pki_->server_chain, pki_->server_key});
    auto event = OpenWith(server, "ca_file = \"" + pki_->other_ca + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_TLS_FAILURE);
    EXPECT_TRUE(server.Join());
    EXPECT_FALSE(reached_script);  // the handshake failed: no login was sent
}

TEST_F(Tls, CertificateForAnotherHostIsRefused)
{
    ScriptedServer server([&](Peer&) {}, TlsFiles{pki_->wrong_name_chain, pki_->wrong_name_key});
    auto event = OpenWith(server, "ca_file = \"" + pki_->ca + "\"");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ((*event)->body.stream_confirmation.u.failure.error, MV_ERR_TLS_FAILURE);
    EXPECT_TRUE(server.Join());
}

TEST_F(Tls, VerificationCanBeSwitchedOffExplicitly)
{
    ScriptedServer server(
        [&](Peer& peer) {
            peer.AcceptSession();
            peer.WaitForClose();
        },
        TlsFiles{pki_->wrong_name_chain, pki_->wrong_name_key});
    auto event = OpenWith(server, "verify = false");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)->header.event_type, MV_CONF_OPEN_STREAM);
    EXPECT_TRUE(server.Join());
}

}  // namespace
}  // namespace mirva::test
