// Times the export of a generated data package (about 200 MB: JPEG pictures
// in item folders, some HTML text and the CSV file) against `zip -r -6 -q` of
// the same files, and prints the ratio.
// Usage: kestrum_export_bench [MB] [ROUNDS] [THREADS]  (THREADS 0: one per core)

// jpeglib.h needs size_t and FILE declared first.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "output/PackageExport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A photo-like picture: smooth colour fields with texture and sensor noise,
// so the JPEG data is as dense as a real product shot.
std::string MakeJpeg(std::mt19937& rng, int width, int height, int quality) {
  // Interleaved RGB, row by row, three bytes per pixel; a 500 by 400 picture takes 600000 bytes,
  // and the size_t cast keeps the product from overflowing int.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  const int cx = static_cast<int>(rng() % width), cy = static_cast<int>(rng() % height);
  const int base[3] = {static_cast<int>(rng() % 200), static_cast<int>(rng() % 200), static_cast<int>(rng() % 200)};
  // Xorshift state for the per-pixel noise; OR with 1 keeps it non-zero, since a zero xorshift
  // state stays zero forever.
  uint32_t noise = rng() | 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // One xorshift32 step per pixel; each channel then takes its own byte of the state, masked
      // to 0..31.
      noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
      // The squared distance from the random centre, divided and taken modulo 40, gives concentric
      // bands worth 0..39.
      const int ring = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 900 % 40;
      for (int c = 0; c < 3; ++c) {
        // The gradient term uses a different x weight per channel, so the three channels drift
        // apart across the picture.
        const int v = base[c] + ring + ((x * (c + 1) + y) >> 4) % 30 + static_cast<int>((noise >> (c * 8)) & 31);
        pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
      }
    }
  }

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // libjpeg allocates and grows the output buffer itself; the data is copied out before
  // jpeg_destroy_compress, and the buffer is released with free.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // One scanline per call; the row starts next_scanline * width * 3 bytes into the pixel buffer.
    JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string jpeg(reinterpret_cast<char*>(out), outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return jpeg;
}

// Appends a random fragment plus a number below 100000 until the target is reached, so the text
// can run past `size` by one fragment and up to five digits.
std::string MakeHtml(std::mt19937& rng, size_t size) {
  static const char* const words[] = {"<p>",
                                      "</p>",
                                      "<img src=\"http://img.example.com/",
                                      ".jpg\" />",
                                      "style=",
                                      "color:#333;",
                                      "font-size:14px;",
                                      "<table>",
                                      "<td>",
                                      "</td>",
                                      "\n"};
  std::string s;
  while (s.size() < size) {
    s += words[rng() % std::size(words)];
    s += std::to_string(rng() % 100000);
  }
  return s;
}

void Write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Returns the number of files written.
size_t MakePackage(const fs::path& dir, uint64_t targetBytes) {
  // A fixed seed makes every run generate the same package, so timings from different runs compare
  // like with like.
  std::mt19937 rng(20130510);
  uint64_t total = 0;
  size_t files = 0;
  std::string csv = "version 1.00\n";
  // The inner check can stop an item part-way through its pictures, but that item still gets its
  // HTML file, so the total can exceed the target by up to one HTML text of 20000 to 79999 bytes.
  for (int item = 0; total < targetBytes; ++item) {
    const fs::path folder = dir / "shop" / ("item" + std::to_string(item));
    const int pictures = 2 + static_cast<int>(rng() % 4);
    for (int p = 0; p < pictures && total < targetBytes; ++p) {
      // Pictures are 500..1199 by 400..899 pixels at quality 85..92.
      const int w = 500 + static_cast<int>(rng() % 700), h = 400 + static_cast<int>(rng() % 500);
      const std::string jpeg = MakeJpeg(rng, w, h, 85 + static_cast<int>(rng() % 8));
      Write(folder / (std::to_string(p) + ".jpg"), jpeg);
      total += jpeg.size();
      ++files;
    }
    const std::string html = MakeHtml(rng, 20000 + rng() % 60000);
    Write(folder / "desc.html", html);
    total += html.size();
    ++files;
    // Each CSV row carries the first 2000 characters of its item's HTML.
    csv += "\"item " + std::to_string(item) + "\"\t\"" + html.substr(0, 2000) + "\"\n";
  }
  Write(dir / "shop.csv", csv);
  // The extra file is shop.csv.
  return files + 1;
}

// Measures what is on disk, including shop.csv, which the running total in MakePackage leaves out.
uint64_t FolderBytes(const fs::path& dir) {
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
  kestrum::ParallelDeflate::Options options;
  options.threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
  const fs::path dir = fs::temp_directory_path() / ("kestrum-export-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);

  const auto started = Clock::now();
  // Shifting by 20 turns megabytes into bytes: 200 gives 209715200.
  const size_t files = MakePackage(dir, megabytes << 20);
  const uint64_t bytes = FolderBytes(dir);
  std::printf("package: %zu files, %.1f MB (generated in %.1f s)\n", files, bytes / 1048576.0, Seconds(started));

  const std::string csv = (dir / "shop.csv").string();
  const fs::path ours = dir / "ours.zip", theirs = dir / "zip.zip";
  // Running zip from inside the folder keeps the archive paths relative: shop.csv and
  // shop/item....
  const std::string zipCommand = "cd '" + dir.string() + "' && zip -r -6 -q zip.zip shop.csv shop";
  double bestOurs = 1e9, bestZip = 1e9;
  int status = 0;
  // A failure in any turn ends the rounds early.
  for (int round = 0; round < rounds && status == 0; ++round) {
    // Alternate who goes first, so neither always gets the warmer cache.
    for (int turn = 0; turn < 2; ++turn) {
      // Round 0 runs the export first, round 1 runs zip first, and so on.
      const bool oursNow = (turn + round) % 2 == 0;
      // Without this, zip -r would update the archive left by the previous round instead of
      // writing a new one.
      fs::remove(oursNow ? ours : theirs);
      const auto t = Clock::now();
      if (oursNow) {
        const kestrum::ExportResult r = kestrum::ExportPackage(csv, ours, true, nullptr, options);
        // The time counts even when the export fails; status then ends the loop and skips the
        // report.
        bestOurs = std::min(bestOurs, Seconds(t));
        if (r.status != kestrum::ExportStatus::Done) {
          std::fprintf(stderr, "export failed\n");
          status = 1;
        }
      } else {
        status = std::system(zipCommand.c_str()) == 0 ? 0 : 1;
        bestZip = std::min(bestZip, Seconds(t));
      }
    }
  }
  // The sizes printed below come from the archives of the last round.
  if (status == 0) {
    std::printf("export: %.2f s, %.1f MB    zip -r -6: %.2f s, %.1f MB    (best of %d)\n", bestOurs,
                fs::file_size(ours) / 1048576.0, bestZip, fs::file_size(theirs) / 1048576.0, rounds);
    // Below 1.0 means the export was faster than zip.
    std::printf("ratio export / zip: %.2f (goal <= 1.0)\n", bestOurs / bestZip);
    // unzip -tqq tests every entry of the exported archive and prints nothing on success.
    if (std::system(("unzip -tqq '" + ours.string() + "' >/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "unzip -t failed on the exported archive\n");
      status = 1;
    }
  }
  fs::remove_all(dir);
  return status;
}
