// Linked into a test binary, this replaces operator new and delete: a block freed is
// handed out again first to the next request of exactly its size, last freed first, as
// allocators often do with recent frees. A test can then count on a new object taking
// the place of the one it just dropped.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLargestRecycled = 256;
constexpr std::size_t kHeader = alignof(std::max_align_t);  // keeps the size; keeps alignment

struct Freed {
  Freed* next;
};
Freed* g_freed[kLargestRecycled + 1];
std::atomic_flag g_busy = ATOMIC_FLAG_INIT;

struct Hold {
  Hold() {
    while (g_busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Hold() { g_busy.clear(std::memory_order_release); }
};

void* take(std::size_t size) {
  if (size == 0) size = 1;
  if (size <= kLargestRecycled) {
    Hold hold;
    if (Freed* block = g_freed[size]) {
      g_freed[size] = block->next;
      return block;
    }
  }
  auto* raw = static_cast<unsigned char*>(std::malloc(kHeader + (size < sizeof(Freed) ? sizeof(Freed) : size)));
  if (raw == nullptr) return nullptr;
  *reinterpret_cast<std::size_t*>(raw) = size;
  return raw + kHeader;
}

void give_back(void* p) noexcept {
  if (p == nullptr) return;
  unsigned char* raw = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size = *reinterpret_cast<std::size_t*>(raw);
  if (size <= kLargestRecycled) {
    Hold hold;
    auto* block = static_cast<Freed*>(p);
    block->next = g_freed[size];
    g_freed[size] = block;
    return;
  }
  std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = take(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* p) noexcept { give_back(p); }
void operator delete[](void* p) noexcept { give_back(p); }
void operator delete(void* p, std::size_t) noexcept { give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give_back(p); }
