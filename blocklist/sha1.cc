#include "sha1.h"

#include <openssl/crypto.h>

#include <cstring>

namespace pwd_policy_blocklist::detail {
namespace {

constexpr std::size_t kBlockSize = 64;

inline std::uint32_t rotl(std::uint32_t value, unsigned bits) noexcept {
    return (value << bits) | (value >> (32U - bits));
}

// One 64-byte block into state; schedule is the caller's, so that it is
// wiped once at the end and not per block.
void compress(std::uint32_t state[5], const unsigned char *block, std::uint32_t schedule[80]) {
    for (int t = 0; t < 16; ++t) {
        const unsigned char *word = block + 4 * t;
        schedule[t] = (std::uint32_t{word[0]} << 24) | (std::uint32_t{word[1]} << 16) |
                      (std::uint32_t{word[2]} << 8) | std::uint32_t{word[3]};
    }
    for (int t = 16; t < 80; ++t)
        schedule[t] =
            rotl(schedule[t - 3] ^ schedule[t - 8] ^ schedule[t - 14] ^ schedule[t - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999U;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1U;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdcU;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6U;
        }
        const std::uint32_t next = rotl(a, 5) + f + e + k + schedule[t];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

inline unsigned char fold(unsigned char byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

void copy_block(unsigned char *to, const unsigned char *from, std::size_t size, bool folded) {
    if (!folded) {
        std::memcpy(to, from, size);
        return;
    }
    for (std::size_t i = 0; i < size; ++i) to[i] = fold(from[i]);
}

}  // namespace

std::array<unsigned char, kSha1DigestSize> sha1(const unsigned char *data, std::size_t size,
                                                bool fold_ascii_upper) noexcept {
    std::uint32_t state[5] = {0x67452301U, 0xefcdab89U, 0x98badcfeU, 0x10325476U, 0xc3d2e1f0U};
    std::uint32_t schedule[80];
    unsigned char block[kBlockSize];

    std::size_t done = 0;
    for (; size - done >= kBlockSize; done += kBlockSize) {
        if (fold_ascii_upper) {
            copy_block(block, data + done, kBlockSize, true);
            compress(state, block, schedule);
        } else {
            compress(state, data + done, schedule);
        }
    }
    // The tail, the 0x80 marker, zeros and the bit length: one or two blocks.
    const std::size_t tail = size - done;
    std::memset(block, 0, kBlockSize);
    if (tail > 0) copy_block(block, data + done, tail, fold_ascii_upper);
    block[tail] = 0x80;
    if (tail >= kBlockSize - 8) {
        compress(state, block, schedule);
        std::memset(block, 0, kBlockSize);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8U;
    for (int i = 0; i < 8; ++i)
        block[kBlockSize - 1 - static_cast<std::size_t>(i)] =
            static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
    compress(state, block, schedule);

    std::array<unsigned char, kSha1DigestSize> digest{};
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>((state[i] >> (24 - 8 * j)) & 0xff);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(schedule, sizeof schedule);
    OPENSSL_cleanse(state, sizeof state);
    return digest;
}

}  // namespace pwd_policy_blocklist::detail
