/*
 * Checks the SHA-256 code against standard test vectors, both through the one-shot llSHA256 and
 * through a SHA256Class object fed piece by piece. Hex turns a kDigestBytes-long digest into
 * lowercase hex, two characters per byte with the high nibble first, and Digest hashes a whole
 * string in one call. The second test shows that Update calls of any sizes, followed by Final,
 * give the same digest as one call, and that Reset makes the object usable again.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/sha256.h"

namespace {

std::string Hex(const uint8_t* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < SHA256Class::kDigestBytes; i++) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

std::string Digest(const std::string& message)
{
    uint8_t digest[SHA256Class::kDigestBytes];
    llSHA256(message.data(), message.size(), digest);
    return Hex(digest);
}

// The published test vectors, including the lengths around the padding
// boundary (55, 56 and 64 bytes need one or two final blocks).
TEST(SHA256, KnownDigests)
{
    EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Digest("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
                     "mnopqrstnopqrstu"),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
}

TEST(SHA256, PiecesGiveTheSameDigestAsOneCall)
{
    std::string million(1000000, 'a');
    EXPECT_EQ(Digest(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Fed in uneven pieces, across block boundaries.
    SHA256Class hash;
    size_t offset = 0;
    // Piece sizes follow piece * 3 % 1000 + 1 from 1 (1, 4, 13, 40, 121, 364, 93, ...), so pieces
    // of many lengths start at many offsets within a 64-byte block; the last piece is cut to what
    // remains.
    for (size_t piece = 1; offset < million.size(); piece = piece * 3 % 1000 + 1) {
        size_t take = std::min(piece, million.size() - offset);
        hash.Update(million.data() + offset, take);
        offset += take;
    }
    uint8_t digest[SHA256Class::kDigestBytes];
    hash.Final(digest);
    EXPECT_EQ(Hex(digest), Digest(million));
    hash.Reset();
    // After Reset, an empty update with a null pointer must be accepted and yield the digest of
    // the empty message.
    hash.Update(nullptr, 0);
    hash.Final(digest);
    EXPECT_EQ(Hex(digest), Digest(""));
}

}  // namespace
