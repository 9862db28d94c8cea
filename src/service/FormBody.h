#pragma once
// Reading the form bodies of the protocol. Clients encode every field value
// twice: a field's own encoding (form encoding, percent encoding, or none) and
// then a second percent layer over the whole value. The outer layer is undone
// here for every field; each handler undoes the inner one that its field uses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrum::service {

// Percent-decodes; with plusIsSpace a "+" becomes a space. nullopt when a "%"
// is not followed by two hexadecimal digits.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

class FormBody {
 public:
  // Splits on "&" and on the first "=" of each field and removes the outer
  // layer (a "+" stays a "+" there). nullopt on a malformed escape.
  static std::optional<FormBody> Parse(std::string_view body);

  // The value of the first field with that name; nullptr when it is absent.
  const std::string* Find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace kestrum::service
