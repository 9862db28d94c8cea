// kestrum-cli export: pack a data package into a zip archive as the wizard's
// last page does. Without --force an existing archive is left alone.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "output/PackageExport.h"
#include "platform/TextCodec.h"

namespace kestrum::cli {
namespace {

constexpr const char* kUsage = "usage: kestrum-cli export PACKAGE.csv OUT.zip [--force]\n";

// The wizard's progress caption, kept on one terminal line.
class TerminalProgress : public ExportProgress {
 public:
  void FilePercentDone(int) override {}
  void TotalPercentDone(int percent) override {
    std::fprintf(stderr, "\r%s", text::Utf8FromGbk(ExportProgressCaption(percent)).c_str());
    if (percent == 100) std::fputc('\n', stderr);
  }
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
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
  }
  if (paths.size() != 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  TerminalProgress progress;
  const ExportResult r = ExportPackage(paths[0], paths[1], force, ::isatty(STDERR_FILENO) ? &progress : nullptr);
  const std::string message = text::Utf8FromGbk(r.message);
  switch (r.status) {
    case ExportStatus::Done:
      std::printf("%s\n", message.c_str());
      return kExitOk;
    case ExportStatus::ArchiveExists:
      std::fprintf(stderr, "kestrum-cli: '%s' already exists; use --force to replace it\n", paths[1].c_str());
      return kExitFailure;
    case ExportStatus::Incomplete:
    case ExportStatus::Failed:
      break;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  return kExitFailure;
}

}  // namespace kestrum::cli
