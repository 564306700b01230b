/*
 * Follows global memory blocks from allocation through locking and unlocking to release, and
 * checks what the calls return when they refuse. GlobalLock turns a handle into an address, and
 * GlobalHandle leads back from that address only while the block is locked. Each test allocates
 * its own blocks.
 */
#include <winlayer/winlayer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace {

TEST(GlobalMemory, MoveableZeroedBlockLocksToItsAddressAndFreesThroughGlobalHandle)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 3000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 3000u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 3000, [](unsigned char b) { return b == 0; }));
    bytes[2999] = 0x5A;  // the whole size is usable (asan)

    // The way the event pump releases a block: through the handle of the address.
    HGLOBAL handle = GlobalHandle(bytes);
    EXPECT_EQ(handle, block);
    EXPECT_FALSE(GlobalUnlock(handle));  // lock count back to zero
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(handle), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);  // a second free fails
}

TEST(GlobalMemory, AllocationFailsForZeroAndAbsurdSizes)
{
    EXPECT_EQ(GlobalAlloc(GHND, 0), nullptr);
    // The cast wraps -1 to the largest size_t, where adding any bookkeeping bytes would overflow.
    EXPECT_EQ(GlobalAlloc(GHND, static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, std::size_t{1} << 40), nullptr);
}

TEST(GlobalMemory, GlobalHandleKnowsOnlyAddressesOfLockedBlocks)
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    int onStack = 0;
    EXPECT_EQ(GlobalHandle(&onStack), nullptr);
    // Only the exact start address counts, not one inside the block.
    EXPECT_EQ(GlobalHandle(bytes + 1), nullptr);
    EXPECT_EQ(GlobalHandle(nullptr), nullptr);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalHandle(bytes), nullptr);  // no longer locked
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, LocksNestAndUnknownHandlesAreRefused)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    void* first = GlobalLock(block);
    EXPECT_EQ(GlobalLock(block), first);
    // Two locks are held: the first unlock leaves one and returns TRUE, the second reaches zero
    // and returns FALSE.
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_FALSE(GlobalUnlock(block));  // not locked any more
    GlobalFree(block);

    HGLOBAL madeUp = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(0x1234));
    EXPECT_EQ(GlobalLock(madeUp), nullptr);
    EXPECT_EQ(GlobalSize(madeUp), 0u);
    EXPECT_EQ(GlobalFree(madeUp), madeUp);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
}

}  // namespace
