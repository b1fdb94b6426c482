// SPDX-License-Identifier: Apache-2.0
int rp_lib_answer(void);
int rp_module_answer(void);
int rp_module_answer(void) {
    // Hands on the library's 42, so calling this exercises both objects.
    return rp_lib_answer();
}
