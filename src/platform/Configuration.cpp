/*
 * Finds and reads the program's settings. ConfigurationFile picks the path, ParseConfiguration
 * lays recognised keys over a base, and LoadConfiguration starts from the defaults, applies the
 * file if it opens, then applies KESTRUM_SERVICE_URL last so that it wins. A missing file leaves
 * the defaults untouched.
 */
#include "platform/Configuration.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/SystemFile.h"

namespace kestrum::platform {
namespace {

// Carriage returns count as blanks, so lines ending in "\r\n" parse like "\n" ones. A line of
// blanks gives an empty string.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::filesystem::path ConfigurationFile() {
  if (const char* file = std::getenv("KESTRUM_CONFIG"); file && *file) return file;
  // The system's own folder for a user's settings (%APPDATA% on Windows, where HOME is rarely set).
  return UserConfigFolder() / "kestrum" / "kestrum.conf";
}

Configuration ParseConfiguration(const std::string& text, Configuration config) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // A "#" anywhere ends the line, so a value can never contain one.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    // The split is at the first "=", so a value may itself contain "=". Lines without one, and
    // unknown keys, are skipped; a repeated key keeps its last value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key == "service_url")
      config.serviceUrl = WithoutTrailingSlash(value);
    else if (key == "wangwang_status_host")
      config.wangwangStatusHost = WithoutTrailingSlash(value);
    else if (key == "qq_status_host")
      config.qqStatusHost = WithoutTrailingSlash(value);
    else if (key == "wangwang_id")
      config.wangwangId = value;
    else if (key == "qq_number")
      config.qqNumber = value;
  }
  return config;
}

Configuration LoadConfiguration() {
  Configuration config;
  std::ifstream file(ConfigurationFile());
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    config = ParseConfiguration(text.str(), config);
  }
  if (const char* url = std::getenv("KESTRUM_SERVICE_URL"); url && *url) config.serviceUrl = WithoutTrailingSlash(url);
  return config;
}

}  // namespace kestrum::platform
