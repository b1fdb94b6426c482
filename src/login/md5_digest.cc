// The MD5 digest behind the secret form.
//
// The classic start/update/final calls on a context on the stack: the digest
// of a secret form is a few hundred nanoseconds of hashing, and a digest
// context from the EVP layer would add two heap allocations and its provider
// dispatch to every encoding and verification.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "login/wipe.h"
#include "pwd_policy.h"

namespace {

// The context holds state derived from the password: wiped on every path.
struct Md5Context {
    MD5_CTX state{};
    Md5Context() = default;
    Md5Context(const Md5Context &) = delete;
    Md5Context &operator=(const Md5Context &) = delete;
    ~Md5Context() { pwd_policy::detail::wipe(&state, sizeof state); }
};

}  // namespace

// One update over all the bytes, then the finalisation. A failed step is a
// failure (0).
extern "C" PWD_POLICY_API int pwd_policy_md5_password(const unsigned char *data,
                                                      unsigned int length, unsigned char *digest) {
    if (data == nullptr || digest == nullptr) return 0;
    Md5Context context;
    if (MD5_Init(&context.state) != 1) return 0;
    if (MD5_Update(&context.state, data, length) != 1) return 0;
    return MD5_Final(digest, &context.state) == 1 ? 1 : 0;
}
