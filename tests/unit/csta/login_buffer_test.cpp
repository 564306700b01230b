// Encoding a login must not leave copies of the password in freed memory:
// every block this program frees is searched for it. A program of its own,
// since it replaces the global allocation functions.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <csta/framing.hpp>
#include <csta/identifiers.hpp>
#include <csta/secret_string.hpp>

namespace {

// Set while a test watches; 0 blocks seen so far with the needle.
const char* gNeedle = nullptr;
std::size_t gNeedleSize = 0;
int gFreedWithNeedle = 0;

void inspect(void* block, std::size_t size)
{
    if (gNeedle == nullptr || block == nullptr) {
        return;
    }
    if (memmem(block, size, gNeedle, gNeedleSize) != nullptr) {
        ++gFreedWithNeedle;
    }
}

}  // namespace

// malloc and free underneath, so that sanitizers see matching pairs.
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t size) noexcept
{
    inspect(block, size);
    std::free(block);
}

namespace mv::csta::test {
namespace {

TEST(LoginBuffer, EncodingALoginFreesNoBlockHoldingThePassword)
{
    const std::string password = "p4ss-W0rd-that-must-not-linger";
    StartApplicationSession start;
    // The longest fields, full of characters to escape: the document grows
    // far beyond a first guess at its size.
    start.applicationID = std::string(kMaxTextLength, '&');
    start.login = LoginInfo{std::string(kMaxTextLength, '<'), SecretString(password), "MV1-2"};
    start.requestedProtocolVersions.assign(kMaxProtocolVersions, std::string(kMaxTextLength, '"'));
    gNeedle = password.data();
    gNeedleSize = password.size();
    gFreedWithNeedle = 0;
    {
        std::string frame;
        const bool encoded = encodeFrame(1, start, frame).ok();
        const bool holdsPassword = frame.find(password) != std::string::npos;
        secureZero(frame);
        start = {};
        gNeedle = nullptr;
        ASSERT_TRUE(encoded);
        EXPECT_TRUE(holdsPassword);
    }
    EXPECT_EQ(gFreedWithNeedle, 0);
}

// A decoder that wipes leaves the login nowhere in freed memory, whether
// the frame was handed out, still partial when reset, or partial when the
// decoder goes away; also when it arrives a byte at a time.
TEST(LoginBuffer, AWipingFrameDecoderFreesNoBlockHoldingThePassword)
{
    const std::string password = "p4ss-W0rd-the-decoder-must-wipe";
    StartApplicationSession start;
    start.applicationID = "app";
    start.login = LoginInfo{"user", SecretString(password), "MV1-2"};
    start.requestedProtocolVersions = {"http://www.ecma-international.org/standards/ecma-323/csta/ed4"};
    std::string login;
    ASSERT_TRUE(encodeFrame(1, start, login).ok());
    std::string next;
    ASSERT_TRUE(encodeFrame(2, MonitorStop{"X1"}, next).ok());
    struct Case {
        const char* label;
        std::size_t fed;  // bytes of the login frame fed
        std::size_t chunk;
        bool reset;
    };
    const Case cases[] = {
        {"handed out, then the next frame", login.size(), login.size(), false},
        {"handed out a byte at a time", login.size(), 1, false},
        {"partial, then reset", login.size() - 1, 7, true},
        {"partial when the decoder goes", login.size() - 1, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gNeedle = password.data();
        gNeedleSize = password.size();
        gFreedWithNeedle = 0;
        std::size_t frames = 0;
        {
            FrameDecoder decoder(kDefaultMaxFrameLength, FrameWipe::afterUse);
            for (std::size_t at = 0; at < c.fed; at += c.chunk) {
                std::string_view input = std::string_view(login).substr(at, std::min(c.chunk, c.fed - at));
                while (decoder.next(input)) {
                    ++frames;
                }
            }
            if (c.reset) {
                decoder.reset();
            }
            if (c.fed == login.size()) {
                std::string_view input = next;
                while (decoder.next(input)) {
                    ++frames;
                }
            }
        }
        gNeedle = nullptr;
        EXPECT_EQ(frames, c.fed == login.size() ? 2U : 0U);
        EXPECT_EQ(gFreedWithNeedle, 0);
    }
    secureZero(login);
}

}  // namespace
}  // namespace mv::csta::test
