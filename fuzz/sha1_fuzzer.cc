// SPDX-License-Identifier: Apache-2.0
// The blocklist's SHA-1 at every length up to 300 bytes (one, two and more
// blocks, every tail length) against OpenSSL's SHA1 of the message and of
// its ASCII-folded copy, which the target makes itself: the full digest, the
// 64-bit key, the key pair and the list key, through the best engine and the
// portable rounds. Built twice: as sha1_fuzzer (the best engine is the SHA
// instructions where the processor has them) and as sha1_portable_fuzzer,
// whose library is compiled with PWD_BLOCKLIST_SHA1_PORTABLE, so that the
// best engine is the portable rounds too.
#include <openssl/sha.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "list_format.h"
#include "model_sha1.h"
#include "sha1.h"

namespace {

namespace detail = pwd_policy::blocklist::detail;

constexpr size_t kLongest = 300;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

void check_engine(const unsigned char *data, size_t size, const unsigned char plain[20],
                  const unsigned char folded[20], detail::Sha1Engine engine) {
    const auto digest = detail::sha1(data, size, false, engine);
    if (std::memcmp(digest.data(), plain, 20) != 0) fail("SHA-1 digest differs from OpenSSL's");
    const auto folded_digest = detail::sha1(data, size, true, engine);
    if (std::memcmp(folded_digest.data(), folded, 20) != 0)
        fail("SHA-1 digest of the folded form differs from OpenSSL's");
    if (detail::sha1_prefix64(data, size, false, engine) != pwd_policy_fuzz::model_key(plain))
        fail("64-bit key differs");
    if (detail::sha1_prefix64(data, size, true, engine) != pwd_policy_fuzz::model_key(folded))
        fail("64-bit key of the folded form differs");
    uint64_t keys[2] = {0, 0};
    detail::sha1_prefix64_pair(data, size, keys, engine);
    if (keys[0] != pwd_policy_fuzz::model_key(plain) ||
        keys[1] != pwd_policy_fuzz::model_key(folded))
        fail("key pair differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    if (size > kLongest) return -1;
    // The message in a heap block of exactly its size: a read past it is seen.
    std::unique_ptr<unsigned char[]> data(new unsigned char[size > 0 ? size : 1]);
    if (size > 0) std::memcpy(data.get(), input, size);
    std::unique_ptr<unsigned char[]> lowered(new unsigned char[size > 0 ? size : 1]);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = input[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
    }
    unsigned char plain[SHA_DIGEST_LENGTH];
    unsigned char folded[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(data.get(), size, plain);
    pwd_policy_fuzz::model_sha1(lowered.get(), size, folded);

    check_engine(data.get(), size, plain, folded, detail::Sha1Engine::kBest);
#if !defined(PWD_BLOCKLIST_SHA1_PORTABLE)
    // In the portable build the best engine is this one already.
    check_engine(data.get(), size, plain, folded, detail::Sha1Engine::kPortable);
#endif
    if (detail::password_key(data.get(), size, false) != pwd_policy_fuzz::model_key(plain))
        fail("list key differs");
    if (detail::password_key(data.get(), size, true) != pwd_policy_fuzz::model_key(folded))
        fail("list key of the folded form differs");

    // Side by side only with the instructions, and only for one block.
    if (detail::sha1_pairs_side_by_side(size, detail::Sha1Engine::kPortable))
        fail("the portable rounds claim to hash a pair side by side");
    if (size >= 56 && detail::sha1_pairs_side_by_side(size))
        fail("a message of two blocks hashed side by side");
#if defined(PWD_BLOCKLIST_SHA1_PORTABLE)
    if (detail::sha1_pairs_side_by_side(size)) fail("the portable build uses the SHA instructions");
#endif
    return 0;
}
