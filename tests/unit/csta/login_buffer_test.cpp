// Encoding a login must not leave copies of the password in freed memory:
// every block this program frees is searched for it. A program of its own,
// since it replaces the global allocation functions.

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

}  // namespace
}  // namespace mv::csta::test
