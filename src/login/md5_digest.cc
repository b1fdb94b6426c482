// The MD5 digest behind the secret form.
#include <openssl/evp.h>

#include "login/evp_algorithms.h"
#include "pwd_policy.h"

namespace {

// Frees the digest context on every path; EVP_MD_CTX_free clears its state.
struct DigestContext {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    DigestContext() = default;
    DigestContext(const DigestContext &) = delete;
    DigestContext &operator=(const DigestContext &) = delete;
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

}  // namespace

// One update over all the bytes, then the finalisation: the same digest as
// the classic MD5 start/update/final sequence. A missing algorithm or context
// is a failure (0), like a failed finalisation.
extern "C" PWD_POLICY_API int pwd_policy_md5_password(const unsigned char *data,
                                                      unsigned int length, unsigned char *digest) {
    if (data == nullptr || digest == nullptr) return 0;
    const EVP_MD *md = pwd_policy::detail::md5();
    if (md == nullptr) return 0;
    DigestContext context;
    if (context.ctx == nullptr) return 0;
    if (EVP_DigestInit_ex(context.ctx, md, nullptr) != 1) return 0;
    if (EVP_DigestUpdate(context.ctx, data, length) != 1) return 0;
    unsigned int digest_len = 0;
    return EVP_DigestFinal_ex(context.ctx, digest, &digest_len) == 1 ? 1 : 0;
}
