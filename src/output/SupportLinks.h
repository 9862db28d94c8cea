#pragma once
// Where the seller finds help: the support account's online-status pictures
// and chat links in the two instant-messaging services, and the maker's
// tutorial and registration pages. Hosts and accounts come from the
// configuration (an empty status host means the photo service answers for
// it; a bare host name gets "http://" in front); only the paths and query
// keys are fixed.

#include <string>

#include "platform/Configuration.h"

namespace kestrum {

// The pictures, fetched while the main window is set up.
std::string WangwangStatusPictureUrl(const platform::Configuration& config);
std::string QqStatusPictureUrl(const platform::Configuration& config);

// What the pictures and link labels open.
std::string WangwangChatPageUrl(const platform::Configuration& config);  // ImageWangWang
std::string QqChatLink(const platform::Configuration& config);           // ImageQQ: the QQ client's own scheme
std::string TutorialPageUrl(const platform::Configuration& config);      // Label25, Label26
std::string HowToSectionUrl(const platform::Configuration& config);      // Label3
std::string RegistrationPageUrl(const platform::Configuration& config);  // Label6

}  // namespace kestrum
