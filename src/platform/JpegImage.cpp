/*
 * Decodes a JPEG held in memory into packed RGB with libjpeg, turning the library's fatal errors
 * into a C++ exception. OnError formats the library's message into the ErrorManager and jumps back
 * to the setjmp point in DecodeJpeg, which frees the decoder and throws; warnings are dropped.
 */
#include "platform/JpegImage.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestrum::platform {
namespace {

// libjpeg reports fatal errors through a callback that must not return.
struct ErrorManager {
  // Kept first, so the jpeg_error_mgr pointer libjpeg passes to OnError can be cast back to the
  // whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void OnWarning(j_common_ptr, int) {}

}  // namespace

RgbImage DecodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.base.emit_message = OnWarning;
  // Held through a pointer set before setjmp: locals changed after it are
  // indeterminate once the decoder jumps back.
  const auto image = std::make_unique<RgbImage>();
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error(std::string("cannot decode picture: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image->width = static_cast<int>(info.output_width);
  image->height = static_cast<int>(info.output_height);
  // Three bytes per pixel, as the output colour space is forced to RGB: a 4x2 picture gives a
  // 12-byte stride, 24 bytes in all, and scanline 1 is written at offset 12.
  const size_t stride = static_cast<size_t>(image->width) * 3;
  image->rgb.resize(stride * static_cast<size_t>(image->height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->rgb.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return std::move(*image);
}

}  // namespace kestrum::platform
