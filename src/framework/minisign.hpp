#pragma once
// minisign signatures over update packages: Ed25519 over the BLAKE2b-512 hash of the file (the prehashed
// form), and a second signature over that signature and the trusted comment, so that neither the file nor the
// comment can change unnoticed.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <sodium.h>

namespace kelo::fw {

using MinisignKeyId = std::array<std::uint8_t, 8>;
using Blake2b512 = std::array<std::uint8_t, 64>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Both take the Base64 of the whole minisign file (comment line and key or signature lines), the form in
// which the configuration and the update manifest carry them.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file);
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file);

// Hashes a file as it streams past.
class Blake2b512Hasher {
 public:
  Blake2b512Hasher();
  void update(const void* data, std::size_t size);
  Blake2b512 finish();

 private:
  crypto_generichash_state state_{};
};

// Checks the signature of a file whose BLAKE2b-512 hash is file_hash; answers the reason when it fails.
std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                 const Blake2b512& file_hash);

}  // namespace kelo::fw
