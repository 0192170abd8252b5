// Builds a synthetic legacy installation for the benchmarks, inside a Wine-style
// prefix of its own (dosdevices/c: -> ../drive_c), never the user's ~/.wine.
//
//   generate_installation <folder> <records> [jpegs-per-project]
//
// Layout under <folder>/prefix/drive_c:
//   Kestrel3/projects/work_log.txt          the legacy work log, code page 932, CR LF
//   Kestrel3/projects/P000001/連番情報_P000001.csv   one serial info file per project (~300 lines)
//   撮影データ/P000001/連番フォルダ/*.jpg     the serial folder with its JPEG files
// One project in ten is saved twice; a few projects are broken (no destination
// folder, no serial folder, no serial info file, only empty JPEG files).
// <folder>/manifest.txt describes the result; <folder>/serial_info.list0 lists the
// host paths of the serial info files that exist (NUL-separated). A folder whose
// manifest matches the request is reused as it stands.

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts the header line and the numbered lines up to 299; the title line that WriteProjectFiles
// puts in front comes on top of that.
constexpr int kSerialInfoLines = 300;
// The remainder is compared with 996, so the first broken project is index 996 and a run with
// fewer than 997 projects has none.
constexpr int kBrokenEvery = 997;  // one project in about a thousand is broken

enum class Breakage { None, NoDestination, NoSerialFolder, NoSerialInfo, EmptyJpegs };

// The converter is opened on the first call and kept for the life of the process. A character
// outside CP932 throws instead of being replaced, so no file is written with altered text.
std::string ToCp932(const std::string& utf8) {
  static iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("glibc iconv has no CP932");
  // A CP932 character takes at most two bytes and a UTF-8 one at least one, so double the input
  // length always suffices and iconv cannot run out of room.
  std::string in = utf8, out(in.size() * 2 + 16, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
    throw std::runtime_error("not encodable in CP932: " + utf8);
  // iconv has lowered ol to the unused space, so this cuts the buffer to the bytes produced.
  out.resize(out.size() - ol);
  return out;
}

// Creates or truncates the file; its parent folder must already exist. Empty bytes skip the loop
// and leave a zero-length file, which the EmptyJpegs case relies on.
void WriteFile(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may take only part of the data, so the loop advances by what was accepted; zero or an
    // error ends it with an exception.
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string());
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

// fmt must hold exactly one conversion for a long. Results beyond 63 bytes are cut off, so longer
// text is joined on outside.
std::string Format(const char* fmt, long a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

Breakage BreakageOf(int project) {
  if (project % kBrokenEvery != kBrokenEvery - 1) return Breakage::None;
  // The quotient walks through the four kinds in turn: index 996 gives 0 (no destination), 1993
  // gives 1, 2990 gives 2, 3987 gives 3, and 4984 starts again at 0.
  switch ((project / kBrokenEvery) % 4) {
    case 0: return Breakage::NoDestination;
    case 1: return Breakage::NoSerialFolder;
    case 2: return Breakage::NoSerialInfo;
    default: return Breakage::EmptyJpegs;
  }
}

// The body of a serial info file: mostly lines of eight fields, a few of other shapes.
std::string SerialInfoBody() {
  std::ostringstream s;
  s << "番号,氏名,フリガナ,クラス,出席番号,写真ファイル,撮影日,区分,備考\r\n";
  for (int i = 1; i < kSerialInfoLines; ++i) {
    // The order of the tests matters: multiples of 50 are also multiples of 25 and must be caught
    // first. Thus 25 gives a remark line, 50 and 200 a blank one, and 40 an absentee.
    if (i % 50 == 0) {
      s << "\r\n";
    } else if (i % 25 == 0) {
      // The characters 髙 and ① are in CP932 but not in plain Shift_JIS, so a reader using the
      // narrower table shows up here.
      s << "# 追加撮影分 " << i << ",再撮影,髙橋①\r\n";
    } else if (i % 40 == 0) {
      s << Format("%04ld", i) << ",欠席,,,,,,,,\r\n";
    } else {
      // For i = 41 this gives number 0041, class 3年6組, seat 2, IMG_0041.JPG and 集合写真. The photo
      // names do not depend on how many JPEG files are made.
      s << Format("%04ld", i) << ",山田 太郎" << i << ",ヤマダ タロウ,3年" << (i % 6 + 1)
        << "組," << (i % 40 + 1) << ",IMG_" << Format("%04ld", i) << ".JPG,2017/08/07,"
        << (i % 3 == 0 ? "個人写真" : "集合写真") << "\r\n";
    }
  }
  return ToCp932(s.str());
}

std::string JpegBytes(int index) {
  std::string bytes = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
  // Sizes cycle through seven steps from 2048 to 5120 bytes, before the two closing bytes. Content
  // depends on the index alone, so every project gets the same set of files.
  const size_t size = 2048 + static_cast<size_t>(index % 7) * 512;
  bytes.reserve(size + 2);
  while (bytes.size() < size) bytes.push_back(static_cast<char>('A' + (bytes.size() * 31 + index) % 26));
  bytes += "\xFF\xD9";
  return bytes;
}

std::string JpegName(int index) {
  // One name in five has the extension in capitals, as cameras write it.
  return Format("IMG_%04ld", index + 1) + (index % 5 == 4 ? ".JPG" : ".jpg");
}

// Each location is held twice: the logical form is the Windows path written to the work log, the
// host form is where the generator creates the file or folder.
struct Project {
  int number;
  std::string name, created, serialInfoLogical, destinationLogical, lot;
  fs::path serialInfoHost, destinationHost;
};

// Only computes names and paths, touching no disk. The index counts from 0 but the names from 1,
// so index 0 becomes P000001.
Project MakeProject(const fs::path& driveC, int number) {
  const std::string id = Format("P%06ld", number + 1);
  Project p;
  p.number = number;
  p.name = "卒業アルバム_第" + Format("%06ld", number + 1) + "号";
  // The index runs through the minutes first, then the seconds: 125 gives 15:05:02. Times repeat
  // after 3600 projects.
  p.created = "2017/08/07 15:" + Format("%02ld", number % 60) + ":" + Format("%02ld", (number / 60) % 60);
  p.serialInfoLogical = "C:\\Kestrel3\\projects\\" + id + "\\連番情報_" + id + ".csv";
  p.destinationLogical = "C:\\撮影データ\\" + id;
  p.lot = "scode=L" + Format("%06ld", number + 1);
  p.serialInfoHost = driveC / "Kestrel3" / "projects" / id / ("連番情報_" + id + ".csv");
  p.destinationHost = driveC / "撮影データ" / id;
  return p;
}

void WriteProjectFiles(const Project& p, const std::string& body, int jpegs,
                       std::vector<std::string>& serialInfoFiles) {
  const Breakage breakage = BreakageOf(p.number);
  fs::create_directories(p.serialInfoHost.parent_path());
  if (breakage != Breakage::NoSerialInfo) {
    // The body is already CP932, so only the title line is converted; converting the body again
    // would corrupt it or throw.
    WriteFile(p.serialInfoHost, ToCp932("# 連番情報 " + p.name + "\r\n") + body);
    serialInfoFiles.push_back(p.serialInfoHost.string());
  }
  if (breakage == Breakage::NoDestination) return;
  fs::create_directories(p.destinationHost);
  if (breakage == Breakage::NoSerialFolder) return;
  const fs::path serialFolder = p.destinationHost / "連番フォルダ";
  fs::create_directories(serialFolder);
  for (int j = 0; j < jpegs; ++j)
    WriteFile(serialFolder / JpegName(j), breakage == Breakage::EmptyJpegs ? std::string() : JpegBytes(j));
}

// Five lines per record in a fixed order. Broken projects are logged like the others, with paths
// that may not exist.
std::string RecordLines(const Project& p) {
  return ToCp932(p.name + "\r\n" + p.created + "\r\n" + p.serialInfoLogical + "\r\n" +
                 p.destinationLogical + "\r\n" + p.lot + "\r\n");
}

// Projects in order; one in ten saved a second time three projects later.
std::vector<int> RecordOrder(int records) {
  std::vector<int> order;
  std::vector<int> pendingAgain;
  for (int project = 0; static_cast<int>(order.size()) < records; ++project) {
    order.push_back(project);
    if (project % 10 == 0) pendingAgain.push_back(project);
    // With six records the order is 0, 1, 2, 3, 0, 4: project 0 returns once project 3 is in. The
    // size is tested again because the push above may have filled the last place.
    if (!pendingAgain.empty() && project - pendingAgain.front() >= 3 &&
        static_cast<int>(order.size()) < records) {
      order.push_back(pendingAgain.front());
      pendingAgain.erase(pendingAgain.begin());
    }
  }
  return order;
}

// This text is also the key for reuse. It holds the counts and absolute paths but nothing about
// file contents, so after changing what the generator writes, delete the old folder to get new
// data.
std::string ManifestText(int records, int projects, int jpegs, const fs::path& folder) {
  std::ostringstream m;
  m << "records=" << records << "\n"
    << "projects=" << projects << "\n"
    << "jpegs_per_project=" << jpegs << "\n"
    << "prefix=" << (folder / "prefix").string() << "\n"
    << "install_folder=C:\\Kestrel3\\\n"
    << "history_subfolder=projects\\\n"
    << "work_log=" << (folder / "prefix/drive_c/Kestrel3/projects/work_log.txt").string() << "\n"
    << "destination_root=" << (folder / "prefix/drive_c/撮影データ").string() << "\n"
    << "serial_info_list=" << (folder / "serial_info.list0").string() << "\n";
  return m.str();
}

bool Reusable(const fs::path& folder, const std::string& manifest) {
  std::ifstream in(folder / "manifest.txt");
  if (!in) return false;
  std::string existing((std::istreambuf_iterator<char>(in)), {});
  return existing == manifest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: generate_installation <folder> <records> [jpegs-per-project]\n";
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const int records = std::atoi(argv[2]);
  const int jpegs = argc > 3 ? std::atoi(argv[3]) : 20;
  if (records <= 0 || jpegs < 0) return 2;

  const std::vector<int> order = RecordOrder(records);
  int projects = 0;
  // Repeats make this smaller than the record count: six records need five projects.
  for (int p : order) projects = std::max(projects, p + 1);
  const std::string manifest = ManifestText(records, projects, jpegs, folder);
  if (Reusable(folder, manifest)) {
    std::cout << "reusing " << folder.string() << "\n";
    return 0;
  }

  try {
    // Erases everything in the folder named on the command line, whatever it holds, unless its
    // manifest matched.
    fs::remove_all(folder);
    const fs::path prefix = folder / "prefix";
    const fs::path driveC = prefix / "drive_c";
    fs::create_directories(driveC / "Kestrel3" / "projects");
    fs::create_directories(prefix / "dosdevices");
    // The target is relative to dosdevices, so the link stays inside this prefix.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directories(driveC / "users" / "bench" / "AppData" / "Roaming");

    const std::string body = SerialInfoBody();
    std::vector<std::string> serialInfoFiles;
    std::vector<Project> all;
    all.reserve(projects);
    for (int p = 0; p < projects; ++p) {
      all.push_back(MakeProject(driveC, p));
      WriteProjectFiles(all.back(), body, jpegs, serialInfoFiles);
    }

    std::string workLog;
    for (int p : order) workLog += RecordLines(all[p]);
    WriteFile(driveC / "Kestrel3" / "projects" / "work_log.txt", workLog);

    std::string list;
    // The NUL is added as a char, since a "\0" literal would append nothing. The last path is
    // terminated too.
    for (const std::string& f : serialInfoFiles) list += f + '\0';
    WriteFile(folder / "serial_info.list0", list);
    WriteFile(folder / "manifest.txt", manifest);  // last: marks the folder complete
  } catch (const std::exception& e) {
    std::cerr << "generate_installation: " << e.what() << "\n";
    return 1;
  }
  std::cout << "generated " << folder.string() << ": " << records << " records, " << projects
            << " projects, " << jpegs << " JPEG files each\n";
  return 0;
}
