#pragma once
// The text values every layer passes and the one outcome every call of this layer
// that can fail returns.

#include <string>
#include <string_view>

namespace platform {

// A text value: UTF-16 code units; positions count code units.
using Text = std::u16string;
using TextView = std::u16string_view;

// The outcome of every call of this layer that can fail; on failure `message` is
// the host's text for the cause. A write also tells its stage, for callers that
// name the two apart: making or naming the file (Create), getting its bytes to
// the disk (Write), or, once the new file stands under the target's name, making
// that name durable (Placed: the old file is gone). A failure of a kind other than
// Host is one that the layers above tell in words of their own: NotARegularFile, a
// file to read that is a pipe, a device, a console or a socket.
struct IoResult {
  enum class Stage : unsigned char { None, Create, Write, Placed };
  enum class Kind : unsigned char { Host, NotARegularFile };
  bool ok = true;
  int code = 0;          // host error number (errno, or GetLastError())
  Text message;
  Stage stage = Stage::None;
  Kind kind = Kind::Host;
  explicit operator bool() const { return ok; }
};

}  // namespace platform
