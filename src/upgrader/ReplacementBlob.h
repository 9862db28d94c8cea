#pragma once
// The replacement program, built into the programs that upgrade themselves
// (the upgrader writes it out at Restart). Only they link it; the core and
// the command line do without the extra bytes.

#include <string_view>

namespace kestrum::upgrader {

std::string_view EmbeddedReplacementProgram();

}  // namespace kestrum::upgrader
