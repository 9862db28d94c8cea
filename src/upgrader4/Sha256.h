#pragma once
// SHA-256 for the replacement program, which links nothing but the C and C++
// runtimes and so cannot use the application's crypto library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrum::replacement {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // Lower-case hex of the digest; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const unsigned char* block);
  uint32_t state_[8];
  unsigned char buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view data);

}  // namespace kestrum::replacement
