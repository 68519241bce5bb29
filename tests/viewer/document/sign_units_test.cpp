// MD5, PC1, the letter form of sign.txt and member digests.
#include <gtest/gtest.h>

#include <string>

#include "md5.h"
#include "pc1.h"
#include "sign_digest.h"

using namespace qvx;

// MD5ToHex gives upper-case hex; the cases run from the empty string to input longer than one
// 64-byte block.
TEST(MD5, KnownVectors) {
    struct Case { const char* in; const char* hex; };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5ToHex(MD5OfText(c.in)), c.hex) << c.in;
}

TEST(MD5, PiecewiseUpdateEqualsWhole) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
    // Splits at 63, 64 and 65 fall on either side of the 64-byte block boundary, so update must
    // carry a partial block over to the next call.
    for (std::size_t split : {1u, 63u, 64u, 65u, 127u, 500u}) {
        MD5Context ctx;
        ctx.update(std::string_view(text).substr(0, split));
        ctx.update(std::string_view(text).substr(split));
        EXPECT_EQ(MD5ToHex(ctx.finish()), MD5ToHex(MD5OfText(text))) << split;
    }
}

TEST(PC1, EncipherThenDecipherReturnsTheText) {
    const std::string key(kDefaultSignKey);
    std::string plain = "root.xml=0123456789ABCDEF0123456789ABCDEF\r\ndata.xml=FFFF";
    std::string buf = plain;
    // PC1Crypt works in place, and the same key in Decipher mode restores the bytes.
    PC1Crypt(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size(), PC1Mode::Encipher, key);
    EXPECT_NE(buf, plain);
    PC1Crypt(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size(), PC1Mode::Decipher, key);
    EXPECT_EQ(buf, plain);
    EXPECT_EQ(DecodeSignText(EncodeSignText(plain, key), key), plain);
}

TEST(PC1, KeyStreamDependsOnKeyAndPlainText) {
    const std::string a = EncodeSignText("AAAA", kDefaultSignKey);
    const std::string b = EncodeSignText("AAAB", kDefaultSignKey);
    // Each byte becomes two letters: the first three bytes agree, so the first six letters do.
    EXPECT_EQ(a.substr(0, 6), b.substr(0, 6));
    EXPECT_NE(a, EncodeSignText("AAAA", "another key of thirty-two chars!"));
}

TEST(SignLetters, HalfBytesAndOddLength) {
    // Deciphering of a single byte is a XOR with the first key byte; find it.
    const std::string zero = DecodeSignText("AA", kDefaultSignKey);
    ASSERT_EQ(zero.size(), 1u);
    const std::uint8_t k = std::uint8_t(zero[0]);
    // The first letter holds the high half-byte, 'A' standing for 0 and 'P' for 15, so "PA"
    // deciphers to 0xF0 XOR the key byte.
    EXPECT_EQ(std::uint8_t(DecodeSignText("PA", kDefaultSignKey)[0]), std::uint8_t(0xF0 ^ k));
    EXPECT_EQ(std::uint8_t(DecodeSignText("AP", kDefaultSignKey)[0]), std::uint8_t(0x0F ^ k));
    // A trailing odd letter is dropped.
    EXPECT_EQ(DecodeSignText("AAP", kDefaultSignKey).size(), 1u);
    EXPECT_EQ(DecodeSignText("A", kDefaultSignKey), "");
}

TEST(MemberDigest, LineNormalisation) {
    // Every LF, bare CR or CR LF becomes CR LF, and a last line without a line end gets one.
    EXPECT_EQ(NormaliseLines("a\nb"), "a\r\nb\r\n");
    EXPECT_EQ(NormaliseLines("a\r\nb\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(NormaliseLines("a\rb\n\nc"), "a\r\nb\r\n\r\nc\r\n");
    // Text stops at the first NUL, so the "c" after it is lost.
    EXPECT_EQ(NormaliseLines(std::string("a\nb\0c", 5)), "a\r\nb\r\n");
    // Empty text stays empty: no line end is added.
    EXPECT_EQ(NormaliseLines(""), "");
    EXPECT_EQ(MemberDigest(NormaliseLines("<a/>\n"), kDefaultSignSalt),
              MemberDigest(NormaliseLines("<a/>\r\n"), kDefaultSignSalt));
    // An empty member's digest is the MD5 of the salt alone.
    EXPECT_EQ(MemberDigest("", kDefaultSignSalt), MD5ToHex(MD5OfText(kDefaultSignSalt)));
}
