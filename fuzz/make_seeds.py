#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Writes the first seed corpora of the fuzz targets from the dev build of the
# library (the rest of each corpus is what fuzzing runs found, merged in):
#   cmake --workflow --preset dev && fuzz/make_seeds.py
import ctypes, os, struct
lib = ctypes.CDLL("build/dev/src/libpwd_policy.so")
def priv(pw, off=b"07"):
    out = ctypes.create_string_buffer(2*len(pw)+3)
    assert lib.login_password_priv_encrypt(pw, out, off, len(out)) == 7
    return out.value
def aes(pw, idx=b"513"):
    out = ctypes.create_string_buffer(lib.login_chk_get_aes_len(len(pw))+1)
    assert lib.login_password_encrypt(pw, out, idx, len(out)) == 7
    return out.value
def secret(pw, salt=b"aB3x"):
    out = ctypes.create_string_buffer(25)
    assert lib.login_secret_encrypt(pw, out, salt) == 0
    return out.value
def sha(pw, salt=b"0123456789"):
    # the stored_forms target verifies with 2 rounds
    ctypes.c_int.in_dll(lib, "pwd_sha256_iter").value = 2
    out = ctypes.create_string_buffer(57)
    assert lib.login_sha256_encrypt(pw, out, salt) == 0
    return out.value
C = "fuzz/corpus/"
def w(d, name, data):
    os.makedirs(C+d, exist_ok=True)
    open(C+d+"/"+name, "wb").write(data)
pws = [b"Admin@123", b"x", b"a"*63, b"P4ss w0rd!~"]
# decrypt: shape byte, two size bytes, then the text
for i, pw in enumerate(pws):
    w("decrypt", f"priv_{i}", b"\x00\xff\x00" + priv(pw))
    w("decrypt", f"aes_{i}", b"\x00\x40\x01" + aes(pw))
    w("decrypt", f"aes_short_{i}", b"\x00" + bytes([len(pw)+2]) + b"\x00" + aes(pw))
w("decrypt", "secret", b"\x00\xff\x00" + secret(b"Admin@123"))
# round trip: choice, offset digits, index digit count and digits, password
for i, pw in enumerate(pws):
    w("reversible_round_trip", f"pw_{i}", b"\x03\x01\x05\x04\x01\x00\x02\x03" + pw)
w("reversible_round_trip", "long", b"\x03\x09\x09\x05\x09\x09\x09\x09\x09" + b"Z"*375)
# stored forms: secret salt, password NUL, SHA-256 salt NUL, stored text
for i, pw in enumerate(pws):
    for j, t in enumerate([priv(pw), aes(pw), secret(pw), sha(pw)]):
        w("stored_forms", f"f{i}_{j}", b"aB3x" + pw + b"\x00" + b"0123456789\x00" + t)
# composite: flags, min size, [delta], user NUL, password
for i, (flags, mn, user, pw) in enumerate([(1, 8, b"admin", b"Admin@123"), (5, 0, b"root", b"xROOTx1a"),
        (0, 12, b"user", b"short"), (1, 4, b"bob", b"bob"), (0x11, 6, b"u", b"\x01abcdef")]):
    w("composite_checks", f"c{i}", bytes([flags, mn]) + user + b"\x00" + pw)
# messages: selector, result, proc type, size, min size
for r in (1, 3, 8):
    for p in (1, 2, 3, 4):
        w("messages", f"m{r}_{p}", bytes([0, r+1, p+1, 200, 0, 8]))
w("messages", "tiny", bytes([4, 4, 3, 3, 8]))
# store text: a store the tool wrote (three forms, one change) is kept as
# fuzz/corpus/store_text/three_forms; remake it with
#   for f in sha256 secret aes; do echo Correct7Horse | pwd-policy passwd user-$f --store S --form $f; done
# and fuzz/corpus/store_text/counts (recorded counts: a count changed after
# the history was made, a secret history, a user at the default 1000) with
#   pwd-policy settings set no-repeat 3
#   echo Correct7Horse | pwd-policy passwd user-sha256 --store S --iterations 2000
#   echo Second7Horse | pwd-policy passwd user-sha256 --store S --iterations 5000
#   echo Correct7Horse | pwd-policy passwd user-secret --store S --form secret --iterations 3000
#   echo Correct7Horse | pwd-policy passwd user-old --store S --iterations 1000
# blocklist: list files made by the tool (a small one, an empty one, 300
# entries) and one cut short
import subprocess, tempfile
tool = "build/dev/tools/pwd-policy/pwd-policy"
with tempfile.TemporaryDirectory() as tmp:
    for name, words in (("small", open("tests/blocklist/fixtures/small_words.txt").read()),
                        ("empty", ""), ("numbers", "".join(f"{i}\n" for i in range(1, 301)))):
        open(tmp+"/in", "w").write(words)
        subprocess.run([tool, "blocklist", "build", "-o", C+"blocklist/"+name, tmp+"/in"],
                       check=True, stdout=subprocess.DEVNULL)
w("blocklist", "truncated", open(C+"blocklist/numbers", "rb").read()[:100])
# history: debug byte, four pool texts, then operations (op & 7, pool text in
# bits 4-5, NULL when bits 6 and 7 are both set)
pool = b"Admin@123\x00Pass w0rd!\x00" + b"x"*256 + b"\x00short\x00"
w("history", "record_full", b"\x01" + pool + bytes([0x00, 0x10, 0x20, 0x30, 0x00, 0x13, 0x23, 0x03, 0x06, 0x03, 0x02, 0x00, 0x13, 0x05]))
w("history", "recover_then_trim", b"\x00" + pool + bytes([0x07, 0x00, 0x01, 0x11, 0x21, 0x31, 0x07, 0x01, 0x03, 0x13, 0x06, 0x02, 0x02, 0x00, 0x14, 0x05]))
w("history", "depth_zero", b"\x01" + pool + bytes([0x06, 0x02, 0x00, 0x10, 0x06, 0x00, 0x00, 0x03, 0x06, 0x07, 0x00, 0x20, 0x05, 0xC0, 0xC1, 0xC3]))
# life cycle: shape, now, pwd_time offset, life-cycle days + 20, prompt days + 20
i32 = lambda v: struct.pack(">i", v)
w("life_cycle", "valid", bytes([1]) + i32(5000) + i32(10*86400) + bytes([110, 27]))
w("life_cycle", "passed", bytes([0]) + i32(0) + i32(100*86400) + bytes([110, 27]))
w("life_cycle", "prompt", bytes([1]) + i32(0) + i32(85*86400) + bytes([110, 27]))
w("life_cycle", "edge", bytes([1]) + i32(0) + i32(90*86400) + bytes([110, 27]))
w("life_cycle", "far", bytes([1|2|4|8]) + i32(0x7fffffff) + i32(-1) + i32(-0x80000000) + i32(5) + i32(90) + bytes([27]))
# equal to current: shape, two salts, offset digits, index bytes, passwords
for i, (shape, pw2) in enumerate([(0, b""), (2, b""), (7, b"Other#Pass9"), (9, b"")]):
    w("equal_to_curr", f"e{i}", bytes([shape]) + b"aB3xQ7zk" + b"\x01\x03\x80\x02" + b"Admin@123\x00" + pw2)
# settings paths: TMPDIR mode, one value per getter, a name
for mode in range(4):
    w("settings_paths", f"p{mode}", bytes([mode]) + bytes([3, 2, 4, 5, 6, 3, 3, 3, 2, 0xC0, 3, 2, 3, 3]) + b"/libpub/pwd_policy/pwd_policy_strong_env")
# sha1 (and sha1_portable): every block boundary up to 300 bytes, mixed case
for d in ("sha1", "sha1_portable"):
    for n in (0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 200, 299, 300):
        w(d, f"len{n}", bytes((i*37+n) % 256 for i in range(n)))
    w(d, "mixed_case", b"PassWORD1"*30)
# blocklist: lists the target makes (first byte not 'P': filler count and
# bunching, then lines, every other one listed)
w("blocklist", "made_words", b"xPassword1\nletmein\nDragon\nqwerty\n")
w("blocklist", "made_many", b"\xffabc\nABC\nabc\n")
w("blocklist", "made_empty_line", b"\x80\n\n")
# blocklist builder: flags (format, --skip-bad, generated entries in the high
# nibble: 15 spills), --min-count byte, --memory byte, then the input text
bb = [("words", [0x00, 1, 0x80], b"#!comment: a header\n#!comment\npassword\nletmein\r\n\nDragon\nqwerty123\n"),
      ("words_spill", [0xF0, 1, 0x00], b"password\nPassword\n"),
      ("words_spill_many", [0xF2, 0xC1, 0x01], b"alpha\nbeta\n"),
      ("words_bad", [0x00, 0, 0x80], b"ok\nwith\x00nul\nfine\n"),
      ("words_bad_skipped", [0x02, 0, 0x80], b"ok\n" + b"L"*300 + b"\nfine\n"),
      ("sha1", [0x01, 3, 0x80], b"password\nLetMeIn\n!0123456789abcdef0123456789ABCDEF01234567:12\n!zz:1\n"),
      ("sha1_spill", [0xF1, 0x42, 0x00], b"abc\nDEF\n"),
      ("sha1_bad_skipped", [0x03, 0, 0x81], b"x\n!0123456789abcdef0123456789abcdef01234567:\n"
                                            b"!0123456789abcdef0123456789abcdef01234567:99999999999999999999\n")]
for name, head, text in bb:
    w("blocklist_builder", name, bytes(head) + text)
# store text: descriptions of accounts (any first byte but '#', ' ', '\n' or
# "pwd-policy-store", which are store texts as they stand)
import random
random.seed(7)
for i in range(12):
    b = bytes(random.randint(1, 255) for _ in range(random.randint(40, 400)))
    if b[0] in b"# \n" or b.startswith(b"pwd"):
        b = b"\x01" + b
    w("store_text", f"accounts_{i}", b)
# store flows: settings byte, the clock, then steps (op: kind in bits 0-1,
# user in bits 2-3; arg: password in bits 0-2, count in bit 3, form in bits
# 4-5, upgrade in bit 6)
def flows(name, shape, steps):
    w("store_flows", name, bytes([shape]) + struct.pack(">i", 1234) + b"".join(bytes(s) for s in steps))
flows("create_login", 0x0a, [(0, 0x00), (1, 0x40), (1, 0x41), (5, 0x00)])
flows("history_repeat", 0x02, [(0, 0x00), (0, 0x01), (0, 0x00), (0, 0x02), (0, 0x00), (1, 0x00)])
flows("secret_upgrade", 0x01, [(0, 0x10), (1, 0x40), (1, 0x40), (0, 0x21), (1, 0x41)])
flows("count_upgrade", 0x01, [(0, 0x00), (1, 0x48), (1, 0x48)])
flows("expire_and_age", 0x3e, [(0, 0x00), (3, 29), (1, 0x00), (3, 1), (1, 0x00), (2, 0), (1, 0x00), (0, 0x01), (1, 0x01)])
flows("short_and_users", 0x03, [(0, 0x04), (4, 0x00), (8, 0x01), (9, 0x01), (5, 0x00), (0, 0x00), (4, 0x00)])
