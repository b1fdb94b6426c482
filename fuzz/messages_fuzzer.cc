// SPDX-License-Identifier: Apache-2.0
// The message formatters with arbitrary results, proc types, buffer sizes
// and minimum sizes, against the exact message table: the buffer holds the
// table's text (the minimum size in place of its "%d") cut to size - 2
// characters and then zero bytes only, or is cleared, or is left untouched,
// exactly as the result, the family and the size say; the user-access line is
// the table's line. Nothing is written while diagnostics are off but the
// user-access line.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_buffer.h"
#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::ExactBuffer;
using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// The message table, written out again: one row per family, one column per
// result code 0 to 9.
const char *const kUserAccess[10] = {
    nullptr,
    "User_access reject: invalid password, the password is same as username.\r\n",
    "User_access reject: invalid password, the password is too simple.\r\n",
    "User_access reject: invalid password, the password is too small, min-size(%d).\r\n",
    nullptr,
    "User_access reject: invalid password, the password is repeated.\r\n",
    nullptr,
    "User_access reject: invalid password, the password param is illegal.\r\n",
    nullptr,
    "User_access reject: invalid password, the password is similar to username.\r\n",
};
// A null entry means the result has no text here, so the formatter has to answer 0 and clear the
// buffer. The text for result 2 is two adjacent literals that the compiler joins; a comma between
// them would shift each later result by one column. The text for result 7 is the same as in the
// user-access table.
const char *const kResult[10] = {
    nullptr,
    "Error: The password cannot be the same as the username.\r\n",
    "Error: The password must contain at least three of the following four types of characters: "
    "uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "Error: The password must contain at least %d characters.\r\n",
    nullptr,
    "Error: The password has been used before.\r\n",
    "Warning: The password is too weak, so security risks exist.\r\n",
    "User_access reject: invalid password, the password param is illegal.\r\n",
    nullptr,
    "Error: The password cannot be similar to the username.\r\n",
};
// Unlike the other tables, this one has texts for results 4 and 8, the life-cycle ones, and none
// for 5.
const char *const kNotice[10] = {
    nullptr,
    "\r\nThe password cannot be the same as the username.\r\n",
    "\r\nThe password must contain at least three of the following four types of characters: "
    "uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "\r\nThe password must contain at least %d characters.\r\n",
    "\r\nThe password has passed of life cycle!\r\n",
    nullptr,
    "\r\nThe password is too weak, so security risks exist. Please change the password!\r\n",
    nullptr,
    "\r\nUser's password will expire soon. Please check it!\r\n",
    "\r\nThe password cannot be similar to the username.\r\n",
};
// The comparison is byte for byte, so the leading line break and the space after "used before."
// belong to the expected text.
const char *const kError[10] = {
    nullptr,
    "\r\nError: The password cannot be the same as the username.\r\n",
    "\r\nError: The password must contain at least three of the following four types of "
    "characters: uppercase letters, lowercase letters, symbols and numbers.\r\n",
    "\r\nError: The password must contain at least %d characters.\r\n",
    nullptr,
    "\r\nError: The password has been used before. \r\n",
    "\r\nWarning: The password is too weak, so security risks exist.\r\n",
    nullptr,
    nullptr,
    "\r\nError: The password cannot be similar to the username.\r\n",
};

// The fuzzer passes arbitrary ints, negative ones too, so both ends are checked before indexing. A
// result outside 0 to 9 is treated like one without a text.
const char *text_of(const char *const table[10], int result) {
    return result >= 0 && result <= 9 ? table[result] : nullptr;
}

// The table text with the minimum size in place of its "%d".
std::string expanded(const char *text, int min_size) {
    // The "%d" is replaced by hand rather than through a printf call, which keeps the expected
    // text independent of the formatting under test. With a minimum of 8, "at least %d characters"
    // becomes "at least 8 characters".
    std::string out;
    for (const char *at = text; *at != '\0'; ++at) {
        // Looking one character ahead stays within the string, because at the last character it
        // reads the terminating zero.
        if (at[0] == '%' && at[1] == 'd') {
            out += std::to_string(min_size);
            ++at;
        } else {
            out += *at;
        }
    }
    return out;
}

// The buffer a call must leave: nothing (untouched), cleared, or cleared with
// the text cut to size - 2 characters.
enum class Outcome { kUntouched, kCleared, kText };

// The size must be positive for kCleared and kText, since it becomes the length of the expected
// string. A size of 0 or less may come only with kUntouched, which returns before that conversion.
void check_buffer(const ExactBuffer &buffer, int size, Outcome outcome, const char *text,
                  int min_size) {
    if (outcome == Outcome::kUntouched) {
        check(buffer.untouched(), "a refused call wrote into the buffer");
        return;
    }
    std::string expected(static_cast<size_t>(size), '\0');
    // A size of 1 has no room for size - 2 characters, and the unsigned subtraction below would
    // wrap, so only the single zero byte is expected.
    if (outcome == Outcome::kText && size >= 2) {
        const std::string full = expanded(text, min_size);
        // A size of 10 keeps at most 8 characters, leaving two zero bytes; a size of 2 keeps none.
        const size_t kept = std::min(full.size(), static_cast<size_t>(size) - 2);
        expected.replace(0, kept, full, 0, kept);
    }
    // The whole buffer is compared, not just the string up to its first zero, so leftover bytes
    // behind the text are found too.
    check(std::memcmp(buffer.data(), expected.data(), expected.size()) == 0,
          "buffer differs from the message table");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    // Bits 1, 2, 4 and 8 widen the result, proc type, buffer size and minimum size in turn; bit 16
    // turns diagnostics on. The values are taken from the input one after another, so reordering
    // the reads changes what a saved input means.
    const uint8_t selector = input.byte();
    pwd_policy_fuzz::set_diagnostics((selector & 16) != 0);
    // Small results and proc types most of the time, any int otherwise.
    const int result = (selector & 1) ? input.int32() : input.byte() % 12 - 1;
    const int proc_type = (selector & 2) ? input.int32() : input.byte() % 6 - 1;
    // The signed byte gives sizes from -128 to 127, which reaches the refused ones; the other
    // branch gives 0 to 511, enough to hold some texts whole and cut others.
    const int buffer_size = (selector & 4)
                                ? static_cast<int8_t>(input.byte())
                                : static_cast<int>(input.byte() | (input.byte() & 1) << 8);
    const int min_raw = (selector & 8) ? input.int32() : input.byte();
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_PWD_MIN_SIZE, min_raw);
    // A negative raw setting reads as -1, so the expected text then says "at least -1 characters".
    const int min_size = min_raw >= 0 ? min_raw : -1;
    // Taken before the first formatter call, so the comparison at the end covers every library
    // call in between.
    const size_t debug_before = pwd_policy_fuzz::debug_line_count();

    // A negative size gets an empty allocation, while the formatter is still given the original
    // negative number.
    const size_t allocated = buffer_size > 0 ? static_cast<size_t>(buffer_size) : 0;
    ExactBuffer result_text(allocated);
    const int answer = pwd_policy_format_result_string(result, result_text.data(), buffer_size);
    const char *text = text_of(kResult, result);
    if (buffer_size <= 0) {
        check(answer == 0, "formatter answered 1 for a size of 0 or less");
        check_buffer(result_text, buffer_size, Outcome::kUntouched, nullptr, 0);
    } else {
        check(answer == (text != nullptr ? 1 : 0), "result formatter answer");
        check_buffer(result_text, buffer_size, text ? Outcome::kText : Outcome::kCleared, text,
                     min_size);
    }

    // The same text from the explicit settings, which read no file; a
    // settings struct of a size this library does not know leaves the buffer.
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = min_raw;
    settings.debug_api = (selector & 16) != 0 ? 1 : 0;
    ExactBuffer explicit_text(allocated);
    const int explicit_answer = pwd_policy_format_result_string_with_settings(
        &settings, result, explicit_text.data(), buffer_size);
    // The explicit settings carry the same minimum size as the stored ones, so both routes must
    // give the same answer and the same bytes.
    check(explicit_answer == answer, "formatter with settings answer");
    if (buffer_size <= 0)
        check_buffer(explicit_text, buffer_size, Outcome::kUntouched, nullptr, 0);
    else
        check_buffer(explicit_text, buffer_size, text ? Outcome::kText : Outcome::kCleared, text,
                     min_size);
    // One byte less than the real size stands for a struct layout the library does not know. A new
    // buffer is used so that any write by the refused call shows.
    settings.size = sizeof settings - 1;
    ExactBuffer refused_text(allocated);
    check(pwd_policy_format_result_string_with_settings(&settings, result, refused_text.data(),
                                                        buffer_size) == 0,
          "formatter with unknown settings answered 1");
    check_buffer(refused_text, buffer_size, Outcome::kUntouched, nullptr, 0);
    check(pwd_policy_format_result_string_with_settings(nullptr, result, refused_text.data(),
                                                        buffer_size) == 0,
          "formatter with NULL settings answered 1");

    ExactBuffer proc_text(allocated);
    const int proc_answer =
        pwd_policy_format_proc_string(result, proc_type, proc_text.data(), buffer_size);
    const char *proc_table_text = nullptr;
    // These starting values describe a refusal: answer 0 and nothing written. They stay when the
    // size is 0 or less or the proc type is out of range.
    int expected_answer = 0;
    Outcome outcome = Outcome::kUntouched;
    if (buffer_size > 0 && proc_type >= PWD_POLICY_PROC_RESULT &&
        proc_type <= PWD_POLICY_PROC_NONE) {
        const char *const *table = proc_type == PWD_POLICY_PROC_RESULT   ? kResult
                                   : proc_type == PWD_POLICY_PROC_NOTICE ? kNotice
                                   : proc_type == PWD_POLICY_PROC_ERROR  ? kError
                                                                         : nullptr;
        proc_table_text = table != nullptr ? text_of(table, result) : nullptr;
        // A proc type in range but without a table answers 1 and clears the buffer. A type with a
        // table but no text for the result, such as a notice for result 5, clears it too but
        // answers 0.
        expected_answer = table == nullptr || proc_table_text != nullptr ? 1 : 0;
        outcome = proc_table_text != nullptr ? Outcome::kText : Outcome::kCleared;
    }
    check(proc_answer == expected_answer, "proc formatter answer");
    check_buffer(proc_text, buffer_size, outcome, proc_table_text, min_size);

    check(pwd_policy_format_result_string(result, nullptr, buffer_size) == 0, "NULL buffer");
    check(pwd_policy_format_proc_string(result, proc_type, nullptr, buffer_size) == 0,
          "NULL buffer");

    // The counter is read before and after the call, and only the difference counts, so lines from
    // earlier inputs do not matter.
    const size_t before = pwd_policy_fuzz::user_access_line_count();
    pwd_policy_print_result_info(result);
    const size_t lines = pwd_policy_fuzz::user_access_line_count() - before;
    const char *line = text_of(kUserAccess, result);
    check(lines == (line != nullptr ? 1u : 0u), "user-access line count");
    // The last line is compared only if this call had to write one; otherwise it could be left
    // from an earlier call.
    if (line != nullptr)
        check(pwd_policy_fuzz::last_user_access_line() == expanded(line, min_size),
              "user-access line differs from the table");
    if ((selector & 16) == 0)
        check(pwd_policy_fuzz::debug_line_count() == debug_before, "debug line while off");
    return 0;
}
