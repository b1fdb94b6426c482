// SPDX-License-Identifier: Apache-2.0
// The list file: a fixed 32-byte header and then the keys, every field
// big-endian so that a file made on one architecture reads on every other.
//
//   offset  size  field
//        0     8  magic "PWBLIST\n"
//        8     4  format version (1)
//       12     4  key kind (1: the first 64 bits of SHA-1 of the password)
//       16     8  entry count n
//       24     4  reserved, zero
//       28     4  header checksum: the first 32 bits of SHA-1 of bytes 0..27
//       32    8n  the keys, strictly increasing
#ifndef PWD_POLICY_BLOCKLIST_LIST_FORMAT_H
#define PWD_POLICY_BLOCKLIST_LIST_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pwd_policy::blocklist::detail {

inline constexpr std::array<unsigned char, 8> kMagic = {'P', 'W', 'B', 'L', 'I', 'S', 'T', '\n'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::uint32_t kKeyKindSha1Prefix64 = 1;
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kChecksummedSize = 28;
inline constexpr std::size_t kKeySize = 8;
// The most entries whose keys fit in an off_t after the header.
inline constexpr std::uint64_t kMaxEntries = (UINT64_C(1) << 60) - 1;

inline std::uint64_t load_be64(const unsigned char *bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
    return value;
}
inline std::uint32_t load_be32(const unsigned char *bytes) noexcept {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes[i];
    return value;
}
inline void store_be64(std::uint64_t value, unsigned char *bytes) noexcept {
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}
inline void store_be32(std::uint32_t value, unsigned char *bytes) noexcept {
    for (int i = 3; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

struct Header {
    std::uint32_t version = kFormatVersion;
    std::uint32_t key_kind = kKeyKindSha1Prefix64;
    std::uint64_t count = 0;
};

// What is wrong with a header, or kOk.
enum class HeaderFault {
    kOk,
    kTooShort,
    kBadMagic,
    kBadChecksum,
    kUnknownVersion,
    kUnknownKeyKind,
    kReservedNotZero,
    kCountTooLarge,
    kSizeMismatch,
};

// Words for a fault, for the tool's messages.
std::string_view describe(HeaderFault fault) noexcept;

// The 32 header bytes for header, checksum included.
std::array<unsigned char, kHeaderSize> encode_header(const Header &header) noexcept;

// Reads and checks the header of a file of file_size bytes whose first bytes
// are given (at least kHeaderSize of them when file_size allows); the size
// must be the header plus count keys.
HeaderFault decode_header(const unsigned char *bytes, std::uint64_t file_size,
                          Header &header) noexcept;

// The key of a password: the first 64 bits of its SHA-1, read big-endian.
// fold_ascii_upper hashes the bytes with A-Z lower-cased.
std::uint64_t password_key(const unsigned char *password, std::size_t length,
                           bool fold_ascii_upper) noexcept;

}  // namespace pwd_policy::blocklist::detail

#endif
