#pragma once
// An open table of small non-zero slots (a row number, a hash itself; 0 marks a
// free slot), placed by their hash: linear probing in a power-of-two array kept at
// most half full, so a lookup stays constant-time and a slot costs its own size.
// `HashOf` gives a slot's hash; a lookup says which slot it wants.

#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

template <typename Slot, typename HashOf>
class OpenTable {
 public:
  explicit OpenTable(size_t expected, HashOf hashOf = {}) : hashOf_(std::move(hashOf)), slots_(SizeFor(expected)) {}

  void Add(Slot slot) {
    if (++count_ * 2 > slots_.size()) Grow();
    Insert(slot);
  }

  // The first slot on `hash`'s probe sequence that `wanted` accepts; 0 when none.
  template <typename Wanted>
  Slot Find(size_t hash, Wanted wanted) const {
    for (size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      if (slots_[at] == kFree) return kFree;
      if (wanted(slots_[at])) return slots_[at];
    }
  }

 private:
  static constexpr Slot kFree{};
  static size_t SizeFor(size_t expected) {
    size_t size = 16;
    while (size < expected * 2) size *= 2;
    return size;
  }
  size_t Mask() const { return slots_.size() - 1; }
  void Insert(Slot slot) {
    size_t at = hashOf_(slot) & Mask();
    while (slots_[at] != kFree) at = (at + 1) & Mask();
    slots_[at] = slot;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2, kFree);
    old.swap(slots_);
    for (Slot slot : old)
      if (slot != kFree) Insert(slot);
  }

  HashOf hashOf_;
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace platform
