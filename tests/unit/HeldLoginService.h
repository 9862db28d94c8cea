#pragma once
// A login service whose answers wait until the test lets them go, as a slow
// proxy would hold them back. The first account ("first") gets session S1,
// any other S2; each gets one album named after its session.

#include <string>

#include "HeldLoopbackServer.h"

namespace kestrum::test {

class HeldLoginService {
 public:
  HeldLoginService() {
    server_.Routes().Post("/moving2/login", [this](const httplib::Request& req, httplib::Response& res) {
      server_.WaitForRelease();
      const std::string session = req.body.find("username=second") != std::string::npos ? "S2" : "S1";
      res.set_content("<r><s>" + session + "</s><l><a><n>A</n><i>" + session + "</i></a></l><u>R</u></r>", "text/xml");
    });
    server_.Start();
  }

  void Release() { server_.Release(); }
  std::string Url() const { return server_.BaseUrl(); }

 private:
  HeldLoopbackServer server_;
};

}  // namespace kestrum::test
