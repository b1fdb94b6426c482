// SPDX-License-Identifier: Apache-2.0
#include "sha1.h"

#include <openssl/crypto.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>
#include <utility>

namespace pwd_policy::blocklist::detail {
namespace {

constexpr std::size_t kBlockSize = 64;
// Messages shorter than this (the block less the marker byte and the 8-byte
// length) fit in a single block.
constexpr std::size_t kSingleBlockLimit = kBlockSize - 8;

inline std::uint64_t key_of_digest(const unsigned char *digest) noexcept {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | digest[i];
    return key;
}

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
// PWD_BLOCKLIST_SHA1_PORTABLE (the CMake option PWD_POLICY_SHA1_PORTABLE)
// leaves the instructions unused, so that the portable rounds are what runs
// and is tested on a processor that has them.
#if defined(PWD_BLOCKLIST_SHA1_PORTABLE)
const bool kShaInstructions = false && has_sha_instructions();
#else
const bool kShaInstructions = has_sha_instructions();
#endif

#define PWD_BLOCKLIST_SHA_INLINE __attribute__((target("sha,sse4.1"), always_inline)) inline

// One block's message and state in registers. Several lanes go through the
// rounds step by step side by side: each round instruction waits on the one
// before it in its own lane only, so two blocks cost little more than one.
struct ShaLane {
    __m128i abcd;
    __m128i e[2];
    __m128i m[4];  // the schedule's ring, four words each
};

// Rounds 0-11: the schedule is still the block itself.
PWD_BLOCKLIST_SHA_INLINE void sha_head_step0(ShaLane &lane) noexcept {
    lane.e[0] = _mm_add_epi32(lane.e[0], lane.m[0]);
    lane.e[1] = lane.abcd;
    lane.abcd = _mm_sha1rnds4_epu32(lane.abcd, lane.e[0], 0);
}
PWD_BLOCKLIST_SHA_INLINE void sha_head_step1(ShaLane &lane) noexcept {
    lane.e[1] = _mm_sha1nexte_epu32(lane.e[1], lane.m[1]);
    lane.e[0] = lane.abcd;
    lane.abcd = _mm_sha1rnds4_epu32(lane.abcd, lane.e[1], 0);
    lane.m[0] = _mm_sha1msg1_epu32(lane.m[0], lane.m[1]);
}
PWD_BLOCKLIST_SHA_INLINE void sha_head_step2(ShaLane &lane) noexcept {
    lane.e[0] = _mm_sha1nexte_epu32(lane.e[0], lane.m[2]);
    lane.e[1] = lane.abcd;
    lane.abcd = _mm_sha1rnds4_epu32(lane.abcd, lane.e[0], 0);
    lane.m[1] = _mm_sha1msg1_epu32(lane.m[1], lane.m[2]);
    lane.m[0] = _mm_xor_si128(lane.m[0], lane.m[2]);
}

// Four rounds 4k..4k+3 (k >= 3): the ring's word groups and the two e
// registers take turns; the ring's last updates feed only words past 79.
template <int K>
PWD_BLOCKLIST_SHA_INLINE void sha_step(ShaLane &lane) noexcept {
    __m128i &e_now = lane.e[K % 2];
    __m128i &e_next = lane.e[(K + 1) % 2];
    __m128i &m0 = lane.m[K % 4];
    __m128i &m1 = lane.m[(K + 1) % 4];
    __m128i &m2 = lane.m[(K + 2) % 4];
    __m128i &m3 = lane.m[(K + 3) % 4];
    e_now = _mm_sha1nexte_epu32(e_now, m0);
    e_next = lane.abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    lane.abcd = _mm_sha1rnds4_epu32(lane.abcd, e_now, K / 5);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
}

template <int K, std::size_t... L>
PWD_BLOCKLIST_SHA_INLINE void sha_step_lanes(ShaLane *lanes, std::index_sequence<L...>) noexcept {
    if constexpr (K == 0) (sha_head_step0(lanes[L]), ...);
    if constexpr (K == 1) (sha_head_step1(lanes[L]), ...);
    if constexpr (K == 2) (sha_head_step2(lanes[L]), ...);
    if constexpr (K >= 3) (sha_step<K>(lanes[L]), ...);
}

template <std::size_t N, int... K>
PWD_BLOCKLIST_SHA_INLINE void sha_all_steps(ShaLane *lanes,
                                            std::integer_sequence<int, K...>) noexcept {
    (sha_step_lanes<K>(lanes, std::make_index_sequence<N>{}), ...);
}

// Compresses one block into each of N states, side by side.
template <std::size_t N>
PWD_BLOCKLIST_SHA_INLINE void compress_sha_lanes(std::uint32_t *const *states,
                                                 const unsigned char *const *blocks) noexcept {
    const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    ShaLane lanes[N];
    __m128i abcd_saved[N];
    __m128i e_saved[N];
    for (std::size_t l = 0; l < N; ++l) {
        lanes[l].abcd =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(states[l])), 0x1B);
        lanes[l].e[0] = _mm_set_epi32(static_cast<int>(states[l][4]), 0, 0, 0);
        abcd_saved[l] = lanes[l].abcd;
        e_saved[l] = lanes[l].e[0];
        for (std::size_t w = 0; w < 4; ++w)
            lanes[l].m[w] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks[l] + 16 * w)), byte_order);
    }
    sha_all_steps<N>(lanes, std::make_integer_sequence<int, 20>{});
    for (std::size_t l = 0; l < N; ++l) {
        // After step 19 e[0] holds the state before the last four rounds.
        const __m128i e = _mm_sha1nexte_epu32(lanes[l].e[0], e_saved[l]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(states[l]),
                         _mm_shuffle_epi32(_mm_add_epi32(lanes[l].abcd, abcd_saved[l]), 0x1B));
        states[l][4] = static_cast<std::uint32_t>(_mm_extract_epi32(e, 3));
        // The registers held message words: cleared before they are reused.
        lanes[l].m[0] = lanes[l].m[1] = lanes[l].m[2] = lanes[l].m[3] = _mm_setzero_si128();
        lanes[l].e[0] = lanes[l].e[1] = _mm_setzero_si128();
        __asm__ __volatile__(""
                             :
                             : "x"(lanes[l].m[0]), "x"(lanes[l].m[1]), "x"(lanes[l].m[2]),
                               "x"(lanes[l].m[3]), "x"(lanes[l].e[0]), "x"(lanes[l].e[1]));
    }
}

__attribute__((target("sha,sse4.1"))) void compress_sha_instructions(
    std::uint32_t state[5], const unsigned char *block) noexcept {
    compress_sha_lanes<1>(&state, &block);
}

__attribute__((target("sha,sse4.1"))) void compress_sha_instructions_pair(
    std::uint32_t *const *states, const unsigned char *const *blocks) noexcept {
    compress_sha_lanes<2>(states, blocks);
}
#undef PWD_BLOCKLIST_SHA_INLINE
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

// What one hash works on, in one place so that one wipe clears it all.
struct Sha1Work {
    std::uint32_t state[5] = {0x67452301U, 0xefcdab89U, 0x98badcfeU, 0x10325476U, 0xc3d2e1f0U};
    std::uint32_t schedule[16];
    unsigned char block[kBlockSize];
};

// The only block of a message shorter than kSingleBlockLimit: the bytes,
// the 0x80 marker, zeros and the bit length, which fits in two bytes.
void fill_single_block(unsigned char *block, const unsigned char *data, std::size_t size,
                       bool folded) noexcept {
    std::memset(block, 0, kBlockSize);
    if (size > 0) copy_block(block, data, size, folded);
    block[size] = 0x80;
    const std::size_t bits = size * 8U;
    block[kBlockSize - 2] = static_cast<unsigned char>(bits >> 8);
    block[kBlockSize - 1] = static_cast<unsigned char>(bits & 0xff);
}

inline std::uint64_t key_of(const std::uint32_t state[5]) noexcept {
    return (std::uint64_t{state[0]} << 32) | state[1];
}

bool use_sha_instructions(Sha1Engine engine) noexcept {
#if defined(__x86_64__)
    return engine == Sha1Engine::kBest && kShaInstructions;
#else
    (void)engine;
    return false;
#endif
}

}  // namespace

std::array<unsigned char, kSha1DigestSize> sha1(const unsigned char *data, std::size_t size,
                                                bool fold_ascii_upper, Sha1Engine engine) noexcept {
    Sha1Work work;
    std::size_t done = 0;
    if (size < kSingleBlockLimit) {
        fill_single_block(work.block, data, size, fold_ascii_upper);
    } else {
        for (; size - done >= kBlockSize; done += kBlockSize) {
            if (fold_ascii_upper) {
                copy_block(work.block, data + done, kBlockSize, true);
                compress_block(work.state, work.block, work.schedule, engine);
            } else {
                compress_block(work.state, data + done, work.schedule, engine);
            }
        }
        // The tail, the 0x80 marker, zeros and the bit length: one or two blocks.
        const std::size_t tail = size - done;
        std::memset(work.block, 0, kBlockSize);
        if (tail > 0) copy_block(work.block, data + done, tail, fold_ascii_upper);
        work.block[tail] = 0x80;
        if (tail >= kBlockSize - 8) {
            compress_block(work.state, work.block, work.schedule, engine);
            std::memset(work.block, 0, kBlockSize);
        }
        const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8U;
        for (int i = 0; i < 8; ++i)
            work.block[kBlockSize - 1 - static_cast<std::size_t>(i)] =
                static_cast<unsigned char>((bits >> (8 * i)) & 0xff);
    }
    compress_block(work.state, work.block, work.schedule, engine);

    std::array<unsigned char, kSha1DigestSize> digest{};
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<unsigned char>((work.state[i] >> (24 - 8 * j)) & 0xff);
    OPENSSL_cleanse(&work, sizeof work);
    return digest;
}

std::uint64_t sha1_prefix64(const unsigned char *data, std::size_t size, bool fold_ascii_upper,
                            Sha1Engine engine) noexcept {
    if (size >= kSingleBlockLimit) {
        auto digest = sha1(data, size, fold_ascii_upper, engine);
        const std::uint64_t key = key_of_digest(digest.data());
        OPENSSL_cleanse(digest.data(), digest.size());
        return key;
    }
    Sha1Work work;
    fill_single_block(work.block, data, size, fold_ascii_upper);
    compress_block(work.state, work.block, work.schedule, engine);
    const std::uint64_t key = key_of(work.state);
    OPENSSL_cleanse(&work, sizeof work);
    return key;
}

void sha1_prefix64_pair(const unsigned char *data, std::size_t size, std::uint64_t keys[2],
                        Sha1Engine engine) noexcept {
#if defined(__x86_64__)
    if (size < kSingleBlockLimit && use_sha_instructions(engine)) {
        Sha1Work work[2];
        fill_single_block(work[0].block, data, size, false);
        fill_single_block(work[1].block, data, size, true);
        std::uint32_t *const states[2] = {work[0].state, work[1].state};
        const unsigned char *const blocks[2] = {work[0].block, work[1].block};
        compress_sha_instructions_pair(states, blocks);
        keys[0] = key_of(work[0].state);
        keys[1] = key_of(work[1].state);
        OPENSSL_cleanse(work, sizeof work);
        return;
    }
#endif
    keys[0] = sha1_prefix64(data, size, false, engine);
    keys[1] = sha1_prefix64(data, size, true, engine);
}

bool sha1_pairs_side_by_side(std::size_t size, Sha1Engine engine) noexcept {
    return size < kSingleBlockLimit && use_sha_instructions(engine);
}

}  // namespace pwd_policy::blocklist::detail
