#include "sha1.h"

#include <openssl/crypto.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>
#include <utility>

namespace pwd_policy_blocklist::detail {
namespace {

constexpr std::size_t kBlockSize = 64;

inline std::uint32_t rotl(std::uint32_t value, unsigned bits) noexcept {
    return (value << bits) | (value >> (32U - bits));
}

inline std::uint32_t load_word(const unsigned char *bytes) noexcept {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The four round functions with their constants, each round written out by
// the compiler: the schedule is a ring of 16 words, the caller's, so that it
// is wiped once at the end and not per block.
template <int Group>
inline std::uint32_t mix(std::uint32_t b, std::uint32_t c, std::uint32_t d) noexcept {
    if constexpr (Group == 0) return ((c ^ d) & b) ^ d;
    if constexpr (Group == 1 || Group == 3) return b ^ c ^ d;
    if constexpr (Group == 2) return (b & c) | ((b | c) & d);
}
template <int Group>
constexpr std::uint32_t kRoundConstant = Group == 0   ? 0x5a827999U
                                         : Group == 1 ? 0x6ed9eba1U
                                         : Group == 2 ? 0x8f1bbcdcU
                                                      : 0xca62c1d6U;

template <int Round>
inline void round(std::uint32_t &a, std::uint32_t &b, std::uint32_t &c, std::uint32_t &d,
                  std::uint32_t &e, std::uint32_t ring[16]) noexcept {
    std::uint32_t word = 0;
    if constexpr (Round < 16) {
        word = ring[Round];
    } else {
        word = rotl(ring[(Round + 13) & 15] ^ ring[(Round + 8) & 15] ^ ring[(Round + 2) & 15] ^
                        ring[Round & 15],
                    1);
        ring[Round & 15] = word;
    }
    constexpr int kGroup = Round / 20;
    const std::uint32_t next =
        rotl(a, 5) + mix<kGroup>(b, c, d) + e + kRoundConstant<kGroup> + word;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = next;
}

template <int... Rounds>
inline void all_rounds(std::uint32_t state[5], std::uint32_t ring[16],
                       std::integer_sequence<int, Rounds...>) noexcept {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    (round<Rounds>(a, b, c, d, e, ring), ...);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void compress(std::uint32_t state[5], const unsigned char *block, std::uint32_t ring[16]) {
    for (int t = 0; t < 16; ++t) ring[t] = load_word(block + 4 * t);
    all_rounds(state, ring, std::make_integer_sequence<int, 80>{});
}

#if defined(__x86_64__)
// The processor's SHA instructions, where it has them (cpuid leaf 7, EBX
// bit 29): a block in about a fifth of the time of the portable rounds.
bool has_sha_instructions() noexcept {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool sha = (ebx & (1U << 29)) != 0;
    __cpuid(1, eax, ebx, ecx, edx);
    const bool sse41 = (ecx & (1U << 19)) != 0;
    return sha && sse41;
}
const bool kShaInstructions = has_sha_instructions();

// Four rounds k (k >= 3) with the message ring m0 (this step's words) to m3;
// e_now carries e into the rounds, e_next takes abcd for the next step.
#define PWD_BLOCKLIST_SHA1_STEP(k, e_now, e_next, m0, m1, m2, m3) \
    e_now = _mm_sha1nexte_epu32(e_now, m0);                       \
    e_next = abcd;                                                \
    m1 = _mm_sha1msg2_epu32(m1, m0);                              \
    abcd = _mm_sha1rnds4_epu32(abcd, e_now, (k) / 5);             \
    m3 = _mm_sha1msg1_epu32(m3, m0);                              \
    m2 = _mm_xor_si128(m2, m0)

__attribute__((target("sha,sse4.1"))) void compress_sha_instructions(
    std::uint32_t state[5], const unsigned char *block) noexcept {
    const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    const __m128i abcd_saved = abcd;
    const __m128i e_saved = e0;
    __m128i m0 =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block)), byte_order);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16)),
                                  byte_order);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 32)),
                                  byte_order);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 48)),
                                  byte_order);
    __m128i e1;
    // Rounds 0-11: the schedule is still the block itself.
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    // Rounds 12-79; the ring's last updates feed only words past round 79.
    PWD_BLOCKLIST_SHA1_STEP(3, e1, e0, m3, m0, m1, m2);
    PWD_BLOCKLIST_SHA1_STEP(4, e0, e1, m0, m1, m2, m3);
    PWD_BLOCKLIST_SHA1_STEP(5, e1, e0, m1, m2, m3, m0);
    PWD_BLOCKLIST_SHA1_STEP(6, e0, e1, m2, m3, m0, m1);
    PWD_BLOCKLIST_SHA1_STEP(7, e1, e0, m3, m0, m1, m2);
    PWD_BLOCKLIST_SHA1_STEP(8, e0, e1, m0, m1, m2, m3);
    PWD_BLOCKLIST_SHA1_STEP(9, e1, e0, m1, m2, m3, m0);
    PWD_BLOCKLIST_SHA1_STEP(10, e0, e1, m2, m3, m0, m1);
    PWD_BLOCKLIST_SHA1_STEP(11, e1, e0, m3, m0, m1, m2);
    PWD_BLOCKLIST_SHA1_STEP(12, e0, e1, m0, m1, m2, m3);
    PWD_BLOCKLIST_SHA1_STEP(13, e1, e0, m1, m2, m3, m0);
    PWD_BLOCKLIST_SHA1_STEP(14, e0, e1, m2, m3, m0, m1);
    PWD_BLOCKLIST_SHA1_STEP(15, e1, e0, m3, m0, m1, m2);
    PWD_BLOCKLIST_SHA1_STEP(16, e0, e1, m0, m1, m2, m3);
    PWD_BLOCKLIST_SHA1_STEP(17, e1, e0, m1, m2, m3, m0);
    PWD_BLOCKLIST_SHA1_STEP(18, e0, e1, m2, m3, m0, m1);
    PWD_BLOCKLIST_SHA1_STEP(19, e1, e0, m3, m0, m1, m2);
    e0 = _mm_sha1nexte_epu32(e0, e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
    // The registers held message words: cleared before they are reused.
    m0 = m1 = m2 = m3 = e0 = e1 = _mm_setzero_si128();
    __asm__ __volatile__("" : : "x"(m0), "x"(m1), "x"(m2), "x"(m3), "x"(e0), "x"(e1));
}
#undef PWD_BLOCKLIST_SHA1_STEP
#endif

void compress_block(std::uint32_t state[5], const unsigned char *block, std::uint32_t ring[16],
                    Sha1Engine engine) {
#if defined(__x86_64__)
    if (engine == Sha1Engine::kBest && kShaInstructions) {
        compress_sha_instructions(state, block);
        return;
    }
#else
    (void)engine;
#endif
    compress(state, block, ring);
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
                                                bool fold_ascii_upper, Sha1Engine engine) noexcept {
    std::uint32_t state[5] = {0x67452301U, 0xefcdab89U, 0x98badcfeU, 0x10325476U, 0xc3d2e1f0U};
    std::uint32_t schedule[16];
    unsigned char block[kBlockSize];

    std::size_t done = 0;
    for (; size - done >= kBlockSize; done += kBlockSize) {
        if (fold_ascii_upper) {
            copy_block(block, data + done, kBlockSize, true);
            compress_block(state, block, schedule, engine);
        } else {
            compress_block(state, data + done, schedule, engine);
        }
    }
    // The tail, the 0x80 marker, zeros and the bit length: one or two blocks.
    const std::size_t tail = size - done;
    std::memset(block, 0, kBlockSize);
    if (tail > 0) copy_block(block, data + done, tail, fold_ascii_upper);
    block[tail] = 0x80;
    if (tail >= kBlockSize - 8) {
        compress_block(state, block, schedule, engine);
        std::memset(block, 0, kBlockSize);
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8U;
    for (int i = 0; i < 8; ++i)
        block[kBlockSize - 1 - static_cast<std::size_t>(i)] =
            static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
    compress_block(state, block, schedule, engine);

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
