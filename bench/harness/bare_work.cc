// SPDX-License-Identifier: Apache-2.0
#include "bare_work.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "pwd_policy.h"

namespace pwd_policy_bench {

namespace {

// The bare path build: $TMPDIR (or /tmp) followed directly by the name.
// Inlined so that the bare reads pay for it as the library's getters do.
inline bool bare_path(const char *name, char (&path)[PWD_POLICY_PATH_SIZE]) noexcept {
    const char *prefix = std::getenv("TMPDIR");
    if (prefix == nullptr) prefix = "/tmp";
    const std::size_t prefix_size = std::strlen(prefix);
    const std::size_t name_size = std::strlen(name);
    // The sum must stay below the buffer size because the second copy also moves the terminating
    // null. With the "/tmp" prefix, a name may have at most PWD_POLICY_PATH_SIZE - 5 bytes.
    if (prefix_size + name_size >= sizeof path) return false;
    std::memcpy(path, prefix, prefix_size);
    std::memcpy(path + prefix_size, name, name_size + 1);
    return true;
}

}  // namespace

// Returns the first byte of the setting, 0 for an empty file, or -1 when the path does not fit or
// the file cannot be opened.
int bare_settings_read(const char *name) noexcept {
    char path[PWD_POLICY_PATH_SIZE];
    if (!bare_path(name, path)) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    char content[22] = {};
    // A file of 22 bytes or more is not read at all, so the zeroed buffer makes the result 0.
    if (::fstat(fd, &info) == 0 && info.st_size >= 0 && info.st_size < 22 &&
        ::read(fd, content, static_cast<std::size_t>(info.st_size)) < 0)
        content[0] = 0;
    ::close(fd);
    return content[0];
}

// Saves the fstat call by asking for 22 bytes at once, so a longer file still yields its first
// byte here, where bare_settings_read gives 0.
int bare_settings_read_without_size_query(const char *name) noexcept {
    char path[PWD_POLICY_PATH_SIZE];
    if (!bare_path(name, path)) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char content[23] = {};
    if (::read(fd, content, 22) < 0) content[0] = 0;
    ::close(fd);
    return content[0];
}

// Each pass opens the file anew; if it cannot be opened, three gates sum to -3.
int bare_debug_gates(int count) noexcept {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += bare_settings_read(PWD_POLICY_ENV_DEBUG_API);
    return sum;
}

int bare_pbkdf2_sha256(const char *password, const char *salt, int iterations) noexcept {
    // SHA-256 yields 32 bytes per PBKDF2 block, so 40 bytes take two blocks and run the full
    // iteration count twice.
    unsigned char derived[40];
    const int ok = PKCS5_PBKDF2_HMAC(password, static_cast<int>(std::strlen(password)),
                                     reinterpret_cast<const unsigned char *>(salt),
                                     static_cast<int>(std::strlen(salt)), iterations, EVP_sha256(),
                                     static_cast<int>(sizeof derived), derived);
    return ok + derived[0];
}

}  // namespace pwd_policy_bench
