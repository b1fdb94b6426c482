#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes a fresh random key file for the PWD_POLICY_KEY_FILE build setting.

    tools/generate_key_file.py keys.txt
    cmake --preset dev -DPWD_POLICY_KEY_FILE=$PWD/keys.txt

Texts stored by a library built with one key file decode and verify only with
a library built with the same file: keep it as safe as the devices' stored
passwords, and never lose it.
"""
import os
import secrets
import string
import sys

PRINTABLE = "".join(chr(c) for c in range(0x21, 0x7F))  # no space
ALNUM = string.ascii_letters + string.digits

FIELDS = (
    ("priv_key", 62, PRINTABLE),
    ("aes_key_table", 1088, PRINTABLE),
    ("aes_iv_table", 1088, PRINTABLE),
    ("secret_suffix", 64, ALNUM),
)


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        sys.stderr.write("usage: %s <key file>\n" % argv[0])
        return 2
    lines = ["# pwd_policy key material: one name=value line each."]
    for name, length, alphabet in FIELDS:
        lines.append(name + "=" + "".join(secrets.choice(alphabet) for _ in range(length)))
    # Created for the owner only, and never over an existing file.
    fd = os.open(argv[1], os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
    with os.fdopen(fd, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
