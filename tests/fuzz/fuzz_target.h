#pragma once

// The entry point every fuzz target defines: libFuzzer's own name, so the
// same file builds as a fuzzer (clang, -fsanitize=fuzzer) or, with
// corpus_main.cpp, as a program that replays a corpus.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
