// SPDX-License-Identifier: Apache-2.0
// The blocklist builder against a set model. The input gives the options
// (format, --min-count, --memory, --skip-bad) and one or two input files;
// the target may add many generated entries, so that a small memory budget
// forces sorted runs to disk and their merge. The model reads the inputs by
// the rules of the word-list and SHA1HEX:COUNT formats, keeps the set of
// listed passwords (or 64-bit hash prefixes), and says whether the build must
// fail and at which line, how many lines, entries and counted-out lines the
// summary holds, and what every lookup in the written list answers: a word
// given as text is in the set as given and ASCII-folded, and a password is
// listed when it or its ASCII-folded form is in the set.
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "builder.h"
#include "model_sha1.h"
#include "pwd_policy_blocklist.h"

namespace {

namespace blocklist = pwd_policy::blocklist;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

std::string work_dir;

void write_file(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write an input file");
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) fail("short write of an input file");
        done += static_cast<size_t>(wrote);
    }
    ::close(fd);
}

std::string read_file(const std::string &path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return bytes;
}

std::string sha1_hex(const std::string &password, bool upper) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(reinterpret_cast<const unsigned char *>(password.data()),
                                password.size(), digest);
    const char *const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex(2 * SHA_DIGEST_LENGTH, '0');
    for (size_t i = 0; i < SHA_DIGEST_LENGTH; ++i) {
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 15];
    }
    return hex;
}

uint64_t key_of_hex(const std::string &hex) {
    return std::strtoull(hex.substr(0, 16).c_str(), nullptr, 16);
}
// The first 64 bits of the digest, big-endian: what the hex's first 16
// digits say.
uint64_t key_of(const std::string &password) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(reinterpret_cast<const unsigned char *>(password.data()),
                                password.size(), digest);
    return pwd_policy_fuzz::model_key(digest);
}

using pwd_policy_fuzz::folded;
using pwd_policy_fuzz::raised;

// What the model expects of a build.
struct Model {
    bool sha1 = false;
    uint64_t min_count = 1;
    bool skip_bad = false;
    std::set<std::string> passwords;  // word lists
    std::set<uint64_t> keys;          // the keys of the list, both formats
    uint64_t lines = 0;
    uint64_t key_lines = 0;  // lines that gave a key, duplicates too
    uint64_t below_min_count = 0;
    uint64_t bad_lines = 0;
    std::string first_bad;  // "FILE:LINE:"
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One line of a SHA1HEX:COUNT file: true when well-formed; listed when its
// count is at least min_count.
bool sha1_line(const std::string &line, uint64_t min_count, bool &listed, uint64_t &key) {
    if (line.size() < 42 || line[40] != ':') return false;
    for (size_t i = 0; i < 40; ++i)
        if (!is_hex(line[i])) return false;
    const std::string digits = line.substr(41);
    if (digits.empty() || digits.size() > 20) return false;
    __extension__ typedef unsigned __int128 Wide;
    Wide count = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    if (count > UINT64_MAX) return false;
    listed = count >= min_count;
    key = key_of_hex(line);
    return true;
}

void model_file(Model &model, const std::string &name, const std::string &bytes) {
    size_t start = 0;
    uint64_t number = 0;
    bool in_header = true;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        ++model.lines;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        bool bad = false;
        if (!model.sha1) {
            if (in_header && line.compare(0, 9, "#!comment") == 0) continue;
            in_header = false;
            bad = line.find('\0') != std::string::npos || line.size() > 255;
            if (!bad) {
                // A word with ASCII capitals is listed as given and folded.
                model.passwords.insert(line);
                model.keys.insert(key_of(line));
                ++model.key_lines;
                if (folded(line) != line) {
                    model.keys.insert(key_of(folded(line)));
                    ++model.key_lines;
                }
            }
        } else {
            bool listed = false;
            uint64_t key = 0;
            bad = !sha1_line(line, model.min_count, listed, key);
            if (!bad && listed) {
                model.keys.insert(key);
                ++model.key_lines;
            } else if (!bad) {
                ++model.below_min_count;
            }
        }
        if (bad) {
            if (model.bad_lines++ == 0) model.first_bad = name + ":" + std::to_string(number) + ":";
        }
    }
}

bool model_contains(const Model &model, const std::string &password) {
    if (model.keys.count(key_of(password)) != 0) return true;
    return folded(password) != password && model.keys.count(key_of(folded(password))) != 0;
}

void check_lookup(const pwd_blocklist *list, const Model &model, const std::string &password) {
    const int answer = pwd_blocklist_contains(list, password.data(), password.size());
    if (answer != (model_contains(model, password) ? 1 : 0))
        fail("a lookup in the built list differs from the set model");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *parent = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern =
        std::string(parent) + "/pwdp-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot create the work directory");
    work_dir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3 || size > 8192) return -1;
    Model model;
    const uint8_t flags = data[0];
    model.sha1 = (flags & 1) != 0;
    model.skip_bad = (flags & 2) != 0;
    model.min_count = data[1] % 8;
    blocklist::BuildOptions options;
    options.format = model.sha1 ? blocklist::InputFormat::kSha1 : blocklist::InputFormat::kLines;
    options.min_count = model.min_count;
    options.skip_bad = model.skip_bad;
    options.allow_empty = (flags & 4) != 0;
    // A budget of 16K to 128K: the small ones spill the thousands of entries
    // below into sorted runs, 128K holds them all. A larger budget only costs
    // time, as its buffers are reserved and wiped whole.
    options.memory = blocklist::kMinimumMemory << (data[2] % 4);
    // Generated entries: a few, or thousands (more than a small budget holds).
    const unsigned level = flags >> 4;
    // Thousands only for one input in 64: they cost a hundred times the rest.
    const size_t generated = level == 15 && (data[1] & 0x30) == 0
                                 ? 2500 + size_t{1250} * (data[1] >> 6)
                                 : (level % 15) * 8;

    // The fuzzed text: as it stands for word lists; for SHA1HEX:COUNT each
    // line that does not start with '!' stands for a password and becomes its
    // digest and a count, the others go in as they are.
    const std::string text(reinterpret_cast<const char *>(data + 3), size - 3);
    std::vector<std::string> inputs(1);
    std::vector<std::string> passwords;  // what the lookups try
    if (!model.sha1) {
        inputs[0] = text;
    } else {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line[0] == '!') {
                inputs[0] += line.substr(1) + "\n";
            } else {
                passwords.push_back(line);
                inputs[0] += sha1_hex(line, (line.size() & 1) != 0) + ":" +
                             std::to_string(line.size() % 11) + "\n";
            }
        }
    }
    // The generated entries, in a second input when there are any.
    if (generated > 0) {
        inputs.emplace_back();
        for (size_t i = 0; i < generated; ++i) {
            const std::string word = "Gen" + std::to_string(i) + "-" + std::to_string(flags);
            passwords.push_back(word);
            inputs[1] += model.sha1 ? sha1_hex(word, false) + ":" + std::to_string(i % 9) : word;
            inputs[1] += (i % 3 == 0) ? "\r\n" : "\n";
        }
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < inputs.size(); ++i) {
        paths.push_back(work_dir + "/input" + std::to_string(i));
        write_file(paths.back(), inputs[i]);
        model_file(model, paths.back(), inputs[i]);
    }
    if (!model.sha1) {
        size_t start = 0;
        while (start < text.size() && passwords.size() < 64) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            passwords.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    const std::string output = work_dir + "/list";
    const std::string before = "an older list\n";
    write_file(output, before);
    blocklist::BuildSummary summary;
    std::string error;
    const bool built = blocklist::build_list(paths, output, options, summary, error);
    const bool must_fail = model.bad_lines > 0 && !model.skip_bad;
    // Inputs that give no entry keep the old list unless an empty one is asked for.
    const bool refused_empty = !must_fail && model.keys.empty() && !options.allow_empty;
    if (refused_empty) {
        if (built) fail("a build that gave no entry replaced the list without allow_empty");
        if (error.find("gave no entry") == std::string::npos)
            fail("the refusal of an empty build does not say so");
        if (read_file(output) != before) fail("a refused empty build changed the output");
    } else if (must_fail) {
        if (built) fail("a malformed line did not stop the build");
        if (error.compare(0, model.first_bad.size(), model.first_bad) != 0)
            fail("the refusal does not name the first malformed line");
        if (read_file(output) != before) fail("a refused build changed the output");
    } else {
        if (!built) {
            std::fprintf(stderr, "build refused: %s\n", error.c_str());
            fail("a build of well-formed inputs failed");
        }
        if (summary.lines != model.lines) fail("the summary's line count differs");
        if (summary.entries != model.keys.size()) fail("the summary's entry count differs");
        if (summary.below_min_count != model.below_min_count)
            fail("the summary's count of lines below --min-count differs");
        if (summary.bad_lines != model.bad_lines) fail("the summary's count of bad lines differs");
        if (model.bad_lines > 0 &&
            summary.first_bad.compare(0, model.first_bad.size(), model.first_bad) != 0)
            fail("the summary does not name the first malformed line");
        if (model.key_lines * 8 > options.memory && summary.runs == 0)
            fail("more keys than the budget holds and no run spilled");

        blocklist::ListInfo info;
        if (!blocklist::verify_list(output, info, error)) fail("the built list fails its check");
        if (info.count != model.keys.size()) fail("the list's count differs");
        struct stat st {};
        if (::stat(output.c_str(), &st) != 0 || (st.st_mode & 07777) != 0644)
            fail("the list is not of mode 0644");
        pwd_blocklist *list = nullptr;
        if (pwd_blocklist_open(output.c_str(), &list) != 0) fail("the built list does not open");
        if (pwd_blocklist_size(list) != model.keys.size()) fail("the list's size differs");
        size_t tried = 0;
        // Up to 50 of the passwords, spread over all, and 50 of the model's.
        for (size_t i = 0; i < passwords.size() && tried < 50;
             i += 1 + passwords.size() / 50, ++tried) {
            const std::string &password = passwords[i];
            check_lookup(list, model, password);
            check_lookup(list, model, raised(password));
            check_lookup(list, model, folded(password));
            check_lookup(list, model, password + "\x01");
        }
        for (const std::string &password : model.passwords) {
            if (tried++ >= 100) break;
            check_lookup(list, model, password);
            check_lookup(list, model, raised(password));
        }
        pwd_blocklist_close(list);
    }
    for (const std::string &path : paths) ::unlink(path.c_str());
    ::unlink(output.c_str());
    return 0;
}
