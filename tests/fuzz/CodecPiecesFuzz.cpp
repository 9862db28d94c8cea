// Fuzz target: a large working text is converted piece by piece, cut where
// GbkCutPoint says; the pieces must give exactly what the whole gives, and a
// cut must never split a character. Built for libFuzzer when the compiler
// has it (-DKESTRUM_LIBFUZZER), otherwise with the small driver below, which
// feeds it random texts made of the bytes that matter for a while.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"

using namespace kestrum::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = 1 + data[0] % 16;  // small pieces, so every input has many cuts
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string utf16, utf8;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t cut = GbkCutPoint(rest, limit);
    if (cut == 0 || cut > rest.size()) std::abort();
    utf16 += Utf16LeFromGbk(rest.substr(0, cut));
    utf8 += Utf8FromGbk(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  if (utf16 != Utf16LeFromGbk(text) || utf8 != Utf8FromGbk(text)) std::abort();
  // What the working text holds comes back unchanged from the file's encoding.
  const std::string gbk = GbkFromUtf16Le(utf16);
  if (Utf16LeFromGbk(gbk) != utf16) std::abort();
  return 0;
}

#ifndef KESTRUM_LIBFUZZER
// kestrum_codec_fuzz [SECONDS] [SEED]
int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::random_device{}();
  std::mt19937 rng(seed);
  // Lead bytes, trail bytes, digits of four-byte codes, 0x80, 0xFF, ASCII.
  const uint8_t alphabet[] = {0x81, 0x82, 0x84, 0x90, 0x94, 0xA1, 0xB0, 0xFE, 0x30, 0x31, 0x35, 0x39, 0x40,
                              0x7E, 0x7F, 0xA0, 0x80, 0xFF, 'a', '\t', '\r', '\n', '"', 0x3F, 0xFC, 0x36};
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  unsigned long runs = 0;
  std::string input;
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < 100; ++k, ++runs) {
      input.resize(1 + rng() % 200);
      for (auto& c : input) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
  std::printf("%lu inputs, seed %u: every piecewise conversion matched the whole\n", runs, seed);
  return 0;
}
#endif
