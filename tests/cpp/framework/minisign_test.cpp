/*
 * Signs content with fresh keys and checks which signatures hold and which message each refusal
 * gives. The tests go through verify(), which parses the key, parses the signature and then checks
 * it against a hash of the content. Parse errors get a "key: " or "signature: " prefix there, so a
 * test that expects a bare message also shows that both files parsed. The malformed files are
 * given to the parsers directly.
 */
#include "framework/minisign.hpp"

#include <gtest/gtest.h>

#include "framework/app_config.hpp"
#include "framework/minisign_fixture.hpp"

namespace kelo::fw {
namespace {

Blake2b512 hash_of(std::string_view content) {
  Blake2b512Hasher hasher;
  // In two pieces, as a download arrives.
  hasher.update(content.data(), content.size() / 2);
  // The second piece takes the rest, so an odd length loses nothing: 7 bytes go in as 3 and 4.
  hasher.update(content.data() + content.size() / 2, content.size() - content.size() / 2);
  return hasher.finish();
}

std::expected<void, std::string> verify(const std::string& pubkey, const std::string& signature,
                                        std::string_view content) {
  auto key = parse_minisign_public_key(pubkey);
  if (!key) return std::unexpected("key: " + key.error());
  auto sig = parse_minisign_signature(signature);
  if (!sig) return std::unexpected("signature: " + sig.error());
  return verify_minisign(*key, *sig, hash_of(content));
}

TEST(MinisignTest, AGoodSignatureVerifiesAndAnyChangeIsRefused) {
  const auto keys = test::MinisignKeyPair::make();
  const std::string content = "the new program\n" + std::string(100000, 'x');
  // The tab inside the trusted comment has to survive parsing, as the comment is signed byte for
  // byte.
  const std::string signature = keys.sign(content, "timestamp:1700000000\tfile:kelo");
  EXPECT_TRUE(verify(keys.public_key_config(), signature, content))
      << verify(keys.public_key_config(), signature, content).error();
  // The trusted comment comes through as signed.
  EXPECT_EQ(parse_minisign_signature(signature)->trusted_comment, "timestamp:1700000000\tfile:kelo");

  std::string changed = content;
  // Flips a single bit, turning the "e" of "new" into "d" and leaving the length alone.
  changed[5] ^= 1;
  EXPECT_EQ(verify(keys.public_key_config(), signature, changed).error(),
            "the update's signature does not match its content");
  EXPECT_FALSE(verify(keys.public_key_config(), signature, content.substr(0, content.size() - 1)));
}

TEST(MinisignTest, ASignatureOfAnotherKeyIsRefusedWhetherOrNotItsKeyIdMatches) {
  const auto keys = test::MinisignKeyPair::make();
  auto other = test::MinisignKeyPair::make();
  const std::string content = "package";
  // A foreign key id gets its own message, distinct from that of a signature that does not fit.
  EXPECT_EQ(verify(keys.public_key_config(), other.sign(content), content).error(),
            "the update was signed with a key other than the configured one");
  // A forger can copy the key id; the signature still does not hold.
  other.key_id = keys.key_id;
  EXPECT_EQ(verify(keys.public_key_config(), other.sign(content), content).error(),
            "the update's signature does not match its content");
}

TEST(MinisignTest, ATamperedTrustedCommentIsRefused) {
  const auto keys = test::MinisignKeyPair::make();
  const std::string content = "package";
  // Old and new timestamps are both 20 characters, and the content's signature is left alone. The
  // content still matches, so only the signature over the comment can fail.
  const std::string tampered = test::edit_signature_file(
      keys.sign(content, "timestamp:1700000000"),
      [](std::string& t) { t.replace(t.find("timestamp:1700000000"), 20, "timestamp:1900000000"); });
  EXPECT_EQ(verify(keys.public_key_config(), tampered, content).error(),
            "the signature's trusted comment does not match its signature");
}

TEST(MinisignTest, OnlyThePrehashedAlgorithmAndWellFormedFilesAreAccepted) {
  const auto keys = test::MinisignKeyPair::make();
  // The legacy form is a correct signature over the raw content, yet parsing already refuses it,
  // before any key is involved.
  const auto legacy = parse_minisign_signature(keys.sign("package", "c", "Ed"));
  ASSERT_FALSE(legacy);
  EXPECT_NE(legacy.error().find("only prehashed"), std::string::npos);

  const std::string good = keys.sign("package");
  // In turn: no Base64 at all, too few lines, a wrong first label, and a missing last line. For
  // the last, the search starts before the final newline and so finds the end of line three, and
  // everything after it is erased.
  for (const std::string& bad :
       {std::string("not base64!"), test::base64("one line only\n"),
        test::edit_signature_file(good, [](std::string& t) { t.replace(0, 9, "trusted!!"); }),
        test::edit_signature_file(good, [](std::string& t) { t.erase(t.rfind('\n', t.size() - 2) + 1); })})
    EXPECT_FALSE(parse_minisign_signature(bad)) << bad;
  // Four Base64 characters hold at most 3 bytes, too few for a key id and a key. The next case
  // hands a signature file to the key parser.
  EXPECT_FALSE(parse_minisign_public_key(test::base64("untrusted comment: x\nRWQ=\n")));
  EXPECT_FALSE(parse_minisign_public_key(good));
}

TEST(MinisignTest, TheConfiguredPublicKeyIsAMinisignKeyFile) {
  const std::string& pubkey = app_config().updater.pubkey;
  // 152 Base64 characters decode to at most 114 bytes, of which the key line takes 56. The size
  // check catches a key cut short or padded when it was copied.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_TRUE(parse_minisign_public_key(pubkey)) << parse_minisign_public_key(pubkey).error();
}

}  // namespace
}  // namespace kelo::fw
