// Build tool: turns the upgrader's Qt Linguist files into the C++ table the
// core looks its messages up in, so the core needs no Qt to read them.
// Usage: upgrader_message_table OUTPUT.cpp FILE.ts...

#include <cstdio>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>

namespace {

// Every byte outside plain ASCII as a three-digit octal escape, which never
// runs into the character after it.
std::string CLiteral(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp FILE.ts...\n", argv[0]);
    return 2;
  }
  std::map<unsigned long, std::string> messages;
  for (int i = 2; i < argc; ++i) {
    pugi::xml_document doc;
    if (!doc.load_file(argv[i])) {
      std::fprintf(stderr, "%s: not a readable translation file\n", argv[i]);
      return 1;
    }
    for (pugi::xpath_node node : doc.select_nodes("/TS/context/message[@id]")) {
      const pugi::xml_node message = node.node();
      const unsigned long number = std::stoul(message.attribute("id").value());
      const pugi::xml_node translation = message.child("translation");
      // An unfinished translation falls back to the source text.
      const std::string text = translation && !std::string(translation.child_value()).empty() &&
                                       std::string(translation.attribute("type").value()) != "unfinished"
                                   ? translation.child_value()
                                   : message.child_value("source");
      if (!messages.emplace(number, text).second) {
        std::fprintf(stderr, "%s: message %lu appears twice\n", argv[i], number);
        return 1;
      }
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated from the upgrader's .ts files; edit those instead.\n"
         "#include \"upgrader/UpgraderMessages.h\"\n\n"
         "namespace kestrum::upgrader::detail {\n\n"
         "const MessageEntry kMessageTable[] = {\n";
  for (const auto& [number, text] : messages) out << "    {" << number << ", " << CLiteral(text) << "},\n";
  out << "};\nconst size_t kMessageTableSize = " << messages.size()
      << ";\n\n}  // namespace kestrum::upgrader::detail\n";
  return out ? 0 : 1;
}
