/*
 * Compresses a list of files into raw deflate pieces on worker threads and hands them back in
 * order. The constructor cuts every file into jobs and starts the workers. Each worker claims the
 * next job under the mutex, reads that chunk with up to 32 KiB before it, compresses it on its own
 * z_stream and parks the result in its job's ring slot. TakeNext is the single consumer: it waits
 * for the next job's slot in order, empties it and wakes the workers, whose claims never run more
 * than the ring's size ahead of it.
 */
#include "output/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/SystemFile.h"

namespace kestrum {
namespace {

constexpr uint64_t kWindow = 32 * 1024;  // what deflate can look back on

std::string Quoted(const std::filesystem::path& p) {
  return "\"" + p.string() + "\"";
}

// Reads exactly `length` bytes at `offset`; the error text on failure.
// Not through a link: the export checked where each file lies, and a name
// turned into a link since then (a folder on its way too, or on Windows a
// link the system does not show as one) must not bring in another file.
std::string ReadAt(const std::filesystem::path& path, const std::filesystem::path& within, uint64_t offset,
                   char* into, uint64_t length) {
  // No-follow refuses a link as the last name. The final path of the opened descriptor then shows
  // where the file really is, which also catches a link placed earlier on the way. An empty final
  // path skips the check.
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow);
  if (fd < 0) return "Cannot open file " + Quoted(path) + ". " + std::strerror(errno);
  if (!within.empty()) {
    const std::filesystem::path lies = platform::FinalPathOf(fd);
    if (!lies.empty() && !platform::LiesBelow(lies, within)) {
      platform::CloseFile(fd);
      return "File " + Quoted(path) + " now leads out of the package, to " + Quoted(lies) + "; it was not packed.";
    }
  }
  std::string error;
  uint64_t done = 0;
  // A read at an explicit offset may return fewer bytes than asked, so reading resumes where the
  // last read stopped. An interrupted call is retried, and a zero-byte read before `length` means
  // the file shrank.
  while (done < length) {
    const int64_t n = platform::ReadFileAt(fd, into + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "Cannot read file " + Quoted(path) + ". " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      error = "File " + Quoted(path) + " got shorter while it was being packed.";
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  platform::CloseFile(fd);
  return error;
}

// Compresses `data` onto the end of `out`; the last chunk of a file finishes
// the stream, the others end on a byte boundary so the next chunk can follow.
bool Deflate(z_stream& stream, const char* data, size_t size, bool last, std::string& out) {
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  // When deflateBound plus the margin is not enough, the buffer doubles and deflate continues,
  // with `used` keeping the bytes already written. A sync flush is complete only once all input is
  // consumed and output space is left over.
  out.resize(deflateBound(&stream, size) + 16);
  size_t used = 0;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    stream.avail_out = static_cast<uInt>(out.size() - used);
    const int rc = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    used = out.size() - stream.avail_out;
    if (rc == Z_STREAM_ERROR) return false;
    if (last ? rc == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0)) break;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return true;
}

}  // namespace

ParallelDeflate::ParallelDeflate(std::vector<File> files, Options options)
    : files_(std::move(files)), options_(options) {
  // One chunk goes through zlib's 32-bit counters in one call.
  options_.chunkSize = std::clamp<size_t>(options_.chunkSize, 1, size_t{1} << 30);
  for (size_t f = 0; f < files_.size(); ++f) {
    const uint64_t size = files_[f].size;
    uint64_t offset = 0;
    do {
      // With 1 MiB chunks, a 2.5 MiB file gives jobs at 0, 1 MiB and 2 MiB, of lengths 1, 1 and
      // 0.5 MiB, and only the third is marked last. The do-while gives an empty file one
      // zero-length last job, and so one finished stream.
      const uint64_t length = std::min<uint64_t>(options_.chunkSize, size - offset);
      jobs_.push_back({f, offset, length, offset + length == size});
      offset += length;
    } while (offset < size);
  }

  unsigned threads = options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
  // Never more threads than jobs. With no files there are no workers, yet the ring keeps at least
  // one slot.
  threads = static_cast<unsigned>(std::min<size_t>(threads, jobs_.size()));
  const size_t inFlight = options_.chunksInFlight ? options_.chunksInFlight : 4 * size_t{std::max(threads, 1u)};
  slots_.resize(std::max<size_t>(inFlight, 1));
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workAvailable_.notify_all();
  for (auto& w : workers_) w.join();
}

ParallelDeflate::Piece ParallelDeflate::TakeNext() {
  std::unique_lock lock(mutex_);
  if (nextTaken_ >= jobs_.size()) throw std::logic_error("no more compressed data");
  Slot& slot = slots_[nextTaken_ % slots_.size()];
  // A worker fills slot j % size only while j < nextTaken_ + size, so this slot can hold only job
  // nextTaken_. For example, with 4 slots and nextTaken_ 6 it is slot 2, holding job 6.
  pieceReady_.wait(lock, [&] { return slot.ready; });
  Slot taken = std::move(slot);
  slot = Slot{};
  ++nextTaken_;
  lock.unlock();
  // The emptied slot lets a worker claim one more job. A piece's error is thrown only after the
  // lock is released.
  workAvailable_.notify_all();
  if (!taken.error.empty()) throw std::runtime_error(taken.error);
  return std::move(taken.piece);
}

void ParallelDeflate::Work() {
  z_stream stream{};
  // A negative window size makes the output raw deflate, with no zlib header or trailer. If
  // initialisation fails, the worker still takes jobs but reports each one as an error, so the
  // consumer never waits forever.
  const bool ready = deflateInit2(&stream, options_.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  std::string input;
  for (;;) {
    size_t j = 0;
    {
      std::unique_lock lock(mutex_);
      workAvailable_.wait(
          lock, [&] { return stopping_ || nextJob_ >= jobs_.size() || nextJob_ < nextTaken_ + slots_.size(); });
      if (stopping_ || nextJob_ >= jobs_.size()) break;
      j = nextJob_++;
    }

    const Job& job = jobs_[j];
    Slot result;
    result.piece.file = job.file;
    result.piece.lastOfFile = job.last;
    result.piece.inputSize = job.length;
    // The first chunk has no primer. A chunk at 1 MiB is primed with the 32 KiB before it, which
    // becomes the dictionary so matches can reach across the chunk border.
    const uint64_t primer = std::min(job.offset, kWindow);
    input.resize(primer + job.length);
    if (!ready) {
      result.error = "Out of memory while compressing " + Quoted(files_[job.file].path) + ".";
    } else {
      result.error = ReadAt(files_[job.file].path, files_[job.file].within, job.offset - primer, input.data(), input.size());
    }
    if (result.error.empty()) {
      // The stream is reset for every job. The CRC covers the chunk only, not the primer.
      deflateReset(&stream);
      if (primer)
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(primer));
      const char* data = input.data() + primer;
      result.piece.crc = static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data), job.length));
      if (!Deflate(stream, data, job.length, job.last, result.piece.data))
        result.error = "Cannot compress file " + Quoted(files_[job.file].path) + ".";
    }
    result.ready = true;

    {
      std::lock_guard lock(mutex_);
      slots_[j % slots_.size()] = std::move(result);
    }
    pieceReady_.notify_all();
  }
  if (ready) deflateEnd(&stream);
}

}  // namespace kestrum
