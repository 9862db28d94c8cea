// Generates large data packages and times loading and saving them.
//   kestrum-bench-package generate OUT.csv ITEMS [plain]
//     "plain" gives picture references without "taobao", none of which the
//     loader may strip: the case that must not make loading quadratic.
//   kestrum-bench-package load PACKAGE.csv        prints "load SECONDS ITEMS PEAK_KB"
//   kestrum-bench-package save PACKAGE.csv OUT.csv prints "save SECONDS"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "package/PackageFormat.h"
#include "package/PackageLoader.h"
#include "platform/TextCodec.h"

using namespace kestrum;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A package like the listing assistant's: head lines, 30 columns, and
// descriptions of about a kilobyte with several picture addresses each,
// some of them the references that the loader strips.
std::string MakePackage(int items, bool plainReferences) {
  std::mt19937 rng(7);
  const std::string cn = text::GbkFromUtf8("春季新款碎花连衣裙修身显瘦面料柔软纯棉透气");
  auto words = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
      const size_t at = (rng() % (cn.size() / 2)) * 2;
      s.append(cn, at, 2);
    }
    return s;
  };
  std::string text = "version 1.00\r\ntitle\tcid\tdescription\r\n";
  std::string columns;
  for (int c = 0; c < 30; ++c) {
    columns += c ? "\t" : "";
    columns += c == 0    ? text::GbkFromUtf8("宝贝名称")
               : c == 20 ? text::GbkFromUtf8("宝贝描述")
                         : "col" + std::to_string(c);
  }
  text += columns + "\r\n";
  for (int i = 0; i < items; ++i) {
    std::string row = "\"" + words(12) + " " + std::to_string(i) + "\"";
    for (int c = 1; c < 30; ++c) {
      row += '\t';
      if (c == 20) {
        row += "\"<div style=\"\"background:url(http://img.example.com/bg/" + std::to_string(i) + ".jpg)\"\">";
        for (int p = 0; p < 6; ++p) {
          row += "<p>" + words(80) + "</p><img src=\"\"http://img.example.com/pic/" + std::to_string(i) + "_" +
                 std::to_string(p) + ".jpg\"\" />";
        }
        row += "</div>\"";
      } else if (c == 21) {
        const std::string host = plainReferences ? "img.example.com" : "img01.taobaocdn.com";
        row += "\"sub:1:1:|http://img.example.com/x" + std::to_string(i) + ".jpg;main:1:0:|http://" + host +
               "/bao/uploaded/i" + std::to_string(i) + ".jpg;\"";
      } else {
        row += std::to_string(rng() % 100000);
      }
    }
    text += row + "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "generate" && (argc == 4 || argc == 5)) {
    WriteUnicodeText(argv[2], MakePackage(std::atoi(argv[3]), argc == 5 && std::string(argv[4]) == "plain"), true);
    return 0;
  }
  if (cmd == "load" && argc == 3) {
    RunTables tables;
    tables.csvFileName = argv[2];
    const auto start = std::chrono::steady_clock::now();
    if (!LoadPackage(tables)) return 1;
    std::printf("load %.4f %d %ld\n", Seconds(start), tables.baobeiCount, PeakKb());
    return 0;
  }
  if (cmd == "save" && argc == 4) {
    RunTables tables;
    tables.csvFileName = argv[2];
    if (!LoadPackage(tables)) return 1;
    tables.csvFileName = argv[3];
    const auto start = std::chrono::steady_clock::now();
    SavePackage(tables);
    std::printf("save %.4f\n", Seconds(start));
    return 0;
  }
  std::fprintf(stderr,
               "usage: kestrum-bench-package generate OUT.csv ITEMS | load PACKAGE.csv | save PACKAGE.csv OUT.csv\n");
  return 2;
}
