// The PBKDF2 iteration count of the SHA-256 form, the library's only state.
#include "pwd_policy.h"
#include "settings/debug_log.h"

// A plain integer, read at every encoding and verification without
// synchronisation: a caller that changes it while other threads encode or
// verify orders those calls itself. Never written back anywhere.
extern "C" {
PWD_POLICY_API int pwd_sha256_iter = 1000;
}

// Zero is accepted and reaches the derivation unchanged.
extern "C" PWD_POLICY_API int login_pwd_set_iter(int iter, int type) {
    if (iter < 0) {
        PWD_POLICY_DEBUG("iter is error!\r\n");
        return -1;
    }
    PWD_POLICY_DEBUG("pwd encrypt type is: %d, iter is: %d\r\n", type, iter);
    if (type != PWD_ENCRYPT_SHA256) return -1;
    pwd_sha256_iter = iter;
    return 0;
}
