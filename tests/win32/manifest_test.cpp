// The program's manifest (from its resources, which the window tests link too)
// names the architecture the program is built for: Windows checks it against the
// program's own before the program starts.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string OwnManifest() {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(self, found);
  const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return text ? std::string(text, SizeofResource(self, found)) : std::string();
}

constexpr const char* kOwnArchitecture =
#if defined(_M_IX86) || defined(__i386__)
    "x86";
#elif defined(_M_X64) || defined(__x86_64__)
    "amd64";
#elif defined(_M_ARM64) || defined(__aarch64__)
    "arm64";
#endif

TEST(Manifest, NamesTheProgramsOwnArchitecture) {
  const std::string manifest = OwnManifest();
  ASSERT_FALSE(manifest.empty());
  const std::string identity = "name=\"Lumora.Converter\" version=\"1.0.0.0\" processorArchitecture=\"";
  EXPECT_NE(manifest.find(identity + kOwnArchitecture + "\""), std::string::npos) << manifest;
}

}  // namespace
