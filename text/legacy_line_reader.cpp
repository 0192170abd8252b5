// The legacy line reader: the legacy work log as raw 8-bit lines.
//
// Each block read from the file is translated in place before lines are cut from
// it: CR bytes are dropped and the first SUB byte ends the data for good. Because
// CR bytes vanish one by one, a CR LF pair split across two blocks needs no care.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "text/text_files.h"

namespace text {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kSUB = '\x1A';
constexpr size_t kMaxLineBytes = kLegacyLineBufferSize - 1;

// Removes every CR from data[0, size) and returns the new size.
size_t RemoveCarriageReturns(char* data, size_t size) {
  char* cr = static_cast<char*>(std::memchr(data, kCR, size));
  if (!cr) return size;
  char* out = cr;
  for (const char* in = cr + 1; in != data + size; ++in)
    if (*in != kCR) *out++ = *in;
  return static_cast<size_t>(out - data);
}

}  // namespace

LegacyLineReader::LegacyLineReader() = default;
LegacyLineReader::~LegacyLineReader() { static_cast<void>(Close()); }

void LegacyLineReader::SetBlockSizeForTesting(size_t size) { blockSize_ = std::max<size_t>(size, 1); }

FileResult LegacyLineReader::Open(TextView path) {
  static_cast<void>(Close());
  if (const platform::IoResult opened = file_.Open(path, platform::Share::ReadWrite); !opened)
    return FileError(CannotOpenText(path, ReasonText(path, opened)));
  path_ = Text(path);
  block_.resize(blockSize_);
  return {};
}

FileResult LegacyLineReader::Close() {
  file_.Close();
  const platform::IoResult readError = std::exchange(readError_, {});
  const Text path = std::exchange(path_, {});
  blockEnd_ = pos_ = lastLineSize_ = 0;
  eof_ = dataEnded_ = false;
  if (!readError) return FileError(CannotReadText(path, ReasonText(path, readError)));
  return {};
}

// Translates `size` raw bytes at the start of block_; the first SUB ends the data.
size_t LegacyLineReader::TranslateBlock(size_t size) {
  if (const void* sub = std::memchr(block_.data(), kSUB, size)) {
    size = static_cast<size_t>(static_cast<const char*>(sub) - block_.data());
    dataEnded_ = true;
  }
  return RemoveCarriageReturns(block_.data(), size);
}

// Loads the next translated bytes; sets the end-of-file indicator when there are none.
// A read error counts as the end of the file.
bool LegacyLineReader::Refill() {
  pos_ = blockEnd_ = 0;
  while (!dataEnded_) {
    size_t got = 0;
    if (platform::IoResult read = file_.Read(block_.data(), block_.size(), got); !read && file_.IsOpen())
      readError_ = std::move(read);
    if (got == 0) {
      dataEnded_ = true;
      break;
    }
    blockEnd_ = TranslateBlock(got);
    if (blockEnd_ > 0) return true;
  }
  eof_ = true;
  return false;
}

bool LegacyLineReader::ReadLine(LegacyLineBuffer& buffer) {
  size_t copied = 0;
  bool lineEnded = false;
  while (copied < kMaxLineBytes && !lineEnded) {
    if (pos_ == blockEnd_ && !Refill()) break;
    const char* from = block_.data() + pos_;
    const size_t available = std::min(blockEnd_ - pos_, kMaxLineBytes - copied);
    const void* lf = std::memchr(from, kLF, available);
    const size_t take = lf ? static_cast<size_t>(static_cast<const char*>(lf) - from) + 1 : available;
    std::memcpy(buffer.data() + copied, from, take);
    copied += take;
    pos_ += take;
    lineEnded = lf != nullptr;
  }
  buffer[copied] = '\0';
  lastLineSize_ = copied;
  return copied > 0;
}

}  // namespace text
