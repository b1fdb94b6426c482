// SPDX-License-Identifier: Apache-2.0
// The benchmark program: a private TMPDIR with the settings directory, the
// configured policy, then every registered benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench_settings.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {

// Restores every entry, not just a changed one: after FullHistory has set the no-repeat depth to
// 256, its destructor calls this to bring back 5.
void write_bench_settings() noexcept {
    for (const SettingValue &setting : kBenchSettings)
        pwd_policy_set_env_info(setting.name, setting.value);
}

}  // namespace pwd_policy_bench

int main(int argc, char **argv) {
    const char *outer = std::getenv("TMPDIR");
    std::string pattern =
        std::string(outer != nullptr && *outer ? outer : "/tmp") + "/pwdp-bench-XXXXXX";
    // mkdtemp replaces the six X's in place, so from here on pattern holds the real directory
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(pattern + PWD_POLICY_ENV_DIR, error);
    if (error) {
        std::fprintf(stderr, "cannot create the settings directory: %s\n", error.message().c_str());
        return 1;
    }
    ::setenv("TMPDIR", pattern.c_str(), 1);
    // Must follow the setenv: settings paths start from TMPDIR, so earlier writes would land
    // outside the private directory.
    pwd_policy_bench::write_bench_settings();

    benchmark::Initialize(&argc, argv);
    int status = 0;
    // Initialize has removed the flags it knows from argv; anything left over means exit status 1
    // and no runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::filesystem::remove_all(pattern, error);
    return status;
}
