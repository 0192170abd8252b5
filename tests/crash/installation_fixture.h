#pragma once
// A small legacy installation and a Ver.4 projects folder that already holds a
// work log, a backup and a project file: the ground the fault matrix and the crash
// test run the converter on. Also the checker that tells whether the Ver.4 folder
// is in a state from which nothing has been lost.
//
// Expected bytes are written out literally here, never produced by the code under test.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/test_support.h"

namespace faultfixture {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::Sjis;
using testsupport::WriteBytes;

struct Project {
  std::string name;         // UTF-8
  std::string created;
  std::string serialFile;   // below C:\Kestrel3\data
  std::string destination;  // below C:\Kestrel3\dest
  std::vector<std::string> serialLines;    // UTF-8, written in CP932
  std::vector<std::string> projectLines;   // UTF-8, what the project file must hold
  std::string lot;
};

// Only the second project has lines of eight fields.
inline const std::vector<Project>& Projects() {
  static const std::vector<Project> projects = {
      {"春の遠足", "2017/04/10 09:00:00", "haru.csv", "遠足",
       {"1,表,ソ,能,十,①,Ⅲ", "", "2,髙,ｶﾀｶﾅ,x,y,z,w"},
       {"1,表,ソ,能,十,①,Ⅲ", "", "2,髙,ｶﾀｶﾅ,x,y,z,w"},
       "scode=A001"},
      {"運動会", "2017/10/01 08:30:00", "undoukai.csv", "運動会",
       {"a,b,c,d,e,f,g,h", "組,1,2,3,4,5,6,㈱", "no commas"},
       {"a,b,c,d,e,f,g,2,小,50,h", "組,1,2,3,4,5,6,2,小,50,㈱", "no commas"},
       "scode=B002"},
      {"卒業式", "2018/03/15 10:00:00", "sotsu.csv", "卒業式",
       {"p,q,r", "s,t,u,v,w,x"},
       {"p,q,r", "s,t,u,v,w,x"},
       "scode=C003"},
  };
  return projects;
}

inline const std::string kBom = "\xEF\xBB\xBF";
inline const std::u16string kInstallFolder = u"C:\\Kestrel3\\";
inline const std::u16string kVer4Folder = u"C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects\\";
inline const std::string kVer4FolderUtf8 = "C:\\users\\me\\AppData\\Roaming\\Kestrel4\\projects";
inline const std::string kSeededBackupName = "work_log_20240102030405.txt";  // the pinned clock's stamp
inline const std::string kSeededProjectName = "project00002.txt";

inline platform::LocalTime PinnedTime() { return {2024, 1, 2, 3, 4, 5}; }

inline std::string OutputFile(const std::vector<std::string>& lines) {
  std::string bytes = kBom;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

inline std::string OldVer4WorkLog() {
  std::string log = OutputFile({"旧プロジェクト", "2016/01/01 00:00:00",
                                kVer4FolderUtf8 + "\\project00002.txt", "D:\\old", "scode=OLD"});
  // Large enough that copying it takes more than one block.
  for (int i = 0; i < 3000; ++i) log += "padding line " + std::to_string(i) + " 0123456789abcdef\r\n";
  return log;
}
inline std::string SeededBackup() { return OutputFile({"an older backup that must survive"}); }
inline std::string SeededProjectFile() { return OutputFile({"a project file of another run"}); }

inline std::string SerialInfoPath(const Project& p) { return "C:\\Kestrel3\\data\\" + p.serialFile; }
inline std::string DestinationPath(const Project& p) { return "C:\\Kestrel3\\dest\\" + p.destination; }

struct Installation {
  fs::path driveC;
  fs::path ver4;  // host folder of kVer4Folder

  explicit Installation(const fs::path& driveCFolder)
      : driveC(driveCFolder), ver4(driveCFolder / "users/me/AppData/Roaming/Kestrel4/projects") {
    std::string workLog;
    for (const auto& p : Projects()) {
      std::string serial;
      for (const auto& line : p.serialLines) serial += Sjis(line) + "\r\n";
      WriteBytes(driveC / "Kestrel3/data" / p.serialFile, serial);
      WriteBytes(driveC / "Kestrel3/dest" / fs::u8path(p.destination) / fs::u8path("連番フォルダ") / "a.jpg",
                 "0123456789");
      for (const auto& line : {p.name, p.created, SerialInfoPath(p), DestinationPath(p), p.lot})
        workLog += Sjis(line) + "\r\n";
    }
    WriteBytes(driveC / "Kestrel3/projects/work_log.txt", workLog);
    WriteBytes(ver4 / "work_log.txt", OldVer4WorkLog());
    WriteBytes(ver4 / kSeededBackupName, SeededBackup());
    WriteBytes(ver4 / kSeededProjectName, SeededProjectFile());
  }
};

// The grid exactly as a reading of the installation leaves it.
template <class Grid>
void FillGrid(Grid& grid) {
  grid.SetRowCount(static_cast<int>(Projects().size()) + 1);
  int row = 1;
  for (const auto& p : Projects()) {
    grid.SetCell(1, row, testsupport::U16(p.name));
    grid.SetCell(2, row, testsupport::U16(p.created));
    grid.SetCell(3, row, testsupport::U16(SerialInfoPath(p)));
    grid.SetCell(4, row, testsupport::U16(DestinationPath(p)));
    grid.SetCell(5, row, testsupport::U16(p.lot));
    grid.SetCell(6, row, u"1");
    ++row;
  }
}

inline const Project* ProjectNamed(const std::string& name) {
  for (const auto& p : Projects())
    if (p.name == name) return &p;
  return nullptr;
}

inline bool IsProjectFileName(const std::string& name) {
  if (name.size() != 16 || name.rfind("project", 0) != 0 || name.substr(12) != ".txt") return false;
  for (int i = 7; i < 12; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

inline bool IsBackupName(const std::string& name) {
  return name.rfind("work_log_", 0) == 0 && name.size() > 13 && name.substr(name.size() - 4) == ".txt";
}

// What the checker found besides violations.
struct FolderReport {
  std::vector<std::string> violations;
  int temporaries = 0;    // files a killed writer left behind
  int projectFiles = 0;   // project files besides the seeded one
  int specials = 0;       // links, pipes and devices a test put there (never read)
  bool newWorkLog = false;
};

// A regular file itself, not a link, a pipe or a device.
inline bool IsPlainFile(const fs::directory_entry& entry) {
  const fs::file_status status = entry.symlink_status();
  return fs::is_regular_file(status);
}

inline std::vector<std::string> SplitCrLf(const std::string& body) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(body.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(body.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class Ver4FolderChecker {
 public:
  explicit Ver4FolderChecker(fs::path folder) : folder_(std::move(folder)) {}

  FolderReport Check() {
    report_ = {};
    files_.clear();
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (!IsPlainFile(entry)) {
        ++report_.specials;
        continue;
      }
      files_[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    for (const auto& [name, bytes] : files_) CheckFile(name, bytes);
    return report_;
  }

 private:
  void Violation(const std::string& what) { report_.violations.push_back(what); }

  void CheckFile(const std::string& name, const std::string& bytes) {
    if (name == "work_log.txt") return CheckWorkLog(bytes);
    if (name == kSeededBackupName) {
      if (bytes != SeededBackup()) Violation("the existing backup was overwritten");
      return;
    }
    if (IsBackupName(name)) {
      if (bytes == OldVer4WorkLog() || IsValidNewWorkLog(bytes)) return;
      if (OldVer4WorkLog().rfind(bytes, 0) == 0) return Violation(name + " is a backup cut short");
      Violation(name + " is not a byte-equal copy of a work log");
      return;
    }
    if (name == kSeededProjectName) {
      if (bytes != SeededProjectFile()) Violation("the existing project file was overwritten");
      return;
    }
    if (IsProjectFileName(name)) {
      ++report_.projectFiles;
      if (!IsCompleteProjectFile(bytes)) Violation(name + " is not a complete project file");
      return;
    }
    if (name.rfind(".~", 0) == 0) {
      ++report_.temporaries;
      return;
    }
    Violation("unexpected file " + name);
  }

  static bool IsCompleteProjectFile(const std::string& bytes) {
    for (const auto& p : Projects())
      if (bytes == OutputFile(p.projectLines)) return true;
    return false;
  }

  void CheckWorkLog(const std::string& bytes) {
    if (bytes == OldVer4WorkLog()) return;
    report_.newWorkLog = true;
    if (!IsValidNewWorkLog(bytes, &report_.violations)) return;
    bool backedUp = false;
    for (const auto& [name, content] : files_)
      if (IsBackupName(name) && name != kSeededBackupName && content == OldVer4WorkLog()) backedUp = true;
    // A second run backs up the first run's new log instead; the old one must be
    // in some backup either way.
    if (!backedUp) Violation("the old Ver.4 work log was replaced without a backup");
  }

  // Five lines per project in grid order; line 3 names a complete project file of
  // that very project in the Ver.4 folder, or is a single blank.
  bool IsValidNewWorkLog(const std::string& bytes, std::vector<std::string>* why = nullptr) const {
    auto fail = [&](const std::string& what) {
      if (why) why->push_back("new work log: " + what);
      return false;
    };
    if (bytes.rfind(kBom, 0) != 0) return fail("no byte-order mark");
    auto lines = SplitCrLf(bytes.substr(3));
    if (lines.size() % 5 != 0) return fail("not five lines per record");
    size_t lastIndex = 0;
    for (size_t r = 0; r < lines.size(); r += 5) {
      const Project* p = ProjectNamed(lines[r]);
      if (!p) return fail("unknown project " + lines[r]);
      size_t index = static_cast<size_t>(p - &Projects()[0]);
      if (r > 0 && index <= lastIndex) return fail("records out of grid order");
      lastIndex = index;
      if (lines[r + 1] != p->created || lines[r + 3] != DestinationPath(*p) || lines[r + 4] != p->lot)
        return fail("record of " + p->name + " altered");
      if (lines[r + 2] == " ") continue;
      std::string prefix = kVer4FolderUtf8 + "\\";
      if (lines[r + 2].rfind(prefix, 0) != 0) return fail("project file outside the folder");
      auto it = files_.find(lines[r + 2].substr(prefix.size()));
      if (it == files_.end()) return fail("listed project file missing: " + lines[r + 2]);
      if (it->second != OutputFile(p->projectLines)) return fail("listed file is not " + p->name + "'s");
    }
    return true;
  }

  fs::path folder_;
  std::map<std::string, std::string> files_;
  FolderReport report_;
};

inline std::string Join(const std::vector<std::string>& items) {
  std::string all;
  for (const auto& item : items) all += item + "\n";
  return all;
}

}  // namespace faultfixture
