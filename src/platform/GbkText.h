#pragma once
// GBK text on its way to the screen. Inside the core texts are plain GBK
// byte strings; where they meet a view, this type keeps them apart from UTF-8
// and from file names: it is made only on purpose (explicitly, or by the text
// codec from UTF-8) and read back only as bytes or through the codec.

#include <string>
#include <utility>

namespace kestrum::text {

class GbkText {
 public:
  GbkText() = default;
  explicit GbkText(std::string gbk) : bytes_(std::move(gbk)) {}

  const std::string& Bytes() const { return bytes_; }
  bool Empty() const { return bytes_.empty(); }

  bool operator==(const GbkText&) const = default;

 private:
  std::string bytes_;
};

}  // namespace kestrum::text
