#pragma once
// Signed releases: the maker signs the update info file with minisign, and
// the program checks the signature (trusted comment included) against a
// public key built into it, then each downloaded file's SHA-256.

#include <string>
#include <string_view>

namespace kestrum::upgrader {

// The public key the build embedded: the text of a minisign public key file.
std::string_view BuiltInPublicKey();

// True when `signature` (the text of a .minisig file) is a valid signature of
// `data` by `publicKey` (the text of a minisign public key file, or its
// base64 line alone). `why` says what failed.
bool VerifyMinisign(std::string_view data, std::string_view signature, std::string_view publicKey,
                    std::string* why = nullptr);

// Lower-case hex SHA-256.
std::string Sha256Hex(std::string_view data);
// Of a file's contents; empty when it cannot be read.
std::string Sha256HexOfFile(const std::string& fileName);

}  // namespace kestrum::upgrader
