#pragma once
// What an export reports while it writes the archive. Both calls come on the
// thread that runs the export, each with a whole percent from 0 to 100.

namespace kestrum {

class ExportProgress {
 public:
  virtual ~ExportProgress() = default;
  // How far the entry being written has got; 0 when an entry starts.
  virtual void FilePercentDone(int percent) = 0;
  // How far the whole archive has got; once more 100 when it is complete.
  virtual void TotalPercentDone(int percent) = 0;
};

}  // namespace kestrum
