#pragma once
// The sample legacy installation: a Wine-style prefix holding what the legacy
// program leaves behind on a school photographer's PC, so the converter can be
// tried and tested without a real installation. Not part of the converter: it
// stands in for the legacy program and writes code page 932 through glibc itself.
//
// Layout (logical paths):
//   C:\Kestrel3\projects\work_log.txt          the legacy work log, CP932, CR LF
//   C:\Kestrel3\projects\<name>\連番情報.txt    each project's serial info file
//   C:\Photos\<name>\連番フォルダ\*.jpg          each project's photos
//   C:\users\<login>\AppData\Roaming           the user's roaming folder (empty)
// Four projects are broken on purpose, one per status text, and one project is
// saved twice.

#include <iconv.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace fs = std::filesystem;

// What is wrong with a project on purpose.
enum class Defect { None, NoDestination, NoSerialFolder, NoSerialInfo, NoJpeg };

struct Project {
  const char* name;            // UTF-8; also the name of its folders
  Defect defect;
  std::vector<const char*> photos;       // file names in the serial folder
  std::vector<const char*> serialLines;  // UTF-8 lines of the serial info file
};

// One save of a project: five lines in the legacy work log.
struct Save {
  int project;  // index into Projects()
  const char* created;
  const char* lot;
};

inline const std::vector<Project>& Projects() {
  static const std::vector<Project> projects = {
      {"桜ヶ丘小学校 卒業アルバム", Defect::None, {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0001.jpg,6年1組,1,山田 太郎,ﾔﾏﾀﾞ ﾀﾛｳ,1,A",
        "2,IMG_0002.jpg,6年1組,2,鈴木 花子,ｽｽﾞｷ ﾊﾅｺ,2,A", "",
        "3,IMG_0003.jpg,6年2組,1,佐藤 次郎,ｻﾄｳ ｼﾞﾛｳ,1", "備考,集合写真は,2L,のみ,,,,,", "合計,4"}},
      {"表彰式", Defect::None, {"IMG_0101.jpg", "IMG_0102.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0101.jpg,5年1組,3,表 彩花,ｵﾓﾃ ｱﾔｶ,1,B",
        "2,IMG_0102.jpg,5年1組,4,高橋 翔,ﾀｶﾊｼ ｼｮｳ,1,B"}},
      {"ソフトボール大会", Defect::None, {"DSC0001.JPG", "DSC0002.JPG"},
       {"Kestrel3連番情報,Ver3.20", "1,DSC0001.JPG,4年2組,5,宗像 蒼,ﾑﾅｶﾀ ｿｳ,3,C",
        "2,DSC0002.JPG,4年2組,6,十河 ソラ,ｿｺﾞｳ ｿﾗ,1,C"}},
      {"3年Ⅲ組 遠足", Defect::None, {"IMG_0201.jpg", "IMG_0202.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0201.jpg,3年3組,7,伊藤 結衣,ｲﾄｳ ﾕｲ,1,A",
        "2,IMG_0202.jpg,3年3組,8,渡辺 陸,ﾜﾀﾅﾍﾞ ﾘｸ,2,A"}},
      {"入学式①", Defect::None, {"IMG_0301.jpg", "IMG_0302.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0301.jpg,1年1組,①,中村 葵,ﾅｶﾑﾗ ｱｵｲ,1,D",
        "2,IMG_0302.jpg,1年1組,②,小林 蓮,ｺﾊﾞﾔｼ ﾚﾝ,1,D"}},
      {"ｶﾞｸｴﾝｻｲ 学園祭", Defect::None, {"IMG_0401.jpg", "IMG_0402.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0401.jpg,全学年,9,加藤 湊,ｶﾄｳ ﾐﾅﾄ,2,E",
        "2,IMG_0402.jpg,全学年,10,吉田 凛,ﾖｼﾀﾞ ﾘﾝ,1,E"}},
      {"修学旅行（京都）", Defect::NoDestination, {},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0501.jpg,6年1組,11,山本 樹,ﾔﾏﾓﾄ ｲﾂｷ,1,A"}},
      {"林間学校", Defect::NoSerialFolder, {},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0601.jpg,5年2組,12,松本 陽菜,ﾏﾂﾓﾄ ﾋﾅ,1,A"}},
      {"音楽会", Defect::NoSerialInfo, {"IMG_0701.jpg"}, {}},
      {"七五三撮影会", Defect::NoJpeg, {}, {"Kestrel3連番情報,Ver3.20", "1,IMG_0801.jpg,,,井上 咲,ｲﾉｳｴ ｻｷ,1,F"}},
      {"髙橋先生 送別会", Defect::None, {"IMG_0901.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_0901.jpg,職員,1,髙橋 先生,ﾀｶﾊｼ ｾﾝｾｲ,5,G"}},
      {"夏祭り～花火大会～", Defect::None, {"IMG_1001.jpg", "IMG_1002.jpg"},
       {"Kestrel3連番情報,Ver3.20", "1,IMG_1001.jpg,地域,13,木村 颯,ｷﾑﾗ ﾊﾔﾃ,1,H",
        "2,IMG_1002.jpg,地域,14,林 芽依,ﾊﾔｼ ﾒｲ,1,H"}},
  };
  return projects;
}

// The legacy work log in the order the projects were saved. "表彰式" is saved twice;
// the later save carries the date and LOT line the converter must keep.
inline const std::vector<Save>& Saves() {
  static const std::vector<Save> saves = {
      {0, "2024/03/01 09:12:40", "scode=SK24-0301"},
      {1, "2024/03/04 15:30:05", "scode=HS24-0304"},
      {2, "2024/04/20 11:02:19", "scode=SB24-0420"},
      {3, "2024/05/10 08:45:00", "scode=EN24-0510"},
      {1, "2024/05/12 16:20:31", "scode=HS24-0512"},
      {4, "2024/04/08 10:00:00", "scode=NY24-0408"},
      {5, "2024/06/15 13:14:15", "scode=GS24-0615"},
      {6, "2024/06/20 07:30:00", "scode=SR24-0620"},
      {7, "2024/07/22 09:00:00", "scode=RK24-0722"},
      {8, "2024/09/28 14:00:00", "scode=OG24-0928"},
      {9, "2024/11/15 10:30:00", "scode=SG24-1115"},
      {10, "2025/03/24 17:45:10", "scode=SB25-0324"},
      {11, "2025/08/02 19:00:00", "scode=NM25-0802"},
  };
  return saves;
}

// A small valid baseline JPEG (16 x 16 pixels).
inline const std::string& JpegBytes() {
  static const unsigned char bytes[] = {
  0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, 0x00, 0x64,
  0x00, 0x64, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x14, 0x0e, 0x0f, 0x12, 0x0f, 0x0d, 0x14,
  0x12, 0x10, 0x12, 0x17, 0x15, 0x14, 0x18, 0x1e, 0x32, 0x21, 0x1e, 0x1c, 0x1c, 0x1e, 0x3d, 0x2c,
  0x2e, 0x24, 0x32, 0x49, 0x40, 0x4c, 0x4b, 0x47, 0x40, 0x46, 0x45, 0x50, 0x5a, 0x73, 0x62, 0x50,
  0x55, 0x6d, 0x56, 0x45, 0x46, 0x64, 0x88, 0x65, 0x6d, 0x77, 0x7b, 0x81, 0x82, 0x81, 0x4e, 0x60,
  0x8d, 0x97, 0x8c, 0x7d, 0x96, 0x73, 0x7e, 0x81, 0x7c, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x15, 0x17,
  0x17, 0x1e, 0x1a, 0x1e, 0x3b, 0x21, 0x21, 0x3b, 0x7c, 0x53, 0x46, 0x53, 0x7c, 0x7c, 0x7c, 0x7c,
  0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,
  0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,
  0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0xff, 0xc0,
  0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
  0x01, 0xff, 0xc4, 0x00, 0x1f, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
  0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05,
  0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7d, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21,
  0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23,
  0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17,
  0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a,
  0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a,
  0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
  0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
  0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7,
  0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5,
  0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
  0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xff, 0xc4, 0x00, 0x1f, 0x01, 0x00, 0x03,
  0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
  0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0xff, 0xc4, 0x00, 0xb5, 0x11, 0x00,
  0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00,
  0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
  0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15,
  0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27,
  0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
  0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
  0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
  0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6,
  0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4,
  0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2,
  0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9,
  0xfa, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xbc,
  0xaf, 0x52, 0x2b, 0xd5, 0x45, 0x7a, 0x91, 0x5e, 0x96, 0x2a, 0x26, 0xd8, 0x78, 0x1f, 0xff, 0xd9
  };
  static const std::string jpeg(reinterpret_cast<const char*>(bytes), sizeof bytes);
  return jpeg;
}

// UTF-8 to code page 932 with the Windows mapping (glibc's "CP932").
inline std::string ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932");
  std::string in = utf8, out(in.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("not in code page 932: " + utf8);
  out.resize(out.size() - ol);
  return out;
}

// The login name Wine gives the user folder: the account of the running process.
inline std::string LoginName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

// The legacy program's lines: CP932, each followed by CR LF.
inline std::string LegacyText(const std::vector<std::string>& utf8Lines) {
  std::string bytes;
  for (const std::string& line : utf8Lines) bytes += ToCp932(line) + "\r\n";
  return bytes;
}

inline void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

inline fs::path HostPath(const fs::path& driveC, const std::string& utf8Rel) {
  return driveC / fs::u8path(utf8Rel);
}

inline std::string SerialInfoPath(const Project& p) {
  return std::string("C:\\Kestrel3\\projects\\") + p.name + "\\連番情報.txt";
}
inline std::string DestinationPath(const Project& p) {
  return std::string("C:\\Photos\\") + p.name;
}

inline void WriteProject(const fs::path& driveC, const Project& p) {
  const std::string name = p.name;
  const fs::path projectFolder = HostPath(driveC, "Kestrel3/projects/" + name);
  fs::create_directories(projectFolder);
  if (p.defect != Defect::NoSerialInfo)
    WriteFile(projectFolder / fs::u8path("連番情報.txt"),
              LegacyText({p.serialLines.begin(), p.serialLines.end()}));
  if (p.defect == Defect::NoDestination) return;
  const fs::path destination = HostPath(driveC, "Photos/" + name);
  fs::create_directories(destination);
  WriteFile(destination / "order.txt", LegacyText({"注文書は未作成"}));
  if (p.defect == Defect::NoSerialFolder) return;
  const fs::path serialFolder = destination / fs::u8path("連番フォルダ");
  fs::create_directories(serialFolder);
  if (p.defect == Defect::NoJpeg) WriteFile(serialFolder / "Thumbs.db", std::string(64, '\0'));
  for (const char* photo : p.photos) WriteFile(serialFolder / photo, JpegBytes());
}

inline std::string WorkLogBytes() {
  std::vector<std::string> lines;
  for (const Save& save : Saves()) {
    const Project& p = Projects().at(save.project);
    lines.insert(lines.end(), {p.name, save.created, SerialInfoPath(p), DestinationPath(p), save.lot});
  }
  return LegacyText(lines);
}

// Writes the sample into `prefix`, which must be missing or empty: nothing that is
// already there is ever overwritten.
inline void MakeSampleInstall(const fs::path& prefix, const std::string& login = LoginName()) {
  if (fs::exists(prefix) && !fs::is_empty(prefix))
    throw std::runtime_error("not empty, refusing to write there: " + prefix.string());
  const fs::path driveC = prefix / "drive_c";
  fs::create_directories(driveC);
  fs::create_directories(prefix / "dosdevices");
  fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  fs::create_directories(driveC / "windows");
  fs::create_directories(driveC / "Program Files");
  fs::create_directories(driveC / "users" / login / "AppData" / "Roaming");
  WriteFile(HostPath(driveC, "Kestrel3/Kestrel3.exe"), "MZ");
  WriteFile(HostPath(driveC, "Kestrel3/projects/work_log.txt"), WorkLogBytes());
  for (const Project& p : Projects()) WriteProject(driveC, p);
}

// The photo folders' lines of a work log (legacy or Ver.4) with the photos on the
// network share \\NAS\photo instead of C:\Photos.
inline std::string PhotosOnNetworkShare(std::string log) {
  const std::string local = "\r\nC:\\Photos\\", network = "\r\n\\\\NAS\\photo\\";
  for (size_t at = log.find(local); at != std::string::npos; at = log.find(local, at + network.size()))
    log.replace(at, local.size(), network);
  return log;
}

// Moves the sample's photos, as its work log names them, to a network share: the
// work log says \\NAS\photo\..., the prefix's share is dosdevices/unc/nas/Photo (in
// other case, as Wine matches server and share), a link to C:\Photos.
inline void PutPhotosOnNetworkShare(const fs::path& prefix) {
  const fs::path workLog = HostPath(prefix / "drive_c", "Kestrel3/projects/work_log.txt");
  std::ifstream in(workLog, std::ios::binary);
  const std::string legacy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  WriteFile(workLog, PhotosOnNetworkShare(legacy));
  fs::create_directories(prefix / "dosdevices" / "unc" / "nas");
  fs::create_directory_symlink(prefix / "drive_c" / "Photos", prefix / "dosdevices" / "unc" / "nas" / "Photo");
}

}  // namespace sample
