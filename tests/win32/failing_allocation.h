#pragma once
// Makes allocations fail, as a process that ran out of memory meets it: while a
// FailingAllocation lives, the next allocation of the test program through
// operator new throws std::bad_alloc; later ones succeed again. One at a time.

namespace win32test {

class FailingAllocation {
 public:
  FailingAllocation();
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the failure happened.
  bool Failed() const;
};

}  // namespace win32test
