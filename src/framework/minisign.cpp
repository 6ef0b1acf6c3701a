/*
 * Reads minisign keys and signatures out of doubly encoded text and checks them against a file's
 * hash with libsodium. The outer Base64 gives a small text file, whose lines are counted and
 * checked by prefix, and the inner Base64 lines give fixed layouts that are cut up by offset. A
 * caller parses both, feeds the file through the hasher, and passes the finished hash to the
 * verification. Malformed text and failed checks come back as error strings, while a libsodium
 * that cannot start throws.
 */
#include "framework/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kelo::fw {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  // Idempotent and thread-safe; fails only when the system has no randomness source.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Files and configuration values often end in a newline, which from_base64 would otherwise refuse
// as a character outside the alphabet.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::expected<std::vector<std::uint8_t>, std::string> from_base64(std::string_view text,
                                                                  std::size_t max_size) {
  text = trim(text);
  // Room for every full group of four characters plus a spare group: the 56 characters of a key
  // line get 45 bytes, of which 42 are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium reports success even when it stops at a foreign
  // character. Comparing end with the end of the text is what refuses trailing rubbish.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || len > max_size)
    return std::unexpected(std::string("invalid Base64"));
  out.resize(len);
  return out;
}

// The views point into text, so the string behind it must outlive them. A final newline adds no
// empty line, so "a\nb\n" gives two lines, but a blank line in between counts and makes the
// callers' line counts fail.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::expected<std::string, std::string> decode_file(std::string_view base64_file, std::string_view what) {
  // The limit applies to the decoded bytes and is compared after decoding, so it does not bound
  // the work done on a long input.
  auto bytes = from_base64(base64_file, 64 * 1024);
  if (!bytes) return std::unexpected(std::string(what) + " is not valid Base64");
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64_file) {
  ensure_sodium();
  auto text = decode_file(base64_file, "the public key");
  if (!text) return std::unexpected(text.error());
  const auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return std::unexpected(std::string("the public key is not a minisign public key file"));
  auto key = from_base64(lines[1], 64);
  // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all. The size is tested
  // first, so the indexing and the copies below stay in range.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd')
    return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
  MinisignPublicKey out;
  std::copy_n(key->begin() + 2, 8, out.key_id.begin());
  std::copy_n(key->begin() + 10, 32, out.key.begin());
  return out;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file) {
  ensure_sodium();
  auto text = decode_file(base64_file, "the signature");
  if (!text) return std::unexpected(text.error());
  const auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  auto sig = from_base64(lines[1], 128);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74. This must come before the
  // algorithm bytes are read.
  if (!sig || sig->size() != 74) return std::unexpected(std::string("the signature line is malformed"));
  // Only the prehashed form: the legacy one signs the whole file in memory and is not accepted here.
  if ((*sig)[0] != 'E' || (*sig)[1] != 'D')
    return std::unexpected(
        std::string("unsupported signature algorithm: only prehashed signatures are accepted"));
  auto global = from_base64(lines[3], 128);
  if (!global || global->size() != 64)
    return std::unexpected(std::string("the trusted comment's signature is malformed"));
  MinisignSignature out;
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  // Copied, since the line is a view into text that ends with this function. The bytes must stay
  // as they are, because the second signature covers them.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

Blake2b512Hasher::Blake2b512Hasher() {
  ensure_sodium();
  // No key, and a 64-byte result. The length given here must equal the one finish() asks for,
  // which is the size of Blake2b512.
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

// The hash depends only on the bytes and their order, so chunks may be cut anywhere.
void Blake2b512Hasher::update(const void* data, std::size_t size) {
  crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
}

// Ends the hash state: call it once, after the last update, and take a new hasher for another
// file.
Blake2b512 Blake2b512Hasher::finish() {
  Blake2b512 out{};
  crypto_generichash_final(&state_, out.data(), out.size());
  return out;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig,
                                                 const Blake2b512& file_hash) {
  ensure_sodium();
  // The id only names a key and is not covered by either signature. A match proves nothing by
  // itself; it lets a wrong key be told apart from changed content.
  if (sig.key_id != key.key_id)
    return std::unexpected(std::string("the update was signed with a key other than the configured one"));
  if (crypto_sign_verify_detached(sig.signature.data(), file_hash.data(), file_hash.size(), key.key.data()) !=
      0)
    return std::unexpected(std::string("the update's signature does not match its content"));
  // The second signature's message is the 64 raw signature bytes followed by the comment without
  // its prefix: a comment of 20 bytes gives 84. This ties the comment to this one file signature.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0)
    return std::unexpected(std::string("the signature's trusted comment does not match its signature"));
  return {};
}

}  // namespace kelo::fw
