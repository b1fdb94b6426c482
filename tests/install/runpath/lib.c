// SPDX-License-Identifier: Apache-2.0
int rp_lib_answer(void);
int rp_lib_answer(void) {
    return 42;
}
