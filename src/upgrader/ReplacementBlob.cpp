#include "upgrader/ReplacementBlob.h"

// The executable's bytes, placed in read-only data by the assembler.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "kestrum_replacement_begin:\n"
    ".incbin \"" KESTRUM_REPLACEMENT_FILE
    "\"\n"
    "kestrum_replacement_end:\n"
    ".previous\n"
    ".section .data.rel.ro\n"
    ".balign 8\n"
    "kestrum_replacement_bounds:\n"
    ".quad kestrum_replacement_begin\n"
    ".quad kestrum_replacement_end\n"
    ".previous\n");

extern "C" const char* const kestrum_replacement_bounds[2];

namespace kestrum::upgrader {

std::string_view EmbeddedReplacementProgram() {
  return {kestrum_replacement_bounds[0],
          static_cast<size_t>(kestrum_replacement_bounds[1] - kestrum_replacement_bounds[0])};
}

}  // namespace kestrum::upgrader
