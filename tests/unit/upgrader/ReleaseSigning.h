#pragma once
// Signs update info files as a maker does, with minisign and a key pair made
// for the test run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace kestrum::test {

class SigningKey {
 public:
  SigningKey() {
    const std::string cmd =
        "minisign -G -W -f -p " + Q(dir_ / "k.pub") + " -s " + Q(dir_ / "k.key") + " >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  std::string PublicKeyFile() const { return (dir_ / "k.pub").string(); }
  std::string PublicKey() const { return ReadFile(dir_ / "k.pub"); }

  // Writes `file`.minisig beside it; true on success. `legacy` signs the file
  // itself rather than its hash, as older minisign did.
  bool Sign(const std::filesystem::path& file, const std::string& trustedComment = "release",
            bool legacy = false) const {
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + Q(dir_ / "k.key") + " -m " +
                            Q(file) + " -t " + Q(trustedComment) + " </dev/null >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  static bool Available() { return std::system("minisign -v >/dev/null 2>&1") == 0; }

 private:
  static std::string Q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
  TempDir dir_;
  bool ok_ = false;
};

}  // namespace kestrum::test
