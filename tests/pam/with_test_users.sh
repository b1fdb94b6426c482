#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a test program of the module where the passwd and shadow databases
# also hold the test users (the module asks the system about every user):
# inside a private mount namespace, copies of /etc/passwd and /etc/shadow
# with the users added are bound over the originals, which only readers see.
# Without root or unshare the program runs as it is, and the tests that need
# the users skip.
#
#   with_test_users.sh PROGRAM [ARGS...]
set -u
if [ "${PWD_POLICY_TEST_USERS_INSIDE:-}" != 1 ]; then
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null 2>&1; then
        exec "$@"
    fi
    PWD_POLICY_TEST_USERS_INSIDE=1 exec unshare --mount --propagation private "$0" "$@"
fi
unset PWD_POLICY_TEST_USERS_INSIDE
work=$(mktemp -d /tmp/pwdp-users-XXXXXX) || exit 1
cp /etc/passwd "$work/passwd" && cp /etc/shadow "$work/shadow" || exit 1
today=$(($(date +%s) / 86400))
# pam_unix takes this password for pwdt-fresh (host_mode_test.cc).
unix=$(openssl passwd -6 'Unix-Passw0rd1' 2>/dev/null) || unix='$6$unused$x'
# NAME UID SHADOW-PASSWORD LAST-CHANGE EXPIRE ("-": no shadow entry)
while read -r name uid hash last expire; do
    echo "$name:x:$uid:65534::/nonexistent:/usr/sbin/nologin" >>"$work/passwd"
    [ "$hash" = - ] || echo "$name:$hash:$last:0:99999:7::$expire:" >>"$work/shadow"
done <<END
alice 61001 \$6\$unused\$x $today
bob 61002 \$6\$unused\$x $today
carol 61003 \$6\$unused\$x $today
dave 61004 \$6\$unused\$x $today
erin 61005 \$6\$unused\$x $today
administrator1 61006 \$6\$unused\$x $today
user-sha256 61007 \$6\$unused\$x $today
user-secret 61008 \$6\$unused\$x $today
user-aes 61009 \$6\$unused\$x $today
pwdt-locked 61010 !\$6\$unused\$x $today
pwdt-star 61011 * $today
pwdt-expired 61012 \$6\$unused\$x $today 1
pwdt-fresh 61020 $unix $today
pwdt-mustchange 61021 \$6\$unused\$x 0
pwdt-old 61022 \$6\$unused\$x $((today - 100))
pwdt-warned 61023 \$6\$unused\$x $((today - 85))
pwdt-noaging 61024 \$6\$unused\$x
pwdt-noshadow 61025 -
END
mount --bind "$work/passwd" /etc/passwd && mount --bind "$work/shadow" /etc/shadow || {
    rm -rf "$work"
    exit 1
}
"$@"
status=$?
umount /etc/shadow /etc/passwd
rm -rf "$work"
exit $status
