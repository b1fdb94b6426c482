// SPDX-License-Identifier: Apache-2.0
/*
 * The interface slapd's password-policy overlay (2.5) calls: check_password,
 * and init_module for a server that also lists the module in olcModuleLoad.
 * This half sees slapd's own structures: it takes the user name out of the
 * entry and writes slapd's log. The checks are in check.cc.
 *
 * slapd resolves slap_str2ad, attr_find and its log variables for the
 * module: they are the server's own symbols, so the module links no slapd
 * library (there is none), and the DN parser comes from the server's libldap.
 */
/* slapd's own order: the configured portable.h before everything. */
#include "portable.h"

#include <stdlib.h>
#include <string.h>

#include "module.h"
#include "slap.h"

/* The exported entry points (everything else is hidden); slapd declares
 * neither in a header. */
__attribute__((visibility("default"))) int check_password(char *passwd, char **text,
                                                          Entry *entry, struct berval *arg);
__attribute__((visibility("default"))) int init_module(int argc, char *argv[]);

/* Longest user name passed on; a longer uid or RDN value is refused. */
#define USER_NAME_SIZE 1024

void pwd_policy_ldap_log_error(const char *line) {
    Debug(LDAP_DEBUG_ANY, "pwd_policy_ppolicy: %s\n", line);
}

void pwd_policy_ldap_log_stats(const char *line) {
    Debug(LDAP_DEBUG_STATS, "pwd_policy_ppolicy: %s\n", line);
}

static int copy_value(const struct berval *value, char *out, size_t size) {
    if (value == NULL || value->bv_val == NULL || value->bv_len == 0 || value->bv_len >= size ||
        memchr(value->bv_val, '\0', value->bv_len) != NULL)
        return 0;
    memcpy(out, value->bv_val, value->bv_len);
    out[value->bv_len] = '\0';
    return 1;
}

/* The user's name: the entry's first uid, else the value of the first
 * attribute of its RDN. 1 found, 0 none. */
static int user_name_of(Entry *entry, char *out, size_t size) {
    AttributeDescription *uid = NULL;
    const char *why = NULL;
    LDAPRDN rdn = NULL;
    char *rest = NULL;
    int found = 0;

    if (entry == NULL) return 0;
    if (slap_str2ad("uid", &uid, &why) == LDAP_SUCCESS) {
        Attribute *values = attr_find(entry->e_attrs, uid);
        if (values != NULL && values->a_vals != NULL &&
            copy_value(&values->a_vals[0], out, size))
            return 1;
    }
    if (entry->e_name.bv_val == NULL || entry->e_name.bv_len == 0) return 0;
    if (ldap_str2rdn(entry->e_name.bv_val, &rdn, &rest, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return 0;
    if (rdn != NULL && rdn[0] != NULL) found = copy_value(&rdn[0]->la_value, out, size);
    ldap_rdnfree(rdn);
    return found;
}

static char *copy_text(const char *text) {
    return strdup(text);
}

int check_password(char *passwd, char **text, Entry *entry, struct berval *arg) {
    char user[USER_NAME_SIZE];
    int refused;

    if (text != NULL) *text = NULL;
    if (passwd == NULL || text == NULL) return 1;
    if (!user_name_of(entry, user, sizeof user)) {
        const char *dn = entry != NULL && entry->e_name.bv_val != NULL ? entry->e_name.bv_val
                                                                        : "(no entry)";
        Debug(LDAP_DEBUG_ANY,
              "pwd_policy_ppolicy: %s has no uid and no RDN value to check the password "
              "against: refused\n",
              dn);
        *text = copy_text("The password cannot be checked: the account has no user name.");
        return 1;
    }
    refused = pwd_policy_ldap_check(user, passwd, arg != NULL ? arg->bv_val : NULL,
                                    arg != NULL && arg->bv_val != NULL ? arg->bv_len : 0, text);
    return refused;
}

int init_module(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    Debug(LDAP_DEBUG_STATS, "pwd_policy_ppolicy: resident (olcModuleLoad)\n");
    return 0;
}
