#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The module in a service file under /etc/pam.d, driven by pamtester as an
# administrator would: one accepted password change, one refused, one
# authentication. The service file goes into a copy of /etc bound over /etc
# in a private mount namespace: the host's /etc/pam.d is never touched. Needs
# root (the namespace), unshare and pamtester; skips (77) otherwise.
set -u
if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: the private mount namespace for the service file needs root"
        exit 77
    fi
    if ! command -v unshare >/dev/null 2>&1; then
        echo "SKIP: unshare (util-linux) is missing"
        exit 77
    fi
    if ! command -v pamtester >/dev/null 2>&1; then
        echo "SKIP: pamtester is not installed (.ci/provision installs it)"
        exit 77
    fi
    exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift
module=$1
case $module in
    /*) ;;
    *) module="$(pwd)/$module" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/pwdp-pamtester-XXXXXX") || exit 1
# The PAM library folds service names to lower case: a name of lower-case
# hex digits finds its file.
service="pwd-policy-test-$$-$(od -An -N4 -tx4 /dev/urandom | tr -d ' \n')"
service_file="/etc/pam.d/$service"
cleanup() {
    umount /etc 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
mkdir "$work/etc" && cp -a /etc/. "$work/etc/" && mount --bind "$work/etc" /etc || exit 1

# The policy: at least 10 characters, three of four character classes.
settings="$work/libpub/pwd_policy"
mkdir -p "$settings"
printf '10' >"$settings/pwd_policy_pwd_min_sz"
printf '1' >"$settings/pwd_policy_strong_env"
printf '1' >"$settings/pwd_policy_running_env"
printf '3' >"$settings/pwd_policy_no_repeat_ts_env"
store="$work/accounts"

# A small PBKDF2 count: under the sanitizers every allocation that PBKDF2
# makes (several per iteration) is unwound the slow way.
cat >"$service_file" <<END
auth     required $module mode=store store=$store iterations=2000
account  required $module mode=store store=$store
password required $module mode=store store=$store enforce_for_root iterations=2000
END

# pamtester is not built with the sanitizers; a sanitized module needs their
# runtime loaded first, and the slow unwinder to see through OpenSSL's frames.
# pam_end unloads the module and the library with it: LeakSanitizer then sees
# anything the library failed to release.
run_pamtester() {
    if [ -n "${PAM_TEST_PRELOAD:-}" ]; then
        TMPDIR="$work" LD_PRELOAD="$PAM_TEST_PRELOAD" \
            ASAN_OPTIONS="${ASAN_OPTIONS:-}:fast_unwind_on_malloc=0" \
            pamtester "$@"
    else
        TMPDIR="$work" pamtester "$@"
    fi
}

failures=0
check() {
    if [ "$1" -eq 0 ]; then
        echo "ok: $2"
    else
        echo "FAILED: $2"
        failures=$((failures + 1))
    fi
}

# Store mode honours the system's account: the user exists, unlocked.
user=pwdp-alice
useradd -M -s /usr/sbin/nologin "$user" && usermod -p '$6$unused$x' "$user" || exit 1
out=$(printf 'Good-Passw0rd1\nGood-Passw0rd1\n' | run_pamtester "$service" "$user" chauthtok 2>&1)
status=$?
echo "$out"
check "$status" "an accepted password change succeeds"
grep -q "^user $user\$" "$store" 2>/dev/null
check $? "the store holds the user afterwards"

before=$(cat "$store" 2>/dev/null)
out=$(printf 'Ab1-short\nAb1-short\n' | run_pamtester "$service" "$user" chauthtok 2>&1)
status=$?
echo "$out"
[ "$status" -ne 0 ]
check $? "a password of 9 characters is refused"
# The prompts end without a line end, so the text ends the line they are on.
printf '%s\n' "$out" | grep -q "Error: The password must contain at least 10 characters\.\$"
check $? "the refusal shows the library's text"
[ "$(cat "$store" 2>/dev/null)" = "$before" ]
check $? "the refused change leaves the store as it was"

out=$(printf 'Good-Passw0rd1\n' | run_pamtester "$service" "$user" authenticate 2>&1)
status=$?
echo "$out"
check "$status" "the new password authenticates"

[ "$failures" -eq 0 ]
