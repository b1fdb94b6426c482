// SPDX-License-Identifier: Apache-2.0
// The message functions take no heap memory. Counted through the sanitizer
// allocator's hooks, so this runs in the sanitizer build only.
#include "allocation_counter.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using MessagesHeapUseTest = SettingsTest;

TEST_F(MessagesHeapUseTest, NoAllocationForAnyResultOrFamily) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are counted in the sanitizer build only";
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
    for (int debug = 0; debug <= 1; ++debug) {
        set(PWD_POLICY_ENV_DEBUG_API, debug);
        AllocationCounter counter;
        char buffer[200];
        for (int result = -1; result <= 10; ++result) {
            pwd_policy_print_result_info(result);
            pwd_policy_format_result_string(result, buffer, sizeof buffer);
            pwd_policy_format_result_string(result, buffer, 3);
            pwd_policy_format_result_string(result, nullptr, 0);
            for (int proc_type = 0; proc_type <= 5; ++proc_type) {
                pwd_policy_format_proc_string(result, proc_type, buffer, sizeof buffer);
                pwd_policy_format_proc_string(result, proc_type, buffer, -1);
            }
        }
        EXPECT_TRUE(counter.allocations().empty()) << "debug " << debug;
    }
}

}  // namespace
}  // namespace pwd_policy_test
