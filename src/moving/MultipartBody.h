#pragma once
// The body of a picture upload: one file part in multipart/form-data, whose
// bytes are streamed between head and tail.

#include <chrono>
#include <string>
#include <string_view>

namespace kestrum {

// "--------" followed by month, day, two-digit year, hour, minute, second and
// milliseconds of the local time: 23 characters.
std::string MultipartBoundary(std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// What comes before the file's bytes: the part header with the field name,
// the file name and its media type.
std::string MultipartHead(std::string_view boundary, std::string_view fieldName, std::string_view fileName,
                          std::string_view mediaType);
// What follows the file's bytes: the closing line.
std::string MultipartTail(std::string_view boundary);

}  // namespace kestrum
