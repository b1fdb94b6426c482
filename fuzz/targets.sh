# SPDX-License-Identifier: Apache-2.0
# Sourced by .ci/fuzz and fuzz/run: the libFuzzer options each target runs
# with beside the common ones.
pwd_policy_fuzz_options() {
    case "$1" in
        # The history grows with the input: no cap on the input's length.
        history) echo "-len_control=0" ;;
        # Every length up to 300 bytes, no more.
        sha1 | sha1_portable) echo "-max_len=300" ;;
        # Policy files of a few lines (1 KiB holds every setting twice over,
        # with comments); the one seed over 64 KiB (the size refusal) is
        # replayed whole by the coverage step.
        policy_file) echo "-max_len=1024" ;;
        # A few steps are enough; each one derives PBKDF2 keys.
        store_flows) echo "-max_len=64" ;;
        *) echo "" ;;
    esac
}

# The corpus directory of a target: fuzz/corpus/NAME.
pwd_policy_fuzz_corpus() {
    echo "fuzz/corpus/$1"
}
