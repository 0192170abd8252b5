#include "history/text_arena.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace history {

namespace {

// A reference is 1 + the text's position (its chunk's index, then the unit in the
// chunk), and the bit kCounted when its length stands in two units before it; so
// there are at most kMaxChunks chunks (4 GiB of small texts).
constexpr int kChunkBits = 16;
constexpr size_t kChunkUnits = size_t{1} << kChunkBits;  // 128 KiB
constexpr uint32_t kCounted = 0x80000000;
constexpr size_t kMaxChunks = (kCounted >> kChunkBits) - 1;
// A text is stored as its units and a zero unit, its length found by searching
// for the zero; one that holds a zero unit or is longer than this is counted.
constexpr size_t kLongestSearched = 255;

}  // namespace

TextArena::TextArena() = default;
TextArena::~TextArena() = default;
TextArena::TextArena(TextArena&&) noexcept = default;
TextArena& TextArena::operator=(TextArena&&) noexcept = default;

TextRef TextArena::Add(TextView text) {
  if (text.empty()) return TextRef();
  const bool counted = text.size() > kLongestSearched || text.find(u'\0') != TextView::npos;
  const size_t units = (counted ? 2 : 0) + text.size() + 1;
  const size_t position = Reserve(units);  // `text` stays valid: no chunk moves
  char16_t* at = At(position);
  if (counted) {
    *at++ = static_cast<char16_t>(text.size() >> 16);
    *at++ = static_cast<char16_t>(text.size() & 0xFFFF);
  }
  std::copy(text.begin(), text.end(), at);
  at[text.size()] = u'\0';
  return TextRef(static_cast<uint32_t>(position + 1) | (counted ? kCounted : 0));
}

TextView TextArena::View(TextRef ref) const {
  if (ref.bits_ == 0) return u"";
  const char16_t* at = At((ref.bits_ & ~kCounted) - 1);
  if (!(ref.bits_ & kCounted)) return TextView(at, std::char_traits<char16_t>::length(at));
  const size_t length = size_t{at[0]} << 16 | at[1];
  return TextView(at + 2, length);
}

// Room for `units` more; a text larger than a chunk gets a chunk of its own. New
// chunks are left uninitialised: pages not yet written cost nothing.
size_t TextArena::Reserve(size_t units) {
  const bool own = units > kChunkUnits;
  if (own || filling_ == kNoChunk || used_ + units > kChunkUnits) {
    if (chunks_.size() >= kMaxChunks) throw std::length_error("the text arena is full");
    chunks_.emplace_back(new char16_t[std::max(units, kChunkUnits)]);
    if (own) return (chunks_.size() - 1) << kChunkBits;
    filling_ = chunks_.size() - 1;
    used_ = 0;
  }
  const size_t position = filling_ << kChunkBits | used_;
  used_ += units;
  return position;
}

char16_t* TextArena::At(size_t position) const {
  return chunks_[position >> kChunkBits].get() + (position & (kChunkUnits - 1));
}

}  // namespace history
