// Writes the sample legacy installation into a Wine-style prefix folder.
// Usage: make_sample_install PREFIX   (PREFIX must be missing or empty)

#include <cstdio>
#include <exception>

#include "tools/sample_install.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PREFIX\n", argv[0]);
    return 2;
  }
  try {
    sample::MakeSampleInstall(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_install: %s\n", e.what());
    return 1;
  }
  return 0;
}
