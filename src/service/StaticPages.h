#pragma once
// The web pages the wizard's links open, served by the stand-in so that the
// local demo works without any outside address. UTF-8 HTML.

#include <string>

namespace kestrum::service {

std::string IndexPage();
std::string TutorialPage();      // has the how-to section with the anchor "001"
std::string RegistrationPage();  // accounts of the stand-in live in its config file
std::string ChatPage();          // stands in for the instant-messaging chat page

}  // namespace kestrum::service
