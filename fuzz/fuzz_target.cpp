// One libFuzzer target; FUZZ_TARGET names the entry it runs (see fuzz_entries.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Scratch scratch;
  static const fuzzing::Target* target = fuzzing::FindTarget(FUZZ_TARGET);
  const fuzzing::Finding finding =
      target->entry(std::string_view(reinterpret_cast<const char*>(data), size), scratch);
  if (!finding.empty()) {
    std::fprintf(stderr, "%s: %s\n", FUZZ_TARGET, finding.c_str());
    std::abort();
  }
  return 0;
}
