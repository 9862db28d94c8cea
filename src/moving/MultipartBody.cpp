#include "moving/MultipartBody.h"

#include <cstdio>
#include <ctime>

namespace kestrum {

std::string MultipartBoundary(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(when);
  auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  if (millis < 0) millis += 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "--------%02d%02d%02d%02d%02d%02d%03d", local.tm_mon + 1, local.tm_mday,
                local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

std::string MultipartBody(std::string_view boundary, std::string_view fieldName, std::string_view fileName,
                          std::string_view mediaType, std::string_view fileBytes) {
  std::string body;
  body.reserve(fileBytes.size() + boundary.size() * 2 + fileName.size() + 160);
  body.append("--").append(boundary);
  body.append("\r\nContent-Disposition: form-data; name=\"").append(fieldName);
  body.append("\"; filename=\"").append(fileName);
  body.append("\"\r\nContent-Type: ").append(mediaType);
  body.append("\r\nContent-Transfer-Encoding: binary\r\n\r\n");
  body.append(fileBytes);
  body.append("\r\n--").append(boundary).append("--\r\n");
  return body;
}

}  // namespace kestrum
