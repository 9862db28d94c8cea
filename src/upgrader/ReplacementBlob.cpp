#include "upgrader/ReplacementBlob.h"

// The executable's bytes, placed in read-only data by the assembler. The
// section names differ between ELF and PE, so CMake gives them: where the
// bytes go and where their bounds go (they need relocating). PE knows no
// ".previous", so the block ends in ".text", where the compiler expects to be.
#define KESTRUM_TEXT(x) #x
#define KESTRUM_SECTION(x) KESTRUM_TEXT(x)
__asm__(".section " KESTRUM_SECTION(KESTRUM_BLOB_DATA_SECTION) "\n"
        ".balign 16\n"
        "kestrum_replacement_begin:\n"
        ".incbin \"" KESTRUM_REPLACEMENT_FILE "\"\n"
        "kestrum_replacement_end:\n"
        ".section " KESTRUM_SECTION(KESTRUM_BLOB_BOUNDS_SECTION) "\n"
        ".balign 8\n"
        "kestrum_replacement_bounds:\n"
        ".quad kestrum_replacement_begin\n"
        ".quad kestrum_replacement_end\n"
        ".text\n");

extern "C" const char* const kestrum_replacement_bounds[2];

namespace kestrum::upgrader {

std::string_view EmbeddedReplacementProgram() {
  return {kestrum_replacement_bounds[0],
          static_cast<size_t>(kestrum_replacement_bounds[1] - kestrum_replacement_bounds[0])};
}

}  // namespace kestrum::upgrader
