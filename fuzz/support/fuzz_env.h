// SPDX-License-Identifier: Apache-2.0
// What every fuzz target shares: a private settings directory with the API
// debug switch on (so that every diagnostic is formatted), and a log sink that
// formats each line and stops on a malformed call.
#ifndef PWD_POLICY_FUZZ_ENV_H
#define PWD_POLICY_FUZZ_ENV_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace pwd_policy_fuzz {

// Creates pwdp-fuzz-XXXXXX/libpub/pwd_policy on a tmpfs (/dev/shm; else under
// $PWD_FUZZ_SETTINGS_PARENT, $TMPDIR or /tmp), points TMPDIR at it and
// switches diagnostics on; the directories of runs that have ended are
// removed. Call once, from LLVMFuzzerInitialize.
void init_env();

// Full path of an env file name under the fuzzer's TMPDIR.
std::string env_path(const char *name);

// Writes exactly these bytes into the env file (created or truncated).
void write_env_file(const char *name, const uint8_t *data, size_t size);

// Number of log calls so far, of each level.
size_t debug_line_count();
size_t user_access_line_count();
// The last user-access line, formatted.
const std::string &last_user_access_line();

// Switches the diagnostics on or off (the API debug env file holds 1 or 0).
void set_diagnostics(bool on);
// To be called after the debug env file was written some other way: with
// an unknown content, or (noted) with one that reads as raw.
void forget_diagnostics();
void noted_diagnostics(int raw);

// pwd_policy_set_env_info, skipped when the file already holds the value
// (written by this function before): each write costs a file, a sync and a
// rename. For the targets whose settings nothing else writes. While the
// settings are read from memory the value is only noted, and the file is
// written once an input reads the files again.
void set_setting(const char *name, int value);

// Where the library's getters take the settings from during one input. Each
// getter otherwise opens, reads and closes its env file on every call, which
// bounds a target by three system calls a check. From memory, the getters
// answer with the values set_setting and set_diagnostics gave (through
// setting_source.cc, which this build links in place of the library's): the
// same mapping and the same code above it, at the checks' own speed. A
// target that sets its settings only through those two calls takes them
// from the files for one input in 64 and from memory for the rest
// (choose_settings_source), so that the files stay fuzzed and both give the
// same answers. One in 64, as an input through the files, which first writes
// the values changed meanwhile, costs as much as some fifty from memory.
enum class SettingsFrom { kFiles, kMemory };
void read_settings_from(SettingsFrom source);
// At the start of an input: the files for one input in 64, by the sum of
// its bytes (the same input always takes the same way), else memory.
void choose_settings_source(const uint8_t *data, size_t size);
// The value the getters take from memory for the env file name: false while
// the settings are read from the files, or for a name never set.
bool setting_in_memory(const char *name, int &raw);

// Texts the calls of one input are given that must never reach a log line:
// passwords, salts and stored texts. A %s argument of any line that holds one
// of them (4 bytes or longer), or that points into one, is a finding. Texts
// that a line may show are named as public (a user name): an argument that is
// exactly one of them is let through. Lives until the input is done.
class SecretScope {
  public:
    SecretScope() = default;
    SecretScope(const SecretScope &) = delete;
    SecretScope &operator=(const SecretScope &) = delete;
    ~SecretScope();
    void secret(const std::string &text);
    void secret(const char *text, size_t size);
    void public_text(const std::string &text);
};

// Stops the run with a finding: the fuzzer saves the input.
[[noreturn]] void fail(const char *what);

// A byte reader over the fuzzer's input.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    int32_t int32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        return static_cast<int32_t>(value);
    }
    // Up to max bytes, cut at a NUL or a newline in the input (the separator is
    // consumed), as a text without NUL.
    std::string text(size_t max = 512) {
        std::string out;
        while (size_ > 0 && out.size() < max) {
            const char c = static_cast<char>(byte());
            if (c == '\0' || c == '\n') break;
            out.push_back(c);
        }
        return out;
    }
    // The rest of the input, NUL bytes removed.
    std::string rest() {
        std::string out;
        while (size_ > 0) {
            const char c = static_cast<char>(byte());
            if (c != '\0') out.push_back(c);
        }
        return out;
    }

  private:
    const uint8_t *data_;
    size_t size_;
};

}  // namespace pwd_policy_fuzz

#endif
