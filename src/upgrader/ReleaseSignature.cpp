/*
 * Checks minisign signatures and hashes data with libsodium, returning lower-case SHA-256 hex.
 * VerifyMinisign first reads the public key, then the four signature lines. It then checks the
 * algorithm tag and the key id, verifies the signature over the data, and finally verifies the
 * global signature over the signature bytes and the trusted comment. The first failing step
 * returns false and puts its English reason in `why`. SodiumReady starts libsodium once, before
 * any of this runs.
 */
#include "upgrader/ReleaseSignature.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <vector>

#include "platform/SystemFile.h"

namespace kestrum::upgrader {
namespace {

constexpr size_t kKeyIdBytes = 8;

// Stores the reason only when the caller asked for one, so every failure path can be a single
// return.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Splits the text at '\n' and drops trailing '\r' and spaces from each line, so "a \r\nb\n" gives
// ["a", "b"]. A final line break adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool Base64(std::string_view text, std::vector<unsigned char>& out) {
  // The decoded bytes never outnumber the base64 characters, so a buffer of text.size() bytes is
  // always large enough.
  if (text.empty()) return false;  // no key or signature is empty, and the decoder wants a buffer
  out.assign(text.size(), 0);
  size_t size = 0;
  // Passing no ignore set makes any space or line break inside the text a decode failure.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(size);
  return true;
}

std::string Hex(const std::array<unsigned char, crypto_hash_sha256_BYTES>& hash) {
  // sodium_bin2hex writes a terminating NUL, which needs the extra byte; pop_back removes it,
  // leaving 64 hex digits for 32 bytes.
  std::string hex(hash.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
  hex.pop_back();
  return hex;
}

bool SodiumReady() {
  // The function-local static runs sodium_init once, even with several threads, and keeps its
  // result.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool VerifyMinisign(std::string_view data, std::string_view signature, std::string_view publicKey, std::string* why) {
  if (!SodiumReady()) return Fail(why, "the cryptography library cannot start");
  // The key: "Ed", key id, 32 key bytes; in a key file on the line after the comment.
  std::vector<unsigned char> key;
  {
    auto lines = Lines(publicKey);
    // Picks the last non-empty line that is not an "untrusted comment:". This works for a whole
    // key file and for a bare base64 line.
    std::string_view line = lines.empty() ? std::string_view() : lines.back();
    for (auto l : lines)
      if (!l.empty() && !l.starts_with("untrusted comment:")) line = l;
    // 2 tag bytes, 8 key-id bytes and 32 key bytes make 42.
    if (!Base64(line, key) || key.size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key[0] != 'E' ||
        key[1] != 'd')
      return Fail(why, "the public key is not a minisign public key");
  }
  const unsigned char* pk = key.data() + 2 + kKeyIdBytes;

  auto lines = Lines(signature);
  static constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return Fail(why, "the signature file is malformed");
  std::vector<unsigned char> sig, global;
  // The signature decodes to 2 + 8 + 64 = 74 bytes; the global signature is a bare 64.
  if (!Base64(lines[1], sig) || sig.size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !Base64(lines[3], global) ||
      global.size() != crypto_sign_BYTES)
    return Fail(why, "the signature file is malformed");
  // The tag "ED" means a signature over a 64-byte BLAKE2b hash of the data; "Ed" means one over
  // the data itself.
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  if (!prehashed && !(sig[0] == 'E' && sig[1] == 'd')) return Fail(why, "unknown signature algorithm");
  if (!std::equal(sig.begin() + 2, sig.begin() + 2 + kKeyIdBytes, key.begin() + 2))
    return Fail(why, "the signature was made with another key");
  const unsigned char* sigBytes = sig.data() + 2 + kKeyIdBytes;

  int verified;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sigBytes, hash.data(), hash.size(), pk);
  } else {
    verified =
        crypto_sign_verify_detached(sigBytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  }
  if (verified != 0) return Fail(why, "the signature does not match the file");

  // The trusted comment is signed together with the signature itself.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 signature bytes followed by the comment text, without its
  // "trusted comment: " prefix.
  std::vector<unsigned char> signedComment(sigBytes, sigBytes + crypto_sign_BYTES);
  signedComment.insert(signedComment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global.data(), signedComment.data(), signedComment.size(), pk) != 0)
    return Fail(why, "the trusted comment does not match the signature");
  return true;
}

std::string Sha256Hex(std::string_view data) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256(hash.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return Hex(hash);
}

std::string Sha256HexOfFile(const std::string& fileName) {
  std::ifstream in(platform::PathFromUtf8(fileName), std::ios::binary);
  if (!in) return {};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::array<char, 65536> buffer{};
  // A short last read sets failbit but leaves gcount above zero, so the final partial block is
  // still hashed; the loop ends on the read that returns nothing.
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  // bad() separates a read error from the normal end of file; an empty file hashes to the SHA-256
  // of no bytes.
  if (in.bad()) return {};
  std::array<unsigned char, crypto_hash_sha256_BYTES> hash{};
  crypto_hash_sha256_final(&state, hash.data());
  return Hex(hash);
}

}  // namespace kestrum::upgrader
