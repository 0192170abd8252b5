// The test program's operator new, which fails once when armed.
#include "win32/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> armed{false};
std::atomic<bool> failed{false};
}  // namespace

void* operator new(std::size_t size) {
  // The exchange clears the flag in the same step that reads it, so if several threads allocate at
  // once, one of them meets the failure and the others are served.
  if (armed.exchange(false)) {
    failed = true;
    throw std::bad_alloc();
  }
  // malloc may answer null for zero bytes, which would look like exhausted memory.
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace win32test {

FailingAllocation::FailingAllocation() {
  failed = false;
  armed = true;
}

FailingAllocation::~FailingAllocation() { armed = false; }

bool FailingAllocation::Failed() const { return failed; }

}  // namespace win32test
