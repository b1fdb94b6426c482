// SPDX-License-Identifier: Apache-2.0
// One table of refusals and buffer sizes over the four stored forms (priv,
// AES, secret, SHA-256): each row is a call, its arguments, the result the
// header documents and what the caller's buffer holds afterwards. Every
// buffer has guard bytes after its size, so a row also fails when a call
// writes past the size it was given. The known answers of each form are in
// the vector tests; this table is about the edges they share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reversible_test_support.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Plain enumerations: the rows of the table read as rows.
enum Form { kPriv, kAes, kSecret, kSha256 };
enum Call { kEncode, kDecode, kVerify };

// What the buffer holds after the call.
enum After {
    kUntouched,  // not one byte written
    kText,       // a text of `length` characters, NUL-terminated, inside the size
    kClear,      // the clear text, cut to `length` characters
    kUnchecked,  // the result is what counts (the header promises no more)
};

constexpr char kPassword[] = "Blue7Harbour";  // 12 bytes
// Markers for the text argument: the form's own text of kPassword (made by
// the encoder in the row's form, with the row's parameter), and the same cut
// by its last character.
constexpr char kGood[] = "<good>";
constexpr char kCut[] = "<cut>";
// A buffer size that stands for a NULL output.
constexpr int kNullOutput = -1;
// Over the AES encoder's limit of 375 bytes.
const std::string kLongPassword(376, 'a');

struct Row {
    int line;
    Form form;
    Call call;
    const char *password;  // nullptr: NULL
    const char *text;      // decode and verify: the stored text (or a marker)
    const char *param;     // offset (priv), index (aes), salt (secret, sha256)
    int size;              // the buffer's size; kNullOutput: NULL
    int expected;          // the result
    After after;
    size_t length;  // kText, kClear: the characters written
};

constexpr int kPrivFull = 2 + 2 * 12 + 1;  // offset, 12 pairs, NUL
constexpr int kAesLength = (12 + 2) / 3 * 4 + 9;
constexpr int kAesFit = kAesLength + 1;  // "larger than" the length
constexpr int kSecretSize = PWD_POLICY_SECRET_TEXT_SIZE;
constexpr int kShaSize = PWD_POLICY_SHA256_TEXT_SIZE;

// clang-format off
const Row kRows[] = {
    // line, form, call, password, text, param, size, result, after, length
    // priv: encode (offset, size) and decode.
    {__LINE__, kPriv, kEncode, nullptr, nullptr, "05", 64, 0, kUntouched, 0},
    {__LINE__, kPriv, kEncode, kPassword, nullptr, "05", kNullOutput, 0, kUntouched, 0},
    {__LINE__, kPriv, kEncode, kPassword, nullptr, "5x", 64, 0, kUntouched, 0},
    {__LINE__, kPriv, kEncode, kPassword, nullptr, "05", 4, 0, kUntouched, 0},
    {__LINE__, kPriv, kEncode, kPassword, nullptr, "05", 5, PWD_CRYPT_CIPHER, kText, 4},
    {__LINE__, kPriv, kEncode, kPassword, nullptr, "05", kPrivFull, PWD_CRYPT_CIPHER, kText, 26},
    {__LINE__, kPriv, kDecode, nullptr, nullptr, "05", 64, 0, kUntouched, 0},
    {__LINE__, kPriv, kDecode, nullptr, kGood, "05", kNullOutput, 0, kUntouched, 0},
    {__LINE__, kPriv, kDecode, nullptr, kGood, "05", 1, 0, kUntouched, 0},
    {__LINE__, kPriv, kDecode, nullptr, kGood, "05", 2, PWD_CRYPT_CIPHER, kClear, 1},
    {__LINE__, kPriv, kDecode, nullptr, kGood, "05", 13, PWD_CRYPT_CIPHER, kClear, 12},
    {__LINE__, kPriv, kDecode, nullptr, kCut, "05", 64, 0, kUntouched, 0},
    {__LINE__, kPriv, kDecode, nullptr, "05a", "05", 64, 0, kUntouched, 0},
    {__LINE__, kPriv, kDecode, nullptr, "x5aabb", "05", 64, 0, kUntouched, 0},
    // AES: encode (index, size) and decode.
    {__LINE__, kAes, kEncode, nullptr, nullptr, "7", 64, 0, kUnchecked, 0},
    {__LINE__, kAes, kEncode, "", nullptr, "7", 64, 0, kUnchecked, 0},
    {__LINE__, kAes, kEncode, kPassword, nullptr, "7", kNullOutput, 0, kUntouched, 0},
    {__LINE__, kAes, kEncode, kPassword, nullptr, "x", 64, 0, kUnchecked, 0},
    {__LINE__, kAes, kEncode, kPassword, nullptr, "7", kAesLength, 0, kUnchecked, 0},
    {__LINE__, kAes, kEncode, kPassword, nullptr, "7", kAesFit, PWD_CRYPT_CIPHER, kText, kAesLength},
    {__LINE__, kAes, kEncode, "<long>", nullptr, "7", 1024, 0, kUnchecked, 0},
    {__LINE__, kAes, kDecode, nullptr, nullptr, "7", 64, 0, kUntouched, 0},
    {__LINE__, kAes, kDecode, nullptr, kGood, "7", kNullOutput, 0, kUntouched, 0},
    {__LINE__, kAes, kDecode, nullptr, kGood, "7", 12, 0, kUntouched, 0},
    {__LINE__, kAes, kDecode, nullptr, kGood, "7", 13, PWD_CRYPT_CIPHER, kClear, 12},
    {__LINE__, kAes, kDecode, nullptr, kCut, "7", 64, 0, kUntouched, 0},
    {__LINE__, kAes, kDecode, nullptr, "$10$007$$", "7", 64, 0, kUntouched, 0},
    {__LINE__, kAes, kDecode, nullptr, "$10$401$AAAA$", "7", 64, 0, kUntouched, 0},
    // secret: encode into its fixed size, verify.
    {__LINE__, kSecret, kEncode, nullptr, nullptr, "salt", kSecretSize, -1, kUntouched, 0},
    {__LINE__, kSecret, kEncode, "", nullptr, "salt", kSecretSize, -1, kUntouched, 0},
    {__LINE__, kSecret, kEncode, kPassword, nullptr, "salt", kNullOutput, -1, kUntouched, 0},
    {__LINE__, kSecret, kEncode, kPassword, nullptr, "salt", kSecretSize, 0, kText, 24},
    {__LINE__, kSecret, kVerify, nullptr, kGood, "salt", 0, 0, kUnchecked, 0},
    {__LINE__, kSecret, kVerify, kPassword, nullptr, "salt", 0, 0, kUnchecked, 0},
    {__LINE__, kSecret, kVerify, kPassword, kCut, "salt", 0, 0, kUnchecked, 0},
    {__LINE__, kSecret, kVerify, "Blue7Harbous", kGood, "salt", 0, 0, kUnchecked, 0},
    {__LINE__, kSecret, kVerify, kPassword, kGood, "salt", 0, 1, kUnchecked, 0},
    // SHA-256: encode into its fixed size, verify.
    {__LINE__, kSha256, kEncode, nullptr, nullptr, "0123456789", kShaSize, -1, kUntouched, 0},
    {__LINE__, kSha256, kEncode, kPassword, nullptr, "0123456789", kNullOutput, -1, kUntouched, 0},
    {__LINE__, kSha256, kEncode, kPassword, nullptr, "0123456789", kShaSize, 0, kText, 56},
    {__LINE__, kSha256, kVerify, nullptr, kGood, "0123456789", 0, 0, kUnchecked, 0},
    {__LINE__, kSha256, kVerify, kPassword, nullptr, "0123456789", 0, 0, kUnchecked, 0},
    {__LINE__, kSha256, kVerify, kPassword, kCut, "0123456789", 0, 0, kUnchecked, 0},
    {__LINE__, kSha256, kVerify, "Blue7Harbous", kGood, "0123456789", 0, 0, kUnchecked, 0},
    {__LINE__, kSha256, kVerify, kPassword, kGood, "0123456789", 0, 1, kUnchecked, 0},
};
// clang-format on

// The form's text of kPassword with param, by its encoder.
std::string good_text(Form form, const char *param) {
    char text[512] = {};
    bool made = false;
    switch (form) {
        case kPriv:
            made = login_password_priv_encrypt(kPassword, text, param, sizeof text) ==
                   PWD_CRYPT_CIPHER;
            break;
        case kAes:
            made = login_password_encrypt(kPassword, text, param, sizeof text) == PWD_CRYPT_CIPHER;
            break;
        case kSecret:
            made = login_secret_encrypt(kPassword, text, param) == 0;
            break;
        case kSha256:
            made = login_sha256_encrypt(kPassword, text, param) == 0;
            break;
    }
    EXPECT_TRUE(made);
    return text;
}

int run(const Row &row, const char *password, const char *text, char *output) {
    const int size = row.size;
    switch (row.call) {
        case kEncode:
            switch (row.form) {
                case kPriv:
                    return login_password_priv_encrypt(password, output, row.param, size);
                case kAes:
                    return login_password_encrypt(password, output, row.param,
                                                  static_cast<unsigned>(size < 0 ? 0 : size));
                case kSecret:
                    return login_secret_encrypt(password, output, row.param);
                case kSha256:
                    return login_sha256_encrypt(password, output, row.param);
            }
            break;
        case kDecode:
            return login_password_decrypt(text, output, size);
        case kVerify:
            if (row.form == kSecret) return login_chk_secret_equal(password, text);
            return login_chk_password(password, text, PWD_ENCRYPT_SHA256);
    }
    return -100;
}

// The bytes of kPassword that a written text holds: a priv text cut to a
// small buffer holds a pair for each of its first bytes.
size_t clear_length(const Row &row, const std::string &written) {
    const size_t whole = std::strlen(kPassword);
    if (row.form != kPriv) return whole;
    const size_t pairs = (written.size() - 2) / 2;
    return pairs < whole ? pairs : whole;
}

class StoredFormsTableTest : public SettingsTest {};

TEST_F(StoredFormsTableTest, RefusalsAndBufferSizes) {
    for (const Row &row : kRows) {
        SCOPED_TRACE("row at line " + std::to_string(row.line));
        std::string text_arg;
        const char *text = row.text;
        if (text == kGood || text == kCut) {
            text_arg = good_text(row.form, row.param);
            if (text == kCut) text_arg.pop_back();
            text = text_arg.c_str();
        }
        const char *password = row.password != nullptr && std::strcmp(row.password, "<long>") == 0
                                   ? kLongPassword.c_str()
                                   : row.password;
        GuardedBuffer buffer(row.size > 0 ? static_cast<size_t>(row.size) : 0);
        char *output = row.size == kNullOutput ? nullptr : buffer.data();
        if (row.call == kVerify) output = nullptr;

        EXPECT_EQ(run(row, password, text, output), row.expected);
        EXPECT_TRUE(buffer.guard_intact()) << "written past the buffer's size";
        switch (row.after) {
            case kUntouched:
                EXPECT_TRUE(buffer.untouched());
                break;
            case kText:
                EXPECT_EQ(buffer.text().size(), row.length);
                break;
            case kClear:
                EXPECT_EQ(buffer.text(), std::string(kPassword, row.length));
                break;
            case kUnchecked:
                break;
        }
    }
}

// A written text is the form's own: it decodes or verifies to the password.
TEST_F(StoredFormsTableTest, WrittenTextsAreTheForms) {
    for (const Row &row : kRows) {
        if (row.call != kEncode || row.after != kText) continue;
        SCOPED_TRACE("row at line " + std::to_string(row.line));
        GuardedBuffer buffer(static_cast<size_t>(row.size));
        ASSERT_EQ(run(row, kPassword, nullptr, buffer.data()), row.expected);
        const std::string written = buffer.text();
        char clear[64] = {};
        switch (row.form) {
            case kPriv:
            case kAes:
                ASSERT_EQ(login_password_decrypt(written.c_str(), clear, sizeof clear),
                          PWD_CRYPT_CIPHER);
                // A cut priv text holds the first bytes only.
                EXPECT_EQ(std::string(clear), std::string(kPassword, clear_length(row, written)));
                break;
            case kSecret:
                EXPECT_EQ(login_chk_secret_equal(kPassword, written.c_str()), 1);
                break;
            case kSha256:
                EXPECT_EQ(login_chk_password(kPassword, written.c_str(), PWD_ENCRYPT_SHA256), 1);
                break;
        }
    }
}

}  // namespace
}  // namespace pwd_policy_test
