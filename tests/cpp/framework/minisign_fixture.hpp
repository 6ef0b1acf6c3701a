/*
 * Makes throwaway signing keys and wraps them and their signatures in minisign's text layout, so
 * that tests can have valid, foreign, legacy or damaged files at will. A pair from make() yields
 * both the public key file and signatures that carry the same key id, by which a reader matches
 * the two. Base64 is applied twice, first to the binary lines and then to the whole file.
 * edit_signature_file() undoes only the outer layer, so an edit works on the file's lines.
 */
#pragma once
// minisign key pairs and signatures made in the test with libsodium, in the Base64-of-the-file form that the
// configuration and the manifest carry.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

namespace kelo::test {

inline std::string base64(const void* data, std::size_t size) {
  // The length macro counts the NUL that sodium_bin2base64 writes: 3 bytes give 4 characters and a
  // buffer of 5.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string base64(std::string_view text) {
  return base64(text.data(), text.size());
}

struct MinisignKeyPair {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sk{};

  static MinisignKeyPair make() {
    // libsodium has to be initialised before its other calls. A repeated call returns 1, so only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    MinisignKeyPair k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    // The id is random and not derived from the key, which lets a test copy it to another pair.
    randombytes_buf(k.key_id.data(), k.key_id.size());
    return k;
  }

  // Base64 of the two-line public key file.
  std::string public_key_config() const {
    // Two algorithm letters, 8 id bytes and 32 key bytes make 42 bytes, or 56 Base64 characters.
    std::vector<unsigned char> line = {'E', 'd'};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), pk.begin(), pk.end());
    return base64("untrusted comment: minisign public key\n" + base64(line.data(), line.size()) + "\n");
  }

  // Base64 of the four-line signature file over content; algorithm "ED" is the prehashed form.
  std::string sign(std::string_view content, std::string_view trusted_comment = "timestamp:1700000000",
                   std::string_view algorithm = "ED") const {
    std::array<unsigned char, 64> signed_bytes{};
    std::array<unsigned char, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
    // The prehashed form signs the 64-byte BLAKE2b hash; for another algorithm name the content
    // itself is signed.
    if (algorithm == "ED") {
      crypto_sign_detached(signed_bytes.data(), nullptr, hash.data(), hash.size(), sk.data());
    } else {
      crypto_sign_detached(signed_bytes.data(), nullptr,
                           reinterpret_cast<const unsigned char*>(content.data()), content.size(), sk.data());
    }
    std::vector<unsigned char> sig_line(algorithm.begin(), algorithm.end());
    sig_line.insert(sig_line.end(), key_id.begin(), key_id.end());
    sig_line.insert(sig_line.end(), signed_bytes.begin(), signed_bytes.end());
    // The second signature covers the first one's 64 bytes followed by the trusted comment, which
    // ties the comment to this signature. The "trusted comment: " label is not part of it.
    std::vector<unsigned char> global_input(signed_bytes.begin(), signed_bytes.end());
    global_input.insert(global_input.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(), sk.data());
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(sig_line.data(), sig_line.size()) + "\ntrusted comment: " +
                  std::string(trusted_comment) + "\n" + base64(global.data(), global.size()) + "\n");
  }
};

// Decodes a Base64 signature file, lets edit change its text, and encodes it again.
template <typename Edit>
std::string edit_signature_file(const std::string& b64, Edit edit) {
  // Decoded data is shorter than its Base64 text, so the input's size is room enough; len then
  // gives the real length.
  std::vector<unsigned char> bin(b64.size());
  std::size_t len = 0;
  sodium_base642bin(bin.data(), bin.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  std::string text(bin.begin(), bin.begin() + static_cast<std::ptrdiff_t>(len));
  edit(text);
  return base64(text);
}

}  // namespace kelo::test
