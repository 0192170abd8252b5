// The conversion of the sample installation with the Ver.4 projects folder on each
// kind of storage a shop has: ext4, xfs, btrfs, NTFS (ntfs-3g), exFAT (exfat-fuse),
// FAT32 (fusefat), tmpfs; a disk that fills up at each step; a read-only disk; and
// photos on a network share named in other case than the share's; the legacy
// installation itself on NTFS and exFAT. Every byte of
// every file is checked, the folder holds nothing else (no temporary file), and the
// status bar says what happened.
//
// Run by scripts/test-filesystems, which mounts the file systems and names them in
// LUMORA_FS_ROOTS ("ext4=/mount/point:xfs=...") and a tmpfs of 64 KiB, its own to
// fill and remount, in LUMORA_FS_SMALL. A file system not named there is skipped,
// and says so. The network share needs no mount and always runs.
//
// Pinned: the drive map (a sample prefix of the test's own, WINEPREFIX set to it),
// the code page (932, a build setting) and the clock.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "history/history_loader.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "support/test_support.h"
#include "text/text_files.h"
#include "tools/sample_expected.h"
#include "tools/sample_install.h"

namespace {

namespace fs = std::filesystem;
using platform::Text;
using testsupport::U16;

constexpr char16_t kSaved[] = u"保存しました。";
constexpr char16_t kBackupFailed[] = u"work_logファイルのバックアップが行えませんでした。";
constexpr char16_t kSerialInfoNotSaved[] = u"連番情報ファイルが保存出来ませんでした。";
constexpr char16_t kWorkLogNotSaved[] = u"work_logファイルが保存出来ませんでした。";
constexpr char16_t kWriteError[] = u"ストリームへの書き込みエラー";
const platform::LocalTime kFirstRun{2025, 1, 2, 3, 4, 5};
const platform::LocalTime kSecondRun{2025, 1, 2, 3, 4, 6};
constexpr int kConverted = 8;  // projects of the sample that are not skipped

std::string FileName(int n) {
  std::string number = std::to_string(n);
  return "project" + std::string(5 - number.size(), '0') + number + ".txt";
}

std::string ReadFile(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return "<missing>";
  return testsupport::ReadBytes(file);
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::set<std::string> ProjectFiles(int first, int last) {
  std::set<std::string> names;
  for (int n = first; n <= last; ++n) names.insert(FileName(n));
  return names;
}

std::set<std::string> Names(std::initializer_list<std::string> names) { return names; }

std::set<std::string> operator+(std::set<std::string> a, const std::set<std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The host's own text for an error number, as the platform layer gives it.
Text HostReason(int error) {
  platform::SetFaultHookForTesting([error](platform::FileOp op, platform::TextView) {
    return op == platform::FileOp::OpenRead ? error : 0;
  });
  std::string bytes;
  const Text reason = platform::ReadWholeFile(u"C:\\any", platform::Share::ReadOnly, bytes).message;
  platform::SetFaultHookForTesting({});
  return reason;
}

// The file systems scripts/test-filesystems mounted: name -> mount point.
std::map<std::string, fs::path> MountedRoots() {
  std::map<std::string, fs::path> roots;
  const char* given = std::getenv("LUMORA_FS_ROOTS");
  std::string list = given ? given : "";
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(at, end - at);
    if (const size_t equals = item.find('='); equals != std::string::npos)
      roots[item.substr(0, equals)] = item.substr(equals + 1);
    at = end + 1;
  }
  return roots;
}

// A fresh sample installation in a prefix of its own on the root disk, its Ver.4
// projects folder's parent (Roaming\Kestrel4) a link to a fresh folder on
// `storage` (none: in the prefix), read as the window reads it after start-up.
class Shop {
 public:
  explicit Shop(const std::optional<fs::path>& storage) {
    oldPrefix_ = std::getenv("WINEPREFIX") ? std::optional<std::string>(std::getenv("WINEPREFIX")) : std::nullopt;
    sample::MakeSampleInstall(prefix_.path() / "p");
    setenv("WINEPREFIX", (prefix_.path() / "p").c_str(), 1);
    const fs::path roaming = prefix_.path() / "p/drive_c/users" / sample::LoginName() / "AppData/Roaming";
    if (storage) {
      kestrel4_ = *storage / ("Kestrel4-" + std::to_string(getpid()) + "-" + std::to_string(++made_));
      fs::create_directories(kestrel4_);
      fs::create_directory_symlink(kestrel4_, roaming / "Kestrel4");
    } else {
      kestrel4_ = roaming / "Kestrel4";
    }
    state_.HistorySubfolder = u"projects\\";
    state_.WorkLogName = u"work_log.txt";
    state_.DefaultProjectFolder = Ver4Folder();
    platform::SetClockForTesting([this] { return clock_; });
  }
  ~Shop() {
    platform::SetClockForTesting({});
    if (oldPrefix_) setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    else unsetenv("WINEPREFIX");
    testsupport::TempDir::LeaveFolder(kestrel4_);
    std::error_code ignored;
    if (kestrel4_.string().find(prefix_.path().string()) != 0) fs::remove_all(kestrel4_, ignored);
  }

  fs::path DriveC() const { return prefix_.path() / "p/drive_c"; }
  static Text Ver4Folder() { return U16(sample::Ver4Folder(sample::LoginName())); }
  fs::path Ver4Host(const std::string& name = "") const { return kestrel4_ / "projects" / name; }

  void Read() {
    ASSERT_EQ(history::LoadProjectHistory(state_, grid_, port_, u"C:\\Kestrel3"), history::LoadResult::Read);
  }
  // One press of the convert button at `time`; the error box's text, if one was shown.
  std::optional<Text> Convert(const platform::LocalTime& time) {
    clock_ = time;
    try {
      result_ = convert::ConvertToVer4(state_, grid_, port_, u"C:\\Kestrel3", Ver4Folder());
    } catch (const text::FileError& e) {
      result_.reset();
      return e.message();
    }
    return std::nullopt;
  }
  const std::optional<convert::ConvertResult>& Result() const { return result_; }
  const Text& Panel(int panel) const { return port_.panels[panel]; }

  // The project files of one conversion, numbered from `first`, and its work log.
  void ExpectConverted(int first) const {
    for (int i = 0; i < kConverted; ++i)
      EXPECT_EQ(ReadFile(Ver4Host(FileName(first + i))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)])
          << FileName(first + i);
    EXPECT_EQ(ReadFile(Ver4Host("work_log.txt")), sample::ExpectedWorkLog(sample::Ver4Folder(sample::LoginName()), first));
  }

 private:
  testsupport::TempDir prefix_;
  std::optional<std::string> oldPrefix_;
  fs::path kestrel4_;
  history::FormState state_;
  history::HistoryGrid grid_;
  testsupport::FakePort port_;
  platform::LocalTime clock_ = kFirstRun;
  std::optional<convert::ConvertResult> result_;
  static inline int made_ = 0;
};

const std::string kFirstBackup = "work_log_20250102030406.txt";  // the second run's stamp

// ---------------------------------------------------------------- each file system

class FileSystem : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const auto roots = MountedRoots();
    const auto root = roots.find(GetParam());
    if (root == roots.end())
      GTEST_SKIP() << GetParam() << " is not mounted (scripts/test-filesystems mounts it as root): skipped";
    root_ = root->second;
  }
  fs::path root_;
};

// Converted twice, as a user converts again: the second run backs up the first
// run's work log and writes every project again under new numbers.
TEST_P(FileSystem, HoldsEveryByteAndNothingElse) {
  Shop shop(root_);
  shop.Read();
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Result(), convert::ConvertResult::Saved);
  EXPECT_EQ(shop.Panel(1), kSaved);
  shop.ExpectConverted(1);
  EXPECT_EQ(Listing(shop.Ver4Host()), ProjectFiles(1, kConverted) + Names({"work_log.txt"}));

  const std::string firstLog = ReadFile(shop.Ver4Host("work_log.txt"));
  ASSERT_EQ(shop.Convert(kSecondRun), std::nullopt);
  EXPECT_EQ(shop.Panel(1), kSaved);
  shop.ExpectConverted(kConverted + 1);
  EXPECT_EQ(ReadFile(shop.Ver4Host(kFirstBackup)), firstLog);
  EXPECT_EQ(Listing(shop.Ver4Host()),
            ProjectFiles(1, 2 * kConverted) + Names({"work_log.txt", kFirstBackup}));
}

INSTANTIATE_TEST_SUITE_P(Mounted, FileSystem,
                         testing::Values("ext4", "xfs", "btrfs", "ntfs", "exfat", "fat32", "tmpfs"),
                         [](const auto& info) { return std::string(info.param); });

// Where the file system can neither rename without replacing nor link, a crash
// between the reservation of a name and the rename over it leaves the empty file
// that reserved the name and the complete file under its temporary name. The next
// run removes the temporary file (its writer is gone), takes the next free names
// and leaves the empty files alone; the old work log is backed up and replaced.
class AfterACrashOn : public FileSystem {};

TEST_P(AfterACrashOn, AStickWithAReservedNameConvertsUnderTheNextNames) {
  Shop shop(root_);
  shop.Read();
  const std::string oldLog = "\xEF\xBB\xBFold\r\n";
  const std::string reservedBackup = "work_log_20250102030400.txt";
  const std::string temporary = ".~lumora-2147483646-1-0123456789abcdef.tmp";  // of no running process
  fs::create_directories(shop.Ver4Host());
  testsupport::WriteBytes(shop.Ver4Host("work_log.txt"), oldLog);
  testsupport::WriteBytes(shop.Ver4Host(reservedBackup), "");
  testsupport::WriteBytes(shop.Ver4Host(FileName(1)), "");
  testsupport::WriteBytes(shop.Ver4Host(temporary), sample::ExpectedProjectFiles()[0]);
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Panel(1), kSaved);
  shop.ExpectConverted(2);
  EXPECT_EQ(ReadFile(shop.Ver4Host("work_log_20250102030405.txt")), oldLog);
  EXPECT_EQ(ReadFile(shop.Ver4Host(reservedBackup)), "");
  EXPECT_EQ(ReadFile(shop.Ver4Host(FileName(1))), "");
  EXPECT_EQ(Listing(shop.Ver4Host()), ProjectFiles(1, kConverted + 1) +
                                          Names({"work_log.txt", reservedBackup, "work_log_20250102030405.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Mounted, AfterACrashOn, testing::Values("exfat", "fat32"),
                         [](const auto& info) { return std::string(info.param); });

// Every file of a folder tree by its relative path, with its bytes.
std::map<std::string, std::string> TreeBytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
  return files;
}

// Copies the bytes of a folder tree, names and contents only (FAT keeps no modes).
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) fs::create_directories(target);
    else testsupport::WriteBytes(target, ReadFile(entry.path()));
  }
}

// The legacy installation itself (C:\Kestrel3) on the disk where Windows has it,
// or copied onto an exFAT stick: read there, converted to the same bytes, left as it was.
class LegacyInstallationOn : public FileSystem {};

TEST_P(LegacyInstallationOn, IsReadAndConvertedAndLeftAsItWas) {
  Shop shop(std::nullopt);
  const fs::path legacy = shop.DriveC() / "Kestrel3";
  const fs::path moved = root_ / ("Kestrel3-" + std::to_string(getpid()));
  CopyTree(legacy, moved);
  fs::remove_all(legacy);
  fs::create_directory_symlink(moved, legacy);
  const auto before = TreeBytes(moved);
  shop.Read();
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Panel(1), kSaved);
  shop.ExpectConverted(1);
  EXPECT_EQ(Listing(shop.Ver4Host()), ProjectFiles(1, kConverted) + Names({"work_log.txt"}));
  EXPECT_EQ(TreeBytes(moved), before);
  std::error_code ignored;
  fs::remove_all(moved, ignored);
}

// Not FAT32: fusefat makes no name outside ASCII, and the sample's project folders
// have Japanese names.
INSTANTIATE_TEST_SUITE_P(Mounted, LegacyInstallationOn, testing::Values("ntfs", "exfat"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------- a small disk

// A tmpfs of 64 KiB counts whole pages: a file of the sample takes one. Each case
// leaves a given number of pages free with a filler beside the Ver.4 folder.
class SmallDisk : public testing::Test {
 protected:
  void SetUp() override {
    const char* small = std::getenv("LUMORA_FS_SMALL");
    if (!small || !*small) GTEST_SKIP() << "no small tmpfs mounted (scripts/test-filesystems mounts it as root): skipped";
    root_ = small;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
  }
  void TearDown() override {
    if (readOnly_) ::mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT, nullptr);
    std::error_code ignored;
    if (!root_.empty())
      for (const fs::directory_entry& entry : fs::directory_iterator(root_, ignored)) fs::remove_all(entry.path(), ignored);
  }

  // Fills the disk up to `pages` free pages.
  void LeaveFree(unsigned long pages) {
    struct statvfs disk {};
    ASSERT_EQ(statvfs(root_.c_str(), &disk), 0);
    ASSERT_GE(disk.f_bavail, pages);
    testsupport::WriteBytes(root_ / "filler", std::string((disk.f_bavail - pages) * disk.f_bsize, 'x'));
    ASSERT_EQ(statvfs(root_.c_str(), &disk), 0);
    ASSERT_EQ(disk.f_bavail, pages);
  }
  void MakeReadOnly() {
    ASSERT_EQ(::mount(nullptr, root_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    readOnly_ = true;
  }
  static void PutOldWorkLog(const Shop& shop) {
    fs::create_directories(shop.Ver4Host());
    testsupport::WriteBytes(shop.Ver4Host("work_log.txt"), kOldLog);
  }
  static Text Ver4File(const std::string& name) { return Shop::Ver4Folder() + U16(name); }
  static Text FileText(const std::string& name, const char16_t* what, int error) {
    return u"ファイル \"" + Ver4File(name) + u"\" " + what + HostReason(error);
  }

  static inline const std::string kOldLog = "\xEF\xBB\xBFold\r\n";
  const std::string kBackup = "work_log_20250102030405.txt";
  fs::path root_;
  bool readOnly_ = false;
};

TEST_F(SmallDisk, FullAtTheBackupRefusesAndSaysWhichFileAndWhy) {
  Shop shop(root_);
  shop.Read();
  PutOldWorkLog(shop);
  LeaveFree(0);
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Result(), convert::ConvertResult::Refused);
  EXPECT_EQ(shop.Panel(1), kBackupFailed + (u" " + FileText(kBackup, u"に書き込めません。", ENOSPC)));
  EXPECT_EQ(ReadFile(shop.Ver4Host("work_log.txt")), kOldLog);
  EXPECT_EQ(Listing(shop.Ver4Host()), (std::set<std::string>{"work_log.txt"}));
}

TEST_F(SmallDisk, FullPartWayStopsAtTheProjectFileThatDidNotFit) {
  Shop shop(root_);
  shop.Read();
  fs::create_directories(shop.Ver4Host());
  LeaveFree(3);
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Result(), convert::ConvertResult::Stopped);
  EXPECT_EQ(shop.Panel(0), kSerialInfoNotSaved);
  EXPECT_EQ(shop.Panel(1), FileText(FileName(4), u"に書き込めません。", ENOSPC));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadFile(shop.Ver4Host(FileName(i + 1))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)]);
  EXPECT_EQ(Listing(shop.Ver4Host()), ProjectFiles(1, 3));
}

// The box stays; it and the status bar name the work log and the reason.
TEST_F(SmallDisk, FullAtTheWorkLogKeepsTheOldOneAndSaysWhichFileAndWhy) {
  Shop shop(root_);
  shop.Read();
  PutOldWorkLog(shop);
  LeaveFree(1 + kConverted);  // the backup and the project files
  const auto box = shop.Convert(kFirstRun);
  const Text failed = FileText("work_log.txt", u"に書き込めません。", ENOSPC);
  EXPECT_EQ(box, kWriteError + (u" " + failed));
  EXPECT_EQ(shop.Panel(0), kWorkLogNotSaved);
  EXPECT_EQ(shop.Panel(1), failed);
  EXPECT_EQ(ReadFile(shop.Ver4Host("work_log.txt")), kOldLog);
  EXPECT_EQ(ReadFile(shop.Ver4Host(kBackup)), kOldLog);
  for (int i = 0; i < kConverted; ++i)
    EXPECT_EQ(ReadFile(shop.Ver4Host(FileName(i + 1))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)]);
  EXPECT_EQ(Listing(shop.Ver4Host()), ProjectFiles(1, kConverted) + Names({"work_log.txt", kBackup}));
}

TEST_F(SmallDisk, ReadOnlyWithAWorkLogRefusesAndSaysWhy) {
  Shop shop(root_);
  shop.Read();
  PutOldWorkLog(shop);
  MakeReadOnly();
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Result(), convert::ConvertResult::Refused);
  EXPECT_EQ(shop.Panel(1), kBackupFailed + (u" " + FileText(kBackup, u"を作成できません。", EROFS)));
  EXPECT_EQ(Listing(shop.Ver4Host()), (std::set<std::string>{"work_log.txt"}));
}

TEST_F(SmallDisk, ReadOnlyWithoutAWorkLogStopsAtTheFirstProjectFile) {
  Shop shop(root_);
  shop.Read();
  fs::create_directories(shop.Ver4Host());
  MakeReadOnly();
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Result(), convert::ConvertResult::Stopped);
  EXPECT_EQ(shop.Panel(0), kSerialInfoNotSaved);
  EXPECT_EQ(shop.Panel(1), FileText(FileName(1), u"を作成できません。", EROFS));
  EXPECT_TRUE(Listing(shop.Ver4Host()).empty());
}

// ---------------------------------------------------------------- a network share

// The history names its photo folders \\NAS\photo\…; the prefix's share is
// dosdevices/unc/nas/Photo. Every project is found and converted as under Wine.
TEST(NetworkShare, NamedInOtherCaseIsReadAndConvertedAsUnderWine) {
  Shop shop(std::nullopt);
  sample::PutPhotosOnNetworkShare(shop.DriveC().parent_path());
  shop.Read();
  ASSERT_EQ(shop.Convert(kFirstRun), std::nullopt);
  EXPECT_EQ(shop.Panel(1), kSaved);
  for (int i = 0; i < kConverted; ++i)
    EXPECT_EQ(ReadFile(shop.Ver4Host(FileName(i + 1))), sample::ExpectedProjectFiles()[static_cast<size_t>(i)]);
  EXPECT_EQ(ReadFile(shop.Ver4Host("work_log.txt")),
            sample::PhotosOnNetworkShare(sample::ExpectedWorkLog(sample::Ver4Folder(sample::LoginName()), 1)));
}

}  // namespace
