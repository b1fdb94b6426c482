// SPDX-License-Identifier: Apache-2.0
// SHA-1, small and allocation-free, for the list's keys and header checksum.
// Not a security primitive here: it only spreads passwords over 64-bit keys
// in the same way as the compromised-password corpus, whose entries are
// SHA-1 digests. Checked against FIPS 180 vectors and OpenSSL in the tests.
#ifndef PWD_POLICY_BLOCKLIST_SHA1_H
#define PWD_POLICY_BLOCKLIST_SHA1_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace pwd_policy::blocklist::detail {

inline constexpr std::size_t kSha1DigestSize = 20;

enum class Sha1Engine {
    kBest,      // the processor's SHA instructions where it has them (x86-64)
    kPortable,  // the rounds in C++ everywhere
};

// The digest of size bytes of data; fold_ascii_upper hashes A-Z as a-z. The
// message block and schedule, which hold the data's bytes, are wiped.
std::array<unsigned char, kSha1DigestSize> sha1(const unsigned char *data, std::size_t size,
                                                bool fold_ascii_upper = false,
                                                Sha1Engine engine = Sha1Engine::kBest) noexcept;

// The first 64 bits of the digest, read big-endian: a list's key. Messages
// of under 56 bytes (one block) skip the general padding.
std::uint64_t sha1_prefix64(const unsigned char *data, std::size_t size, bool fold_ascii_upper,
                            Sha1Engine engine = Sha1Engine::kBest) noexcept;

// Both keys of data: keys[0] as given, keys[1] with A-Z hashed as a-z.
void sha1_prefix64_pair(const unsigned char *data, std::size_t size, std::uint64_t keys[2],
                        Sha1Engine engine = Sha1Engine::kBest) noexcept;

// Whether sha1_prefix64_pair hashes the two forms of a message of size bytes
// side by side, for about the time of one; otherwise it costs two hashes.
bool sha1_pairs_side_by_side(std::size_t size, Sha1Engine engine = Sha1Engine::kBest) noexcept;

}  // namespace pwd_policy::blocklist::detail

#endif
