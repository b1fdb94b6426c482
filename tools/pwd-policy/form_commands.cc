// SPDX-License-Identifier: Apache-2.0
// encode, verify and decode: the stored password forms.
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "errno_text.h"
#include "password_input.h"
#include "pwd_policy.h"
#include "pwd_policy_store/forms.h"
#include "tool.h"
#include "unique_fd.h"
#include "wipe.h"

namespace pwd_policy::tool {
namespace {

namespace store = pwd_policy::store;
using store::Form;

// The form-specific option of each form besides --iter.
struct FormOption {
    // Decides which row form_option returns; with no row matching, the option of the form is not
    // known to run_encode and cannot be accepted.
    Form form;
    const char *option;
};
constexpr FormOption kFormOptions[] = {
    {Form::kSha256, "--salt"},
    {Form::kSecret, "--salt"},
    {Form::kAes, "--index"},
    {Form::kPriv, "--offset"},
};

// The longest AES password: its form must stay below 512 characters.
constexpr size_t kMaxAesPassword = 375;
// A priv text of a password the tool can hold: two offset digits, two hex
// digits per byte.
constexpr size_t kMaxPrivText = 2 + 2 * kMaxPasswordLength;

const char *form_option(Form form) {
    for (const FormOption &entry : kFormOptions)
        if (entry.form == form) return entry.option;
    return "";
}

// A salt character that keeps the SHA-256 form well formed: visible ASCII,
// none of the four the form check refuses.
bool good_sha256_salt_char(char c) {
    // A byte of 0x80 or more fails either way: as a signed char it is negative and so below 0x21,
    // as an unsigned one it is above 0x7e.
    return c >= 0x21 && c <= 0x7e && c != '\'' && c != '"' && c != '\\' && c != '?';
}

// Wants the exact length, 10 for sha256 and 4 otherwise, then looks at each character. The two
// forms differ: 'ab?d' passes as a secret salt, while a '?' among the ten of a sha256 salt fails.
// Forms without a salt would be held to the secret rule, but run_encode refuses --salt for them
// before it gets here.
bool good_salt(Form form, const std::string &salt) {
    if (salt.size() != (form == Form::kSha256 ? 10u : 4u)) return false;
    for (const char c : salt)
        if (form == Form::kSha256 ? !good_sha256_salt_char(c) : (c < 0x21 || c > 0x7e))
            return false;
    return true;
}

// The form of a stored text by its prefix; nullopt for none of them.
std::optional<Form> recognise(const char *stored) {
    const store::FormRow *info = store::form_of_text(stored);
    if (info == nullptr) return std::nullopt;
    return info->form;
}

constexpr const char kMalformed[] =
    "not a well-formed stored text ($1c$ sha256, $1$ secret, $10$ aes or hex digits priv)";

// Returns true also without --iter, which leaves the library's own count in force. On false
// exit_code holds what the command must return; on true it is untouched.
bool set_iterations(const Arguments &args, std::string_view command, int &exit_code) {
    const std::string *iter = args.get("--iter");
    if (iter == nullptr) return true;
    const auto count = parse_non_negative(*iter, INT_MAX);
    if (!count || *count == 0) {
        exit_code = usage_error(command, "--iter must be a positive number, not '" + *iter + "'");
        return false;
    }
    // The count is set in the library rather than passed with each call, so this has to run before
    // the password is encoded or verified; later, the work would be done with the count in force
    // before.
    login_pwd_set_iter(*count, PWD_ENCRYPT_SHA256);
    return true;
}

// The STORED text of verify and decode: the operand, the first line of
// --stored-file FILE, or else a line of standard input. The operand is
// visible to every user's ps; the other two are not.
int take_stored(const char *command, const Arguments &args, StoredBuffer &stored) {
    const std::string *file = args.get("--stored-file");
    if (args.operands.size() > 1 || (file != nullptr && !args.operands.empty()))
        return usage_error(command,
                           "takes one STORED text: an operand, --stored-file FILE or a line of "
                           "standard input");
    if (file != nullptr && file->empty()) return usage_error(command, "--stored-file needs a FILE");
    if (!args.operands.empty()) {
        const std::string &operand = args.operands[0];
        // The length is checked before the copy, which takes operand.size() + 1 bytes to bring the
        // closing NUL along. An operand past the limit is reported as malformed, not cut short.
        if (operand.size() > kMaxStoredLength) return fail(command, kMalformed, kExitUsage);
        std::memcpy(stored.data(), operand.c_str(), operand.size() + 1);
        return kExitOk;
    }
    return read_stored_text(command, file, stored);
}

// Reads errno, so it must be called straight after forbid_core_dumps failed; another library call
// in between could replace the reason.
int core_dumps_refused(const char *command) {
    return fail(
        command,
        std::string("cannot turn core dumps off: ") + pwd_policy::detail::ErrnoText(errno).c_str(),
        kExitUsage);
}

// The start of verify and decode: core dumps off, then the STORED text taken
// and its form recognised. kExitOk with form set, else the exit code.
int take_recognised(const char *command, const Arguments &args, StoredBuffer &stored, Form &form) {
    // Comes before the text is taken, because an aes or priv text decodes to the password and must
    // not sit in memory that a crash could write to disk.
    if (!forbid_core_dumps()) return core_dumps_refused(command);
    if (const int taken = take_stored(command, args, stored); taken != kExitOk) return taken;
    const auto recognised = recognise(stored.c_str());
    if (!recognised) return fail(command, kMalformed, kExitUsage);
    form = *recognised;
    return kExitOk;
}

}  // namespace

int run_encode(const Words &words) {
    constexpr const char *kCommand = "encode";
    const auto args =
        parse_arguments(kCommand, words, {{"--salt"}, {"--index"}, {"--offset"}, {"--iter"}});
    if (!args) return kExitUsage;
    if (args->operands.size() != 1)
        return usage_error(kCommand, "needs one FORM: sha256, secret, aes or priv");
    const store::FormRow *info = store::form_by_name(args->operands[0], true);
    if (info == nullptr) return usage_error(kCommand, "unknown form '" + args->operands[0] + "'");
    const std::string form_name(info->name);
    // Refuses an option that belongs to another form instead of ignoring it: 'encode aes --salt
    // abcd' stops here, as aes takes --index, and --iter passes for sha256 alone. This is done
    // before the password is asked for, like the checks of the values below.
    for (const auto &[option, value] : args->options) {
        const bool fits = option == form_option(info->form) ||
                          (option == "--iter" && info->form == Form::kSha256);
        if (!fits) return usage_error(kCommand, option + " does not apply to " + form_name);
    }
    int exit_code = kExitOk;
    if (!set_iterations(*args, kCommand, exit_code)) return exit_code;

    const std::string *salt = args->get("--salt");
    if (salt != nullptr && !good_salt(info->form, *salt))
        return usage_error(kCommand, info->form == Form::kSha256
                                         ? "--salt must be 10 visible characters, none of ' \" \\ ?"
                                         : "--salt must be 4 visible characters");
    const std::string *index = args->get("--index");
    if (index != nullptr && !parse_non_negative(*index, 1023))
        return usage_error(kCommand, "--index must be a number 0..1023, not '" + *index + "'");
    const std::string *offset = args->get("--offset");
    // Both tests are needed: '7' is in range but too short for the two offset digits a priv text
    // starts with, and '7x' has the length but is no number.
    if (offset != nullptr && (offset->size() != 2 || !parse_non_negative(*offset, 99)))
        return usage_error(kCommand, "--offset must be two digits 00..99, not '" + *offset + "'");

    PasswordBuffer password;
    if (const int read = read_password_for(kCommand, PasswordKind::kNew, password); read != 0)
        return read;
    if (password.length() == 0) return fail(kCommand, "the password is empty", kExitUsage);
    if (info->form == Form::kAes && password.length() > kMaxAesPassword)
        return fail(kCommand, "aes takes passwords of at most 375 bytes", kExitUsage);

    // Without a salt, index or offset on the command line each text gets a
    // fresh one from RAND_bytes, passed to the library explicitly.
    char stored[kMaxPrivText + 8] = {};
    bool made = false;
    switch (info->form) {
        case Form::kSha256:
        case Form::kSecret:
        case Form::kAes:
            // Picks the option that matters for this form. When it is left out, encode_password
            // makes the text and returns it in a string, which is copied only if it leaves room
            // for the NUL; when it is given, the library function of the form writes into stored
            // directly.
            if ((info->form == Form::kAes ? index : salt) == nullptr) {
                store::SecretString text;
                const store::EncodeResult encoded =
                    store::encode_password(info->form, password.c_str(), text);
                if (encoded == store::EncodeResult::kNoRandomness)
                    return fail(kCommand, "no randomness for a salt", kExitUsage);
                made = encoded == store::EncodeResult::kOk && text.size() < sizeof stored;
                if (made) std::memcpy(stored, text.c_str(), text.size() + 1);
            } else if (info->form == Form::kSha256) {
                // This call and the secret one report success as 0, the aes and priv ones as
                // PWD_CRYPT_CIPHER, so the comparisons are not interchangeable.
                made = login_sha256_encrypt(password.c_str(), stored, salt->c_str()) == 0;
            } else if (info->form == Form::kSecret) {
                made = login_secret_encrypt(password.c_str(), stored, salt->c_str()) == 0;
            } else {
                const std::string digits = std::to_string(*parse_non_negative(*index, 1023));
                made = login_password_encrypt(password.c_str(), stored, digits.c_str(),
                                              sizeof stored) == PWD_CRYPT_CIPHER;
            }
            break;
        case Form::kPriv: {
            char digits[3] = {};
            if (offset != nullptr) {
                std::memcpy(digits, offset->c_str(), 2);
            } else {
                // The offset the library would draw: 0..15.
                unsigned char byte = 0;
                if (RAND_bytes(&byte, 1) != 1)
                    return fail(kCommand, "no randomness for an offset", kExitUsage);
                // The low four bits give 0 to 15, each equally likely as 256 is a multiple of 16,
                // and are written as two digits: byte 0x2d gives 13, so '1' and '3'; byte 0x35
                // gives 5, so '0' and '5'. The third character stays NUL.
                digits[0] = '0' + static_cast<char>((byte & 15) / 10);
                digits[1] = '0' + static_cast<char>((byte & 15) % 10);
            }
            made = login_password_priv_encrypt(password.c_str(), stored, digits,
                                               static_cast<int>(sizeof stored)) == PWD_CRYPT_CIPHER;
            break;
        }
    }
    password.clear();
    if (!made)
        return fail(kCommand, "the library could not make the " + form_name + " form", kExitUsage);
    std::printf("%s\n", stored);
    // An aes or priv text decodes to the password.
    pwd_policy::detail::wipe(stored, sizeof stored);
    return kExitOk;
}

int run_verify(const Words &words) {
    constexpr const char *kCommand = "verify";
    const auto args = parse_arguments(kCommand, words, {{"--iter"}, {"--stored-file"}});
    if (!args) return kExitUsage;
    StoredBuffer stored;
    Form form = Form::kSha256;
    if (const int taken = take_recognised(kCommand, *args, stored, form); taken != kExitOk)
        return taken;
    if (args->has("--iter") && form != Form::kSha256)
        return usage_error(kCommand, "--iter applies to sha256 texts only");
    int exit_code = kExitOk;
    if (!set_iterations(*args, kCommand, exit_code)) return exit_code;

    WipedBuffer<kMaxPasswordLength + 1> decoded;
    // A trial decode whose result is used for nothing else: a text with the right prefix but a
    // broken body ends here with exit 2, before the password is asked for, rather than in the
    // comparison. The one-way forms have nothing to decode and skip it.
    if ((form == Form::kAes || form == Form::kPriv) &&
        login_password_decrypt(stored.c_str(), decoded.data(), static_cast<int>(decoded.size())) !=
            PWD_CRYPT_CIPHER)
        return fail(kCommand, kMalformed, kExitUsage);

    // Read after the stored text, as both may come from standard input and the password is then
    // the second line.
    PasswordBuffer password;
    if (const int read = read_password_for(kCommand, PasswordKind::kCurrent, password); read != 0)
        return read;
    const bool match = store::verify_password(form, password.c_str(), stored.c_str());
    password.clear();
    std::printf("%s\n", match ? "match" : "mismatch");
    return match ? kExitOk : kExitRejected;
}

int run_decode(const Words &words) {
    constexpr const char *kCommand = "decode";
    const auto args = parse_arguments(kCommand, words, {{"--stored-file"}});
    if (!args) return kExitUsage;
    StoredBuffer stored;
    Form form = Form::kSha256;
    if (const int taken = take_recognised(kCommand, *args, stored, form); taken != kExitOk)
        return taken;
    if (form != Form::kAes && form != Form::kPriv)
        return fail(kCommand, "a one-way form cannot be decoded", kExitUsage);
    WipedBuffer<kMaxPasswordLength + 1> decoded;
    if (login_password_decrypt(stored.c_str(), decoded.data(), static_cast<int>(decoded.size())) !=
        PWD_CRYPT_CIPHER)
        return fail(kCommand, kMalformed, kExitUsage);
    // Written past stdio, whose buffer would keep a copy of the clear text.
    const size_t length = std::strlen(decoded.c_str());
    // The newline takes the place of the closing NUL, so decoded is no longer a C string and the
    // length measured above must be used from here on. The buffer has kMaxPasswordLength + 1
    // bytes, so the longest password still leaves that one place.
    decoded.data()[length] = '\n';
    // Anything stdio still holds goes out first, since the write below bypasses its buffer and
    // would overtake it.
    std::fflush(stdout);
    const bool written =
        pwd_policy::detail::write_all(STDOUT_FILENO, decoded.c_str(), length + 1) == 0;
    return written ? kExitOk : fail(kCommand, "cannot write the clear text", kExitUsage);
}

}  // namespace pwd_policy::tool
