// SPDX-License-Identifier: Apache-2.0
#include "list_format.h"

#include <openssl/crypto.h>

#include <cstring>

#include "sha1.h"

namespace pwd_policy::blocklist::detail {
namespace {

// Converts between Header and its 32 bytes on disk, and turns passwords into the 64-bit keys a
// list holds. The encoder and the decoder share this checksum, which stops short of its own field
// at byte 28, so it gives the same result before and after that field is filled in.
std::uint32_t header_checksum(const unsigned char *bytes) noexcept {
    return load_be32(sha1(bytes, kChecksummedSize).data());
}

}  // namespace

std::string_view describe(HeaderFault fault) noexcept {
    switch (fault) {
        case HeaderFault::kOk:
            return "a valid list";
        case HeaderFault::kTooShort:
            return "shorter than the 32-byte header";
        case HeaderFault::kBadMagic:
            return "not a blocklist file (bad magic)";
        case HeaderFault::kBadChecksum:
            return "the header checksum does not match";
        case HeaderFault::kUnknownVersion:
            return "an unknown format version";
        case HeaderFault::kUnknownKeyKind:
            return "an unknown key kind";
        case HeaderFault::kReservedNotZero:
            return "the reserved header field is not zero";
        case HeaderFault::kCountTooLarge:
            return "an entry count too large for any file";
        case HeaderFault::kSizeMismatch:
            return "the file size does not match the entry count (truncated or extended)";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "damaged";
}

std::array<unsigned char, kHeaderSize> encode_header(const Header &header) noexcept {
    std::array<unsigned char, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
    store_be32(header.version, bytes.data() + 8);
    store_be32(header.key_kind, bytes.data() + 12);
    store_be64(header.count, bytes.data() + 16);
    store_be32(0, bytes.data() + 24);
    // Has to be the last store: the checksum covers all the fields written before it.
    store_be32(header_checksum(bytes.data()), bytes.data() + 28);
    return bytes;
}

// The order of the checks matters. Header is left untouched by the first three faults; once the
// checksum matches, the fields are filled in before they are judged, so a caller can still show an
// unknown version or kind.
HeaderFault decode_header(const unsigned char *bytes, std::uint64_t file_size,
                          Header &header) noexcept {
    // Keeps the reads below inside the header and the subtraction in the size check from wrapping.
    if (file_size < kHeaderSize) return HeaderFault::kTooShort;
    if (std::memcmp(bytes, kMagic.data(), kMagic.size()) != 0) return HeaderFault::kBadMagic;
    if (load_be32(bytes + 28) != header_checksum(bytes)) return HeaderFault::kBadChecksum;
    header.version = load_be32(bytes + 8);
    header.key_kind = load_be32(bytes + 12);
    header.count = load_be64(bytes + 16);
    if (header.version != kFormatVersion) return HeaderFault::kUnknownVersion;
    if (header.key_kind != kKeyKindSha1Prefix64) return HeaderFault::kUnknownKeyKind;
    if (load_be32(bytes + 24) != 0) return HeaderFault::kReservedNotZero;
    // Must come before the multiplication: a count of 2^61 times 8 wraps to 0 and would match a
    // bare 32-byte file.
    if (header.count > kMaxEntries) return HeaderFault::kCountTooLarge;
    // Three keys need exactly 56 bytes: 56 - 32 = 24 = 3 * 8.
    if (file_size - kHeaderSize != header.count * kKeySize) return HeaderFault::kSizeMismatch;
    return HeaderFault::kOk;
}

std::uint64_t password_key(const unsigned char *password, std::size_t length,
                           bool fold_ascii_upper) noexcept {
    auto digest = sha1(password, length, fold_ascii_upper);
    // Big-endian loading makes the numeric order of keys the byte order of the digests.
    const std::uint64_t key = load_be64(digest.data());
    // The key is already copied out, so the digest can be wiped; unlike a plain memset, this call
    // is not optimized away.
    OPENSSL_cleanse(digest.data(), digest.size());
    return key;
}

}  // namespace pwd_policy::blocklist::detail
