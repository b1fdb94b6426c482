#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The module and the tool on a real Debian host: the system's own passwd, su
and login, driven on a pseudo-terminal through the stacks pinned in stacks/.

Everything that the programs write happens inside a private mount namespace,
over copies: /etc (users, PAM stacks), /var/lib/pam and /usr/share/pam-configs
(pam-auth-update), the PAM module directory (with the built module added),
/tmp/libpub (the settings root, empty), /var/lib/pwd-policy (the account
store) and the login records in /var/log. The host's configuration is never
touched. Needs root, unshare and python3-pexpect; exits 77 (skipped) without
them.

    host_test.py MODULE TOOL SOURCE_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import private_tmp  # noqa: E402
import pty_driver  # noqa: E402

SKIP = 77
STORE_DIR = "/var/lib/pwd-policy"
STORE = STORE_DIR + "/accounts"
SETTINGS_ROOT = "/tmp/libpub"
KNOWN = "/etc/pwd-policy/known.pwbl"  # as the pinned *.blocklist stacks name it
RUNTIME_WRITERS = ("pam_motd.so", "pam_systemd.so")
LOGIN_RECORDS = ["/var/log/wtmp", "/var/log/btmp", "/var/log/lastlog", "/run/utmp"]

# The library's texts, as a person sees them.
TOO_SIMPLE = ("Error: The password must contain at least three of the following four types "
              "of characters: uppercase letters, lowercase letters, symbols and numbers.")
USED_BEFORE = "Error: The password has been used before."
WEAK = "Warning: The password is too weak, so security risks exist."
EXPIRED = "The password has passed of life cycle!"
NO_POLICY = "The password policy is not configured"
LISTED = "Error: The password is on a list of passwords known to attackers."
LISTED_AT_LOGIN = ("Your password appears on a list of passwords known to attackers. You must "
                   "change it now.")
NOT_FOR_ROOT = ("The password must contain at least three of the following four types of "
                "characters: uppercase letters, lowercase letters, symbols and numbers. This rule "
                "is not enforced for root.")


def module_dir():
    """The directory that holds pam_unix.so."""
    for pattern in ("/usr/lib/*/security/pam_unix.so", "/lib/*/security/pam_unix.so",
                    "/usr/lib/security/pam_unix.so", "/lib/security/pam_unix.so"):
        found = sorted(glob.glob(pattern))
        if found:
            return os.path.realpath(os.path.dirname(found[0]))
    return None


def outside(argv):
    """Checks what the test needs, makes missing mount points, and runs the
    cases in a private mount namespace."""
    if os.environ.get("PWD_POLICY_HOST_SKIP"):
        print("SKIP: " + os.environ["PWD_POLICY_HOST_SKIP"])
        return SKIP
    if os.geteuid() != 0:
        print("SKIP: the host test binds copies over /etc and runs passwd for test users: "
              "needs root")
        return SKIP
    unmet = pty_driver.unmet_need(["/usr/bin/passwd", "/usr/bin/su", "/usr/bin/login",
                                   "/usr/sbin/useradd", "/usr/sbin/pam-auth-update",
                                   "/usr/bin/openssl"])
    if unmet:
        print("SKIP: " + unmet)
        return SKIP
    if module_dir() is None:
        print("SKIP: no system PAM module directory (pam_unix.so) found")
        return SKIP

    work = tempfile.mkdtemp(prefix="pwdp-host-")
    try:
        status = subprocess.call(["unshare", "--mount", "--propagation", "private",
                                  sys.executable, os.path.abspath(__file__), "--inside", work]
                                 + argv)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return status


def bind_copy(work, path):
    """Binds a copy of path (a directory or a file) over it."""
    copy = os.path.join(work, "private" + path)
    if os.path.isdir(path):
        os.makedirs(copy, exist_ok=True)
        subprocess.check_call(["cp", "-a", path + "/.", copy + "/"])
    else:
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy2(path, copy)
    subprocess.check_call(["mount", "--bind", copy, path])


def private_empty_dir(work, path, mode):
    """path, empty, inside the namespace: an empty directory bound over it
    where the host has one, else made in a writable layer over its parent."""
    if os.path.isdir(path):
        directory = os.path.join(work, "empty" + path)
        os.makedirs(directory)
        os.chmod(directory, mode)
        subprocess.check_call(["mount", "--bind", directory, path])
        return
    parent = os.path.dirname(path)
    upper = os.path.join(work, "layer" + parent, "upper")
    layer_work = os.path.join(work, "layer" + parent, "work")
    os.makedirs(upper)
    os.makedirs(layer_work)
    subprocess.check_call(["mount", "-t", "overlay", "overlay", "-o",
                           "lowerdir=%s,upperdir=%s,workdir=%s" % (parent, upper, layer_work),
                           parent])
    os.mkdir(path, mode)
    os.chmod(path, mode)


class Host:
    def __init__(self, work, module, tool, source):
        self.work = work
        self.module = module
        self.tool = tool
        self.source = source
        self.stacks = os.path.join(source, "tests", "host", "stacks")
        self.failures = 0
        self.log = open(os.path.join(work, "transcripts.log"), "w")

    # --- the private host ---------------------------------------------------
    def set_up(self):
        # Both made empty inside the namespace, whether or not the host has
        # them: no mount point is made on the host, where another test
        # running at the same time would remove it (and with it this
        # namespace's mount) when it ends. The store's first: a layer over
        # its parent would cover the copies bound below.
        private_empty_dir(self.work, STORE_DIR, 0o700)
        private_tmp.cover_tmp(hidden=(os.path.basename(SETTINGS_ROOT),))
        os.mkdir(SETTINGS_ROOT, 0o755)
        os.chmod(SETTINGS_ROOT, 0o755)
        for path in ("/etc", "/var/lib/pam", "/usr/share/pam-configs", module_dir()):
            bind_copy(self.work, path)
        for path in LOGIN_RECORDS:
            if os.path.isfile(path):
                bind_copy(self.work, path)
        shutil.copy(self.module, os.path.join(module_dir(), "pam_pwd_policy.so"))
        # Session modules that write the host's runtime state (pam_motd
        # rewrites /run/motd.dynamic, pam_systemd registers a session) leave
        # the private stacks; nothing under test is a session module.
        for name in os.listdir("/etc/pam.d"):
            path = os.path.join("/etc/pam.d", name)
            with open(path) as f:
                lines = f.readlines()
            kept = [line for line in lines
                    if not any(module in line for module in RUNTIME_WRITERS)]
            if kept != lines:
                with open(path, "w") as f:
                    f.writelines(kept)
        for profile in ("pwd-policy", "pwd-policy-save"):
            shutil.copy(os.path.join(self.source, "packaging", "pam-configs", profile),
                        "/usr/share/pam-configs/")

    def install_stack(self, name, pinned=None):
        shutil.copy(os.path.join(self.stacks, pinned or name), os.path.join("/etc/pam.d", name))

    def add_user(self, user, password):
        subprocess.check_call(["useradd", "-M", "-s", "/bin/sh", user])
        hashed = subprocess.check_output(["openssl", "passwd", "-6", password], text=True).strip()
        subprocess.check_call(["usermod", "-p", hashed, user])

    def recreate_user(self, user):
        """userdel, then useradd of the same name with another uid and no
        password."""
        uid = int(subprocess.check_output(["id", "-u", user], text=True))
        # -f: userdel refuses a uid that any process on the machine runs as,
        # and the private /etc's next uid may be one of another namespace's
        # test users or of the machine's own.
        subprocess.check_call(["userdel", "-f", user])
        subprocess.check_call(["useradd", "-M", "-u", str(uid + 1000), "-s", "/bin/sh", user])

    def tool_run(self, *args, stdin=None):
        env = dict(os.environ)
        env.pop("TMPDIR", None)
        return subprocess.run([self.tool] + list(args), input=stdin, capture_output=True,
                              text=True, env=env)

    def store_bytes(self):
        try:
            with open(STORE, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def check(self, ok, what, transcript=""):
        if ok:
            print("ok: " + what)
        else:
            self.failures += 1
            print("FAILED: " + what)
            if transcript:
                print("  transcript:\n    " + transcript.replace("\n", "\n    "))

    # --- the programs on a pseudo-terminal ----------------------------------
    def converse(self, command, current=None, new=None, commands=None, timeout=15):
        """Runs command on a pseudo-terminal, answering each prompt; gives
        (exit status, transcript). new is the list of new passwords, the last
        one repeated when asked again."""
        env = dict(os.environ)
        env.pop("TMPDIR", None)
        env["LC_ALL"] = "C"
        return pty_driver.converse(command, env, current=current, new=new, commands=commands,
                                   timeout=timeout, log=self.log)

    def passwd(self, user, current, new):
        return self.converse(["runuser", "-u", user, "--", "passwd"], current=current, new=new)

    def su(self, user, password):
        return self.converse(["runuser", "-u", "nobody", "--", "su", user, "-c", "true"],
                             current=password)


def inside(work, module, tool, source):
    host = Host(work, module, tool, source)
    host.set_up()
    os.environ.pop("TMPDIR", None)

    # Store mode first: the store is the account database (the pinned
    # store.* stacks, written by hand).
    for stack in ("common-password", "common-auth", "common-account"):
        host.install_stack(stack, "store." + stack)

    # The policy from a policy file into an empty settings directory.
    policy = os.path.join(work, "policy.conf")
    with open(policy, "w") as f:
        f.write("# the host test's policy\nmin-size = 10\nstrong = 1\nprintable = 1\n"
                "no-repeat = 3\nlife-cycle = 90\nprompt = 7\n")
    applied = host.tool_run("settings", "apply", policy)
    shown = host.tool_run("settings", "show")
    shown_lines = shown.stdout.splitlines()
    with open(policy) as f:
        wanted = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    host.check(applied.returncode == 0 and all(line in shown_lines for line in wanted)
               and "running = 1" in shown_lines,
               "settings apply into an empty directory: settings show matches the file",
               applied.stdout + applied.stderr + shown.stdout)

    first = "Start7Harbour-a"
    good = "Blue7Harbour-x"
    second = "Green8Meadow-y"
    host.add_user("pwdh-alice", first)
    host.add_user("pwdh-bob", "Bob7Lantern-q")

    # A weak password: the library's text, three tries (retry=3), no change.
    status, text = host.passwd("pwdh-alice", first, ["abcdefghijkl"])
    host.check(status != 0 and TOO_SIMPLE in text and text.count(TOO_SIMPLE) == 3
               and "password unchanged" in text,
               "passwd: a weak password is refused with the library's text, at each of 3 tries",
               text)
    host.check(host.store_bytes() == b"", "the refused password left no store")

    # A good one: accepted, saved, and su takes it.
    status, text = host.passwd("pwdh-alice", first, [good])
    host.check(status == 0 and "password updated successfully" in text,
               "passwd: a good password is accepted", text)
    host.check(b"user pwdh-alice\n" in host.store_bytes(), "the store holds the new password")
    status, text = host.su("pwdh-alice", good)
    host.check(status == 0, "su: the right password is accepted", text)
    status, text = host.su("pwdh-alice", first)
    host.check(status != 0 and "Authentication failure" in text,
               "su: a wrong password (the old one) is refused", text)
    status, text = host.su("pwdh-bob", "Bob7Lantern-q")
    host.check(status == 0, "su: a user outside the store falls through to pam_unix", text)

    # Reuse: back to a password of the history.
    status, text = host.passwd("pwdh-alice", good, [second])
    host.check(status == 0, "passwd: a second good password is accepted", text)
    before = host.store_bytes()
    status, text = host.passwd("pwdh-alice", second, [good])
    host.check(status != 0 and USED_BEFORE in text, "passwd: reuse is refused", text)
    host.check(host.store_bytes() == before, "the refused reuse left the store as it was")

    # pam_unix refuses after the module: a policy without a size lets "abc"
    # through with the weak warning, pam_unix finds it too short.
    host.tool_run("settings", "set", "strong", "0")
    host.tool_run("settings", "set", "min-size", "0")
    before = host.store_bytes()
    status, text = host.passwd("pwdh-alice", second, ["abc"])
    host.check(status != 0 and WEAK in text and "password unchanged" in text,
               "passwd: pam_unix refuses after the module's check passed", text)
    host.check(host.store_bytes() == before, "pam_unix's refusal left the store as it was")
    status, text = host.su("pwdh-alice", second)
    host.check(status == 0, "su: the unchanged password still works", text)
    status, text = host.su("pwdh-alice", "abc")
    host.check(status != 0, "su: the password pam_unix refused is not accepted", text)
    host.tool_run("settings", "apply", policy)

    # An expired password: login asks for a new one, the store takes it.
    expired = host.tool_run("expire", "pwdh-alice", "--store", STORE)
    third = "Orange9Valley-z"
    status, text = host.converse(["login", "pwdh-alice"], current=second, new=[third],
                                 commands="echo LOGGED-IN-$((6*7))")
    host.check(expired.returncode == 0 and EXPIRED in text and "LOGGED-IN-42" in text,
               "login: an expired password forces a change before the shell starts",
               expired.stderr + text)
    aging = host.tool_run("users", "pwdh-alice", "--store", STORE)
    host.check("password must be changed" not in aging.stdout and ": 90\n" in aging.stdout,
               "the change at login cleared the mark (users USER)", aging.stdout)
    status, text = host.su("pwdh-alice", third)
    host.check(status == 0, "su: the password set at login is accepted", text)

    # Root setting a user's password is told, not refused.
    before = host.store_bytes()
    status, text = host.converse(["passwd", "pwdh-bob"], new=["abcdefghijkl"])
    host.check(status == 0 and NOT_FOR_ROOT in text and "Error:" not in text
               and "password updated successfully" in text,
               "passwd as root: the policy's finding is shown as not enforced for root", text)
    host.check(b"user pwdh-bob\n" in host.store_bytes() and host.store_bytes() != before,
               "root's change is saved")

    # A password that the list learnt after it was set: su (run by nobody:
    # pam_rootok would let root through without the auth step) accepts it
    # and asks for a new one first. A listed answer is refused with the
    # list's text on the checking line, before pam_unix; retry=3 asks again.
    os.makedirs(os.path.dirname(KNOWN), exist_ok=True)
    listed_new = "Summer2024!-Ab"
    words = os.path.join(work, "known.txt")
    with open(words, "w") as f:
        f.write("%s\n%s\n" % (third, listed_new))
    built = host.tool_run("blocklist", "build", "-o", KNOWN, words)
    host.check(built.returncode == 0, "blocklist build of the test's list",
               built.stdout + built.stderr)
    host.install_stack("common-auth", "store.common-auth.blocklist")
    host.install_stack("common-password", "store.common-password.blocklist")
    fourth = "Silver6Canyon-v"
    before = host.store_bytes()
    status, text = host.converse(["runuser", "-u", "nobody", "--", "su", "pwdh-alice", "-c",
                                  "true"], current=third, new=[listed_new, fourth])
    asked_at = text.find("New password: ")
    host.check(status == 0 and 0 <= text.find(LISTED_AT_LOGIN) < asked_at
               and LISTED in text[asked_at:] and text.count("New password: ") == 2,
               "su: a listed password asks for a new one first; a listed answer is refused, "
               "a good one lets su finish", text)
    host.check(host.store_bytes() != before, "the new password is in the store")
    status, text = host.su("pwdh-alice", fourth)
    host.check(status == 0 and LISTED_AT_LOGIN not in text and "New password" not in text,
               "su: the second login asks for no change", text)
    status, text = host.su("pwdh-alice", third)
    host.check(status != 0, "su: the listed password is gone", text)
    host.install_stack("common-auth", "store.common-auth")
    host.install_stack("common-password", "store.common-password")
    third = fourth

    # require_policy: with the settings gone, as after a reboot that cleared
    # /tmp, no password can change.
    host.install_stack("common-password", "store.common-password.require_policy")
    shutil.rmtree(SETTINGS_ROOT + "/pwd_policy")
    before = host.store_bytes()
    status, text = host.passwd("pwdh-alice", third, ["Purple9Forest-w"])
    host.check(status != 0 and NO_POLICY in text and "password unchanged" in text,
               "passwd: require_policy refuses while the settings are gone", text)
    host.check(host.store_bytes() == before, "the refusal left the store as it was")
    status, text = host.su("pwdh-alice", third)
    host.check(status == 0, "su: the password is still the one before", text)

    host.install_stack("common-password", "store.common-password")
    host.tool_run("settings", "apply", policy)
    store_mode_accounts(host, third)

    host_mode(host, work, policy)

    host.log.close()
    if host.failures or os.environ.get("PWD_POLICY_HOST_TRANSCRIPTS"):
        with open(os.path.join(work, "transcripts.log")) as f:
            sys.stdout.write("--- all transcripts ---\n" + f.read())
    return 1 if host.failures else 0


def store_mode_accounts(host, password):
    """Store mode honours the system's account: its lock, the user's
    deletion, the store's own lock, shadow's forced change."""
    user = "pwdh-alice"
    subprocess.check_call(["usermod", "-L", user])
    status, text = host.su(user, password)
    host.check(status != 0 and "Authentication failure" in text,
               "store mode: usermod -L refuses su with the right password", text)
    subprocess.check_call(["usermod", "-U", user])
    status, text = host.su(user, password)
    host.check(status == 0, "store mode: usermod -U lets su in again", text)

    locked = host.tool_run("lock", user, "--store", STORE)
    status, text = host.su(user, password)
    host.check(locked.returncode == 0 and status != 0,
               "store mode: pwd-policy lock refuses su", locked.stdout + locked.stderr + text)
    unlocked = host.tool_run("unlock", user, "--store", STORE)
    status, text = host.su(user, password)
    host.check(unlocked.returncode == 0 and status == 0, "store mode: pwd-policy unlock restores su",
               unlocked.stdout + unlocked.stderr + text)

    # passwd -e: shadow's forced change holds though the store says nothing.
    subprocess.check_call(["passwd", "-e", user], stdout=subprocess.DEVNULL)
    fresh = "Teal4Harbour-r"
    status, text = host.converse(["runuser", "-u", "nobody", "--", "su", user, "-c", "true"],
                                 current=password, new=[fresh])
    host.check(status == 0 and "New password: " in text,
               "store mode: passwd -e forces a change at su", text)
    status, text = host.su(user, fresh)
    host.check(status == 0, "store mode: su takes the password set at the forced change", text)

    # userdel, then useradd of the same name: the old password is refused.
    host.recreate_user(user)
    status, text = host.su(user, fresh)
    host.check(status != 0, "store mode: after userdel and useradd the old password is refused",
               text)
    deleted = host.tool_run("delete", user, "--store", STORE)
    host.check(deleted.returncode == 0 and b"user %s\n" % user.encode() not in host.store_bytes(),
               "store mode: pwd-policy delete removes the entry", deleted.stdout + deleted.stderr)


def stacks_made():
    """The common-* stacks as pam-auth-update wrote them, the lines of the
    modules that the pinned stacks name (other packages' profiles left out)."""
    made = {}
    for stack in ("common-auth", "common-account", "common-password"):
        with open(os.path.join("/etc/pam.d", stack)) as f:
            made[stack] = [line.split() for line in f
                           if line.strip() and not line.startswith("#")
                           and any(module in line for module in
                                   ("pam_unix.so", "pam_deny.so", "pam_permit.so",
                                    "pam_pwd_policy.so"))]
    return made


def host_mode(host, work, policy):
    """Host mode: every profile enabled by pam-auth-update, pam_unix keeps
    the password, the module keeps history and enforces the rest."""
    noninteractive = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    os.unlink(STORE)
    subprocess.check_call(["pam-auth-update", "--package", "--force", "--enable", "pwd-policy",
                           "pwd-policy-save"], env=noninteractive, stdout=subprocess.DEVNULL)
    for stack, lines in stacks_made().items():
        with open(os.path.join(host.stacks, stack)) as f:
            pinned = [line.split() for line in f if line.strip()]
        host.check(lines == pinned, "host mode: pam-auth-update with the profiles writes the "
                   "pinned " + stack, "\n".join(" ".join(words) for words in lines))

    # The module's keys in the system's policy file: the list it names.
    listed = "Autumn2025!-Cd"
    words = os.path.join(work, "known-host.txt")
    with open(words, "w") as f:
        f.write(listed + "\n")
    built = host.tool_run("blocklist", "build", "-o", KNOWN, words)
    conf = "/etc/pwd-policy/policy.conf"
    with open(policy) as f:
        text = f.read()
    with open(conf, "w") as f:
        f.write(text + "blocklist = " + KNOWN + "\n")
    os.chmod(conf, 0o644)
    applied = host.tool_run("settings", "apply", conf)
    host.check(built.returncode == 0 and applied.returncode == 0,
               "host mode: the list and the policy file", built.stderr + applied.stderr)

    user = "pwdh-carol"
    first, second, third = "Start7Canyon-a", "Blue7Canyon-b", "Green7Canyon-c"
    host.add_user(user, first)
    status, text = host.su(user, first)
    host.check(status == 0, "host mode: su takes the password pam_unix has", text)
    status, text = host.passwd(user, first, [second])
    host.check(status == 0 and "password updated successfully" in text,
               "host mode: passwd changes the password", text)
    stored = host.store_bytes()
    host.check(b"user pwdh-carol\n" in stored and b"\n  password " not in stored
               and b"\n  history " in stored,
               "host mode: the store keeps the history and no password",
               stored.decode(errors="replace"))
    status, text = host.su(user, second)
    host.check(status == 0, "host mode: su takes the new password", text)
    status, text = host.su(user, first)
    host.check(status != 0, "host mode: su refuses the old password", text)

    status, text = host.passwd(user, second, [third])
    host.check(status == 0, "host mode: a third password", text)
    status, text = host.passwd(user, third, [second])
    host.check(status != 0 and USED_BEFORE in text,
               "host mode: reuse is refused with the profiles alone", text)

    subprocess.check_call(["usermod", "-L", user])
    status, text = host.su(user, third)
    host.check(status != 0, "host mode: usermod -L refuses su", text)
    subprocess.check_call(["usermod", "-U", user])
    status, text = host.su(user, third)
    host.check(status == 0, "host mode: usermod -U restores su", text)

    fourth = "Amber7Canyon-d"
    subprocess.run(["chpasswd"], input="%s:%s\n" % (user, fourth), text=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    status, text = host.su(user, fourth)
    host.check(status == 0, "host mode: after chpasswd su takes the new password", text)
    status, text = host.su(user, third)
    host.check(status != 0, "host mode: after chpasswd su refuses the one before", text)

    # The life cycle from shadow: chage -d sets the last change 100 days ago,
    # 90 are allowed; pam_unix's own aging (99999 days) says nothing.
    today = int(subprocess.check_output(["date", "+%s"], text=True)) // 86400
    subprocess.check_call(["chage", "-d", str(today - 100), user])
    aging = host.tool_run("users", user, "--store", STORE)
    chage = subprocess.check_output(["chage", "-l", user], text=True,
                                    env=dict(os.environ, LC_ALL="C", TZ="UTC"))
    last = [line.split(":", 1)[1].strip() for line in chage.splitlines()
            if line.startswith("Last password change")]
    host.check(last and ": " + last[0] + "\n" in aging.stdout and "0 (expired)" in aging.stdout,
               "host mode: users USER shows shadow's last change, as chage -l does",
               chage + aging.stdout + aging.stderr)
    fifth = "Coral7Canyon-e"
    status, text = host.converse(["runuser", "-u", "nobody", "--", "su", user, "-c", "true"],
                                 current=fourth, new=[fifth])
    host.check(status == 0 and EXPIRED in text and "New password: " in text,
               "host mode: a password older than the life cycle by shadow forces a change", text)

    subprocess.check_call(["passwd", "-e", user], stdout=subprocess.DEVNULL)
    sixth = "Olive7Canyon-f"
    status, text = host.converse(["runuser", "-u", "nobody", "--", "su", user, "-c", "true"],
                                 current=fifth, new=[sixth])
    host.check(status == 0 and "New password: " in text, "host mode: passwd -e forces a change "
               "at su", text)
    status, text = host.su(user, sixth)
    host.check(status == 0 and "New password" not in text,
               "host mode: the changed password logs in without a change", text)

    # A password in use that the list of policy.conf names: su asks for a
    # change first (the account step), pam_unix decides the login.
    hashed = subprocess.check_output(["openssl", "passwd", "-6", listed], text=True).strip()
    subprocess.check_call(["usermod", "-p", hashed, user])
    seventh = "Ivory7Canyon-g"
    status, text = host.converse(["runuser", "-u", "nobody", "--", "su", user, "-c", "true"],
                                 current=listed, new=[listed, seventh])
    asked_at = text.find("New password: ")
    host.check(status == 0 and 0 <= text.find(LISTED_AT_LOGIN) < asked_at
               and LISTED in text[asked_at:],
               "host mode: a listed password in use forces a change at su, and a listed new "
               "one is refused", text)
    status, text = host.su(user, seventh)
    host.check(status == 0 and LISTED_AT_LOGIN not in text, "host mode: the new password logs "
               "in without a change", text)

    # userdel, then useradd of the same name: the old password is refused,
    # and the old user's history is not the new one's.
    host.recreate_user(user)
    status, text = host.su(user, seventh)
    host.check(status != 0, "host mode: after userdel and useradd the old password is refused",
               text)
    hashed = subprocess.check_output(["openssl", "passwd", "-6", first], text=True).strip()
    subprocess.check_call(["usermod", "-p", hashed, user])
    status, text = host.passwd(user, first, [sixth])
    host.check(status == 0, "host mode: the new user's history is not the old one's", text)

    # Removing the profiles takes the module out of every stack.
    subprocess.check_call(["pam-auth-update", "--package", "--remove", "pwd-policy",
                           "pwd-policy-save"], env=noninteractive, stdout=subprocess.DEVNULL)
    named = [stack for stack in ("common-auth", "common-account", "common-password")
             if "pam_pwd_policy" in open(os.path.join("/etc/pam.d", stack)).read()]
    host.check(not named, "host mode: pam-auth-update --remove takes the module out of "
               "every stack", " ".join(named))

    # The package's prerm: refused while a stack that pam-auth-update does
    # not manage names the module, with the file named; then it goes.
    prerm = os.path.join(host.source, "packaging", "debian", "libpam-pwd-policy", "prerm")
    subprocess.check_call(["pam-auth-update", "--package", "--enable", "pwd-policy",
                           "pwd-policy-save"], env=noninteractive, stdout=subprocess.DEVNULL)
    with open("/etc/pam.d/su", "a") as f:
        f.write("account required pam_pwd_policy.so\n")
    refused = subprocess.run(["sh", prerm, "remove"], capture_output=True, text=True,
                             env=noninteractive)
    host.check(refused.returncode != 0 and "/etc/pam.d/su" in refused.stderr
               and "pam_pwd_policy" in open("/etc/pam.d/common-account").read(),
               "prerm refuses removal while a hand-edited stack names the module, naming it",
               refused.stdout + refused.stderr)
    with open("/etc/pam.d/su") as f:
        kept = [line for line in f if "pam_pwd_policy" not in line]
    with open("/etc/pam.d/su", "w") as f:
        f.writelines(kept)
    removed = subprocess.run(["sh", prerm, "remove"], capture_output=True, text=True,
                             env=noninteractive)
    named = [stack for stack in ("common-auth", "common-account", "common-password")
             if "pam_pwd_policy" in open(os.path.join("/etc/pam.d", stack)).read()]
    host.check(removed.returncode == 0 and not named,
               "prerm takes the module out of the stacks once no other file names it",
               removed.stdout + removed.stderr + " ".join(named))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--inside":
        return inside(sys.argv[2], *sys.argv[3:6])
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    return outside(sys.argv[1:4])


if __name__ == "__main__":
    sys.exit(main())
