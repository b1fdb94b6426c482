// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
int rp_lib_answer(void);
int main(void) {
    // Needs no dlopen: the reference to the library is direct.
    printf("%d\n", rp_lib_answer());
    return 0;
}
