// SPDX-License-Identifier: Apache-2.0
/* A host program that defines functions of the library's interface under the
 * same names (its own parse_unsigned, say) must not change what the library
 * computes: the library's code calls its own internal functions, never an
 * exported name that the host could take over. The program is linked with
 * its symbols exported, so that each definition below would win every call
 * that goes through the dynamic symbol table. Only printk_syslog_ext is meant
 * to be taken over (tests/support/log_capture.cc and the PAM tests check
 * that). */
#include <stdio.h>
#include <string.h>

#include "pwd_policy.h"

static int host_calls = 0;

/* Each answers wrongly. */
int parse_unsigned(const char *str, char *unused) {
    (void)str;
    (void)unused;
    ++host_calls;
    return 0x5a;
}
int login_chk_priv_password(const char *text) {
    (void)text;
    ++host_calls;
    return 0;
}
int pwd_policy_md5_password(const unsigned char *data, unsigned int length, unsigned char *digest) {
    (void)data;
    (void)length;
    (void)digest;
    ++host_calls;
    return 0;
}
int login_chk_isgood_secret(const char *text) {
    (void)text;
    ++host_calls;
    return 0;
}

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "interposition_test: %s\n", what);
        ++failures;
    }
}

int main(void) {
    static const char kPassword[] = "Blue7Harbour";
    char priv[64];
    char clear[64];
    char secret[PWD_POLICY_SECRET_TEXT_SIZE];

    /* The host's own calls reach its own definitions: the overrides are in
     * effect for whoever calls through the symbol table. */
    expect(parse_unsigned("0x01", NULL) == 0x5a && host_calls == 1,
           "the program's own parse_unsigned is not the one it calls");

    expect(login_password_priv_encrypt(kPassword, priv, "05", sizeof priv) == PWD_CRYPT_CIPHER,
           "priv encoding failed");
    memset(clear, 0, sizeof clear);
    expect(login_password_decrypt(priv, clear, sizeof clear) == PWD_CRYPT_CIPHER,
           "the priv text does not decode: the host's login_chk_priv_password was used");
    expect(strcmp(clear, kPassword) == 0,
           "the priv text decodes to another password: the host's parse_unsigned was used");

    expect(login_secret_encrypt(kPassword, secret, "salt") == 0,
           "secret encoding failed: the host's pwd_policy_md5_password was used");
    expect(login_chk_secret_equal(kPassword, secret) == 1,
           "the secret text does not verify: the host's login_chk_isgood_secret was used");
    expect(login_chk_secret_equal("Wrong7Harbour", secret) == 0,
           "a wrong password verifies against the secret text");

    expect(host_calls == 1, "the library called one of the program's definitions");
    if (failures != 0) return 1;
    puts("interposition_test: ok");
    return 0;
}
