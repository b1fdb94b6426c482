// SPDX-License-Identifier: Apache-2.0
/* The blocklist header compiles as C99 and its functions link and answer. */
#include <errno.h>
#include <stdio.h>

#include "pwd_policy_blocklist.h"

// Calls the blocklist functions from C, first with a missing file and a null list, then with the
// real list named on the command line. Exit status 2 means the argument is absent, 1 a failed
// check.
int main(int argc, char **argv) {
    pwd_blocklist *list = NULL;
    int opened;
    const int missing = pwd_blocklist_open("/nonexistent/blocklist.pwbl", &list);
    if (missing != ENOENT || list != NULL) {
        fprintf(stderr, "open of a missing file: %d\n", missing);
        return 1;
    }
    if (pwd_blocklist_contains(NULL, "x", 1) != -1 || pwd_blocklist_size(NULL) != 0ULL) {
        fprintf(stderr, "null list not refused\n");
        return 1;
    }
    pwd_blocklist_close(NULL);
    if (argc != 2) return 2;
    /* argv[1]: a list that holds "password1". */
    opened = pwd_blocklist_open(argv[1], &list);
    // "Password1" must be found through the entry "password1", so the lookup has to ignore that
    // capital.
    if (opened != 0 || pwd_blocklist_contains(list, "Password1", 9) != 1 ||
        pwd_blocklist_contains(list, "password2", 9) != 0 || pwd_blocklist_size(list) == 0ULL) {
        fprintf(stderr, "%s: open %d, lookups wrong\n", argv[1], opened);
        // After a failed open the list may still be NULL, which close accepts, as called above.
        pwd_blocklist_close(list);
        return 1;
    }
    pwd_blocklist_close(list);
    return 0;
}
