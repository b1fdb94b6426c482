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
//
// The generated entries depend on the first byte alone: their text, and what
// the model's own line rules make of each line, are worked out once for
// each value of it.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii_case.h"
#include "builder.h"
#include "fenced_text.h"
#include "model_keys.h"
#include "model_sha1.h"
#include "pwd_policy_blocklist.h"

namespace {

namespace blocklist = pwd_policy::blocklist;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

std::string work_dir;

void write_file(const std::string &path, std::string_view bytes) {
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

bool file_holds(const std::string &path, std::string_view expected) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[256];
    size_t matched = 0;
    bool same = true;
    ssize_t got = 0;
    while (same && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
        const auto size = static_cast<size_t>(got);
        same = matched + size <= expected.size() &&
               std::memcmp(buffer, expected.data() + matched, size) == 0;
        matched += size;
    }
    ::close(fd);
    return same && got == 0 && matched == expected.size();
}

// Appends the 40 hex digits of the SHA-1 of the password.
void append_sha1_hex(std::string &out, std::string_view password, bool upper) {
    unsigned char digest[20];
    pwd_policy_fuzz::model_sha1(password.data(), password.size(), digest);
    const char *const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (const unsigned char byte : digest) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
}

// The first 64 bits of the digest, big-endian: what the hex's first 16
// digits say.
uint64_t key_of(std::string_view password) {
    unsigned char digest[20];
    pwd_policy_fuzz::model_sha1(password.data(), password.size(), digest);
    return pwd_policy_fuzz::model_key(digest);
}

// What the model expects of a build. One model serves every input (its
// buffers keep their capacity).
struct Model {
    bool sha1 = false;
    uint64_t min_count = 1;
    bool skip_bad = false;
    // The words of word lists as read, each once (a word read again is not
    // kept twice), up to kMostWords: the lookups take theirs from here.
    std::vector<std::string_view> words;
    // The keys of the list, both formats: every key as read until
    // finish_keys() has them ascending, each once.
    std::vector<uint64_t> keys;
    uint64_t lines = 0;
    uint64_t key_lines = 0;  // lines that gave a key, duplicates too
    uint64_t below_min_count = 0;
    uint64_t bad_lines = 0;
    std::string first_bad;  // "FILE:LINE:"
    bool in_header = true;  // of the file being read
    std::string lower;      // a folded word

    static constexpr size_t kMostWords = 100;

    void reset(bool sha1_format, uint64_t min, bool skip) {
        sha1 = sha1_format;
        min_count = min;
        skip_bad = skip;
        words.clear();
        keys.clear();
        lines = key_lines = below_min_count = bad_lines = 0;
        first_bad.clear();
    }
    void keep_word(std::string_view word) {
        if (words.size() >= kMostWords) return;
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    void add_key(uint64_t key) {
        keys.push_back(key);
        ++key_lines;
    }
    // After the fuzzed input: its keys sorted, unique.
    size_t fuzzed_keys = 0;
    void sort_fuzzed_keys() {
        pwd_policy_fuzz::sort_unique_keys(keys);
        fuzzed_keys = keys.size();
    }
    // After the generated ones, which came in ascending order.
    void finish_keys() { pwd_policy_fuzz::merge_unique_keys(keys, fuzzed_keys); }
    bool listed(uint64_t key) const { return std::binary_search(keys.begin(), keys.end(), key); }
};
Model model;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint64_t key_of_hex(std::string_view hex) {
    uint64_t key = 0;
    for (const char c : hex.substr(0, 16))
        key = key << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    return key;
}

// One line of a SHA1HEX:COUNT file: true when well-formed, with its key and
// count.
bool sha1_line(std::string_view line, uint64_t &key, uint64_t &count) {
    if (line.size() < 42 || line[40] != ':') return false;
    for (size_t i = 0; i < 40; ++i)
        if (!is_hex(line[i])) return false;
    const std::string_view digits = line.substr(41);
    if (digits.empty() || digits.size() > 20) return false;
    __extension__ typedef unsigned __int128 Wide;
    Wide value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > UINT64_MAX) return false;
    count = static_cast<uint64_t>(value);
    key = key_of_hex(line);
    return true;
}

// A word-list line: true when well-formed (no NUL, at most 255 bytes).
bool word_line(std::string_view line) {
    return line.find('\0') == std::string_view::npos && line.size() <= 255;
}

// One line of the input file named name (number: its line number), by the
// rules of the model's format; the line without its line end.
void model_line(std::string_view name, uint64_t number, std::string_view line) {
    ++model.lines;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return;
    bool bad = false;
    if (!model.sha1) {
        if (model.in_header && line.substr(0, 9) == "#!comment") return;
        model.in_header = false;
        bad = !word_line(line);
        if (!bad) {
            // A word with ASCII capitals is listed as given and folded.
            model.keep_word(line);
            model.add_key(key_of(line));
            model.lower.assign(line);
            if (pwd_policy_fuzz::fold(model.lower)) model.add_key(key_of(model.lower));
        }
    } else {
        uint64_t key = 0;
        uint64_t count = 0;
        bad = !sha1_line(line, key, count);
        if (!bad && count >= model.min_count) {
            model.add_key(key);
        } else if (!bad) {
            ++model.below_min_count;
        }
    }
    if (bad && model.bad_lines++ == 0) {
        model.first_bad.assign(name);
        model.first_bad += ":" + std::to_string(number) + ":";
    }
}

void model_file(std::string_view name, std::string_view bytes) {
    model.in_header = true;
    uint64_t number = 0;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        model_line(name, ++number, bytes.substr(start, end - start));
        start = end + 1;
    }
}

// The generated entries of an input whose first byte is flags: entry i is
// the line "Gen<i>-<flags>" of a word list or the line of its SHA-1 and the
// count i % 9, ended by "\r\n" when i is a multiple of 3 and by "\n" else.
// They are made once for each flags value, on its first input, with what
// the model's line rules make of each entry: a word line is well-formed, has
// a capital and gives the word's key and its folded form's; a SHA-1 line is
// well-formed and gives the word's key with its count.
struct Generated {
    bool made = false;
    std::string words_text;  // the word-list lines, one after the other
    std::string sha1_text;   // the SHA1HEX:COUNT lines
    // Where the first i lines end in each text.
    std::vector<size_t> words_end{0};
    std::vector<size_t> sha1_end{0};
    std::vector<std::string> words;
    std::vector<uint64_t> key;
    std::vector<uint64_t> folded_key;
    std::vector<uint64_t> count;
    // The keys of the word lines (each entry's and its folded form's) and of
    // the SHA-1 lines, ascending, each with its entry's index: the first n
    // entries' keys are the ones with an index below n, still ascending.
    std::vector<std::pair<uint64_t, size_t>> words_sorted;
    std::vector<std::pair<uint64_t, size_t>> sha1_sorted;

    // The text of the first n entries.
    std::string_view text(bool sha1, size_t n) const {
        const std::string &all = sha1 ? sha1_text : words_text;
        return std::string_view(all).substr(0, (sha1 ? sha1_end : words_end)[n]);
    }
};

// The most entries an input with these flags may generate.
size_t most_generated(uint8_t flags) {
    const unsigned level = flags >> 4;
    return level == 15 ? 6250 : level * 8;
}

const Generated &generated_for(uint8_t flags) {
    static Generated table[256];
    Generated &made = table[flags];
    if (made.made) return made;
    made.made = true;
    std::string line;
    for (size_t i = 0; i < most_generated(flags); ++i) {
        const std::string word = "Gen" + std::to_string(i) + "-" + std::to_string(flags);
        const char *const end = (i % 3 == 0) ? "\r\n" : "\n";
        made.words.push_back(word);
        made.words_text += word + end;
        made.words_end.push_back(made.words_text.size());
        line.clear();
        append_sha1_hex(line, word, false);
        line += ":" + std::to_string(i % 9);
        made.sha1_text += line + end;
        made.sha1_end.push_back(made.sha1_text.size());

        // What the model's rules make of the two lines.
        uint64_t key = 0;
        uint64_t count = 0;
        std::string lower = word;
        if (!word_line(word) || !pwd_policy_fuzz::fold(lower) || !sha1_line(line, key, count) ||
            key != key_of(word))
            fail("a generated entry is not what the model takes it for");
        made.key.push_back(key);
        made.folded_key.push_back(key_of(lower));
        made.count.push_back(count);
        made.words_sorted.emplace_back(key, i);
        made.words_sorted.emplace_back(made.folded_key.back(), i);
        made.sha1_sorted.emplace_back(key, i);
    }
    pwd_policy_fuzz::sort_indexed_keys(made.words_sorted);
    pwd_policy_fuzz::sort_indexed_keys(made.sha1_sorted);
    return made;
}

// The first n generated entries, as the model reads them: n lines, and per
// entry the keys model_line gives its line (so generated_for found). Their
// keys go after the sorted keys of the fuzzed input, in ascending order.
void model_generated(const Generated &generated, size_t n) {
    model.lines += n;
    if (!model.sha1) {
        // The generated words differ from one another: each is kept unless
        // the fuzzed input gave it.
        const size_t fuzzed_words = model.words.size();
        for (size_t i = 0; i < n && model.words.size() < Model::kMostWords; ++i) {
            const std::string_view word = generated.words[i];
            const auto fuzzed_end = model.words.begin() + static_cast<long>(fuzzed_words);
            if (std::find(model.words.begin(), fuzzed_end, word) == fuzzed_end)
                model.words.push_back(word);
        }
        for (const auto &[key, index] : generated.words_sorted)
            if (index < n) model.keys.push_back(key);
        model.key_lines += 2 * n;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        if (generated.count[i] < model.min_count) ++model.below_min_count;
    for (const auto &[key, index] : generated.sha1_sorted) {
        if (index < n && generated.count[index] >= model.min_count) {
            model.keys.push_back(key);
            ++model.key_lines;
        }
    }
}

pwd_policy_fuzz::FencedText fenced;
std::string variant;

bool model_contains(std::string_view password) {
    if (model.listed(key_of(password))) return true;
    model.lower.assign(password);
    return pwd_policy_fuzz::fold(model.lower) && model.listed(key_of(model.lower));
}

void check_lookup(const pwd_blocklist *list, std::string_view password) {
    // The password alone in a fenced buffer, without a terminator.
    const int answer = pwd_blocklist_contains(list, fenced.put(password), password.size());
    if (answer != (model_contains(password) ? 1 : 0))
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
    const uint8_t flags = data[0];
    model.reset((flags & 1) != 0, data[1] % 8, (flags & 2) != 0);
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
    const size_t generated_count = level == 15 && (data[1] & 0x30) == 0
                                       ? 2500 + size_t{1250} * (data[1] >> 6)
                                       : (level % 15) * 8;

    // The fuzzed text: as it stands for word lists; for SHA1HEX:COUNT each
    // line that does not start with '!' stands for a password and becomes its
    // digest and a count, the others go in as they are.
    const std::string_view text(reinterpret_cast<const char *>(data + 3), size - 3);
    static std::string sha1_input;
    static std::vector<std::string_view> passwords;  // what the lookups try
    passwords.clear();
    std::string_view first_input = text;
    if (model.sha1) {
        sha1_input.clear();
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line[0] == '!') {
                sha1_input.append(line.substr(1));
            } else {
                passwords.push_back(line);
                append_sha1_hex(sha1_input, line, (line.size() & 1) != 0);
                sha1_input += ":" + std::to_string(line.size() % 11);
            }
            sha1_input.push_back('\n');
        }
        first_input = sha1_input;
    }
    // The generated entries, in a second input when there are any.
    const Generated &generated = generated_for(flags);
    if (generated_count > most_generated(flags)) fail("more entries than generated_for made");
    for (size_t i = 0; i < generated_count; ++i) passwords.push_back(generated.words[i]);
    std::vector<std::string> paths{work_dir + "/input0"};
    write_file(paths[0], first_input);
    model_file(paths[0], first_input);
    model.sort_fuzzed_keys();
    if (generated_count > 0) {
        paths.push_back(work_dir + "/input1");
        write_file(paths[1], generated.text(model.sha1, generated_count));
        model_generated(generated, generated_count);
    }
    model.finish_keys();
    if (!model.sha1) {
        for (size_t start = 0; start < text.size() && passwords.size() < 64;) {
            const size_t end = std::min(text.find('\n', start), text.size());
            passwords.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }

    const std::string output = work_dir + "/list";
    constexpr std::string_view before = "an older list\n";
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
        if (!file_holds(output, before)) fail("a refused empty build changed the output");
    } else if (must_fail) {
        if (built) fail("a malformed line did not stop the build");
        if (error.compare(0, model.first_bad.size(), model.first_bad) != 0)
            fail("the refusal does not name the first malformed line");
        if (!file_holds(output, before)) fail("a refused build changed the output");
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
        // Up to 50 of the passwords, spread over all, and 50 of the model's
        // words.
        for (size_t i = 0; i < passwords.size() && tried < 50;
             i += 1 + passwords.size() / 50, ++tried) {
            const std::string_view password = passwords[i];
            check_lookup(list, password);
            variant.assign(password);
            pwd_policy_fuzz::raise(variant);
            check_lookup(list, variant);
            variant.assign(password);
            pwd_policy_fuzz::fold(variant);
            check_lookup(list, variant);
            variant.assign(password);
            variant.push_back('\x01');
            check_lookup(list, variant);
        }
        for (const std::string_view word : model.words) {
            if (tried++ >= 100) break;
            check_lookup(list, word);
            variant.assign(word);
            pwd_policy_fuzz::raise(variant);
            check_lookup(list, variant);
        }
        pwd_blocklist_close(list);
    }
    for (const std::string &path : paths) ::unlink(path.c_str());
    ::unlink(output.c_str());
    return 0;
}
