// SPDX-License-Identifier: Apache-2.0
// The MD5 digest behind the secret form.
#include <openssl/evp.h>

#include "login/md5_digest.h"

#include "login/evp_algorithms.h"
#include "openssl_ptr.h"
#include "pwd_policy.h"

// One update over all the bytes, then the finalisation: the same digest as
// the classic MD5 start/update/final sequence. A missing algorithm or context
// is a failure (0), like a failed finalisation.
namespace pwd_policy::detail {

int md5_digest(const unsigned char *data, unsigned int length, unsigned char *digest) noexcept {
    if (data == nullptr || digest == nullptr) return 0;
    const EVP_MD *md = md5();
    if (md == nullptr) return 0;
    // EVP_MD_CTX_free clears the digest state on every path.
    const OpenSslPtr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) return 0;
    if (EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return 0;
    if (EVP_DigestUpdate(context.get(), data, length) != 1) return 0;
    unsigned int digest_len = 0;
    return EVP_DigestFinal_ex(context.get(), digest, &digest_len) == 1 ? 1 : 0;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_md5_password(const unsigned char *data,
                                                      unsigned int length, unsigned char *digest) {
    return pwd_policy::detail::md5_digest(data, length, digest);
}
