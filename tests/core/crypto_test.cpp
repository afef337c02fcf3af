#include "core/crypto.h"

#include <gtest/gtest.h>

namespace qa {
namespace {

TEST(Sha256Test, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  Sha256 h;
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64Test, EncodeAndDecode) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  struct Case {
    const char* in;
    std::optional<std::string> strict, lenient;
  } cases[] = {
      {"Zm9v", "foo", "foo"}, {"Zg==", "f", "f"},
      {"Zm8=", "fo", "fo"},   {"Zm 9v", {}, "foo"},
      {"Zm9v\n", {}, "foo"},  {"Zg=", {}, {}},  // wrong padding fails either way
      {"Zg", {}, {}},         {"Z", {}, {}},
      {"Zm9v!", {}, "foo"},   {"Zg==Zm9v", {}, "f"},  // nothing after the padding is read
      {"Zg==\n", {}, "f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode_strict(c.in), c.strict) << c.in;
    EXPECT_EQ(base64_decode_lenient(c.in), c.lenient) << c.in;
  }
}

TEST(RandomTest, Bytes) {
  EXPECT_EQ(random_bytes(16).size(), 16u);
  EXPECT_NE(random_bytes(16), random_bytes(16));
}

}  // namespace
}  // namespace qa
