// SPDX-License-Identifier: Apache-2.0
// The directory commands' connection to the directory, through libldap: a
// simple bind with a password read from a trusted file, or SASL EXTERNAL
// over ldapi:///. Every failure comes back as a text that says what went
// wrong and what to do.
#ifndef PWD_POLICY_TOOL_DIRECTORY_LDAP_H
#define PWD_POLICY_TOOL_DIRECTORY_LDAP_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory_mapping.h"

struct ldap;

namespace pwd_policy::tool {

struct ConnectOptions {
    std::string uri;
    std::string bind_dn;        // empty: SASL EXTERNAL
    std::string password_file;  // with bind_dn
};

// An entry found by a search: its DN and the values asked for.
struct DirectoryEntry {
    std::string dn;
    DirectoryValues values;
};

// One change of a modify: replace (every value given; none removes the
// attribute) or add values.
struct DirectoryChange {
    enum Kind { kReplace, kAdd } kind;
    std::string name;
    std::vector<std::string> values;
};

class Directory {
  public:
    // Connects and binds; nullopt with error on a failure. The bind password
    // is the first line of options.password_file, which must be a regular
    // file of root's or the effective user's with no access for group or
    // others; the buffer that held it is wiped.
    // fault says whose the failure is: the caller's input (the URI, the
    // password file) or the directory's (unreachable, the bind refused).
    enum class Fault { kInput, kDirectory };
    static std::optional<Directory> connect(const ConnectOptions &options, std::string &error,
                                            Fault &fault);

    // The entry at dn with the attributes named (objectClass included when
    // asked for): nullopt with an empty error when there is no such entry.
    std::optional<DirectoryEntry> read(const std::string &dn,
                                       const std::vector<std::string> &attributes,
                                       std::string &error);
    // The entries under base that match filter.
    bool search(const std::string &base, const std::string &filter,
                const std::vector<std::string> &attributes, std::vector<DirectoryEntry> &found,
                std::string &error);
    bool add(const std::string &dn, const DirectoryValues &values, std::string &error);
    bool modify(const std::string &dn, const std::vector<DirectoryChange> &changes,
                std::string &error);

    const std::string &uri() const { return uri_; }

  private:
    struct Unbind {
        void operator()(struct ldap *handle) const;
    };
    Directory(std::unique_ptr<struct ldap, Unbind> handle, std::string uri, std::string who)
        : handle_(std::move(handle)), uri_(std::move(uri)), who_(std::move(who)) {}
    std::string failure(int code, const std::string &what, const std::string &dn) const;

    std::unique_ptr<struct ldap, Unbind> handle_;
    std::string uri_;
    std::string who_;  // the bind DN, or "SASL EXTERNAL"
};

// The filter value escaped as a filter assertion needs ("*", "(", ")", "\",
// NUL as \2a, \28, \29, \5c, \00).
std::string escape_filter_value(const std::string &value);

}  // namespace pwd_policy::tool

#endif
