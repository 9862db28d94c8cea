#pragma once
// What an export reports while it writes the archive, and how it is asked to
// stop. The calls come on the thread that runs the export; the reports carry
// a whole percent from 0 to 100.

namespace kestrum {

class ExportProgress {
 public:
  virtual ~ExportProgress() = default;
  // How far the entry being written has got; 0 when an entry starts.
  virtual void FilePercentDone(int percent) = 0;
  // How far the whole archive has got; once more 100 when it is complete.
  virtual void TotalPercentDone(int percent) = 0;
  // Asked between pieces of work: true ends the export early, leaving
  // nothing behind (a signal handler may set what this reads).
  virtual bool StopRequested() { return false; }
};

}  // namespace kestrum
