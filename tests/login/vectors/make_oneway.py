#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes oneway.txt, the known-answer vectors of the secret and SHA-256 forms.

The expected texts come from Python's hashlib (md5, pbkdf2_hmac) and the
character mappings written out below, not from the library. The secret suffix
is read from the default key material, so the vectors hold for a build
without a key file. Run once from this directory: python3 make_oneway.py
"""
import hashlib
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
KEY_MATERIAL = HERE.parents[2] / "src" / "login" / "default_key_material.inc"


def secret_suffix():
    text = KEY_MATERIAL.read_text()
    body = text.split("#define PWD_POLICY_SECRET_SUFFIX", 1)[1]
    suffix = re.search(r'"([A-Za-z0-9]{64})"', body).group(1)
    return suffix.encode()


SUFFIX = secret_suffix()
# Secret form: bit 6 of the digest byte picks the row, its low nibble the column.
SECRET_ROWS = ("0123456789ABCDEF", "pqrstuvwxyzvwxyz")


def secret_form(password, salt):
    salt_text = salt[:4].split(b"\0", 1)[0]
    digest = hashlib.md5(salt_text + password + SUFFIX).digest()
    chars = "".join(SECRET_ROWS[(b >> 6) & 1][b & 15] for b in digest)
    return "$1$%4s$%s" % (salt_text.decode("latin-1"), chars)


def sha256_char(b):
    # bits 1-4 and 6 kept, bit 5 set; space and double quote become ! and #
    code = 0x20 | (b & 0x5E)
    return {0x20: "!", 0x22: "#"}.get(code, chr(code))


def sha256_form(password, salt, iterations):
    salt_text = salt[:10]
    derived = hashlib.pbkdf2_hmac("sha256", password, salt_text, iterations, 40)
    return "$1c$%s$%s$" % (salt_text.decode("latin-1"), "".join(sha256_char(b) for b in derived))


SECRET_CASES = [
    (b"password", b"abcd"),
    (b"a", b"Zz09"),
    (b"Admin@123", b"Wd3Y"),
    (b"Admin@123", b"abcdefgh"),  # only the first 4 salt bytes count
    (b"pass word with spaces", b"q1W2"),
    (bytes(range(1, 256)), b"0000"),
    (b"x" * 300, b"LONG"),
    (b"hunter2", b"a\0bc"),  # a zero byte ends the salt: "a"
    (b"hunter2", b"\0abc"),  # empty salt text
]

SHA256_CASES = [
    (b"password", b"abcdefghij", 1000),
    (b"Admin@123", b"Wd3Y1EsZDh", 1000),
    (b"Admin@123", b"Wd3Y1EsZDhLONGER", 1000),  # only the first 10 count
    (b"", b"0123456789", 1),
    (b"a", b"0123456789", 1),
    (b"a", b"0123456789", 2),
    (b"pass word with spaces", b"q1W2e3R4t5", 3),
    (bytes(range(1, 256)), b"ZZZZZZZZZZ", 1),
    (b"x" * 300, b"LongPasswd", 5),
    (b"quoted salt", b"a?b c'd\"e\\", 1),  # encodes, but fails the form check
]


def hexfield(data):
    return data.hex() if data else "-"


def main():
    lines = [
        "# Known-answer vectors of the secret and SHA-256 forms with the built-in",
        "# tables (default key material). Made by tests/login/vectors/make_oneway.py",
        "# with Python's hashlib.md5 and hashlib.pbkdf2_hmac and the character",
        "# mappings written out in that script, not by the library under test.",
        "#",
        "# One vector a line, fields separated by one tab:",
        "#   form  password (hex, - for empty)  salt (hex)  iterations (- for the",
        "#   secret form)  expected text (the rest of the line)",
    ]
    for password, salt in SECRET_CASES:
        lines.append("\t".join(["secret", hexfield(password), salt.hex(), "-",
                                secret_form(password, salt)]))
    for password, salt, iterations in SHA256_CASES:
        lines.append("\t".join(["sha256", hexfield(password), salt.hex(), str(iterations),
                                sha256_form(password, salt, iterations)]))
    (HERE / "oneway.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
