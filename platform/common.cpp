// Host-independent services of the platform layer: UTF-8 <-> UTF-16, name masks,
// case folding and "." and ".." for names, the pinned clock and the fault seam.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dir_search.h"
#include "platform/folders.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Converts text between UTF-8 and UTF-16, makes paths full, matches names against masks and holds
// the process-wide test overrides. Both conversions walk their input once and put U+FFFD where it
// is malformed, so neither reports an error. FullPath splits off a root with RootOf and lets
// UnderRoot resolve the remaining names, borrowing from the start folder what the path lacks. The
// overrides live in one Seams object whose lock covers reading and replacing them; it is released
// before a clock or a hook runs.
constexpr char16_t kReplacement = u'\uFFFD';

void AppendUtf16(char32_t cp, Text& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // The 20 bits left after the subtraction are shared between two units: U+1F600 leaves 0xF600,
    // which gives D83D and DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Length of the UTF-8 sequence a lead byte starts, with the smallest code point it
// may carry; 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead, char32_t& minimum) {
  // C0 and C1 could only begin overlong forms, and F5 upward would pass U+10FFFF, so the ranges
  // leave them out.
  if (lead >= 0xC2 && lead <= 0xDF) return minimum = 0x80, 2;
  if (lead >= 0xE0 && lead <= 0xEF) return minimum = 0x800, 3;
  if (lead >= 0xF0 && lead <= 0xF4) return minimum = 0x10000, 4;
  return 0;
}

// Decodes one well-formed sequence at `pos`; advances past it, or past the lead
// byte alone (and yields the replacement) when it is malformed.
char32_t DecodeUtf8At(std::string_view s, size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  char32_t minimum = 0;
  const int length = SequenceLength(lead, minimum);
  // Skipping the lead byte alone lets the bytes after it be examined afresh: E2 82 41 gives two
  // replacements and then "A".
  if (length == 0 || pos + length > s.size()) return ++pos, kReplacement;
  // The shift leaves just the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, and 2,
  // 02 and 2C combine to U+20AC.
  char32_t cp = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(s[pos + i]);
    if ((next & 0xC0) != 0x80) return ++pos, kReplacement;
    cp = (cp << 6) | (next & 0x3F);
  }
  // The bit pattern alone would still admit overlong forms (E0 80 80), encoded surrogates (ED A0
  // 80) and values past the Unicode range.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++pos, kReplacement;
  pos += length;
  return cp;
}

}  // namespace

// Not changed once built: a new hook gets a new object, so Ask can read this one without holding
// the seams' lock.
struct detail::FaultHookInForce::Hook {
  FaultHook hook;
  HookCalls calls;
};

namespace {

struct Seams {
  std::mutex lock;
  // Lets CurrentFaultHook skip the lock when no hook is set; it is written under the lock together
  // with faultHook.
  std::atomic<bool> hasFaultHook{false};
  std::shared_ptr<const detail::FaultHookInForce::Hook> faultHook;
  // Recursive, so that a hook may itself cause a file operation that asks the hook again on the
  // same thread.
  std::recursive_mutex hookCall;  // held while a hook that takes its calls one at a time runs
  std::function<LocalTime()> clock;
  std::optional<Text> startFolder;
};

Seams& TheSeams() {
  static Seams seams;
  return seams;
}

// Greedy matching that remembers only the latest star, so it needs no recursion. "?" takes one
// UTF-16 unit, hence a surrogate pair needs two.
bool MatchFrom(TextView name, TextView mask) {
  size_t n = 0, m = 0;
  size_t starMask = TextView::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() &&
               (mask[m] == u'?' || detail::FoldCase(mask[m]) == detail::FoldCase(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != TextView::npos) {
      // The latest star takes one more unit and matching restarts behind it. For "aab" against
      // "*ab", the first try fails at the second "a"; the star then takes the first "a" and the
      // rest fits.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

// ---------------------------------------------------------------- full paths

bool SameDriveLetter(char16_t a, char16_t b) { return detail::FoldCase(a) == detail::FoldCase(b); }

// `root` ("C:\", "\\server\share\") followed by the names of `rest`, "." and ".."
// resolved, never above the root.
Text UnderRoot(Text root, TextView rest) {
  bool dots = false;
  detail::ForEachName(rest, [&](TextView name) { dots = dots || name == u"." || name == u".."; });
  bool first = true;
  const auto append = [&](TextView name) {
    if (!first) root.push_back(u'\\');
    first = false;
    root.append(name);
  };
  if (!dots) {
    root.reserve(root.size() + rest.size());
    detail::ForEachName(rest, append);
    return root;
  }
  for (const TextView name : detail::WithoutDots(detail::NamesOf(rest))) append(name);
  return root;
}

// The root of a network path ("\\server\share\") and the rest after it; nothing
// without a server and a share.
std::optional<Text> NetworkRoot(TextView path, TextView& rest) {
  // The caller has checked that the first two units are separators.
  size_t i = 2;
  auto name = [&]() {
    const size_t begin = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    return path.substr(begin, i - begin);
  };
  const TextView server = name();
  if (i < path.size()) ++i;
  const TextView share = name();
  if (server.empty() || share.empty()) return std::nullopt;
  // Still begins with the separator after the share, if there is one; UnderRoot drops the empty
  // name this makes.
  rest = path.substr(i);
  return u"\\\\" + Text(server) + u"\\" + Text(share) + u"\\";
}

// The root of a full path and the rest after it; nothing when it has none.
std::optional<Text> RootOf(TextView full, TextView& rest) {
  if (StartsWithDrive(full)) {
    rest = full.substr(2);
    return Text{full[0], u':', u'\\'};
  }
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) return NetworkRoot(full, rest);
  return std::nullopt;
}

}  // namespace

Text StartFolder() {
  {
    // Held only while the override is copied, so the host is asked without the lock.
    std::lock_guard guard(TheSeams().lock);
    if (TheSeams().startFolder) return *TheSeams().startFolder;
  }
  return detail::HostStartFolder();
}

void SetStartFolderForTesting(std::optional<Text> folder) {
  std::lock_guard guard(TheSeams().lock);
  TheSeams().startFolder = std::move(folder);
}

std::optional<Text> FullPath(TextView path) {
  if (path.empty() || path.find(u'\0') != TextView::npos) return std::nullopt;
#ifndef _WIN32
  if (path[0] == u'/') {
    const Text logical = LogicalPath(TextToUtf8(path));
    if (logical.empty()) return std::nullopt;
    return FullPath(logical);
  }
#endif
  TextView rest;
  if (const auto root = RootOf(path, rest)) {
    // "C:x" names a drive but no root. With the start folder "C:\work" it becomes "C:\work\x";
    // with a start folder on another drive it falls through to "C:\x".
    const bool driveRelative = StartsWithDrive(path) && !rest.empty() && !IsSeparator(rest[0]);
    const Text start = driveRelative ? StartFolder() : Text();
    if (driveRelative && StartsWithDrive(start) && SameDriveLetter(start[0], path[0]))
      return FullPath(start + u"\\" + Text(rest));
    return UnderRoot(*root, rest);
  }
  const Text start = StartFolder();
  TextView startRest;
  // startRest points into `start`, so `start` has to outlive the joins below.
  const auto startRoot = RootOf(start, startRest);
  if (!startRoot) return std::nullopt;
  // A leading separator keeps only the root of the start folder: "\x" from "C:\work" is "C:\x".
  // "\\server" without a share also ends here, as an ordinary name under that root.
  if (IsSeparator(path[0])) return UnderRoot(*startRoot, path);
  return UnderRoot(*startRoot, Text(startRest) + u"\\" + Text(path));
}

// Links are not followed, because a link occupies its name even when its target is gone.
bool NameTaken(TextView path) { return FileExists(path, /*followLinks=*/false) || FolderExists(path, false); }

Text AnsiToText(std::string_view bytes) {
  Text text;
  AppendAnsiAsText(bytes, text);
  return text;
}

std::string TextToUtf8(TextView text) {
  std::string out;
  AppendTextAsUtf8(text, out);
  return out;
}

// Encoded into a buffer on the stack and appended a piece at a time: no check of the
// string's room per byte.
void AppendTextAsUtf8(TextView text, std::string& out) {
  constexpr size_t kPiece = 256;
  char piece[kPiece + 4];  // a character gives at most four bytes
  size_t used = 0;
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (used >= kPiece) out.append(piece, used), used = 0;
    for (const size_t asciiEnd = std::min(text.size(), i + (kPiece - used)); i < asciiEnd && text[i] < 0x80; ++i)
      piece[used++] = static_cast<char>(text[i]);
    if (i == text.size()) break;
    if (used >= kPiece) {
      --i;
      continue;
    }
    const char16_t c = text[i];
    char32_t cp = c;
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      cp = kReplacement;
    }
    if (cp < 0x800) {
      piece[used++] = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      piece[used++] = static_cast<char>(0xE0 | (cp >> 12));
      piece[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      piece[used++] = static_cast<char>(0xF0 | (cp >> 18));
      piece[used++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      piece[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    piece[used++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out.append(piece, used);
}

Text Utf8ToText(std::string_view utf8) {
  Text out;
  // Enough for the whole result, since no sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      out.push_back(byte);
      ++pos;
    } else {
      AppendUtf16(DecodeUtf8At(utf8, pos), out);
    }
  }
  return out;
}

// Windows compares names by their upper-case forms: ASCII, Latin-1, Greek,
// Cyrillic and the full-width Latin letters are covered here.
char16_t detail::FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 0x20 : c;
  // 0xF7 is the division sign; subtracting would turn it into the multiplication sign at 0xD7.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // The capital of this letter lies outside Latin-1, so the fixed distance does not apply.
  if (c == 0xFF) return 0x178;
  // Final sigma is left as it is, because 0x20 below it no letter is assigned.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

bool SameNameIgnoringCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (detail::FoldCase(a[i]) != detail::FoldCase(b[i])) return false;
  return true;
}

std::vector<TextView> detail::NamesOf(TextView path) {
  std::vector<TextView> names;
  names.reserve(8);
  ForEachName(path, [&](TextView name) { names.push_back(name); });
  return names;
}

// "*.*" and any mask ending in ".*" also take names without a dot, as on Windows.
bool MatchesMask(TextView name, TextView mask) {
  if (MatchFrom(name, mask)) return true;
  // The second try drops the ending, so "a.*" also takes "a", and "*.*" becomes "*".
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == u".*")
    return MatchFrom(name, mask.substr(0, mask.size() - 2));
  return false;
}

void SetClockForTesting(std::function<LocalTime()> clock) {
  std::lock_guard guard(TheSeams().lock);
  TheSeams().clock = std::move(clock);
}

std::optional<LocalTime> detail::PinnedTime() {
  std::function<LocalTime()> clock;
  {
    std::lock_guard guard(TheSeams().lock);
    // Called from a copy after the lock is released, so a clock that uses these seams does not
    // deadlock.
    clock = TheSeams().clock;
  }
  if (!clock) return std::nullopt;
  return clock();
}

void SetFaultHookForTesting(FaultHook hook, HookCalls calls) {
  std::lock_guard guard(TheSeams().lock);
  // Calls already holding the previous hook keep it alive through their own shared pointer.
  TheSeams().faultHook =
      hook ? std::make_shared<const detail::FaultHookInForce::Hook>(detail::FaultHookInForce::Hook{std::move(hook), calls})
           : nullptr;
  TheSeams().hasFaultHook = static_cast<bool>(TheSeams().faultHook);
}

detail::FaultHookInForce detail::CurrentFaultHook() {
  FaultHookInForce inForce;
  if (!TheSeams().hasFaultHook) return inForce;
  std::lock_guard guard(TheSeams().lock);
  // Sharing ownership lets the caller go on asking this hook even if it is replaced meanwhile.
  inForce.hook_ = TheSeams().faultHook;
  return inForce;
}

int detail::FaultHookInForce::Ask(FileOp op, TextView path) const {
  if (!hook_) return 0;
  if (hook_->calls == HookCalls::Concurrent) return hook_->hook(op, path);
  // One mutex serves all such hooks, so an old hook still in use and its replacement do not
  // overlap either.
  std::lock_guard oneAtATime(TheSeams().hookCall);
  return hook_->hook(op, path);
}

int detail::InjectedFault(FileOp op, TextView path) { return CurrentFaultHook().Ask(op, path); }

IoResult detail::NotARegularFile(int code) {
  IoResult failure = Failure(code);
  failure.kind = IoResult::Kind::NotARegularFile;
  return failure;
}

}  // namespace platform
