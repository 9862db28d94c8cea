// kestrum-cli export: pack a data package into a zip archive as the wizard's
// last page does. Without --force an existing archive is left alone. Ctrl-C
// and SIGTERM stop the export between pieces, and it removes its temporary
// file; one that a killed export left is removed by the next export of the
// same archive.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/InterruptWatch.h"
#include "output/PackageExport.h"
#include "platform/Console.h"
#include "platform/SystemFile.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {
namespace {

constexpr const char* kUsage = "usage: kestrum-cli export PACKAGE.csv OUT.zip [--force]\n";

// The wizard's progress caption, kept on one terminal line when there is one.
class TerminalProgress : public ExportProgress {
 public:
  explicit TerminalProgress(const InterruptWatch& watch) : watch_(watch), show_(::isatty(STDERR_FILENO)) {}
  void FilePercentDone(int) override {}
  void TotalPercentDone(int percent) override {
    if (!show_) return;
    platform::Print(stderr, "\r%s", text::Utf8FromGbk(ExportProgressCaption(percent)).c_str());
    if (percent == 100) std::fputc('\n', stderr);
  }
  bool StopRequested() override { return watch_.Interrupted(); }

 private:
  const InterruptWatch& watch_;
  const bool show_;
};

}  // namespace

int Export(const Args& args) {
  std::vector<std::string> paths;
  bool force = false;
  for (const auto& a : args) {
    if (a == "--force")
      force = true;
    else if (!a.starts_with("--") && paths.size() < 2)
      paths.push_back(a);
    else {
      platform::Put(stderr, kUsage);
      return kExitUsage;
    }
  }
  if (paths.size() != 2) {
    platform::Put(stderr, kUsage);
    return kExitUsage;
  }

  const InterruptWatch watch;
  TerminalProgress progress(watch);
  const ExportResult r = ExportPackage(paths[0], platform::PathFromUtf8(paths[1]), force, &progress);
  const std::string message = text::Utf8FromGbk(r.message);
  switch (r.status) {
    case ExportStatus::Done:
      platform::Print(stdout, "%s\n", message.c_str());
      return kExitOk;
    case ExportStatus::Stopped:
      platform::Print(stderr, "kestrum-cli: interrupted; %s\n", message.c_str());
      return kExitInterrupted;
    case ExportStatus::ArchiveExists:
      platform::Print(stderr, "kestrum-cli: '%s' already exists; use --force to replace it\n", paths[1].c_str());
      return kExitFailure;
    case ExportStatus::Incomplete:
    case ExportStatus::Failed:
      break;
  }
  platform::Print(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

}  // namespace kestrum::cli
