/*
 * Builds the text around one file part of a multipart/form-data upload: a boundary taken from the
 * local clock, the part header that goes before the file's bytes, and the closing line that goes
 * after them. The caller makes one boundary and passes the same string to head and tail, so both
 * mark the same part.
 */
#include "moving/MultipartBody.h"

#include <cstdio>
#include <ctime>

#include "platform/SystemFile.h"

namespace kestrum {

std::string MultipartBoundary(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(when);
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  // Before the epoch the remainder is negative: -250 ms gives -250, which this raises to 750.
  if (millis < 0) millis += 1000;
  const std::tm local = platform::LocalTime(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "--------%02d%02d%02d%02d%02d%02d%03d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

std::string MultipartHead(std::string_view boundary, std::string_view fieldName, std::string_view fileName,
                          std::string_view mediaType) {
  std::string head;
  head.append("--").append(boundary);
  head.append("\r\nContent-Disposition: form-data; name=\"").append(fieldName);
  head.append("\"; filename=\"").append(fileName);
  head.append("\"\r\nContent-Type: ").append(mediaType);
  head.append("\r\nContent-Transfer-Encoding: binary\r\n\r\n");
  return head;
}

std::string MultipartTail(std::string_view boundary) {
  return "\r\n--" + std::string(boundary) + "--\r\n";
}

}  // namespace kestrum
