// Global memory blocks. A handle is an opaque number that is never reused;
// every call checks it against the table, so a stale or made-up handle or
// address is refused instead of being followed.
#include "internal.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace winlayer {
namespace {

// Larger requests are refused as nonsense rather than attempted.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 30;

struct Block {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;
    unsigned lockCount = 0;
};

struct Heap {
    std::mutex mutex;
    std::map<HGLOBAL, Block> blocks;
    std::map<const void*, HGLOBAL> byAddress;
    std::uintptr_t nextHandle = 0x20000;
};

Heap& TheHeap()
{
    static Heap heap;
    return heap;
}

Block* Find(Heap& heap, HGLOBAL handle)
{
    auto it = heap.blocks.find(handle);
    return it == heap.blocks.end() ? nullptr : &it->second;
}

}  // namespace
}  // namespace winlayer

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes)
{
    using namespace winlayer;
    if (bytes == 0 || bytes > kMaxBlockSize) {
        return nullptr;
    }
    Block block;
    block.data.reset(new (std::nothrow) std::byte[bytes]);
    if (!block.data) {
        return nullptr;
    }
    if ((flags & GMEM_ZEROINIT) != 0) {
        std::memset(block.data.get(), 0, bytes);
    }
    block.size = bytes;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    heap.nextHandle += 8;
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(heap.nextHandle);
    heap.byAddress.emplace(block.data.get(), handle);
    heap.blocks.emplace(handle, std::move(block));
    return handle;
}

LPVOID GlobalLock(HGLOBAL handle)
{
    using namespace winlayer;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    Block* block = Find(heap, handle);
    if (block == nullptr) {
        return nullptr;
    }
    ++block->lockCount;
    return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    using namespace winlayer;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    Block* block = Find(heap, handle);
    if (block == nullptr || block->lockCount == 0) {
        return FALSE;
    }
    --block->lockCount;
    return block->lockCount != 0 ? TRUE : FALSE;  // TRUE while still locked
}

HGLOBAL GlobalHandle(const void* lockedAddress)
{
    using namespace winlayer;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    auto it = heap.byAddress.find(lockedAddress);
    if (it == heap.byAddress.end()) {
        return nullptr;
    }
    const Block* block = Find(heap, it->second);
    return block != nullptr && block->lockCount > 0 ? it->second : nullptr;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    using namespace winlayer;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    auto it = heap.blocks.find(handle);
    if (it == heap.blocks.end()) {
        return handle;  // failure: the handle comes back
    }
    heap.byAddress.erase(it->second.data.get());
    heap.blocks.erase(it);
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL handle)
{
    using namespace winlayer;
    Heap& heap = TheHeap();
    std::lock_guard lock(heap.mutex);
    const Block* block = Find(heap, handle);
    return block == nullptr ? 0 : block->size;
}
