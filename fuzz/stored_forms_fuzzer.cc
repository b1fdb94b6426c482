// SPDX-License-Identifier: Apache-2.0
// The form checks of the stored forms and the verifiers against arbitrary
// stored texts: each form check agrees with an independent reading of its
// rule, and a text that passes one never makes its decoder or verifier
// misbehave. Every text the encoders write, and every answer of the
// verifiers, is the model's (support/forms_model.h): MD5 and
// PKCS5_PBKDF2_HMAC called here at the drawn count, mapped with each form's
// character table; a random salt is a window of the salt table.
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "forms_model.h"
#include "fuzz_buffer.h"
#include "fuzz_env.h"
#include "login/builtin_tables.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::ExactBuffer;
using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

int expected_secret_shape(const std::string &t) {
    return t.size() == 24 && t[0] == '$' && t[2] == '$' && t[7] == '$';
}

int expected_aes_frame(const std::string &t) {
    if (t.size() < 10 || t.compare(0, 4, "$10$") != 0 || t.back() != '$' || t[7] != '$') return 0;
    if (!is_hex(t[4]) || !is_hex(t[5]) || !is_hex(t[6])) return 0;
    return std::stoul(t.substr(4, 3), nullptr, 16) <= 0x400;
}

int expected_sha256_form(const std::string &t) {
    if (t.size() != 56 || t.compare(0, 4, "$1c$") != 0 || t[14] != '$' || t[55] != '$') return 0;
    for (char c : t) {
        const signed char b = static_cast<signed char>(c);
        if (b < 0x21 || b > 0x7E) return 0;
        if (c == '\'' || c == '"' || c == '\\' || c == '?') return 0;
    }
    return 1;
}

int expected_all_hex(const std::string &t) {
    for (char c : t)
        if (!is_hex(c)) return 0;
    return 1;
}

// A random salt: the size characters of the salt table from an offset 0..255.
bool salt_table_window(const char *salt, size_t size) {
    const std::string_view table = pwd_policy::detail::salt_table();
    for (size_t offset = 0; offset <= 255; ++offset)
        if (table.compare(offset, size, std::string_view(salt, size)) == 0) return true;
    return false;
}

// What the verifiers must answer for a stored text, by the model.
int model_secret_equal(const std::string &password, const std::string &text) {
    if (password.empty() || !expected_secret_shape(text)) return 0;
    return pwd_policy_fuzz::model_secret_text(password, text.substr(3, 4)) == text ? 1 : 0;
}
int model_sha256_equal(const std::string &password, const std::string &text, int iter) {
    if (!expected_sha256_form(text)) return 0;
    const auto derived = pwd_policy_fuzz::model_sha256_text(password, text.substr(4, 10), iter);
    return derived && *derived == text ? 1 : 0;
}

void check_stored_text(const std::string &text, const std::string &password, int iter) {
    const char *t = text.c_str();
    check(login_chk_priv_password(t) == (text.empty() || text[0] != '$'), "priv/$ predicate");
    check(login_chk_isvalid_encrypted_pwd(t) == expected_all_hex(text), "hex predicate");
    check(login_chk_isvalid_aes_pwd(t) == expected_aes_frame(text), "AES form check");
    check(login_chk_isgood_secret(t) == expected_secret_shape(text), "secret shape test");
    (void)parse_unsigned(t, nullptr);

    // The verifier answers 1 or 0 for anything, and 0 for a bad shape.
    const int equal = login_chk_secret_equal(password.c_str(), t);
    check(equal == 0 || equal == 1, "secret verifier result");
    if (!expected_secret_shape(text)) check(equal == 0, "secret verifier accepted a bad shape");
    check(equal == model_secret_equal(password, text), "secret verifier differs from the model");

    check(login_chk_isgood_password(t, PWD_ENCRYPT_SHA256) == expected_sha256_form(text),
          "SHA-256 form check");
    check(login_chk_isgood_password(t, 2) == 0, "SHA-256 form check with another type");
    const int verified = login_chk_password(password.c_str(), t, PWD_ENCRYPT_SHA256);
    check(verified == 0 || verified == 1, "SHA-256 verifier result");
    if (!expected_sha256_form(text)) check(verified == 0, "SHA-256 verifier accepted a bad form");
    check(verified == model_sha256_equal(password, text, iter),
          "SHA-256 verifier differs from the model");

    // The comparison with the current password, in every pair of crypt types.
    for (int cur : {PWD_CRYPT_CLEAR, PWD_CRYPT_SECRET, PWD_CRYPT_CIPHER, 1})
        for (int next : {PWD_CRYPT_CLEAR, PWD_CRYPT_SECRET, PWD_CRYPT_CIPHER}) {
            const int same = pwd_policy_chk_pwd_is_equal_to_curr(t, cur, password.c_str(), next);
            check(same == 0 || same == 1, "comparison result");
        }

    // Every reversible text that passes its check decodes or is refused
    // cleanly into a buffer of the usual 256 bytes.
    ExactBuffer clear(256);
    const int decoded = login_password_decrypt(t, clear.data(), 256);
    check(decoded == 0 || decoded == PWD_CRYPT_CIPHER, "decoder result");
    check(decoded == 0 ? clear.untouched() : clear.terminated(), "decoder buffer");
}

void secret_round_trip(const std::string &password, const char salt[4]) {
    ExactBuffer text(PWD_POLICY_SECRET_TEXT_SIZE);
    const int with_salt = login_secret_encrypt(password.c_str(), text.data(), salt);
    if (password.empty()) {
        check(with_salt == -1 && text.untouched(), "secret encoder accepted an empty password");
        check(login_chk_secret_equal(password.c_str(), "$1$abcd$0123456789ABCDEF") == 0,
              "empty password verified");
        return;
    }
    check(with_salt == 0, "secret encoder refused");
    check(text.text_length() == 24 && login_chk_isgood_secret(text.data()) == 1,
          "secret text shape");
    const std::string salt_text(salt, strnlen(salt, 4));
    check(std::string(text.data()) == pwd_policy_fuzz::model_secret_text(password, salt_text),
          "secret text differs from the model");
    if (salt_text.size() == 4) {
        check(std::memcmp(text.data() + 3, salt, 4) == 0, "salt not kept");
        check(login_chk_secret_equal(password.c_str(), text.data()) == 1, "secret round trip");
    }
    ExactBuffer random_salt(PWD_POLICY_SECRET_TEXT_SIZE);
    check(login_secret_encrypt(password.c_str(), random_salt.data(), nullptr) == 0,
          "secret encoder refused a random salt");
    check(salt_table_window(random_salt.data() + 3, 4), "random secret salt not from the table");
    check(std::string(random_salt.data()) ==
              pwd_policy_fuzz::model_secret_text(password, std::string(random_salt.data() + 3, 4)),
          "secret text with a random salt differs from the model");
    check(login_chk_secret_equal(password.c_str(), random_salt.data()) == 1,
          "secret round trip with a random salt");
    const std::string other = password + "x";
    check(login_chk_secret_equal(other.c_str(), random_salt.data()) == 0,
          "another password verified");
}

// A zero count reaches PBKDF2, which refuses it: the encoder gives -1 with
// the output untouched, and nothing verifies.
void sha256_round_trip(const std::string &password, const std::string &salt, int iter) {
    ExactBuffer text(PWD_POLICY_SHA256_TEXT_SIZE);
    const int result = login_sha256_encrypt(password.c_str(), text.data(), salt.c_str());
    const auto expected =
        salt.size() >= 10 ? pwd_policy_fuzz::model_sha256_text(password, salt.substr(0, 10), iter)
                          : std::nullopt;
    if (!expected) {
        check(result == -1 && text.untouched(), "SHA-256 encoder accepted a short salt or count 0");
    } else {
        check(result == 0 && text.text_length() == 56, "SHA-256 encoder");
        check(std::string(text.data()) == *expected, "SHA-256 text differs from the model");
        check(login_chk_password(password.c_str(), text.data(), PWD_ENCRYPT_SHA256) ==
                  login_chk_isgood_password(text.data(), PWD_ENCRYPT_SHA256),
              "SHA-256 round trip");
    }
    // NULL where the header allows it: refused, nothing written.
    check(login_sha256_encrypt(nullptr, text.data(), salt.c_str()) == -1, "NULL input encoded");
    check(login_sha256_encrypt(password.c_str(), nullptr, salt.c_str()) == -1, "NULL output");
    check(login_chk_password(nullptr, text.data(), PWD_ENCRYPT_SHA256) == 0, "NULL clear text");
    check(login_chk_password(password.c_str(), nullptr, PWD_ENCRYPT_SHA256) == 0, "NULL text");
    check(login_chk_isgood_password(nullptr, PWD_ENCRYPT_SHA256) == 0, "NULL text well-formed");
    if (!expected) check(text.untouched(), "a NULL argument wrote into the output");
}

// The salt drawn from the salt table when none is given.
void sha256_random_salt_round_trip(const std::string &password, int iter) {
    ExactBuffer random_salt(PWD_POLICY_SHA256_TEXT_SIZE);
    const int random_result = login_sha256_encrypt(password.c_str(), random_salt.data(), nullptr);
    // One derivation either way: at the salt the encoder drew, or, when it
    // refused, at any salt to learn whether the model takes the count.
    if (random_result != 0) {
        check(!pwd_policy_fuzz::model_sha256_text(password, "0123456789", iter),
              "SHA-256 encoder refused a random salt");
        check(random_result == -1 && random_salt.untouched(), "SHA-256 encoder took count 0");
        return;
    }
    check(login_chk_isgood_password(random_salt.data(), PWD_ENCRYPT_SHA256) == 1,
          "SHA-256 text with a random salt fails its form check");
    check(salt_table_window(random_salt.data() + 4, 10), "random SHA-256 salt not from the table");
    const auto with_random =
        pwd_policy_fuzz::model_sha256_text(password, std::string(random_salt.data() + 4, 10), iter);
    check(with_random.has_value(), "SHA-256 encoder took count 0");
    check(std::string(random_salt.data()) == *with_random,
          "SHA-256 text with a random salt differs from the model");
    check(login_chk_password(password.c_str(), random_salt.data(), PWD_ENCRYPT_SHA256) == 1,
          "SHA-256 round trip with a random salt");
    const std::string other = password + "x";
    check(login_chk_password(other.c_str(), random_salt.data(), PWD_ENCRYPT_SHA256) == 0,
          "another password verified");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return -1;
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    char salt[4];
    for (char &c : salt) c = static_cast<char>(input.byte());
    const std::string password = input.text(300);
    const std::string sha_salt = input.text(16);
    const std::string text = input.rest();
    // The iteration count from the salt's last byte: small (the paths, not
    // the cost, are under test), also 0 and the default 1000. The debug
    // switch from its low bit.
    // The default count only for one input in 1024, as it costs some three
    // hundred times the work of the others (OpenSSL copies the HMAC context,
    // an allocation, at every iteration).
    constexpr int kCounts[] = {0, 2, 1, 1000};
    int iter = kCounts[static_cast<uint8_t>(salt[3]) >> 6];
    if (iter == 1000 && static_cast<uint8_t>(salt[0]) != 0) iter = 3;
    pwd_policy_fuzz::set_diagnostics((salt[3] & 1) != 0);

    // The count setter: refused for a negative count or another type, the
    // count then unchanged.
    const int proposed = static_cast<int8_t>(salt[2]);
    const int type = salt[1] & 3;
    pwd_sha256_iter = iter;
    const int set = login_pwd_set_iter(proposed, type);
    const bool accepted = proposed >= 0 && type == PWD_ENCRYPT_SHA256;
    check(set == (accepted ? 0 : -1), "count setter result");
    check(pwd_sha256_iter == (accepted ? proposed : iter), "count setter value");
    pwd_sha256_iter = iter;

    pwd_policy_fuzz::SecretScope secrets;
    secrets.secret(salt, sizeof salt);
    secrets.secret(password);
    secrets.secret(sha_salt);
    secrets.secret(text);
    // One of the four parts an input, by bits 1 and 2 of the salt's last
    // byte: each costs several derivations, and the fuzzer picks the part.
    switch ((static_cast<uint8_t>(salt[3]) >> 1) & 3) {
        case 0:
            check_stored_text(text, password, iter);
            break;
        case 1:
            secret_round_trip(password, salt);
            break;
        case 2:
            sha256_round_trip(password, sha_salt, iter);
            break;
        default:
            sha256_random_salt_round_trip(password, iter);
    }
    pwd_sha256_iter = 1000;
    return 0;
}
