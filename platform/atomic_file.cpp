// The atomic write, the deferred flush, the copy and the whole-file read, once for
// every host: each step of a write asks the fault seam and then the host
// (pending_file.h), in the same order everywhere.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "platform/files.h"
#include "platform/flushing_threads.h"
#include "platform/internal.h"
#include "platform/path_pieces.h"
#include "platform/paths.h"
#include "platform/pending_file.h"

namespace platform {

namespace {

using Stage = IoResult::Stage;

// The folder part of a logical path, without its separator.
Text LogicalFolderOf(TextView path) {
  Text folder = FolderOfFile(path);
  if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

IoResult NotOpen() { return detail::Failure(detail::ErrorNotOpen()); }

}  // namespace

// ---------------------------------------------------------------- AtomicFile

AtomicFile::AtomicFile(TextView path, Replace replace, DeferredFlush* deferred,
                       std::function<void()> betweenPieces)
    : path_(path), replace_(replace), deferred_(deferred), betweenPieces_(std::move(betweenPieces)) {}

AtomicFile::~AtomicFile() = default;

IoResult AtomicFile::Open() {
  file_.reset();
  failure_ = {};
  IoResult created =
      Take(FileOp::Create, Stage::Create, [&] { return detail::CreatePendingFile(path_, replace_, file_); });
  if (created && deferred_) deferred_->Expect(*file_);
  return created;
}

IoResult AtomicFile::Write(std::string_view bytes) {
  if (!file_) return failure_ ? NotOpen() : failure_;
  return Take(FileOp::Write, Stage::Write, [&] { return betweenPieces_ ? WriteInPieces(bytes) : file_->Write(bytes); });
}

IoResult AtomicFile::Commit() {
  if (!file_) return failure_ ? NotOpen() : failure_;
  if (!deferred_)
    if (IoResult flushed = AwayFromPump([&] { return Take(FileOp::Flush, Stage::Write, [&] { return file_->Flush(); }); });
        !flushed)
      return flushed;
  if (IoResult placed = Take(FileOp::Rename, Stage::Create, [&] { return file_->Place(replace_); }); !placed)
    return placed;
  if (deferred_) {
    deferred_->Adopt(*file_, path_);
    file_.reset();
    return {};
  }
  const Text folder = LogicalFolderOf(path_);
  IoResult named = AwayFromPump([&] {
    const int fault = detail::InjectedFault(FileOp::FlushName, folder);
    return fault ? detail::Failure(fault) : file_->MakeNameDurable();
  });
  file_.reset();  // the target's now: nothing to discard
  if (named) return named;
  named.stage = Stage::Placed;
  failure_ = named;
  return named;
}

// The one place a step is taken: the fault seam asked for `op` on the target, then
// the host. A step that another program holds up (a sharing violation, as the host
// judges for the target and the temporary name) is taken again after the pauses of
// RetryWhileHeld, the operation's pump turning meanwhile; a write never is, as it
// cannot be taken twice.
template <class Step>
IoResult AtomicFile::Take(FileOp op, IoResult::Stage stage, Step&& step) {
  const auto once = [&] {
    const int fault = detail::InjectedFault(op, path_);
    return fault ? detail::Failure(fault) : step();
  };
  IoResult result;
  if (op == FileOp::Write) {
    result = once();
  } else {
    const Text temporary = file_ ? file_->TemporaryPath() : Text();
    result = detail::RetryWhileHeld(once, {path_, temporary});
  }
  return result ? result : Failed(std::move(result), stage);
}

// With a pump, a step that waits for the disk runs on a thread of its own while the
// pump turns: a flush takes as long as the disk needs, and the caller's window must
// not wait with it. The caller touches nothing of this file meanwhile.
IoResult AtomicFile::AwayFromPump(const std::function<IoResult()>& step) {
  if (!betweenPieces_) return step();
  FlushingThreads aside(1);
  aside.HandOver(step);
  return aside.WaitForAll(betweenPieces_);
}

// Every failure discards the file: nothing of it stays (its temporary name is
// waited for while another program holds it), and the target is as it was.
IoResult AtomicFile::Failed(IoResult failure, IoResult::Stage stage) {
  failure.stage = stage;
  failure_ = failure;
  if (file_) {
    const Text temporary = file_->TemporaryPath();
    detail::RetryWhileHeld([&] { return file_->Discard(); }, {temporary});
    file_.reset();
  }
  return failure;
}

IoResult AtomicFile::WriteInPieces(std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const size_t piece = std::min(kWritePiece, bytes.size() - done);
    if (IoResult written = file_->Write(bytes.substr(done, piece)); !written) return written;
    file_->PushWritten();
    done += piece;
    if (done < bytes.size()) betweenPieces_();
  }
  return {};
}

IoResult WriteFileAtomically(TextView path, std::string_view bytes, Replace replace, DeferredFlush* deferred,
                             std::function<void()> betweenPieces) {
  AtomicFile file(path, replace, deferred, std::move(betweenPieces));
  if (IoResult opened = file.Open(); !opened) return opened;
  if (IoResult written = file.Write(bytes); !written) return written;
  return file.Commit();
}

IoResult ReadWholeFile(TextView path, Share share, std::string& bytes) {
  InputFile file;
  if (IoResult opened = file.Open(path, share); !opened) return opened;
  // Read through a block that is not zeroed: the file's bytes are copied once into
  // a string of their size. The block is the call's own, not kept per thread: other
  // threads than the window's read too, and mingw-w64 frees a thread's storage
  // before the destructors of its thread_local objects run when it ends.
  constexpr size_t kBlock = 65536;
  const std::unique_ptr<char[]> block(new char[kBlock]);
  std::string content;
  for (size_t got = 0;;) {
    if (IoResult read = file.Read(block.get(), kBlock, got); !read) return read;
    if (got == 0) break;
    content.append(block.get(), got);
  }
  bytes.swap(content);
  return {};
}

// Read in pieces of ReadWholeFile's block, so that a file takes the same reads. The
// storage grows by whole blocks and is never shrunk.
IoResult WholeFileReader::Read(TextView path, Share share) {
  constexpr size_t kBlock = 65536;
  size_ = 0;
  InputFile file;
  if (IoResult opened = file.Open(path, share); !opened) return opened;
  for (size_t got = 0;;) {
    if (size_ == capacity_) {
      const size_t grown = capacity_ == 0 ? kBlock : capacity_ * 2;
      std::unique_ptr<char[]> larger(new char[grown]);
      if (size_ > 0) std::memcpy(larger.get(), storage_.get(), size_);
      storage_ = std::move(larger);
      capacity_ = grown;
    }
    if (IoResult read = file.Read(storage_.get() + size_, std::min(kBlock, capacity_ - size_), got); !read) {
      size_ = 0;
      return read;
    }
    if (got == 0) break;
    size_ += got;
  }
  return {};
}

// The copy is written beside its target and linked into place without replacing,
// so a copy cut short (a crash, a full disk) never stands under the target's name.
IoResult CopyFileNoReplace(TextView from, TextView to, std::function<void()> betweenPieces) {
  if (const int fault = detail::InjectedFault(FileOp::Copy, to)) return detail::Failure(fault);
  std::string bytes;
  if (IoResult read = ReadWholeFile(from, Share::ReadWrite, bytes); !read) return read;
  return WriteFileAtomically(to, bytes, Replace::Never, nullptr, std::move(betweenPieces));
}

// ---------------------------------------------------------------- DeferredFlush

DeferredFlush::DeferredFlush()
    : threads_(std::make_unique<FlushingThreads>(FlushingThreads::OfADeferredFlush())), host_(detail::NewDeferredFiles(*threads_)) {}

DeferredFlush::~DeferredFlush() { End(); }

void DeferredFlush::Expect(const detail::PendingFile& file) { host_->Expect(file.Folder()); }

void DeferredFlush::Adopt(detail::PendingFile& file, TextView path) {
  const HostPath& folder = file.Folder();
  if (std::none_of(folders_.begin(), folders_.end(), [&](const Folder& noted) { return noted.host == folder; }))
    folders_.push_back({folder, LogicalFolderOf(path)});
  host_->Adopt(file, path);
}

// The files' own flushes first, then each folder's, all on the flushing threads;
// the fault seam is asked there for each folder with the hook in force now.
IoResult DeferredFlush::End(const std::function<void()>& between) {
  IoResult first = threads_->WaitForAll(between);
  const detail::FaultHookInForce hook = detail::CurrentFaultHook();
  for (const Folder& folder : std::exchange(folders_, {}))
    threads_->HandOver([this, hook, folder] {
      const int fault = hook.Ask(FileOp::Flush, folder.logical);
      return fault ? detail::Failure(fault) : host_->FlushFolder(folder.host);
    });
  IoResult folders = threads_->WaitForAll(between);
  host_->Forget();
  return first ? folders : first;
}

// ---------------------------------------------------------------- temporary names

std::string detail::TemporaryName(uint32_t pid) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random(std::random_device{}());
  char unique[64];
  std::snprintf(unique, sizeof unique, "%.*s%u-%u-%08x%.*s", static_cast<int>(kTemporaryStart.size()),
                kTemporaryStart.data(), static_cast<unsigned>(pid), counter++, static_cast<unsigned>(random()),
                static_cast<int>(kTemporaryEnd.size()), kTemporaryEnd.data());
  return unique;
}

}  // namespace platform
