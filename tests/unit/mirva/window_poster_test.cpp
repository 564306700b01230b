// The library posts acsEventNotify's message through the poster the program
// sets, and refuses a window while there is none. A binary of its own: the
// poster is set once per process.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "client_helpers.h"

namespace mirva::test {
namespace {

struct Posted {
    std::atomic<int> count{0};
    std::atomic<HWND> window{nullptr};
    std::atomic<UINT> message{0};
    std::atomic<std::intptr_t> lParam{0};
};
Posted posted;

int recordPost(HWND hwnd, UINT message, std::uintptr_t /*wParam*/, std::intptr_t lParam)
{
    posted.window = hwnd;
    posted.message = message;
    posted.lParam = lParam;
    ++posted.count;
    return 1;
}

// Never dereferenced by the library.
HWND fakeWindow() { return reinterpret_cast<HWND>(std::uintptr_t{0x5150}); }

TEST(WindowPoster, WindowIsRefusedUntilAPosterIsSetThenNotifiedThroughIt)
{
    ServerFile file(ServerFile::entry("Nowhere", 1));  // nothing listens: the open fails
    ACSHandle_t handle = 0;
    ASSERT_EQ(openStream(handle, "Nowhere"), MV_OK);

    EXPECT_EQ(acsEventNotify(handle, fakeWindow(), kNotifyMessage, 0), MV_E_NO_WINDOW_POSTER);
    EXPECT_EQ(acsEventNotify(handle, nullptr, kNotifyMessage, 0), MV_OK);  // stopping needs no poster
    EXPECT_EQ(mvSetWindowPoster(nullptr), MV_E_NULL_ARGUMENT);

    ASSERT_EQ(mvSetWindowPoster(&recordPost), MV_OK);
    ASSERT_EQ(acsEventNotify(handle, fakeWindow(), kNotifyMessage, 0), MV_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (posted.count == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(posted.count.load(), 1);
    EXPECT_EQ(posted.window.load(), fakeWindow());
    EXPECT_EQ(posted.message.load(), kNotifyMessage);
    EXPECT_EQ(posted.lParam.load(), static_cast<std::intptr_t>(handle));
    const auto failure = waitForEvent(handle);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ((*failure)->header.event_type, MV_CONF_STREAM_FAILURE);
    EXPECT_EQ(acsAbortStream(handle, nullptr), MV_OK);
}

}  // namespace
}  // namespace mirva::test
