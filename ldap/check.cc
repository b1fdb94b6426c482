// SPDX-License-Identifier: Apache-2.0
// The checks of a new password in the directory: the library's composite
// check with the settings of pwdCheckModuleArg, then the blocklist named
// there. A refusal carries the library's own text.
//
// The blocklist stays mapped between checks while the module stays loaded
// (listed in olcModuleLoad as well): it is opened again when the path names
// another file than the one mapped (a list replaced by a rename, as the
// builder writes it), and released when the module is unloaded, which is
// after every check when slapd loads it for the check alone.
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errno_text.h"
#include "module.h"
#include "module_arg.h"
#include "pwd_policy.h"
#include "pwd_policy_blocklist.h"
#include "trust_words.h"

namespace pwd_policy::ldap {
namespace {

// The longest result text the library writes, with room to spare.
constexpr size_t kResultTextSize = 512;

// The open list and the identity of the file it maps.
struct MappedList {
    pwd_blocklist *list = nullptr;
    char path[PATH_MAX] = {};
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};

    void release() noexcept {
        pwd_blocklist_close(list);
        list = nullptr;
        path[0] = '\0';
    }
    ~MappedList() { release(); }
};

// slapd calls the module under a mutex of its own; this one keeps the list
// safe from any other caller too.
pthread_mutex_t list_mutex = PTHREAD_MUTEX_INITIALIZER;
MappedList mapped;

bool same_file(const MappedList &held, const char *path, const struct stat &info) noexcept {
    return held.list != nullptr && std::strcmp(held.path, path) == 0 &&
           held.device == info.st_dev && held.inode == info.st_ino && held.size == info.st_size &&
           held.modified.tv_sec == info.st_mtim.tv_sec &&
           held.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// The list at path, mapped now or kept from an earlier check; nullptr with
// error set when it cannot be used.
const pwd_blocklist *list_at(const char *path, int &error) noexcept {
    struct stat info {};
    if (::stat(path, &info) != 0) {
        error = errno;
        mapped.release();
        return nullptr;
    }
    if (same_file(mapped, path, info)) return mapped.list;
    mapped.release();
    pwd_blocklist *list = nullptr;
    error = pwd_blocklist_open(path, &list);
    if (error != 0) return nullptr;
    mapped.list = list;
    std::snprintf(mapped.path, sizeof mapped.path, "%s", path);
    mapped.device = info.st_dev;
    mapped.inode = info.st_ino;
    mapped.size = info.st_size;
    mapped.modified = info.st_mtim;
    char line[PATH_MAX + 64];
    std::snprintf(line, sizeof line, "opened the blocklist %s (%llu passwords)", path,
                  pwd_blocklist_size(list));
    pwd_policy_ldap_log_stats(line);
    return mapped.list;
}

char *text_copy(const char *text) noexcept {
    return ::strdup(text);
}

// A text for both the user and slapd's log about a policy entry that cannot
// be used: every password is refused until it is corrected.
// Room for the longest fault: a blocklist path of PATH_MAX bytes and its
// reason, or a problem of the argument.
constexpr size_t kFaultSize = PATH_MAX + 160;
static_assert(kFaultSize >= kArgProblemSize);

char *fail_closed(const char *what) noexcept {
    char text[kFaultSize + 160];
    const int length =
        std::snprintf(text, sizeof text,
                      "The password policy cannot be applied (pwdCheckModuleArg: %s); every "
                      "password is refused until the administrator corrects the policy entry.",
                      what);
    if (length < 0) std::snprintf(text, sizeof text, "The password policy cannot be applied.");
    pwd_policy_ldap_log_error(text);
    return text_copy(text);
}

int check(const char *user, const char *password, std::string_view arg_text, char **text) noexcept {
    ModuleArg arg;
    char problem[kArgProblemSize];
    if (!parse_module_arg(arg_text, arg, problem)) {
        *text = fail_closed(problem);
        return 1;
    }
    const size_t length = std::strlen(password);
    const int result = pwd_policy_chk_pwd_safety_with_username_with_settings(
        &arg.settings, user, password, static_cast<int>(length));
    if (result != PWD_POLICY_RESULT_OK && result != PWD_POLICY_RESULT_WEAK) {
        char words[kResultTextSize] = {};
        if (pwd_policy_format_result_string_with_settings(&arg.settings, result, words,
                                                          static_cast<int>(sizeof words)) != 1 ||
            words[0] == '\0')
            std::snprintf(words, sizeof words, "The password is refused (result %d).", result);
        // The library's text ends a line on a terminal; in an LDAP result it
        // is the diagnostic message itself.
        size_t end = std::strlen(words);
        while (end > 0 && (words[end - 1] == '\n' || words[end - 1] == '\r')) words[--end] = '\0';
        *text = text_copy(words);
        return 1;
    }
    if (arg.blocklist[0] == '\0') return 0;

    pthread_mutex_lock(&list_mutex);
    int error = 0;
    const pwd_blocklist *list = list_at(arg.blocklist, error);
    const int listed = list != nullptr ? pwd_blocklist_contains(list, password, length) : -1;
    pthread_mutex_unlock(&list_mutex);
    if (list == nullptr) {
        char what[kFaultSize];
        // A path of PATH_MAX bytes is cut; the fault stays readable.
        (void)!std::snprintf(what, sizeof what, "the blocklist %s cannot be used: %s",
                             arg.blocklist,
                             error == EINVAL ? "it is not a valid list"
                                             : pwd_policy::detail::ErrnoText(error).c_str());
        *text = fail_closed(what);
        return 1;
    }
    if (listed != 0) {
        *text = text_copy(pwd_policy::blocklist::kListedPasswordText);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace pwd_policy::ldap

extern "C" int pwd_policy_ldap_check(const char *user, const char *password, const char *arg,
                                     size_t arg_len, char **text) {
    *text = nullptr;
    return pwd_policy::ldap::check(
        user, password, arg != nullptr ? std::string_view(arg, arg_len) : std::string_view{}, text);
}
