// SPDX-License-Identifier: Apache-2.0
// The names of temporary files, and which of them a dead writer left.
#include "temp_names.h"

#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "parse_decimal.h"

namespace pwd_policy::detail {
namespace {

// The counts this process has drawn for kWriterId names.
std::atomic<unsigned> temp_names_drawn{0};

constexpr std::string_view kHiddenInfix = ".tmp-";
constexpr size_t kRandomLetters = 6;

}  // namespace

int temp_name_prefix(std::string_view base, TempNames names, char *out, size_t size) noexcept {
    const int length =
        names == TempNames::kHidden
            ? std::snprintf(out, size, ".%.*s%.*s", static_cast<int>(base.size()), base.data(),
                            static_cast<int>(kHiddenInfix.size()), kHiddenInfix.data())
            : std::snprintf(out, size, "%.*s.", static_cast<int>(base.size()), base.data());
    return length > 0 && static_cast<size_t>(length) < size ? length : -1;
}

bool make_temp_name(std::string_view base, TempNames names, char (&temp)[NAME_MAX + 1]) noexcept {
    const int prefix = temp_name_prefix(base, names, temp, sizeof temp);
    if (prefix < 0) return false;
    const size_t room = sizeof temp - static_cast<size_t>(prefix);
    char *const unique = temp + prefix;
    if (names == TempNames::kWriterId) {
        const int length = std::snprintf(unique, room, "%ld.%u", static_cast<long>(::getpid()),
                                         temp_names_drawn.fetch_add(1));
        return length > 0 && static_cast<size_t>(length) < room;
    }
    if (room <= kRandomLetters) return false;
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLetters] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // No entropy yet: the process id and a count are unique enough, as
        // the name is made with O_EXCL.
        unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u +
                         temp_names_drawn.fetch_add(1) * 40503u;
        for (unsigned char &byte : random) {
            byte = static_cast<unsigned char>(value);
            value = value * 1103515245u + 12345u;
        }
    }
    for (size_t i = 0; i < kRandomLetters; ++i)
        unique[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    unique[kRandomLetters] = '\0';
    return true;
}

namespace {

// Six letters or digits, as make_temp_name draws them.
bool is_random_tail(std::string_view rest) noexcept {
    if (rest.size() != kRandomLetters) return false;
    for (const char c : rest)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A kWriterId name of base whose writer is gone: a process that no longer
// exists, or this process's own id with a count it has not drawn (a process
// that had this id before).
bool writer_is_gone(std::string_view rest) noexcept {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const auto pid = parse_decimal(rest.substr(0, dot), 1, INT_MAX);
    const auto count = parse_decimal(rest.substr(dot + 1), 0, UINT_MAX);
    if (!pid || !count) return false;
    if (*pid == ::getpid()) return static_cast<unsigned>(*count) >= temp_names_drawn.load();
    return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool is_stale_temp(std::string_view rest, TempNames names) noexcept {
    return names == TempNames::kWriterId ? writer_is_gone(rest) : is_random_tail(rest);
}

}  // namespace pwd_policy::detail
