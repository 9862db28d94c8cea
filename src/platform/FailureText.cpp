/*
 * Maps errno values to failure kinds and kinds to fixed GBK sentences. FailureError converts its
 * UTF-8 detail to GBK, joins it to the kind's sentence, and converts the whole text back to UTF-8.
 */
#include "platform/FailureText.h"

#include <cerrno>
#include <iterator>

#include "platform/TextCodec.h"

namespace kestrum::platform {
namespace {

// Placed between the sentence and the detail by WithDetail.
const std::string kDetail = "\xCF\xEA\xCF\xB8\xD0\xC5\xCF\xA2\xA3\xBA";  // "详细信息："

// In the order of FailureKind.
const std::string kSentences[] = {
    // "无法连接到服务器，对方拒绝了连接。"
    "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB5\xBD\xB7\xFE\xCE\xF1\xC6\xF7\xA3\xAC\xB6\xD4\xB7\xBD\xBE\xDC\xBE\xF8\xC1\xCB"
    "\xC1\xAC\xBD\xD3\xA1\xA3",
    // "连接超时，对方没有及时回应。"
    "\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1\xA3\xAC\xB6\xD4\xB7\xBD\xC3\xBB\xD3\xD0\xBC\xB0\xCA\xB1\xBB\xD8\xD3\xA6\xA1\xA3",
    // "找不到服务器，请检查网址和网络设置。"
    "\xD5\xD2\xB2\xBB\xB5\xBD\xB7\xFE\xCE\xF1\xC6\xF7\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xD6\xB7\xBA\xCD\xCD\xF8"
    "\xC2\xE7\xC9\xE8\xD6\xC3\xA1\xA3",
    // "连接被对方中断。"
    "\xC1\xAC\xBD\xD3\xB1\xBB\xB6\xD4\xB7\xBD\xD6\xD0\xB6\xCF\xA1\xA3",
    // "安全连接失败，服务器的证书无效或无法验证。"
    "\xB0\xB2\xC8\xAB\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC\xA3\xAC\xB7\xFE\xCE\xF1\xC6\xF7\xB5\xC4\xD6\xA4\xCA\xE9\xCE\xDE"
    "\xD0\xA7\xBB\xF2\xCE\xDE\xB7\xA8\xD1\xE9\xD6\xA4\xA1\xA3",
    // "无法创建文件，请检查文件夹是否存在、是否有写入权限。"
    "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8\xCE\xC4\xBC\xFE\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCE\xC4\xBC\xFE\xBC\xD0\xCA\xC7"
    "\xB7\xF1\xB4\xE6\xD4\xDA\xA1\xA2\xCA\xC7\xB7\xF1\xD3\xD0\xD0\xB4\xC8\xEB\xC8\xA8\xCF\xDE\xA1\xA3",
    // "磁盘空间不足，文件没有写完。"
    "\xB4\xC5\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xBB\xD7\xE3\xA3\xAC\xCE\xC4\xBC\xFE\xC3\xBB\xD3\xD0\xD0\xB4\xCD\xEA\xA1\xA3",
    "\xCD\xF8\xC2\xE7\xCD\xA8\xD0\xC5\xCA\xA7\xB0\xDC\xA1\xA3",  // "网络通信失败。"
    "\xCE\xC4\xBC\xFE\xB6\xC1\xD0\xB4\xCA\xA7\xB0\xDC\xA1\xA3",  // "文件读写失败。"
};
// One entry per kind from Refused through File, in the enum's order; the assert ties the count to
// File's value.
static_assert(std::size(kSentences) == static_cast<size_t>(FailureKind::File) + 1);

}  // namespace

// ENOSPC, EDQUOT and EFBIG give DiskFull; missing folders, permission errors and a taken name
// (EEXIST) give CannotCreateFile; anything else, EIO for instance, gives File.
FailureKind FileFailureKind(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT  // no quotas on Windows
    case EDQUOT:
#endif
    case EFBIG:
      return FailureKind::DiskFull;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENAMETOOLONG:
    case EEXIST:
      return FailureKind::CannotCreateFile;
    default:
      return FailureKind::File;
  }
}

// An empty detail leaves the sentence alone, without the joining text.
std::string WithDetail(std::string_view sentence, std::string_view detail) {
  std::string text(sentence);
  if (!detail.empty()) text.append(kDetail).append(detail);
  return text;
}

std::string DescribeFailure(FailureKind kind, std::string_view detail) {
  return WithDetail(kSentences[static_cast<size_t>(kind)], detail);
}

// The detail goes to GBK to match the GBK sentences, and the joined text goes back to UTF-8 so
// that what() is UTF-8 like the core's other errors.
FailureError::FailureError(FailureKind kind, std::string_view detailUtf8)
    : std::runtime_error(text::Utf8FromGbk(DescribeFailure(kind, text::GbkFromUtf8(detailUtf8)))), kind_(kind) {}

}  // namespace kestrum::platform
