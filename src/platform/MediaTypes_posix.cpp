#include "platform/MediaTypes.h"

namespace kestrum {

std::string GetMimeType(std::string_view path) {
  // Built on first use and only read afterwards; a function-local static is
  // initialised once even when several threads get here together.
  static const MediaTypeTable system("/etc/mime.types", {"/usr/share/mime/globs2", "/usr/share/mime/globs"});
  return system.Lookup(path);
}

}  // namespace kestrum
