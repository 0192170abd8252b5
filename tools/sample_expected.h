#pragma once
// What converting the sample installation (tools/sample_install.h) writes, byte
// for byte: the eight project files of the complete projects and the Ver.4 work
// log. Every window's end-to-end test compares with these, so the Qt window and
// the Windows program are held to the same bytes.

#include <algorithm>
#include <string>
#include <vector>

namespace sample {

// The project files of the converted projects, in grid order (skipped rows take no number).
inline const std::vector<std::string>& ExpectedProjectFiles() {
  static const std::vector<std::string> files = {
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0001.jpg,6年1組,1,山田 太郎,ﾔﾏﾀﾞ ﾀﾛｳ,1,2,小,50,A\r\n"
    "2,IMG_0002.jpg,6年1組,2,鈴木 花子,ｽｽﾞｷ ﾊﾅｺ,2,2,小,50,A\r\n"
    "\r\n"
    "3,IMG_0003.jpg,6年2組,1,佐藤 次郎,ｻﾄｳ ｼﾞﾛｳ,1\r\n"
    "備考,集合写真は,2L,のみ,,,,,\r\n"
    "合計,4\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0101.jpg,5年1組,3,表 彩花,ｵﾓﾃ ｱﾔｶ,1,2,小,50,B\r\n"
    "2,IMG_0102.jpg,5年1組,4,高橋 翔,ﾀｶﾊｼ ｼｮｳ,1,2,小,50,B\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,DSC0001.JPG,4年2組,5,宗像 蒼,ﾑﾅｶﾀ ｿｳ,3,2,小,50,C\r\n"
    "2,DSC0002.JPG,4年2組,6,十河 ソラ,ｿｺﾞｳ ｿﾗ,1,2,小,50,C\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0201.jpg,3年3組,7,伊藤 結衣,ｲﾄｳ ﾕｲ,1,2,小,50,A\r\n"
    "2,IMG_0202.jpg,3年3組,8,渡辺 陸,ﾜﾀﾅﾍﾞ ﾘｸ,2,2,小,50,A\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0301.jpg,1年1組,①,中村 葵,ﾅｶﾑﾗ ｱｵｲ,1,2,小,50,D\r\n"
    "2,IMG_0302.jpg,1年1組,②,小林 蓮,ｺﾊﾞﾔｼ ﾚﾝ,1,2,小,50,D\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0401.jpg,全学年,9,加藤 湊,ｶﾄｳ ﾐﾅﾄ,2,2,小,50,E\r\n"
    "2,IMG_0402.jpg,全学年,10,吉田 凛,ﾖｼﾀﾞ ﾘﾝ,1,2,小,50,E\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_0901.jpg,職員,1,髙橋 先生,ﾀｶﾊｼ ｾﾝｾｲ,5,2,小,50,G\r\n",
    "\xEF\xBB\xBF"
    "Kestrel3連番情報,Ver3.20\r\n"
    "1,IMG_1001.jpg,地域,13,木村 颯,ｷﾑﾗ ﾊﾔﾃ,1,2,小,50,H\r\n"
    "2,IMG_1002.jpg,地域,14,林 芽依,ﾊﾔｼ ﾒｲ,1,2,小,50,H\r\n"
  };
  return files;
}

// The Ver.4 projects folder the windows start with for the user `login` (logical, UTF-8).
inline std::string Ver4Folder(const std::string& login) {
  return "C:\\users\\" + login + "\\AppData\\Roaming\\Kestrel4\\projects\\";
}

// The expected Ver.4 work log: UTF-8 with byte-order mark and CR LF. `ver4Folder`
// is the Ver.4 projects folder as the window shows it (UTF-8, ending with "\"),
// `first` the number of the first project file written.
inline std::string ExpectedWorkLog(const std::string& ver4Folder, int first) {
  static const char* const kTemplate =
      "\xEF\xBB\xBF"
      "桜ヶ丘小学校 卒業アルバム\r\n2024/03/01 09:12:40\r\n{V4}project{1}.txt\r\n"
      "C:\\Photos\\桜ヶ丘小学校 卒業アルバム\r\nscode=SK24-0301\r\n"
      "表彰式\r\n2024/05/12 16:20:31\r\n{V4}project{2}.txt\r\nC:\\Photos\\表彰式\r\nscode=HS24-0512\r\n"
      "ソフトボール大会\r\n2024/04/20 11:02:19\r\n{V4}project{3}.txt\r\n"
      "C:\\Photos\\ソフトボール大会\r\nscode=SB24-0420\r\n"
      "3年Ⅲ組 遠足\r\n2024/05/10 08:45:00\r\n{V4}project{4}.txt\r\nC:\\Photos\\3年Ⅲ組 遠足\r\nscode=EN24-0510\r\n"
      "入学式①\r\n2024/04/08 10:00:00\r\n{V4}project{5}.txt\r\nC:\\Photos\\入学式①\r\nscode=NY24-0408\r\n"
      "ｶﾞｸｴﾝｻｲ 学園祭\r\n2024/06/15 13:14:15\r\n{V4}project{6}.txt\r\n"
      "C:\\Photos\\ｶﾞｸｴﾝｻｲ 学園祭\r\nscode=GS24-0615\r\n"
      "髙橋先生 送別会\r\n2025/03/24 17:45:10\r\n{V4}project{7}.txt\r\n"
      "C:\\Photos\\髙橋先生 送別会\r\nscode=SB25-0324\r\n"
      "夏祭り～花火大会～\r\n2025/08/02 19:00:00\r\n{V4}project{8}.txt\r\n"
      "C:\\Photos\\夏祭り～花火大会～\r\nscode=NM25-0802\r\n";
  std::string log(kTemplate);
  auto replaceAll = [&log](const std::string& from, const std::string& to) {
    for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + to.size())) log.replace(at, from.size(), to);
  };
  replaceAll("{V4}", ver4Folder);
  for (int i = 1; i <= 8; ++i) {
    std::string number = std::to_string(first + i - 1);
    number.insert(0, 5 - std::min<size_t>(5, number.size()), '0');
    replaceAll("{" + std::to_string(i) + "}", number);
  }
  return log;
}

}  // namespace sample
