#pragma once

// The entry point every fuzz target defines: libFuzzer's own name, so the
// same file builds as a fuzzer (clang, -fsanitize=fuzzer) or, with
// corpus_main.cpp, as a program that replays a corpus.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quorvel {

// A property every input must keep: a broken one aborts, which libFuzzer
// reports as a finding and the corpus replay as a failed run.
inline void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace quorvel
