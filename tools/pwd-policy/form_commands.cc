// encode, verify and decode: the stored password forms.
#include <climits>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "password_input.h"
#include "pwd_policy.h"
#include "secret_buffer.h"
#include "tool.h"

namespace pwd_policy_tool {
namespace {

enum class StoredForm { kSha256, kSecret, kAes, kPriv };

struct FormInfo {
    StoredForm form;
    const char *name;
    const char *option;  // the one form-specific option besides --iter
};
constexpr FormInfo kForms[] = {
    {StoredForm::kSha256, "sha256", "--salt"},
    {StoredForm::kSecret, "secret", "--salt"},
    {StoredForm::kAes, "aes", "--index"},
    {StoredForm::kPriv, "priv", "--offset"},
};

// The longest AES password: its form must stay below 512 characters.
constexpr size_t kMaxAesPassword = 375;
// A priv text of a password the tool can hold: two offset digits, two hex
// digits per byte.
constexpr size_t kMaxPrivText = 2 + 2 * kMaxPasswordLength;

const FormInfo *find_form(const std::string &name) {
    for (const FormInfo &info : kForms)
        if (name == info.name) return &info;
    return nullptr;
}

bool starts_with(const std::string &text, const char *prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A salt character that keeps the SHA-256 form well formed: visible ASCII,
// none of the four the form check refuses.
bool good_sha256_salt_char(char c) {
    return c >= 0x21 && c <= 0x7e && c != '\'' && c != '"' && c != '\\' && c != '?';
}

bool good_salt(StoredForm form, const std::string &salt) {
    if (salt.size() != (form == StoredForm::kSha256 ? 10u : 4u)) return false;
    for (const char c : salt)
        if (form == StoredForm::kSha256 ? !good_sha256_salt_char(c) : (c < 0x21 || c > 0x7e))
            return false;
    return true;
}

// The form of a stored text by its prefix; nullopt for none of them.
std::optional<StoredForm> recognise(const std::string &stored) {
    if (starts_with(stored, "$1c$")) {
        if (login_chk_isgood_password(stored.c_str(), PWD_ENCRYPT_SHA256) == 1)
            return StoredForm::kSha256;
    } else if (starts_with(stored, "$10$")) {
        if (login_chk_isvalid_aes_pwd(stored.c_str()) == 1) return StoredForm::kAes;
    } else if (starts_with(stored, "$1$")) {
        if (login_chk_isgood_secret(stored.c_str()) == 1) return StoredForm::kSecret;
    } else if (stored.size() >= 4 && stored.size() % 2 == 0 && stored.size() <= kMaxPrivText &&
               is_digit(stored[0]) && is_digit(stored[1]) &&
               login_chk_isvalid_encrypted_pwd(stored.c_str()) == 1) {
        return StoredForm::kPriv;
    }
    return std::nullopt;
}

constexpr const char kMalformed[] =
    "not a well-formed stored text ($1c$ sha256, $1$ secret, $10$ aes or hex digits priv)";

bool set_iterations(const Arguments &args, std::string_view command, int &exit_code) {
    const std::string *iter = args.get("--iter");
    if (iter == nullptr) return true;
    const auto count = parse_non_negative(*iter, INT_MAX);
    if (!count || *count == 0) {
        exit_code = usage_error(command, "--iter must be a positive number, not '" + *iter + "'");
        return false;
    }
    login_pwd_set_iter(*count, PWD_ENCRYPT_SHA256);
    return true;
}

}  // namespace

int run_encode(const Words &words) {
    constexpr const char *kCommand = "encode";
    const auto args =
        parse_arguments(kCommand, words, {{"--salt"}, {"--index"}, {"--offset"}, {"--iter"}});
    if (!args) return kExitUsage;
    if (args->operands.size() != 1)
        return usage_error(kCommand, "needs one FORM: sha256, secret, aes or priv");
    const FormInfo *info = find_form(args->operands[0]);
    if (info == nullptr) return usage_error(kCommand, "unknown form '" + args->operands[0] + "'");
    for (const auto &[option, value] : args->options) {
        const bool fits =
            option == info->option || (option == "--iter" && info->form == StoredForm::kSha256);
        if (!fits) return usage_error(kCommand, option + " does not apply to " + info->name);
    }
    int exit_code = kExitOk;
    if (!set_iterations(*args, kCommand, exit_code)) return exit_code;

    const std::string *salt = args->get("--salt");
    if (salt != nullptr && !good_salt(info->form, *salt))
        return usage_error(kCommand, info->form == StoredForm::kSha256
                                         ? "--salt must be 10 visible characters, none of ' \" \\ ?"
                                         : "--salt must be 4 visible characters");
    const std::string *index = args->get("--index");
    if (index != nullptr && !parse_non_negative(*index, 1023))
        return usage_error(kCommand, "--index must be a number 0..1023, not '" + *index + "'");
    const std::string *offset = args->get("--offset");
    if (offset != nullptr &&
        (offset->size() != 2 || !is_digit((*offset)[0]) || !is_digit((*offset)[1])))
        return usage_error(kCommand, "--offset must be two digits 00..99, not '" + *offset + "'");

    PasswordBuffer password;
    std::string error;
    if (!read_password(PasswordKind::kNew, password, error))
        return fail(kCommand, error, kExitUsage);
    if (password.length() == 0) return fail(kCommand, "the password is empty", kExitUsage);
    if (info->form == StoredForm::kAes && password.length() > kMaxAesPassword)
        return fail(kCommand, "aes takes passwords of at most 375 bytes", kExitUsage);

    char stored[kMaxPrivText + 8] = {};
    bool made = false;
    switch (info->form) {
        case StoredForm::kSha256:
            made = login_sha256_encrypt(password.c_str(), stored,
                                        salt != nullptr ? salt->c_str() : nullptr) == 0;
            break;
        case StoredForm::kSecret:
            made = login_secret_encrypt(password.c_str(), stored,
                                        salt != nullptr ? salt->c_str() : nullptr) == 0;
            break;
        case StoredForm::kAes: {
            const std::string digits =
                index != nullptr ? std::to_string(*parse_non_negative(*index, 1023)) : "";
            made = login_password_encrypt(password.c_str(), stored,
                                          index != nullptr ? digits.c_str() : nullptr,
                                          sizeof stored) == PWD_CRYPT_CIPHER;
            break;
        }
        case StoredForm::kPriv:
            made = login_password_priv_encrypt(password.c_str(), stored,
                                               offset != nullptr ? offset->c_str() : nullptr,
                                               static_cast<int>(sizeof stored)) == PWD_CRYPT_CIPHER;
            break;
    }
    password.clear();
    if (!made)
        return fail(kCommand, std::string("the library could not make the ") + info->name + " form",
                    kExitUsage);
    std::printf("%s\n", stored);
    return kExitOk;
}

int run_verify(const Words &words) {
    constexpr const char *kCommand = "verify";
    const auto args = parse_arguments(kCommand, words, {{"--iter"}});
    if (!args) return kExitUsage;
    if (args->operands.size() != 1) return usage_error(kCommand, "needs one STORED text");
    const std::string &stored = args->operands[0];
    const auto form = recognise(stored);
    if (!form) return fail(kCommand, kMalformed, kExitUsage);
    if (args->has("--iter") && *form != StoredForm::kSha256)
        return usage_error(kCommand, "--iter applies to sha256 texts only");
    int exit_code = kExitOk;
    if (!set_iterations(*args, kCommand, exit_code)) return exit_code;

    SecretBuffer<kMaxPasswordLength + 1> decoded;
    if ((*form == StoredForm::kAes || *form == StoredForm::kPriv) &&
        login_password_decrypt(stored.c_str(), decoded.data(),
                               static_cast<int>(decoded.capacity())) != PWD_CRYPT_CIPHER)
        return fail(kCommand, kMalformed, kExitUsage);

    PasswordBuffer password;
    std::string error;
    if (!read_password(PasswordKind::kCurrent, password, error))
        return fail(kCommand, error, kExitUsage);
    bool match = false;
    switch (*form) {
        case StoredForm::kSha256:
            match = login_chk_password(password.c_str(), stored.c_str(), PWD_ENCRYPT_SHA256) == 1;
            break;
        case StoredForm::kSecret:
            match = password.length() > 0 &&
                    login_chk_secret_equal(password.c_str(), stored.c_str()) == 1;
            break;
        case StoredForm::kAes:
        case StoredForm::kPriv: {
            const size_t length = std::strlen(decoded.c_str());
            match = length == password.length() &&
                    CRYPTO_memcmp(decoded.c_str(), password.c_str(), length) == 0;
            break;
        }
    }
    password.clear();
    std::printf("%s\n", match ? "match" : "mismatch");
    return match ? kExitOk : kExitRejected;
}

int run_decode(const Words &words) {
    constexpr const char *kCommand = "decode";
    const auto args = parse_arguments(kCommand, words, {});
    if (!args) return kExitUsage;
    if (args->operands.size() != 1) return usage_error(kCommand, "needs one STORED text");
    const std::string &stored = args->operands[0];
    const auto form = recognise(stored);
    if (!form) return fail(kCommand, kMalformed, kExitUsage);
    if (*form != StoredForm::kAes && *form != StoredForm::kPriv)
        return fail(kCommand, "a one-way form cannot be decoded", kExitUsage);
    SecretBuffer<kMaxPasswordLength + 1> decoded;
    if (login_password_decrypt(stored.c_str(), decoded.data(),
                               static_cast<int>(decoded.capacity())) != PWD_CRYPT_CIPHER)
        return fail(kCommand, kMalformed, kExitUsage);
    std::printf("%s\n", decoded.c_str());
    return kExitOk;
}

}  // namespace pwd_policy_tool
