#pragma once
// Where the program finds its services. Nothing is hard-coded: the values
// come from the environment, then from the configuration file, then from
// the defaults, which point at the stand-in service on this machine.

#include <filesystem>
#include <map>
#include <string>

namespace kestrum::platform {

struct Configuration {
  std::string serviceUrl = "http://127.0.0.1:18080";  // the photo service, without a trailing "/"
  std::string wangwangStatusHost;                     // empty: the photo service answers for it
  std::string qqStatusHost;                           // empty: the photo service answers for it
  std::string wangwangId = "kestrum";                 // the support account, UTF-8
  std::string qqNumber = "10000";
};

// The file: $KESTRUM_CONFIG, else $XDG_CONFIG_HOME/kestrum/kestrum.conf, else
// ~/.config/kestrum/kestrum.conf.
std::filesystem::path ConfigurationFile();

// Lines "key = value"; "#" starts a comment. Keys: service_url,
// wangwang_status_host, qq_status_host, wangwang_id, qq_number. The
// environment variable KESTRUM_SERVICE_URL overrides service_url.
Configuration LoadConfiguration();
Configuration ParseConfiguration(const std::string& text, Configuration base = {});

}  // namespace kestrum::platform
