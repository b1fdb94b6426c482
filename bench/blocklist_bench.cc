// SPDX-License-Identifier: Apache-2.0
// The blocklist: a lookup against the peers' dictionary check on the same
// candidates; lookups in lists of 10^6, 10^7 and 10^8 random keys; and the
// build rate of `pwd-policy blocklist build` on SHA1HEX:COUNT input.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "paired.h"
#include "pwd_policy_blocklist.h"

#if PWD_POLICY_BENCH_PWQUALITY
#include <pwquality.h>
#endif

namespace pwd_policy_bench {
namespace {

const std::string kDataDir = PWD_POLICY_BENCH_DATA_DIR;

struct ListCloser {
    void operator()(pwd_blocklist *list) const { pwd_blocklist_close(list); }
};
using List = std::unique_ptr<pwd_blocklist, ListCloser>;

List open_list(const std::string &path) {
    pwd_blocklist *list = nullptr;
    if (pwd_blocklist_open(path.c_str(), &list) != 0) return nullptr;
    return List(list);
}

std::uint64_t sha1_prefix(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr) != 1) std::abort();
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = (key << 8) | digest[i];
    return key;
}

void put_be(std::uint64_t value, int bytes, unsigned char *out) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value);
}

// The list format written out from its description (README.md), with
// OpenSSL's SHA-1 for the header checksum: a second writer beside the
// tool's, which the library must read.
void write_header(std::FILE *file, std::uint64_t count) {
    unsigned char header[32] = {'P', 'W', 'B', 'L', 'I', 'S', 'T', '\n'};
    put_be(1, 4, header + 8);
    put_be(1, 4, header + 12);
    put_be(count, 8, header + 16);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(header, 28, digest, &size, EVP_sha1(), nullptr) != 1) std::abort();
    std::memcpy(header + 28, digest, 4);
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, 32, file) != 32) std::abort();
}

// Passwords that the generated lists hold, beside the random keys.
std::vector<std::string> listed_passwords() {
    std::vector<std::string> passwords;
    for (int i = 0; i < 2048; ++i) passwords.push_back("listed-" + std::to_string(i));
    return passwords;
}

std::vector<std::string> unlisted_passwords() {
    std::vector<std::string> passwords;
    for (int i = 0; i < 2048; ++i) passwords.push_back("Unlisted#" + std::to_string(i * 7919));
    return passwords;
}

bool enough_disk(std::uint64_t bytes) {
    struct statvfs info {};
    if (::statvfs(kDataDir.c_str(), &info) != 0) return false;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize >
           bytes + (std::uint64_t{1} << 30);
}

// A list of count evenly spread random keys and the keys of
// listed_passwords(), made once and kept under the build directory.
std::string random_key_list(std::uint64_t count) {
    const std::string path = kDataDir + "/random-keys-" + std::to_string(count) + ".pwbl";
    std::error_code ignored;
    if (std::filesystem::file_size(path, ignored) == 32 + 8 * (count + 2048)) return path;
    std::vector<std::uint64_t> extra;
    for (const std::string &password : listed_passwords()) extra.push_back(sha1_prefix(password));
    std::sort(extra.begin(), extra.end());
    std::FILE *file = std::fopen((path + ".tmp").c_str(), "wb");
    if (file == nullptr) std::abort();
    write_header(file, 0);
    std::mt19937_64 random(count);
    // 1 % short of the full range: the sum of the gaps spreads by about
    // 1/sqrt(3 count) of it, so the last key never wraps.
    const std::uint64_t mean_gap = UINT64_MAX / (count + 1) / 100 * 99;
    std::uniform_int_distribution<std::uint64_t> gap(1, 2 * mean_gap - 1);
    std::uint64_t key = 0;
    std::uint64_t written = 0;
    size_t next_extra = 0;
    std::vector<unsigned char> buffer;
    buffer.reserve(1 << 20);
    auto emit = [&](std::uint64_t value) {
        unsigned char bytes[8];
        put_be(value, 8, bytes);
        buffer.insert(buffer.end(), bytes, bytes + 8);
        ++written;
        if (buffer.size() >= (1 << 20)) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) std::abort();
            buffer.clear();
        }
    };
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        key += gap(random);
        while (next_extra < extra.size() && extra[next_extra] <= key) {
            if (extra[next_extra] != last && extra[next_extra] != key)
                emit(last = extra[next_extra]);
            ++next_extra;
        }
        emit(last = key);
    }
    for (; next_extra < extra.size(); ++next_extra)
        if (extra[next_extra] > last) emit(last = extra[next_extra]);
    // A collision with a random key leaves the count short: pad above.
    while (written < count + 2048) emit(++last);
    if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size())
        std::abort();
    write_header(file, written);
    if (std::fclose(file) != 0) std::abort();
    std::filesystem::rename(path + ".tmp", path);
    return path;
}

// Runs the tool; false when it fails. usage receives the child's own rusage.
bool run_tool(const std::vector<std::string> &args, struct rusage &usage,
              const char *stdin_path = nullptr) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char *> argv;
        std::string tool = PWD_POLICY_TOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copies(args);
        for (std::string &arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (stdin_path != nullptr && std::freopen(stdin_path, "r", stdin) == nullptr) ::_exit(127);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#if PWD_POLICY_BENCH_PWQUALITY
// The peer: pwquality_check with its default settings and dictionary, and a
// list built by the tool from cracklib's own word list, on the same
// candidates: words of the list (which both refuse) and strong passwords.
struct PeerSetup {
    const pwd_blocklist *list = nullptr;
    pwquality_settings_t *settings = nullptr;
    std::vector<std::string> candidates;
};

PeerSetup peer_setup(benchmark::State &state) {
    PeerSetup setup;
    static const char *const kWords = "/usr/share/dict/cracklib-small";
    static const std::string list_path = kDataDir + "/cracklib-small.pwbl";
    // Arg 0: words of the list and strong passwords in turn; 1: strong
    // passwords only (the peer runs every rule); 2: words only (the peer
    // stops at its dictionary lookup).
    static std::vector<std::string> words;
    static std::vector<std::string> strong;
    static List list;
    static pwquality_settings_t *settings = nullptr;
    if (!list) {
        struct rusage usage {};
        if (!run_tool({"blocklist", "build", "-o", list_path, kWords}, usage)) {
            state.SkipWithError("cannot build the list from /usr/share/dict/cracklib-small");
            return setup;
        }
        list = open_list(list_path);
        std::ifstream in(kWords);
        int taken = 0;
        for (std::string word; std::getline(in, word) && words.size() < 32;)
            if (word.size() >= 10 && ++taken % 97 == 0) words.push_back(word);
        std::mt19937 random(7);
        for (int i = 0; i < 32; ++i) {
            std::string password;
            for (int c = 0; c < 14; ++c) password += static_cast<char>('!' + random() % 94);
            strong.push_back(password);
        }
        settings = pwquality_default_settings();
    }
    if (!list || settings == nullptr) {
        state.SkipWithError("no list or no pwquality settings");
        return setup;
    }
    for (size_t i = 0; i < 32; ++i) {
        if (state.range(0) != 1) setup.candidates.push_back(words[i]);
        if (state.range(0) != 2) setup.candidates.push_back(strong[i]);
    }
    setup.list = list.get();
    setup.settings = settings;
    return setup;
}

// Call for call: each lookup runs right after a peer check, in caches the
// peer's dictionary walk has just used.
void lookup_vs_pwquality(benchmark::State &state) {
    const PeerSetup setup = peer_setup(state);
    if (setup.list == nullptr) return;
    const std::vector<std::string> &candidates = setup.candidates;
    pwquality_settings_t *settings = setup.settings;
    size_t lib_at = 0;
    size_t bare_at = 0;
    int refused_by_both = 0;
    measure_paired(
        state, {1.0 / 2000},
        [&] {
            const std::string &candidate = candidates[lib_at++ % candidates.size()];
            return pwd_blocklist_contains(setup.list, candidate.data(), candidate.size());
        },
        [&] {
            const std::string &candidate = candidates[bare_at++ % candidates.size()];
            const int score =
                pwquality_check(settings, candidate.c_str(), nullptr, nullptr, nullptr);
            refused_by_both += score == PWQ_ERROR_CRACKLIB_CHECK ? 1 : 0;
            return score;
        });
    state.counters["dictionary_refusals"] = static_cast<double>(refused_by_both);
}
// Warm: a pass over the candidates, untimed, brings the list's lines into
// the caches again after the peer's pass; the next pass of lookups is timed,
// then one pass of the peer's checks over the same candidates.
void warm_lookup_vs_pwquality(benchmark::State &state) {
    const PeerSetup setup = peer_setup(state);
    if (setup.list == nullptr) return;
    const std::vector<std::string> &candidates = setup.candidates;
    BenchClock::duration lib_total{};
    BenchClock::duration bare_total{};
    std::uint64_t allocations = 0;
    int answers = 0;
    for (auto _ : state) {
        for (const std::string &candidate : candidates)
            answers += pwd_blocklist_contains(setup.list, candidate.data(), candidate.size());
        const std::uint64_t allocations_before = allocations_on_this_thread();
        const BenchClock::time_point start = BenchClock::now();
        for (const std::string &candidate : candidates)
            answers += pwd_blocklist_contains(setup.list, candidate.data(), candidate.size());
        const BenchClock::time_point middle = BenchClock::now();
        allocations += allocations_on_this_thread() - allocations_before;
        for (const std::string &candidate : candidates)
            answers +=
                pwquality_check(setup.settings, candidate.c_str(), nullptr, nullptr, nullptr);
        const BenchClock::time_point end = BenchClock::now();
        lib_total += middle - start;
        bare_total += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count() /
                               static_cast<double>(candidates.size()));
    }
    benchmark::DoNotOptimize(answers);
    const double calls =
        static_cast<double>(state.iterations()) * static_cast<double>(candidates.size());
    if (calls == 0) return;
    const double lib_ns = std::chrono::duration<double, std::nano>(lib_total).count();
    const double bare_ns = std::chrono::duration<double, std::nano>(bare_total).count();
    state.counters["bare_ns"] = bare_ns / calls;
    state.counters["ratio"] = lib_ns / bare_ns;
    state.counters["target"] = 1.0 / 2000;
    state.counters["allocs"] = static_cast<double>(allocations) / calls;
    state.counters["max_allocs"] = 0;
    state.counters["bare_allocs"] = 0;
}
BENCHMARK(warm_lookup_vs_pwquality)
    ->Name("blocklist/warm_pwd_blocklist_contains_vs_pwquality_check")
    ->ArgName("candidates")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(40)
    ->UseManualTime();
BENCHMARK(lookup_vs_pwquality)
    ->Name("blocklist/pwd_blocklist_contains_vs_pwquality_check")
    ->ArgName("candidates")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    // A fixed count: the manual time is the lookup's alone, which would take
    // the peer's checks to minutes before it reached the minimum time.
    ->Iterations(3000)
    ->UseManualTime();
#endif

// Warm lookups: the same candidates, half listed, in turn.
void lookup_at_scale(benchmark::State &state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    // Every thread waits here until the list is made and open.
    static std::mutex making;
    static List lists[3];
    const size_t slot = count == 1000000 ? 0 : count == 10000000 ? 1 : 2;
    {
        const std::lock_guard<std::mutex> hold(making);
        if (!lists[slot] && enough_disk(8 * count)) lists[slot] = open_list(random_key_list(count));
    }
    if (!lists[slot]) {
        state.SkipWithError("not enough free disk for the list file, or it cannot be made");
        return;
    }
    static const std::vector<std::string> listed = listed_passwords();
    static const std::vector<std::string> unlisted = unlisted_passwords();
    const pwd_blocklist *list = lists[slot].get();
    // range(1) candidates in turn: 64 keep every page the lookups touch in the
    // TLB at any list size; 4096 touch more pages of a large list than the
    // TLB maps.
    const auto candidates = static_cast<size_t>(state.range(1));
    size_t at = static_cast<size_t>(state.thread_index()) * 512;
    measure_alone(state, 0, [&] {
        const size_t i = at++ % candidates;
        const std::string &password = i % 2 == 0 ? listed[i / 2] : unlisted[i / 2];
        const int answer = pwd_blocklist_contains(list, password.data(), password.size());
        if (answer != (i % 2 == 0 ? 1 : 0)) std::abort();
        return answer;
    });
}
BENCHMARK(lookup_at_scale)
    ->Name("blocklist/lookup_at_scale")
    ->ArgNames({"keys", "candidates"})
    ->ArgsProduct({{1000000, 10000000, 100000000}, {64, 4096}})
    ->UseRealTime();
BENCHMARK(lookup_at_scale)
    ->Name("blocklist/lookup_threads")
    ->ArgNames({"keys", "candidates"})
    ->Args({10000000, 64})
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->UseRealTime();

// 10^7 SHA1HEX:COUNT lines in random order, built with --memory 64M so that
// the sorted runs spill to disk; the tool's own peak RSS from wait4.
void build_rate(benchmark::State &state) {
    constexpr std::uint64_t kLines = 10000000;
    const std::string input = kDataDir + "/corpus-1e7.txt";
    std::error_code ignored;
    if (std::filesystem::file_size(input, ignored) == 0 || ignored) {
        std::FILE *file = std::fopen((input + ".tmp").c_str(), "wb");
        if (file == nullptr) std::abort();
        std::mt19937_64 random(42);
        static const char kHex[] = "0123456789ABCDEF";
        char line[64];
        for (std::uint64_t i = 0; i < kLines; ++i) {
            std::uint64_t a = random(), b = random(), c = random();
            for (int d = 0; d < 16; ++d, a >>= 4) line[d] = kHex[a & 15];
            for (int d = 16; d < 32; ++d, b >>= 4) line[d] = kHex[b & 15];
            for (int d = 32; d < 40; ++d, c >>= 4) line[d] = kHex[c & 15];
            const int tail = std::snprintf(line + 40, sizeof line - 40, ":%u\n",
                                           static_cast<unsigned>(1 + random() % 1000));
            if (std::fwrite(line, 1, 40 + static_cast<size_t>(tail), file) !=
                40 + static_cast<size_t>(tail))
                std::abort();
        }
        if (std::fclose(file) != 0) std::abort();
        std::filesystem::rename(input + ".tmp", input);
    }
    const std::string output = kDataDir + "/corpus-1e7.pwbl";
    double lines_per_second = 0;
    double peak_rss_mb = 0;
    for (auto _ : state) {
        struct rusage usage {};
        const auto start = std::chrono::steady_clock::now();
        if (!run_tool(
                {"blocklist", "build", "--format", "sha1", "--memory", "64M", "-o", output, input},
                usage)) {
            state.SkipWithError("the build failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        lines_per_second = static_cast<double>(kLines) / seconds;
        peak_rss_mb = std::max(peak_rss_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    state.counters["lines_per_s"] = lines_per_second;
    state.counters["target_lines_per_s"] = 3e6;
    state.counters["peak_rss_mb"] = peak_rss_mb;
    state.counters["rss_budget_mb"] = 64 + 64;
}
BENCHMARK(build_rate)
    ->Name("blocklist/build/sha1_lines:10000000/memory:64M")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pwd_policy_bench
