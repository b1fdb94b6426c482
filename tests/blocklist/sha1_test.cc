// SPDX-License-Identifier: Apache-2.0
// The list's SHA-1 against the FIPS 180 vectors and against OpenSSL.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include <gtest/gtest.h>

#include "sha1.h"

namespace pwd_policy_blocklist_test {
namespace {

using pwd_policy::blocklist::detail::sha1;
using pwd_policy::blocklist::detail::sha1_prefix64;
using pwd_policy::blocklist::detail::sha1_prefix64_pair;
using pwd_policy::blocklist::detail::Sha1Engine;

// Both engines: on x86-64 the best one is the processor's SHA instructions.
constexpr Sha1Engine kEngines[] = {Sha1Engine::kBest, Sha1Engine::kPortable};

// Writes the high half of each byte first, so 0xa9 becomes "a9", as published digests are written.
std::string hex(const std::array<unsigned char, 20> &digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

// Lets the tests pass a string. The length comes from the string, so zero bytes within it are
// hashed as well.
std::array<unsigned char, 20> of(const std::string &text, bool fold = false,
                                 Sha1Engine engine = Sha1Engine::kBest) {
    return sha1(reinterpret_cast<const unsigned char *>(text.data()), text.size(), fold, engine);
}

TEST(Sha1Test, PublishedVectors) {
    // The lengths reach different padding cases. Padding takes at least 9 bytes, so the 56-byte
    // message spills into a second 64-byte block, and the million bytes fill 15625 blocks exactly,
    // leaving the padding a block of its own.
    struct Case {
        std::string message;
        const char *digest;
    } const cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Sha1Engine engine : kEngines)
        for (const Case &c : cases)
            EXPECT_EQ(hex(of(c.message, false, engine)), c.digest)
                << c.message.size() << " engine " << static_cast<int>(engine);
}

TEST(Sha1Test, AgreesWithOpenSslAtEveryLengthAroundTheBlockEdges) {
    unsigned char bytes[300];
    ASSERT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    // Runs from the empty input to all 300 bytes, past four block edges. Around each the padding
    // changes shape: 55 bytes still fit one block, 56 need two.
    for (size_t size = 0; size <= sizeof bytes; ++size) {
        unsigned char expected[EVP_MAX_MD_SIZE];
        unsigned int expected_size = 0;
        ASSERT_EQ(EVP_Digest(bytes, size, expected, &expected_size, EVP_sha1(), nullptr), 1);
        for (const Sha1Engine engine : kEngines) {
            const auto digest = sha1(bytes, size, false, engine);
            // Building the strings from ranges keeps zero bytes and compares the digest lengths
            // too.
            ASSERT_EQ(std::string(digest.begin(), digest.end()),
                      std::string(expected, expected + expected_size))
                << "size " << size << " engine " << static_cast<int>(engine);
        }
    }
}

TEST(Sha1Test, FoldingHashesTheAsciiLowerCasedBytes) {
    // '@', '[', '`' and '{' are the neighbours of the two ASCII letter ranges, where a bound wrong
    // by one would show. The two bytes above 0x7f must stay as they are. The hundred capitals
    // bring the length to 117 bytes, so folding must also work past the first block.
    const std::string mixed = "PassWORD-1\xc3\x89Z@[`{" + std::string(100, 'Q');
    std::string lowered = mixed;
    for (char &c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Sha1Engine engine : kEngines)
        EXPECT_EQ(of(mixed, true, engine), of(lowered, false, engine));
    // Without folding the digests have to differ, or the equality above would prove nothing.
    EXPECT_NE(of(mixed), of(lowered));
}

// The keys of the lookup: the one-block path, the general one past it and
// the two forms hashed side by side, against OpenSSL on the bytes as given
// and lower-cased, at every length and on both engines.
TEST(Sha1Test, KeysAsGivenAndFoldedAgreeWithOpenSslAtEveryLength) {
    // The key is the first 8 digest bytes read as a big-endian number: "abc", whose digest starts
    // a9993e364706816a, gives 0xa9993e364706816a.
    const auto openssl_key = [](const unsigned char *bytes, size_t size) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digest_size = 0;
        EXPECT_EQ(EVP_Digest(bytes, size, digest, &digest_size, EVP_sha1(), nullptr), 1);
        std::uint64_t key = 0;
        for (int i = 0; i < 8; ++i) key = (key << 8) | digest[i];
        return key;
    };
    unsigned char bytes[300];
    ASSERT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    // Every third byte a capital, so that the folded form differs.
    for (size_t i = 0; i < sizeof bytes; i += 3)
        bytes[i] = static_cast<unsigned char>('A' + i % 26);
    unsigned char lowered[sizeof bytes];
    for (size_t i = 0; i < sizeof bytes; ++i)
        lowered[i] = bytes[i] >= 'A' && bytes[i] <= 'Z' ? static_cast<unsigned char>(bytes[i] + 32)
                                                        : bytes[i];
    // At size 0 both keys are equal. From size 1 on they differ, since the first byte is an 'A',
    // so a mix-up of the two forms would be seen.
    for (size_t size = 0; size <= sizeof bytes; ++size) {
        const std::uint64_t as_given = openssl_key(bytes, size);
        const std::uint64_t folded = openssl_key(lowered, size);
        for (const Sha1Engine engine : kEngines) {
            EXPECT_EQ(sha1_prefix64(bytes, size, false, engine), as_given) << "size " << size;
            EXPECT_EQ(sha1_prefix64(bytes, size, true, engine), folded) << "size " << size;
            std::uint64_t keys[2] = {};
            // The pair call has to return what the two single calls give, the key as given first
            // and the folded one second.
            sha1_prefix64_pair(bytes, size, keys, engine);
            EXPECT_EQ(keys[0], as_given)
                << "size " << size << " engine " << static_cast<int>(engine);
            EXPECT_EQ(keys[1], folded) << "size " << size << " engine " << static_cast<int>(engine);
        }
    }
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
