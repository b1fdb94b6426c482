// SPDX-License-Identifier: Apache-2.0
// blocklist build|info|verify|check: making and inspecting the lists of
// passwords known to attackers.
#include "blocklist_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "builder.h"
#include "commands.h"
#include "password_input.h"
#include "tool.h"
#include "trust_words.h"

namespace pwd_policy::tool {
namespace {

namespace bl = pwd_policy::blocklist;

// The switch has no default, so a compiler can warn when a new phase lacks a name.
const char *phase_name(bl::BuildPhase phase) {
    switch (phase) {
        case bl::BuildPhase::kReading:
            return "reading";
        case bl::BuildPhase::kMerging:
            return "merging";
        case bl::BuildPhase::kDone:
            return "done";
    }
    return "";
}

void show_progress(const bl::BuildProgress &progress) {
    const double rate =
        progress.seconds > 0 ? static_cast<double>(progress.lines) / progress.seconds : 0;
    // The carriage return makes each report overwrite the last. The three trailing spaces cover
    // what is left of "merging" when the shorter "done" replaces it.
    std::fprintf(stderr, "\r%" PRIu64 " lines read, %.0f lines/s, %s   ", progress.lines, rate,
                 phase_name(progress.phase));
    // Only the final report ends the line, so that later output starts on a fresh one.
    if (progress.phase == bl::BuildPhase::kDone) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// One list operand, nothing else.
std::optional<std::string> single_file(std::string_view command, const Words &words) {
    // The empty list of accepted options makes the parser refuse every option here.
    const auto args = parse_arguments(command, words, {});
    if (!args) return std::nullopt;
    if (args->operands.size() != 1) {
        usage_error(command, "takes one FILE");
        return std::nullopt;
    }
    return args->operands[0];
}

}  // namespace

// Checks all arguments before build_list starts, so a mistyped option costs no reading of the
// inputs. The two flags come from the typed values; the other options are parsed here from their
// raw text.
int run_blocklist_build(const Words &words) {
    constexpr const char *kCommand = "blocklist build";
    const auto args = parse_arguments(kCommand, words,
                                      {{"--output"},
                                       {"--format"},
                                       {"--min-count"},
                                       {"--memory"},
                                       {"--skip-bad"},
                                       {"--allow-empty"}});
    if (!args) return kExitUsage;
    const std::string *output = args->get("--output");
    if (output == nullptr || output->empty()) return usage_error(kCommand, "needs -o FILE");
    if (args->operands.empty())
        return usage_error(kCommand, "needs at least one INPUT ('-' for standard input)");

    bl::BuildOptions options;
    options.skip_bad = args->values.skip_bad;
    options.allow_empty = args->values.allow_empty;
    if (const std::string *format = args->get("--format")) {
        if (*format == "lines")
            options.format = bl::InputFormat::kLines;
        else if (*format == "sha1")
            options.format = bl::InputFormat::kSha1;
        else
            return usage_error(kCommand, "--format is lines or sha1, not '" + *format + "'");
    }
    if (const std::string *min_count = args->get("--min-count")) {
        const auto value = parse_non_negative(*min_count, INT32_MAX);
        if (!value)
            return usage_error(kCommand, "--min-count needs a count, not '" + *min_count + "'");
        // Relies on --format having been handled above. Their order on the command line does not
        // matter, because both were collected before this point.
        if (options.format != bl::InputFormat::kSha1)
            return usage_error(kCommand, "--min-count applies to --format sha1 only");
        options.min_count = static_cast<std::uint64_t>(*value);
    }
    if (const std::string *memory = args->get("--memory")) {
        const auto bytes = bl::parse_memory_size(*memory);
        if (!bytes)
            return usage_error(
                kCommand,
                "--memory needs a size of at least 16K such as 64M, not '" + *memory + "'");
        options.memory = *bytes;
    }
    std::vector<std::string> inputs;
    int stdin_uses = 0;
    for (const std::string &operand : args->operands) {
        stdin_uses += operand == "-" ? 1 : 0;
        inputs.push_back(operand);
    }
    // Standard input can be read through only once, so a second '-' would find nothing left.
    if (stdin_uses > 1) return usage_error(kCommand, "'-' (standard input) may be given once");
    // Progress is shown only on a terminal; in a log file the overwritten lines would pile up.
    if (::isatty(STDERR_FILENO)) options.progress = show_progress;

    bl::BuildSummary summary;
    std::string error;
    if (!bl::build_list(inputs, *output, options, summary, error))
        return fail(kCommand, error + "; nothing was written", kExitUsage);
    std::printf("%s: %" PRIu64 " entries from %" PRIu64 " lines", output->c_str(), summary.entries,
                summary.lines);
    // This part joins the line begun above, which is why the line end is printed separately
    // afterwards.
    if (summary.below_min_count > 0)
        std::printf(", %" PRIu64 " below the minimum count", summary.below_min_count);
    std::printf("\n");
    if (summary.bad_lines > 0)
        std::printf("skipped %" PRIu64 " malformed lines, the first: %s\n", summary.bad_lines,
                    summary.first_bad.c_str());
    return kExitOk;
}

int run_blocklist_info(const Words &words) {
    constexpr const char *kCommand = "blocklist info";
    const auto path = single_file(kCommand, words);
    if (!path) return kExitUsage;
    bl::ListInfo info;
    std::string error;
    // A list that cannot be read gives kExitUsage here, while verify answers a failure with
    // kExitRejected.
    if (!bl::read_list_info(*path, info, error)) return fail(kCommand, error, kExitUsage);
    std::printf("format-version = %u\nkey-kind = %s\nentries = %" PRIu64 "\nsize = %" PRIu64 "\n",
                info.version, bl::key_kind_name(info.key_kind).c_str(), info.count, info.file_size);
    return kExitOk;
}

int run_blocklist_verify(const Words &words) {
    constexpr const char *kCommand = "blocklist verify";
    const auto path = single_file(kCommand, words);
    if (!path) return kExitUsage;
    bl::ListInfo info;
    std::string error;
    // Every failure of verify_list ends in kExitRejected, so a script can tell it from a wrong
    // command line, which gives kExitUsage.
    if (!bl::verify_list(*path, info, error))
        return fail(kCommand, error + "; build the list again", kExitRejected);
    std::printf("%s: valid, %" PRIu64 " entries in order\n", path->c_str(), info.count);
    return kExitOk;
}

// Opens the list before asking for the password, so nobody types one in only to learn that the
// list is unusable.
int run_blocklist_check(const Words &words) {
    constexpr const char *kCommand = "blocklist check";
    const auto path = single_file(kCommand, words);
    if (!path) return kExitUsage;
    pwd_blocklist *raw = nullptr;
    const int error_number = pwd_blocklist_open(path->c_str(), &raw);
    if (error_number != 0) {
        bl::TrustProblem problem;
        problem.fault = bl::TrustFault::kNotAList;
        problem.error = error_number;
        // EINVAL is taken to mean that the file was opened but is not a list; other error numbers
        // are reported as a failure to open it.
        if (error_number != EINVAL) problem.fault = bl::TrustFault::kCannotOpen;
        return fail(kCommand, bl::describe_trust_problem(*path, problem), kExitUsage);
    }
    // The handle takes over raw at once, so the early return below does not leak the open list.
    const BlocklistHandle list(raw);
    PasswordBuffer password;
    // A result other than 0 is already an exit code and is passed on unchanged.
    if (const int read = read_password_for(kCommand, PasswordKind::kCurrent, password); read != 0)
        return read;
    const int listed = pwd_blocklist_contains(list.get(), password.c_str(), password.length());
    // The password is not needed after the lookup, so it is cleared before anything is printed.
    password.clear();
    std::printf("%s\n", listed == 1 ? "listed" : "not listed");
    // A listed password also shows in the exit code, so a script need not read the printed text.
    return listed == 1 ? kExitRejected : kExitOk;
}

// An option with an empty value counts as absent and the fallback applies. If that is empty too,
// the result is true with list left as it was, so callers must test list before using it. On
// failure the message has already been printed and the caller only has to return.
bool open_blocklist_option(const char *command, const Arguments &args, const std::string &fallback,
                           BlocklistHandle &list) {
    const std::string &path = args.values.blocklist.empty() ? fallback : args.values.blocklist;
    if (path.empty()) return true;
    std::string error;
    // On success error stays unused; an empty handle is what marks the failure.
    list = store::open_trusted_blocklist(path, error);
    if (list) return true;
    fail(command, error, kExitUsage);
    return false;
}

}  // namespace pwd_policy::tool
