#pragma once
// The encodings of the photo service's form fields. A value goes through two
// layers: the field's own encoding (FormEncode or PercentEncode, or none), then
// ParamEncode when the body is assembled.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrum {

// Over UTF-8 bytes: letters, digits and !$'()*-._@ are copied, a space becomes
// "+", every other byte "%XX".
std::string FormEncode(std::string_view utf8);

// Over GBK bytes: space # % & * + < > ?, bytes below 0x20 and from 0x80 up
// become "%XX"; every other byte is copied. Also used for URL queries.
std::string PercentEncode(std::string_view bytes);

// The second layer, applied to every field: space # % * < > [ ] and every byte
// outside 0x21..0x80 become "%XX".
std::string ParamEncode(std::string_view value);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// name=value pairs joined by "&", values through ParamEncode; a field with an
// empty value is left out, name included.
std::string FormBody(const FormFields& fields);

// Appends "name=" and the GBK text as FormEncode of its UTF-8 and then
// ParamEncode would give it, in one pass over pieces of the text: a large
// description then exists in its encoded form only once, in the body.
void AppendEncodedText(std::string& body, std::string_view name, std::string_view gbk);

}  // namespace kestrum
