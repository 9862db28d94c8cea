#pragma once
// Replacing user data in place: the new content goes to a temporary file in
// the same folder, is flushed to disk and then renamed over the target, so a
// crash or a full disk never leaves a half-written file behind.

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace kestrum::platform {

// Throws std::runtime_error with the system's reason; the old file stays whole.
void WriteFileAtomically(const std::filesystem::path& target, std::initializer_list<std::string_view> parts);

}  // namespace kestrum::platform
