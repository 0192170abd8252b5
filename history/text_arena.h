#pragma once
// An append-only store of texts: the history grid's cells live here. A text, once
// added, is never changed, moved or freed while its arena lives, so a reference
// and every view of its text stay valid until the arena is destroyed or assigned to.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/io_result.h"

namespace history {

using platform::TextView;

// Where a text stands in a TextArena. The default reference is the empty text,
// which every arena reads without storing it.
class TextRef {
 public:
  constexpr TextRef() = default;
  friend constexpr bool operator==(TextRef, TextRef) = default;

 private:
  friend class TextArena;
  explicit constexpr TextRef(uint32_t bits) : bits_(bits) {}
  uint32_t bits_ = 0;
};

class TextArena {
 public:
  TextArena();
  ~TextArena();
  TextArena(TextArena&&) noexcept;
  TextArena& operator=(TextArena&&) noexcept;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Stores a copy of `text` (which may itself be a view into this arena).
  TextRef Add(TextView text);
  // The text at `ref`, followed by a zero unit; `ref` must come from this arena.
  TextView View(TextRef ref) const;

 private:
  size_t Reserve(size_t units);
  char16_t* At(size_t position) const;

  std::vector<std::unique_ptr<char16_t[]>> chunks_;
  static constexpr size_t kNoChunk = static_cast<size_t>(-1);
  size_t filling_ = kNoChunk;  // the chunk that small texts go into
  size_t used_ = 0;            // units used in it
};

}  // namespace history
