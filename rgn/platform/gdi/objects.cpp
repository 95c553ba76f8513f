/*
 * Recycles the memory of region objects through a list per thread: operator delete pushes a block
 * of exactly RegionObject's size, and operator new pops the block freed last. Other sizes, an
 * empty list on new and a full list on delete go to the global allocator.
 */
#include "rgn/platform/gdi/objects.h"

#include <new>
#include <vector>

namespace platform {
namespace {

// Freed region blocks kept for the next region; each thread keeps its own.
struct SpareBlocks {
  static constexpr std::size_t kMax = 256;
  std::vector<void*> blocks;
  // With room for kMax pointers reserved, push_back in the noexcept operator delete never has to
  // allocate.
  SpareBlocks() { blocks.reserve(kMax); }
  ~SpareBlocks() {
    for (void* block : blocks) ::operator delete(block);
  }
  SpareBlocks(const SpareBlocks&) = delete;
  SpareBlocks& operator=(const SpareBlocks&) = delete;
};

SpareBlocks& spares() {
  thread_local SpareBlocks pool;
  return pool;
}

}  // namespace

void* RegionObject::operator new(std::size_t size) {
  auto& pool = spares().blocks;
  if (size != sizeof(RegionObject) || pool.empty()) return ::operator new(size);
  void* block = pool.back();
  pool.pop_back();
  return block;
}

void RegionObject::operator delete(void* block, std::size_t size) noexcept {
  auto& pool = spares().blocks;
  if (size != sizeof(RegionObject) || pool.size() >= SpareBlocks::kMax) {
    ::operator delete(block);
    return;
  }
  pool.push_back(block);
}

}  // namespace platform
