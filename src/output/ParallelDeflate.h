#pragma once
// Raw deflate of a list of files on worker threads. Each file is cut into
// chunks that are compressed independently, every chunk primed with the
// 32 KiB in front of it so the ratio stays that of one stream; non-final
// chunks end on a byte boundary (sync flush), so the pieces of a file simply
// follow each other to form one valid deflate stream. Only a bounded number
// of chunks is in flight, so memory does not grow with the size of the files.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrum {

class ParallelDeflate {
 public:
  struct File {
    std::filesystem::path path;
    uint64_t size = 0;  // bytes to pack; the file must still hold them when it is read
    // The folder the opened file must really lie in (every link on its way
    // followed); empty: anywhere.
    std::filesystem::path within{};
  };

  struct Options {
    int level = 6;
    unsigned threads = 0;         // 0: one per core
    size_t chunkSize = 1u << 20;  // input bytes per chunk
    size_t chunksInFlight = 0;    // 0: four per thread
  };

  // One chunk's result, handed out in file order and, within a file, in chunk order.
  struct Piece {
    size_t file = 0;
    bool lastOfFile = false;
    uint64_t inputSize = 0;  // uncompressed bytes this piece stands for
    uint32_t crc = 0;        // CRC-32 of those bytes
    std::string data;        // raw deflate bytes
  };

  ParallelDeflate(std::vector<File> files, Options options);
  ~ParallelDeflate();  // stops the workers; pieces not taken are dropped
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Waits for the next piece. Throws std::runtime_error with the reason when
  // its file could not be read. Must not be called after the last piece.
  Piece TakeNext();

  size_t pieceCount() const { return jobs_.size(); }

 private:
  struct Job {
    size_t file;
    uint64_t offset;
    uint64_t length;
    bool last;
  };
  struct Slot {
    bool ready = false;
    Piece piece;
    std::string error;
  };

  void Work();

  std::vector<File> files_;
  Options options_;
  std::vector<Job> jobs_;
  std::vector<Slot> slots_;  // ring: job j lives in slot j % size while in flight

  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable pieceReady_;
  size_t nextJob_ = 0;    // next job a worker picks up
  size_t nextTaken_ = 0;  // next job the consumer takes
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrum
