// SPDX-License-Identifier: Apache-2.0
#include "directory_ldap.h"

#include <fcntl.h>
#include <ldap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errno_text.h"
#include "unique_fd.h"
#include "wiped_buffer.h"

namespace pwd_policy::tool {
namespace {

// A bind password is a line; anything far longer is no password file.
constexpr size_t kMaxPasswordFile = 1024;
// How long to wait for a server before saying it cannot be reached, and for
// an answer to one operation.
constexpr int kConnectSeconds = 5;
// Set as the handle's default in connect before the bind, so it limits the wait for the bind's
// answer too. The searches pass no timeout of their own and rely on it.
constexpr int kOperationSeconds = 30;

// Frees a whole search result. The entries that ldap_first_entry and ldap_next_entry return point
// into that result, so they must not be used after the Message that owns it is gone.
struct MessageFree {
    void operator()(LDAPMessage *message) const { ldap_msgfree(message); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFree>;

// Frees the array and each value in it. The unique_ptr is declared over struct berval *, so the
// pointer it holds is the struct berval ** that libldap returns.
struct ValuesFree {
    void operator()(struct berval **values) const { ldap_value_free_len(values); }
};

// Every value of attributes in entry, into read, in the order asked.
void take_values(LDAP *handle, LDAPMessage *entry, const std::vector<std::string> &attributes,
                 DirectoryEntry &read) {
    // Values are stored under the name asked for, not the server's spelling, so later exact
    // comparisons of names work.
    for (const std::string &name : attributes) {
        const std::unique_ptr<struct berval *, ValuesFree> values(
            ldap_get_values_len(handle, entry, name.c_str()));
        // An attribute that the entry lacks, or that the server does not show, leaves no value
        // behind; callers see it as absent rather than empty.
        if (!values) continue;
        // The array ends with a null pointer. The length comes from bv_len because a value may
        // hold NUL bytes.
        for (struct berval **value = values.get(); *value != nullptr; ++value)
            read.values.push_back({name, std::string((*value)->bv_val, (*value)->bv_len)});
    }
}

// What the directory said beside the result code, when anything.
std::string diagnostic(LDAP *handle) {
    // The message belongs to the last operation on the handle, so this has to run before another
    // operation replaces it. libldap hands out a copy, which is freed here.
    char *text = nullptr;
    std::string said;
    if (ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &text) == LDAP_OPT_SUCCESS &&
        text != nullptr) {
        if (*text != '\0') said = text;
        ldap_memfree(text);
    }
    return said;
}

// The C array of attribute names that libldap takes, over names.
std::vector<char *> name_array(const std::vector<std::string> &names) {
    // The pointers lead into names, which must outlive the array and stay unchanged while libldap
    // uses it. The cast only satisfies the C signature.
    std::vector<char *> array;
    for (const std::string &name : names) array.push_back(const_cast<char *>(name.c_str()));
    // libldap finds the end of the list by this null pointer.
    array.push_back(nullptr);
    return array;
}

// Opens the file first and then checks the open descriptor, so that the file examined is the file
// read even if the path is changed in between. On success the password is the first length bytes
// of the buffer, with no NUL after it; on failure error says why.
bool read_password(const std::string &path, detail::WipedBuffer<kMaxPasswordFile + 1> &password,
                   size_t &length, std::string &error) {
    // O_NOFOLLOW makes a symbolic link as the last path component fail with ELOOP. O_NONBLOCK
    // keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one; both kinds are then refused as not regular.
    const detail::UniqueFd file(::open(
        path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | detail::kBaseOpenFlags));
    if (!file.valid()) {
        // Saved at once, since building the message may change errno.
        const int err = errno;
        error = err == ELOOP ? "refusing the password file " + path + ": it is a symbolic link"
                             : "cannot open the password file " + path + ": " +
                                   detail::ErrnoText(err).c_str();
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error =
            "cannot examine the password file " + path + ": " + detail::ErrnoText(errno).c_str();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "refusing the password file " + path + ": it is not a regular file";
        return false;
    }
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        error = "refusing the password file " + path + ": it belongs to uid " +
                std::to_string(info.st_uid) + ", not to root or you; chown it";
        return false;
    }
    // Any permission bit for group or others is enough to refuse: 0640 & 077 is 040, while 0600
    // and 0400 give 0.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        error = "refusing the password file " + path + ": its mode is " + mode +
                ", so others may read it; make it 0600 (chmod 0600 " + path + ")";
        return false;
    }
    // The buffer is one byte larger than the limit, so filling it proves that the file is too
    // long: 1024 bytes leave one byte free and pass, a 1025th is refused. The limit covers the
    // whole file, not just its first line.
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(file.get(), password.data() + got, password.size() - got);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing was lost, so it is tried
            // again.
            if (errno == EINTR) continue;
            error =
                "cannot read the password file " + path + ": " + detail::ErrnoText(errno).c_str();
            return false;
        }
        got += static_cast<size_t>(n);
        if (got == password.size()) {
            error = "refusing the password file " + path + ": more than " +
                    std::to_string(kMaxPasswordFile) + " bytes; it holds one line, the password";
            return false;
        }
    }
    // The first line, without its line end.
    length = 0;
    while (length < got && password.data()[length] != '\n') ++length;
    // Takes off the carriage return of a CRLF line end: "secret\r\n" gives a length of 6.
    if (length > 0 && password.data()[length - 1] == '\r') --length;
    if (std::memchr(password.data(), '\0', length) != nullptr) {
        error = "refusing the password file " + path + ": a NUL byte in the password";
        return false;
    }
    // In LDAP a simple bind with a DN and an empty password is an unauthenticated bind, which a
    // server may accept as anonymous. Stopping here keeps such a success from passing for a bind
    // as the DN.
    if (length == 0) {
        error = "the password file " + path + " is empty; its first line is the bind password";
        return false;
    }
    return true;
}

}  // namespace

// Closes the connection and frees the handle, whether or not a bind took place. Since the
// unique_ptr holds the only ownership, a Directory can be moved but not copied.
void Directory::Unbind::operator()(LDAP *handle) const {
    ldap_unbind_ext_s(handle, nullptr, nullptr);
}

// Escapes one value, not a whole filter, whose own parentheses would be escaped as well. The value
// "a*b" becomes "a\2ab": '*' is 0x2a, written as its high and then its low hex digit. Other bytes,
// UTF-8 included, pass unchanged.
std::string escape_filter_value(const std::string &value) {
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            escaped += '\\';
            escaped += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
            escaped += kHex[static_cast<unsigned char>(c) & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Sets up the handle, then binds in one of two ways depending on whether bind_dn is empty. Nothing
// is sent before the bind, so an unreachable server shows up as a bind error and not earlier.
std::optional<Directory> Directory::connect(const ConnectOptions &options, std::string &error,
                                            Fault &fault) {
    // Holds until the bind has been tried, so the early returns for the URI and the password file
    // report the caller's input without setting it themselves.
    fault = Fault::kInput;
    LDAP *raw = nullptr;
    int code = ldap_initialize(&raw, options.uri.c_str());
    if (code != LDAP_SUCCESS || raw == nullptr) {
        error = "cannot use the URI '" + options.uri + "': " + ldap_err2string(code) +
                "; give ldap://HOST:PORT/, ldaps://HOST/ or ldapi:///";
        return std::nullopt;
    }
    // From here the handle is released on every return; raw is only borrowed for the calls below.
    std::unique_ptr<LDAP, Unbind> handle(raw);
    const int version = LDAP_VERSION3;
    // SASL binds exist only in version 3 of the protocol, so the version must be set before the
    // bind.
    ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
    struct timeval connect_limit {
        kConnectSeconds, 0
    };
    ldap_set_option(raw, LDAP_OPT_NETWORK_TIMEOUT, &connect_limit);
    struct timeval operation_limit {
        kOperationSeconds, 0
    };
    ldap_set_option(raw, LDAP_OPT_TIMEOUT, &operation_limit);
    // Referrals are not followed to other servers, so operations stay on the connection that was
    // bound. A referral result is then a code other than success and takes the failure path.
    ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);

    std::string who;
    if (options.bind_dn.empty()) {
        // The server takes the identity from the socket's peer credentials:
        // no credentials go with the bind.
        who = "SASL EXTERNAL";
        // The server may answer "in progress" to the first step; an empty
        // second step (no authorization identity of our own) completes it.
        char empty[] = "";
        // The pointer is not null although the length is 0: libldap treats a null bv_val as
        // credentials left out, not as empty ones.
        struct berval none = {0, empty};
        code = ldap_sasl_bind_s(raw, nullptr, "EXTERNAL", &none, nullptr, nullptr, nullptr);
        // At most two further steps are sent. If the server still answers "in progress", that code
        // is handled below as a failed bind.
        for (int step = 0; code == LDAP_SASL_BIND_IN_PROGRESS && step < 2; ++step)
            code = ldap_sasl_bind_s(raw, nullptr, "EXTERNAL", &none, nullptr, nullptr, nullptr);
    } else {
        who = options.bind_dn;
        detail::WipedBuffer<kMaxPasswordFile + 1> password;
        size_t length = 0;
        if (!read_password(options.password_file, password, length, error)) return std::nullopt;
        struct berval secret = {length, password.data()};
        // libldap copies the password into the request it sends and frees
        // that copy itself; this buffer is wiped on the way out.
        code = ldap_sasl_bind_s(raw, options.bind_dn.c_str(), LDAP_SASL_SIMPLE, &secret, nullptr,
                                nullptr, nullptr);
    }
    // The input was usable; whatever went wrong from here on is the directory's doing.
    fault = Fault::kDirectory;
    if (code != LDAP_SUCCESS) {
        // Read before returning, because the handle that holds the message is freed on return.
        const std::string said = diagnostic(raw);
        const std::string server_said = said.empty() ? "" : " (the server says: " + said + ")";
        switch (code) {
            case LDAP_SERVER_DOWN:
            case LDAP_CONNECT_ERROR:
            case LDAP_TIMEOUT:
                error = "cannot reach the directory at " + options.uri + ": " +
                        ldap_err2string(code) + "; check the URI and that slapd is running there";
                break;
            case LDAP_INVALID_CREDENTIALS:
                error =
                    "the directory at " + options.uri + " refused the bind as " + who +
                    ": invalid credentials; check --bind-dn and the password in --password-file";
                break;
            case LDAP_AUTH_METHOD_NOT_SUPPORTED:
            case LDAP_INAPPROPRIATE_AUTH:
            case LDAP_INSUFFICIENT_ACCESS:
            case LDAP_UNWILLING_TO_PERFORM:
                error = "the directory at " + options.uri + " refused the bind as " + who + ": " +
                        ldap_err2string(code) + server_said +
                        (options.bind_dn.empty()
                             ? "; SASL EXTERNAL works over ldapi:/// only, and the server must map "
                               "your peer identity (olcAuthzRegexp); otherwise give --bind-dn and "
                               "--password-file"
                             : "; check --bind-dn and that the server allows simple binds");
                return std::nullopt;
            default:
                error = "the bind as " + who + " to " + options.uri +
                        " failed: " + ldap_err2string(code) + server_said;
                break;
        }
        return std::nullopt;
    }
    // The identity goes along so that failure() can name it when access is refused later.
    return Directory(std::move(handle), options.uri, who);
}

// Must be called right after the failed operation, since diagnostic() reads the handle's latest
// message. The result code picks the hint: a missing parent while adding, for example, gives
// "creating DN failed: No such object" followed by the advice to check the DN.
std::string Directory::failure(int code, const std::string &what, const std::string &dn) const {
    const std::string said = diagnostic(handle_.get());
    const std::string server_said = said.empty() ? "" : " (the server says: " + said + ")";
    std::string text = what + " " + dn + " failed: " + ldap_err2string(code) + server_said;
    switch (code) {
        case LDAP_INSUFFICIENT_ACCESS:
            return text + "; " + who_ +
                   " may not do this: bind as a DN that the directory's access rules (olcAccess) "
                   "let write there, such as its root DN";
        case LDAP_NO_SUCH_OBJECT:
            return text + "; check the DN (and that its parent entries exist)";
        case LDAP_UNDEFINED_TYPE:
        case LDAP_OBJECT_CLASS_VIOLATION:
            return text +
                   "; the directory needs the ppolicy overlay's schema (olcModuleLoad: ppolicy)";
        case LDAP_SERVER_DOWN:
        case LDAP_TIMEOUT:
            return text + "; the connection to " + uri_ + " was lost: check that slapd is running";
        default:
            return text;
    }
}

std::optional<DirectoryEntry> Directory::read(const std::string &dn,
                                              const std::vector<std::string> &attributes,
                                              std::string &error) {
    // An empty error is how the caller tells a missing entry from a failed read, so text left from
    // an earlier call must go.
    error.clear();
    std::vector<char *> names = name_array(attributes);
    LDAPMessage *raw = nullptr;
    const int code =
        ldap_search_ext_s(handle_.get(), dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)",
                          names.data(), 0, nullptr, nullptr, nullptr, 0, &raw);
    // Takes ownership before the code is looked at, because libldap can deliver a result message
    // along with an error.
    const Message result(raw);
    if (code == LDAP_NO_SUCH_OBJECT) return std::nullopt;
    if (code != LDAP_SUCCESS) {
        error = failure(code, "reading", dn);
        return std::nullopt;
    }
    LDAPMessage *entry = ldap_first_entry(handle_.get(), raw);
    // The search can succeed and yet return nothing, for instance when access rules hide the
    // entry. That counts as no such entry.
    if (entry == nullptr) return std::nullopt;
    DirectoryEntry read;
    read.dn = dn;
    take_values(handle_.get(), entry, attributes, read);
    return read;
}

// The filter is sent as given, so text from outside has to pass through escape_filter_value before
// it is put in.
bool Directory::search(const std::string &base, const std::string &filter,
                       const std::vector<std::string> &attributes,
                       std::vector<DirectoryEntry> &found, std::string &error) {
    found.clear();
    std::vector<char *> names = name_array(attributes);
    LDAPMessage *raw = nullptr;
    const int code =
        ldap_search_ext_s(handle_.get(), base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(),
                          names.data(), 0, nullptr, nullptr, nullptr, 0, &raw);
    const Message result(raw);
    // A partial result also ends here: when the server stops at a size limit, the entries already
    // received are dropped and found stays empty.
    if (code != LDAP_SUCCESS) {
        error = failure(code, "searching under", base);
        return false;
    }
    for (LDAPMessage *entry = ldap_first_entry(handle_.get(), raw); entry != nullptr;
         entry = ldap_next_entry(handle_.get(), entry)) {
        DirectoryEntry read;
        char *dn = ldap_get_dn(handle_.get(), entry);
        // An entry whose DN cannot be read is still returned, with an empty dn.
        if (dn != nullptr) {
            read.dn = dn;
            ldap_memfree(dn);
        }
        take_values(handle_.get(), entry, attributes, read);
        found.push_back(std::move(read));
    }
    return true;
}

namespace {

// The LDAPMod array of libldap over a copy of changes, which it holds for
// as long as the array is in use.
class ModArray {
  public:
    // Builds three levels of pointers: the list, the LDAPMod structs and their value arrays, which
    // lead into the strings of changes_. Copying the object would leave the copy's pointers aimed
    // at the original.
    explicit ModArray(std::vector<DirectoryChange> changes) : changes_(std::move(changes)) {
        // Both vectors get their full size first, because growing them later would move elements
        // whose addresses have been taken.
        mods_.resize(changes_.size());
        values_.resize(changes_.size());
        for (size_t i = 0; i < changes_.size(); ++i) {
            for (const std::string &value : changes_[i].values)
                values_[i].push_back(const_cast<char *>(value.c_str()));
            // A change without values ends up with just this null pointer; with LDAP_MOD_REPLACE
            // that removes the attribute.
            values_[i].push_back(nullptr);
            mods_[i].mod_op =
                changes_[i].kind == DirectoryChange::kAdd ? LDAP_MOD_ADD : LDAP_MOD_REPLACE;
            mods_[i].mod_type = const_cast<char *>(changes_[i].name.c_str());
            // These are C strings, so a value ends at its first NUL byte.
            mods_[i].mod_values = values_[i].data();
        }
        for (LDAPMod &mod : mods_) pointers_.push_back(&mod);
        pointers_.push_back(nullptr);
    }
    LDAPMod **get() { return pointers_.data(); }

  private:
    const std::vector<DirectoryChange> changes_;
    std::vector<LDAPMod> mods_;
    std::vector<std::vector<char *>> values_;
    std::vector<LDAPMod *> pointers_;
};

// values grouped by attribute, in the order of their first value.
std::vector<DirectoryChange> grouped(const DirectoryValues &values, DirectoryChange::Kind kind) {
    // An add request lists each attribute once with all its values, so two objectClass values
    // become one change holding both.
    std::vector<DirectoryChange> changes;
    for (const DirectoryValue &value : values) {
        // The pointer is looked up afresh for each value, since push_back may move the elements.
        DirectoryChange *into = nullptr;
        for (DirectoryChange &change : changes)
            if (change.name == value.name) into = &change;
        if (into == nullptr) {
            changes.push_back({kind, value.name, {}});
            into = &changes.back();
        }
        into->values.push_back(value.value);
    }
    return changes;
}

}  // namespace

bool Directory::add(const std::string &dn, const DirectoryValues &values, std::string &error) {
    ModArray mods(grouped(values, DirectoryChange::kAdd));
    const int code = ldap_add_ext_s(handle_.get(), dn.c_str(), mods.get(), nullptr, nullptr);
    if (code != LDAP_SUCCESS) {
        error = failure(code, "creating", dn);
        return false;
    }
    return true;
}

bool Directory::modify(const std::string &dn, const std::vector<DirectoryChange> &changes,
                       std::string &error) {
    // All changes travel in one request, which LDAP applies as a whole or not at all, in the order
    // given.
    ModArray mods(changes);
    const int code = ldap_modify_ext_s(handle_.get(), dn.c_str(), mods.get(), nullptr, nullptr);
    if (code != LDAP_SUCCESS) {
        error = failure(code, "changing", dn);
        return false;
    }
    return true;
}

}  // namespace pwd_policy::tool
