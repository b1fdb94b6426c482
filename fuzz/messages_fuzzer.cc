// The message formatters with arbitrary results, proc types and buffer sizes:
// answers are 1 or 0, texts stay inside the buffer and are terminated, and a
// refused call leaves the buffer untouched.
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

void check_written(int answer, const ExactBuffer &buffer, int size) {
    check(answer == 0 || answer == 1, "formatter answer");
    if (size <= 0) {
        check(answer == 0 && buffer.untouched(), "formatter wrote with a size of 0 or less");
        return;
    }
    if (!buffer.untouched()) check(buffer.terminated(), "text not terminated");
    if (answer == 1 && size >= 2)
        check(buffer.text_length() <= static_cast<size_t>(size) - 2, "text longer than size - 2");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t selector = input.byte();
    // Small results and proc types most of the time, any int otherwise.
    const int result = (selector & 1) ? input.int32() : input.byte() % 12 - 1;
    const int proc_type = (selector & 2) ? input.int32() : input.byte() % 6 - 1;
    const int buffer_size = (selector & 4)
                                ? static_cast<int8_t>(input.byte())
                                : static_cast<int>(input.byte() | (input.byte() & 1) << 8);
    pwd_policy_set_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE,
                            (selector & 8) ? input.int32() : input.byte());

    const size_t allocated = buffer_size > 0 ? static_cast<size_t>(buffer_size) : 0;
    ExactBuffer result_text(allocated);
    check_written(pwd_policy_format_result_string(result, result_text.data(), buffer_size),
                  result_text, buffer_size);

    ExactBuffer proc_text(allocated);
    const int answer =
        pwd_policy_format_proc_string(result, proc_type, proc_text.data(), buffer_size);
    check_written(answer, proc_text, buffer_size);
    if (proc_type < 1 || proc_type > 4)
        check(answer == 0 && proc_text.untouched(), "unknown proc type");

    check(pwd_policy_format_result_string(result, nullptr, buffer_size) == 0, "NULL buffer");
    check(pwd_policy_format_proc_string(result, proc_type, nullptr, buffer_size) == 0,
          "NULL buffer");

    const size_t before = pwd_policy_fuzz::user_access_line_count();
    pwd_policy_print_result_info(result);
    const size_t lines = pwd_policy_fuzz::user_access_line_count() - before;
    const bool rejection =
        result == 1 || result == 2 || result == 3 || result == 5 || result == 7 || result == 9;
    check(lines == (rejection ? 1u : 0u), "user-access line count");
    return 0;
}
