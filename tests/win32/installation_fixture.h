#pragma once
// A small legacy installation for the window tests, in a fresh folder under the
// system's temporary folder (removed afterwards): a work log in the install folder
// itself (the layout the reading looks at when the install probe found nothing)
// listing complete projects P1, P2, ... (serial info file of one
// eight-field line, destination folder with a serial folder holding one photo),
// and an empty Ver.4 projects folder. A long history can share the files of its
// first project, so it costs only its work log.

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace win32test {

namespace fs = std::filesystem;

class Installation {
 public:
  enum class Files { OwnPerProject, SharedByAll };

  explicit Installation(int projects, Files files = Files::OwnPerProject) : files_(files) {
    std::random_device random;
    root_ = fs::temp_directory_path() / (L"lumora-window-" + std::to_wstring(random()));
    fs::create_directories(root_ / L"legacy" / L"projects");
    fs::create_directories(root_ / L"ver4");
    WriteWorkLog(projects);
  }
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // Rewrites the work log with `projects` projects (their files are made once).
  void WriteWorkLog(int projects) {
    std::string log;
    for (int i = 1; i <= projects; ++i) {
      const std::wstring name = L"P" + std::to_wstring(i);
      const std::wstring owner = files_ == Files::SharedByAll ? L"P1" : name;
      const fs::path info = root_ / L"legacy" / L"projects" / owner / L"info.txt";
      const fs::path photos = root_ / L"photos" / owner;
      if (!fs::exists(info)) {
        Write(info, "1,IMG.jpg,a,b,c,d,e,f\r\n");
        Write(photos / L"連番フォルダ" / L"IMG.jpg", "photo");
      }
      for (const std::wstring& line : {name, std::wstring(L"2025/01/01 00:00:00"), info.wstring(), photos.wstring(),
                                       std::wstring(L"scode=") + name})
        log += platform::TextToAnsi(std::u16string(line.begin(), line.end())) + "\r\n";
    }
    Write(root_ / L"legacy" / L"work_log.txt", log);
  }

  // An existing Ver.4 work log, which a conversion first backs up.
  void WriteVer4WorkLog(const std::string& bytes) { Write(root_ / L"ver4" / L"work_log.txt", bytes); }

  std::wstring LegacyFolder() const { return (root_ / L"legacy").wstring() + L"\\"; }
  std::wstring Ver4Folder() const { return (root_ / L"ver4").wstring() + L"\\"; }
  std::wstring Destination(int project) const { return (root_ / L"photos" / (L"P" + std::to_wstring(project))).wstring(); }
  fs::path Root() const { return root_; }

 private:
  static void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write a fixture file");
  }

  Files files_;
  fs::path root_;
};

}  // namespace win32test
