// The pieces of logical paths: a file's folder, and a name joined to a folder.
#include <gtest/gtest.h>

#include <string>

#include "platform/path_pieces.h"

namespace {

// Tables drive two checks on UTF-16 path text: cutting a file's path down to its folder, and
// joining a folder with a name. Each row carries its input and the expected text, and its name
// becomes the last part of the test's name, so it must be unique within its table. The folder cut
// from a path keeps its trailing separator, and joining accepts such a folder without doubling the
// separator.
struct FolderOfFileCase {
  const char* name;
  const char16_t* file;
  const char16_t* folder;
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its name in failure
// messages.
void PrintTo(const FolderOfFileCase& c, std::ostream* os) { *os << c.name; }

class FolderOfFile : public testing::TestWithParam<FolderOfFileCase> {};

// "D:Kestrel.exe" has no separator, so the cut falls after the colon and gives "D:". Adding a
// backslash there would change a drive-relative path into one at the drive's root.
TEST_P(FolderOfFile, UpToLastSeparatorOrDriveColon) {
  EXPECT_EQ(platform::FolderOfFile(GetParam().file), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderOfFile,
    testing::Values(FolderOfFileCase{"Executable", u"C:\\Kestrel3\\Kestrel3.exe", u"C:\\Kestrel3\\"},
                    FolderOfFileCase{"DriveRoot", u"C:\\Kestrel.exe", u"C:\\"},
                    FolderOfFileCase{"DriveRelative", u"D:Kestrel.exe", u"D:"},
                    FolderOfFileCase{"JapaneseFolder", u"C:\\Kestrel3単サイズ版\\Kestrel3.exe",
                                     u"C:\\Kestrel3単サイズ版\\"},
                    FolderOfFileCase{"ForwardSlashes", u"C:/Kestrel3/work_log.txt", u"C:/Kestrel3/"},
                    FolderOfFileCase{"NoFolder", u"Kestrel.exe", u""}),
    [](const testing::TestParamInfo<FolderOfFileCase>& info) { return std::string(info.param.name); });

struct JoinPathCase {
  const char* name;
  const char16_t* folder;
  const char16_t* file;
  const char16_t* path;
};

void PrintTo(const JoinPathCase& c, std::ostream* os) { *os << c.name; }

class JoinPath : public testing::TestWithParam<JoinPathCase> {};

// An empty folder must give the bare name: a separator in front would point to the root of the
// current drive.
TEST_P(JoinPath, OneSeparatorBetween) {
  EXPECT_EQ(platform::JoinPath(GetParam().folder, GetParam().file), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinPath,
    testing::Values(JoinPathCase{"Folder", u"C:\\Kestrel4\\projects", u"work_log.txt", u"C:\\Kestrel4\\projects\\work_log.txt"},
                    JoinPathCase{"FolderWithItsSeparator", u"D:\\backup\\", u"work_log.txt", u"D:\\backup\\work_log.txt"},
                    JoinPathCase{"DriveRoot", u"C:\\", u"project00001.txt", u"C:\\project00001.txt"},
                    JoinPathCase{"ForwardSlash", u"C:/out/", u"a.txt", u"C:/out/a.txt"},
                    JoinPathCase{"NoFolder", u"", u"work_log.txt", u"work_log.txt"}),
    [](const testing::TestParamInfo<JoinPathCase>& info) { return std::string(info.param.name); });

}  // namespace
