#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A host in the fleet: the two replicating directory servers of fleet.py
with the built check module, and a host that joins them through sssd (or
nslcd), in a private mount namespace (host.py). The system's own passwd,
su and getent run on a pseudo-terminal, through the stacks that
pam-auth-update writes from Debian's profile of the client and the
project's profiles.

    host_fleet_test.py --client sssd|nslcd --ldap-packages DIR
        --host-packages DIR --module PAM_MODULE --check-module PPOLICY_MODULE
        --tool PWD_POLICY --expected EXPECTED_TEXT --workdir DIR

Needs root, unshare and python3-pexpect; exits 77 (skipped) without them or
without the packages. The host's own /etc is fingerprinted (a hash of every
file) before and after: the test fails when it changed.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import fleet  # noqa: E402
import host  # noqa: E402
import pty_driver  # noqa: E402

SKIP = 77
POLICY_CONF = "/etc/pwd-policy/policy.conf"
BLOCKLIST = "/etc/pwd-policy/known.pwbl"
PROFILES = ("pwd-policy", "pwd-policy-save")
STORE = "/var/lib/pwd-policy/accounts"
MANUAL = os.path.join(fleet.SOURCE_DIR, "pam", "pam_pwd_policy.8")
README = os.path.join(fleet.SOURCE_DIR, "README.md")
# The modules whose lines the manual page shows; other packages' profiles
# (pam_cap, pam_systemd, ...) differ from host to host.
SHOWN_MODULES = ("pam_unix.so", "pam_sss.so", "pam_ldap.so", "pam_deny.so", "pam_permit.so",
                 "pam_localuser.so", "pam_pwd_policy.so")

# The library's texts and the clients' own, as a person sees them.
USED_BEFORE = "Error: The password has been used before."
LISTED_AT_LOGIN = ("Your password appears on a list of passwords known to attackers. You must "
                   "change it now.")
IN_HISTORY = "Password is in history of old passwords"
MANIPULATION = "Authentication token manipulation error"
# How each client shows a refusal by the directory.
DIRECTORY_SAYS = {"sssd": "Password change failed. Server message: ",
                  "nslcd": "password change failed: "}
# And its warning from the directory's password-policy control.
EXPIRY_WARNING = {"sssd": r"Your password will expire in [23] day\(s\)\.",
                  "nslcd": r"Password will expire in [23] days"}

ALICE, BOB, CAROL = "fleet-alice", "fleet-bob", "fleet-carol"
LOCAL = "pwdf-local"
GHOST = "pwdf-ghost"
CRYPT = ("/usr/lib/x86_64-linux-gnu/libcrypt.so.1", "/lib/x86_64-linux-gnu/libcrypt.so.1")
LISTED_PASSWORDS = ["Winter2024!-Qz", "Summer2024!-Ab"]


def manual_stacks(client):
    """The stacks that the manual page shows for client: each block after a
    '.\\" fleet stack: CLIENT NAME' comment, roff escapes undone."""
    shown = {}
    name = None
    with open(MANUAL) as f:
        for line in f:
            line = line.rstrip("\n")
            marker = '.\\" fleet stack: %s ' % client
            if line.startswith(marker):
                name = line[len(marker):].strip()
                shown[name] = []
            elif name is not None and line in (".nf", ".RS", ".RE"):
                continue
            elif name is not None and line == ".fi":
                name = None
            elif name is not None:
                shown[name].append(line.replace("\\-", "-"))
    return shown


def readme_policy():
    """The policy file that the README's section on a host in the fleet
    shows: the fenced block that starts with its path."""
    with open(README) as f:
        text = f.read()
    start = text.index("# /etc/pwd-policy/policy.conf of every host and of the directory\n")
    return text[start:text.index("```", start)]


def fingerprint(root="/etc"):
    """Every file's path under root with a hash of its type, mode, owner and
    content (a symbolic link's target)."""
    prints = {}
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(dirpath, name)
            try:
                st = os.lstat(path)
                digest = hashlib.sha256(("%o %d %d\n" % (st.st_mode, st.st_uid,
                                                         st.st_gid)).encode())
                if os.path.islink(path):
                    digest.update(os.readlink(path).encode())
                elif os.path.isfile(path):
                    with open(path, "rb") as f:
                        digest.update(hashlib.sha256(f.read()).digest())
                prints[path] = digest.hexdigest()
            except OSError as e:
                prints[path] = "unreadable: %s" % e.strerror
    return prints


# --------------------------------------------------------------------------
# Outside: the checks, the packages, the namespace, the fingerprint
# --------------------------------------------------------------------------


def outside(args):
    if os.geteuid() != 0:
        print("SKIP: the host binds copies over /etc and /usr and runs su and passwd: "
              "needs root")
        return SKIP
    unmet = pty_driver.unmet_need(["/usr/bin/passwd", "/usr/bin/su",
                                   "/usr/sbin/pam-auth-update", "/usr/bin/setpriv"])
    if unmet:
        print("SKIP: " + unmet)
        return SKIP
    try:
        # apt-cache takes about a second a package: the roots are found
        # once, here, and given to the inside.
        ldap_root = fleet.ensure_packages(args.ldap_packages)
        host_root = host.ensure_packages(args.host_packages, args.client)
    except (fleet.FleetError, host.HostError) as e:
        print("SKIP: %s" % e)
        return SKIP
    workdir = os.path.abspath(args.workdir)
    if os.path.exists(workdir):
        shutil.rmtree(workdir)
    os.makedirs(workdir)
    before = fingerprint()
    t0 = time.monotonic()
    status = subprocess.call(["unshare", "--mount", "--propagation", "private",
                              sys.executable, os.path.abspath(__file__), "--inside",
                              "--ldap-root", ldap_root, "--host-root", host_root]
                             + sys.argv[1:])
    print("the whole run took %.1f s" % (time.monotonic() - t0))
    after = fingerprint()
    if after != before:
        changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
        print("FAILED: the host's /etc changed during the test: %s" % " ".join(changed[:20]))
        status = status or 1
    else:
        print("ok: the host's /etc is unchanged (fingerprint of every file)")
    if status == 0:
        shutil.rmtree(workdir, ignore_errors=True)
    return status


# --------------------------------------------------------------------------
# Inside: the fleet, the host, the cases
# --------------------------------------------------------------------------


class Case:
    def __init__(self, args):
        self.args = args
        self.client = args.client
        self.workdir = os.path.abspath(args.workdir)
        self.failures = 0
        self.transcripts = open(os.path.join(self.workdir, "transcripts.log"), "w")
        preload = os.environ.get("PWD_POLICY_FLEET_PRELOAD") or None
        self.env = dict(os.environ)
        self.env.pop("TMPDIR", None)
        self.env["LC_ALL"] = "C"
        self.env["LDAPNOINIT"] = "1"
        server_env = {}
        if preload:
            # The asan build: the sanitized module loads into Debian's
            # programs only after the sanitizer's runtime. su and passwd run
            # set-user-ID and ignore LD_PRELOAD, so the private /etc's
            # ld.so.preload names the runtime while they run (and only then:
            # other programs with the runtime preloaded, slapadd and the
            # LDAP clients, hang at exit in p11-kit's destructor). Their own
            # allocations at exit are not this project's leaks. libcrypt
            # comes right after the runtime: pam_unix loads it later, and
            # the runtime's crypt() would otherwise find no crypt to call.
            preload = " ".join([preload] + [path for path in CRYPT if os.path.exists(path)][:1])
            self.env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
            os.environ["ASAN_OPTIONS"] = self.env["ASAN_OPTIONS"]
            server_env = {"LD_PRELOAD": os.environ["PWD_POLICY_FLEET_PRELOAD"],
                          "ASAN_OPTIONS": self.env["ASAN_OPTIONS"]}
        self.preload = preload
        self.host = host.Host(args.host_root,
                              os.path.join(self.workdir, "host"), self.client)
        self.fleet = fleet.Fleet(args.ldap_root,
                                 os.path.join(self.workdir, "fleet"),
                                 check_module=os.path.abspath(args.check_module),
                                 check_module_arg="min-size = 10", min_length=1,
                                 server_env=server_env)
        self.passwords = {}

    def expected(self, *args):
        """The library's own text (ldap_expected_text)."""
        done = subprocess.run([self.args.expected] + list(args), capture_output=True, text=True,
                              check=True)
        return done.stdout.rstrip("\n").split("\t")[-1]

    # -- reporting -------------------------------------------------------------

    def check(self, ok, what, transcript=""):
        if ok:
            print("ok: " + what, flush=True)
        else:
            self.failures += 1
            print("FAILED: " + what, flush=True)
            if transcript:
                print("  transcript:\n    " + transcript.replace("\n", "\n    "), flush=True)

    # -- programs --------------------------------------------------------------

    def run(self, argv, stdin=None):
        return subprocess.run(argv, input=stdin, capture_output=True, text=True, env=self.env,
                              check=False)

    def converse(self, command, current=None, new=None, timeout=20, commands=None):
        """Runs command on a pseudo-terminal, answering each prompt: the
        current password, then the new ones in turn (the last one repeated
        when asked again). Gives (exit status, transcript)."""
        self.host.preload(self.preload)
        try:
            return pty_driver.converse(command, self.env, current=current, new=new,
                                       commands=commands, timeout=timeout, log=self.transcripts)
        finally:
            self.host.preload(None)

    def uid_of(self, user):
        known = {ALICE: 10001, BOB: 10002, CAROL: 10003}
        if user in known:
            return known[user]
        import pwd
        return pwd.getpwnam(user).pw_uid

    def passwd(self, user, current, new):
        uid = str(self.uid_of(user))
        return self.converse(["setpriv", "--reuid", uid, "--regid", uid, "--clear-groups", "--",
                              "passwd"], current=current, new=new)

    def su(self, user, password, new=None):
        return self.converse(["setpriv", "--reuid", "65534", "--regid", "65534",
                              "--clear-groups", "--", "su", user, "-c", "true"],
                             current=password, new=new)

    def binds(self, server, user, password):
        path = os.path.join(self.workdir, "bind.pw")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(password)
        try:
            done = self.fleet.client("ldapwhoami", "-x", "-H", self.fleet.uris[server], "-D",
                                     self.fleet.user_dn(user), "-y", path, check=False)
        finally:
            os.unlink(path)
        return done.returncode == 0

    def wait_binds(self, server, user, password, limit=5.0):
        t0 = time.monotonic()
        while time.monotonic() - t0 < limit:
            if self.binds(server, user, password):
                return time.monotonic() - t0
            time.sleep(0.05)
        return None

    def ldappasswd(self, server, user, old, new):
        """The user's own change on a server, past the host: (exit code,
        output)."""
        path = os.path.join(self.workdir, "pw")
        try:
            for name, value in (("old", old), ("new", new)):
                fd = os.open(path + "." + name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                with os.fdopen(fd, "w") as f:
                    f.write(value)
            done = self.fleet.client("ldappasswd", "-x", "-H", self.fleet.uris[server], "-D",
                                     self.fleet.user_dn(user), "-y", path + ".old", "-T",
                                     path + ".new", "-e", "ppolicy", check=False)
        finally:
            for name in ("old", "new"):
                if os.path.exists(path + "." + name):
                    os.unlink(path + "." + name)
        return done.returncode, done.stdout + done.stderr

    def tool(self, *args):
        return self.run([self.args.tool] + list(args))

    # -- the fleet and the host ------------------------------------------------

    def write_policy(self):
        """The one policy file of the fleet: the directory's entry and the
        host's settings both come from it."""
        os.makedirs(os.path.dirname(POLICY_CONF), exist_ok=True)
        policy = readme_policy()
        self.check("blocklist = %s\n" % BLOCKLIST in policy and "no-repeat = 5\n" in policy
                   and "life-cycle = 90\n" in policy and "min-size = 10\n" in policy,
                   "the README's policy file names the list and the values the test expects",
                   policy)
        with open(POLICY_CONF, "w") as f:
            f.write(policy)
        self.install_list(LISTED_PASSWORDS)

    def install_list(self, passwords):
        """Builds the list and puts it in place as it is distributed: a new
        file, renamed over the old one."""
        words = os.path.join(self.workdir, "known.txt")
        with open(words, "w") as f:
            f.write("\n".join(p.lower() for p in passwords) + "\n")
        built = self.tool("blocklist", "build", "-o", BLOCKLIST + ".new", words)
        self.check(built.returncode == 0, "blocklist build", built.stdout + built.stderr)
        os.replace(BLOCKLIST + ".new", BLOCKLIST)

    def case_list_replaced(self):
        """A list replaced by rename holds at once, on the host and in the
        directory, with no restart of anything."""
        added = "Autumn2025!-Xy"
        self.install_list(LISTED_PASSWORDS + [added])
        listed_text = self.expected("--listed")
        status, text = self.passwd(BOB, self.passwords[BOB], [added])
        self.check(status != 0 and text.count(listed_text) == 3,
                   "passwd: a password added to the list by rename is refused on the host "
                   "(at each of 3 tries)", text)
        self.check(self.ldappasswd(1, BOB, self.passwords[BOB], added)[1].count(
            "Additional info: " + listed_text) == 1,
                   "the directory's check module refuses it too")
        self.check(self.binds(0, BOB, self.passwords[BOB]), "the password is unchanged")

    def apply_policy(self):
        directory = self.run([self.args.tool, "directory", "apply", "--policy-dn",
                              self.fleet.policy_dn, "--check-module",
                              os.path.abspath(self.args.check_module), POLICY_CONF, "--uri",
                              self.fleet.uris[0], "--bind-dn", self.fleet.admin_dn,
                              "--password-file", self.fleet.admin_password_file])
        entry, _ = self.fleet.wait_for(1, self.fleet.policy_dn, lambda e: "blocklist" in
                                       " ".join(e.get("pwdCheckModuleArg", [])),
                                       attrs=("pwdCheckModuleArg", "pwdInHistory", "pwdMaxAge"))
        self.check(directory.returncode == 0 and entry.get("pwdInHistory") == ["5"]
                   and entry.get("pwdMaxAge") == [str(90 * 86400)],
                   "pwd-policy directory apply: the policy entry on B holds the policy file",
                   directory.stdout + directory.stderr + repr(entry))
        settings = self.tool("settings", "apply", POLICY_CONF)
        shown = self.tool("settings", "show")
        self.check(settings.returncode == 0 and "min-size = 10" in shown.stdout.splitlines()
                   and "no-repeat = 5" in shown.stdout.splitlines(),
                   "pwd-policy settings apply: the host's settings hold the same file",
                   settings.stdout + settings.stderr + shown.stdout)

    def add_directory_user(self, user, password):
        self.fleet.add_user(user, password, uid_number=self.uid_of(user))
        self.clear_reset(user)
        self.passwords[user] = password

    def clear_reset(self, user):
        """The administrator's password sets pwdReset: cleared, so that only
        what the test means forces a change."""
        ldif = "dn: %s\nchangetype: modify\ndelete: pwdReset\n" % self.fleet.user_dn(user)
        done = self.fleet.admin("ldapmodify", input_text=ldif, check=False)
        if done.returncode not in (0, 16):
            raise fleet.FleetError("clearing pwdReset of %s: %s" % (user, done.stderr))

    def set_up(self):
        module = os.path.abspath(self.args.module)
        profiles = [os.path.join(fleet.SOURCE_DIR, "packaging", "pam-configs", p)
                    for p in PROFILES]
        self.host.set_up(module, profiles)
        self.write_policy()
        self.fleet.start()
        self.apply_policy()
        for user in (ALICE, BOB, CAROL):
            self.add_directory_user(user, "Initial7Harbour-" + user[-1])
        self.fleet.wait_for(1, self.fleet.user_dn(CAROL))
        subprocess.run(["useradd", "-M", "-s", "/bin/sh", LOCAL], check=True)
        self.passwords[LOCAL] = "Local7Lantern-q"
        hashed = subprocess.run(["openssl", "passwd", "-6", self.passwords[LOCAL]],
                                capture_output=True, text=True, check=True).stdout.strip()
        subprocess.run(["usermod", "-p", hashed, LOCAL], check=True)
        self.host.join(self.fleet.uris, self.fleet.base)
        t0 = time.monotonic()
        self.host.start_client(ALICE)
        self.client_start = time.monotonic() - t0

    def stop(self):
        self.host.stop_client()
        self.fleet.stop()

    # -- the cases -------------------------------------------------------------

    def case_getent(self):
        done = self.run(["getent", "passwd", ALICE])
        fields = done.stdout.rstrip("\n").split(":")
        self.check(done.returncode == 0 and len(fields) == 7 and fields[0] == ALICE
                   and fields[2:4] == ["10001", "10001"] and fields[5] == "/home/" + ALICE,
                   "getent passwd: the directory's user", done.stdout + done.stderr)
        done = self.run(["getent", "passwd", GHOST])
        self.check(done.returncode == 2, "getent passwd: a user in neither is not found")

    def case_without_the_module(self):
        """Debian's stack from the client's profile alone: with sssd nothing
        asks for a new password before pam_sss use_authtok (pam_ldap asks
        on its own)."""
        self.host.pam_auth_update(disable=PROFILES)
        stacks = "\n".join(self.host.stack("common-password"))
        self.ghost_before = self.su(GHOST, "Anything7Here-q")
        if self.client == "sssd":
            status, text = self.passwd(ALICE, self.passwords[ALICE], ["Other8Meadow-y"])
            self.check("pam_pwd_policy" not in stacks and status != 0 and MANIPULATION in text,
                       "passwd without the project's profiles fails for a directory user "
                       "with %r" % MANIPULATION, stacks + "\n" + text)
            self.check(self.binds(0, ALICE, self.passwords[ALICE]),
                       "the directory still has the password")
        self.host.pam_auth_update(enable=PROFILES)
        self.stacks = {name: self.host.stack("common-" + name)
                       for name in ("auth", "account", "password", "session")}
        with open(os.path.join(self.workdir, "stacks.txt"), "w") as f:
            for name, lines in self.stacks.items():
                f.write("== common-%s\n%s\n" % (name, "\n".join(lines)))
        password = self.stacks["password"]
        first = next((i for i, l in enumerate(password) if "pam_pwd_policy.so" in l), -1)
        sss = next((i for i, l in enumerate(password) if host.PAM_PROFILE[self.client] in
                    l.split("pam_")[-1].split(".so")[0]), -1)
        self.check(0 <= first < sss, "pam-auth-update puts the check line before the "
                   "client's module", "\n".join(password))
        shown = manual_stacks(self.client)
        self.check(bool(shown), "the manual page shows stacks for " + self.client)
        for name, lines in sorted(shown.items()):
            made = [l.split() for l in self.host.stack(name)
                    if any(m in l.split() for m in SHOWN_MODULES)]
            self.check(made == [l.split() for l in lines],
                       "the manual page shows %s as pam-auth-update wrote it" % name,
                       "\n".join(" ".join(words) for words in made))

    def case_passwd(self):
        similar = ALICE.replace("fleet-", "Fleet-") + "7"
        good = "Blue7Harbour-x"
        refusal = self.expected(ALICE, similar, "10", "1", "1")
        status, text = self.passwd(ALICE, self.passwords[ALICE], [similar, good])
        self.check(status == 0 and refusal.startswith("Error: ") and text.count(refusal) == 1
                   and text.count("Error") == 1 and DIRECTORY_SAYS[self.client] not in text,
                   "passwd: a password similar to the user name is refused once, with the "
                   "library's text; a good one is then accepted", text)
        converged = self.wait_binds(1, ALICE, good)
        self.check(converged is not None and not self.binds(1, ALICE, self.passwords[ALICE]),
                   "the change reached the directory: B binds the new password, not the old")
        old = self.passwords[ALICE]
        self.passwords[ALICE] = good
        status, text = self.su(ALICE, good)
        self.check(status == 0, "su as another user: the new password", text)
        status, text = self.su(ALICE, old)
        self.check(status != 0 and "Authentication failure" in text,
                   "su: the old password is refused", text)
        self.history_old = old
        self.changed_here = good
        try:
            with open(STORE, "rb") as f:
                store = f.read()
        except FileNotFoundError:
            store = b""
        recorded = ("user %s\n" % ALICE).encode() in store
        self.check(recorded == (self.client == "nslcd"),
                   "the saving line %s the directory user's history on the host" %
                   ("records" if self.client == "nslcd" else "does not run for"))

    def case_history_on_b(self):
        """The history lives in the directory: with A stopped, sssd goes to B,
        which refuses the password of before from its replicated
        pwdHistory, and the directory's text reaches the terminal."""
        self.fleet.stop_server(0)
        status, text = self.passwd(ALICE, self.passwords[ALICE], [self.history_old])
        self.check(status != 0 and DIRECTORY_SAYS[self.client] + IN_HISTORY in text,
                   "passwd with A stopped: B refuses a password of the history with the "
                   "directory's text", text)
        self.check(self.binds(1, ALICE, self.passwords[ALICE]), "B kept the password")

    def case_failover(self):
        """A stopped (still): su and passwd through B; the change reaches A
        once it returns."""
        status, text = self.su(ALICE, self.passwords[ALICE])
        self.check(status == 0, "su with A stopped: through B", text)
        new = "Green8Meadow-y"
        status, text = self.passwd(ALICE, self.passwords[ALICE], [new])
        self.check(status == 0, "passwd with A stopped: the change goes to B", text)
        self.check(self.binds(1, ALICE, new), "B binds the new password")
        self.passwords[ALICE] = new
        # Back to the password changed on this host before: refused by the
        # directory's history; with nslcd the host's own history refuses it
        # first, with the library's text.
        status, text = self.passwd(ALICE, new, [self.changed_here])
        if self.client == "nslcd":
            self.check(status != 0 and USED_BEFORE in text
                       and DIRECTORY_SAYS[self.client] not in text,
                       "passwd: a reuse is refused by the host's history", text)
        else:
            self.check(status != 0 and DIRECTORY_SAYS[self.client] + IN_HISTORY in text
                       and USED_BEFORE not in text,
                       "passwd: a reuse is refused by the directory's history", text)
        self.fleet.start_server(0)
        converged = self.wait_binds(0, ALICE, new)
        self.check(converged is not None, "A, back, takes the change made while it was down "
                   "(%s s)" % ("%.2f" % converged if converged is not None else "not in 5"))

    def case_local_passwd(self):
        """A local user of the joined host changes a password as before:
        pam_unix keeps it, the saving line records it in the store."""
        new = "Local8Ladder-w"
        status, text = self.passwd(LOCAL, self.passwords[LOCAL], [new])
        try:
            with open(STORE, "rb") as f:
                store = f.read()
        except FileNotFoundError:
            store = b""
        self.check(status == 0 and ("user %s\n" % LOCAL).encode() in store,
                   "passwd: a local user's change goes to pam_unix and into the store", text)
        self.passwords[LOCAL] = new
        status, text = self.su(LOCAL, new)
        self.check(status == 0, "su: the local user's new password", text)

    def case_listed_at_su(self):
        listed = LISTED_PASSWORDS[0]
        ldif = "dn: %s\nchangetype: modify\nreplace: userPassword\nuserPassword: %s\n" % (
            self.fleet.user_dn(BOB), listed)
        self.fleet.admin("ldapmodify", input_text=ldif)
        self.clear_reset(BOB)
        entry, _ = self.fleet.wait_for(1, self.fleet.user_dn(BOB),
                                       lambda e: "pwdReset" not in e, attrs=("pwdReset",))
        self.wait_binds(1, BOB, listed)
        good = "Silver6Canyon-v"
        listed_text = self.expected("--listed")
        status, text = self.su(BOB, listed, new=[LISTED_PASSWORDS[1], good])
        asked = text.lower().find("new password: ")
        self.check(status == 0 and 0 <= text.find(LISTED_AT_LOGIN) < asked
                   and listed_text in text[asked:] and text.count(listed_text) == 1,
                   "su: a listed password set by the administrator forces a change; a listed "
                   "new one is refused, a good one accepted", text)
        self.check(self.wait_binds(1, BOB, good) is not None and not self.binds(0, BOB, listed),
                   "the forced change reached the directory")
        status, text = self.su(BOB, good)
        self.check(status == 0 and LISTED_AT_LOGIN not in text and "ew password" not in text,
                   "su: the next login asks for no change", text)
        self.passwords[BOB] = good
        # The directory's own check refuses the listed password too, for a
        # client that has no local check.
        code, output = self.ldappasswd(1, BOB, good, LISTED_PASSWORDS[1])
        self.check(code != 0 and "Additional info: " + listed_text in output,
                   "the directory's check module refuses the listed password (ldappasswd on B)",
                   output)

    def case_expiry_warning(self):
        ldif = ("dn: %s\nchangetype: modify\nreplace: pwdMaxAge\npwdMaxAge: %d\n-\n"
                "replace: pwdExpireWarning\npwdExpireWarning: %d\n" %
                (self.fleet.policy_dn, 3 * 86400, 7 * 86400))
        self.fleet.admin("ldapmodify", input_text=ldif)
        self.fleet.wait_for(1, self.fleet.policy_dn,
                            lambda e: e.get("pwdMaxAge") == [str(3 * 86400)],
                            attrs=("pwdMaxAge",))
        status, text = self.su(CAROL, self.passwords[CAROL])
        self.check(status == 0 and re.search(EXPIRY_WARNING[self.client], text),
                   "su: the directory's expiry warning when pwdMaxAge is near", text)
        self.apply_policy()

    def case_listed_at_login(self):
        """login (run by root, as getty runs it) has the change made before
        the shell starts, through nslcd. pam_sss refuses a change in a
        process of uid 0 unless sssd itself found the password expired
        ("Password reset by root is not supported."): with sssd the login
        fails closed, and the password stays as it was."""
        listed = LISTED_PASSWORDS[1]
        ldif = "dn: %s\nchangetype: modify\nreplace: userPassword\nuserPassword: %s\n" % (
            self.fleet.user_dn(CAROL), listed)
        self.fleet.admin("ldapmodify", input_text=ldif)
        self.clear_reset(CAROL)
        good = "Copper5Island-t"
        status, text = self.converse(["login", CAROL], current=listed, new=[good],
                                     commands="echo LOGGED-IN-$((6*7))")
        if self.client == "sssd":
            self.check(status != 0 and LISTED_AT_LOGIN in text
                       and "Password reset by root is not supported." in text
                       and "LOGGED-IN-42" not in text,
                       "login with sssd: a listed password cannot be changed by pam_sss in "
                       "login (uid 0); the login fails closed", text)
            self.check(self.binds(0, CAROL, listed), "the directory's password is unchanged")
            # The way out: the administrator forces the change in the
            # directory, which sssd honours at a login run by root.
            done = self.run([self.args.tool, "directory", "expire", CAROL, "--uri",
                             self.fleet.uris[0], "--base", self.fleet.people_dn, "--bind-dn",
                             self.fleet.admin_dn, "--password-file",
                             self.fleet.admin_password_file])
            self.fleet.wait_for(1, self.fleet.user_dn(CAROL), lambda e: "pwdReset" in e,
                                attrs=("pwdReset",))
            status, text = self.converse(["login", CAROL], current=listed, new=[good],
                                         commands="echo LOGGED-IN-$((6*7))")
            self.check(done.returncode == 0 and "LOGGED-IN-42" in text
                       and self.wait_binds(0, CAROL, good) is not None,
                       "login with sssd, after pwd-policy directory expire: the change is "
                       "made and the shell starts", done.stdout + done.stderr + text)
            self.passwords[CAROL] = good
            return
        self.check(0 <= text.find(LISTED_AT_LOGIN) < text.find("LOGGED-IN-42"),
                   "login: a listed password is changed before the shell starts", text)
        self.check(self.wait_binds(0, CAROL, good) is not None, "the change reached the "
                   "directory")
        self.passwords[CAROL] = good

    def case_ghost(self):
        status, text = self.su(GHOST, "Anything7Here-q")
        self.check(status != 0 and "does not exist" in text
                   and (status, text) == self.ghost_before,
                   "su: a user neither local nor in the directory falls through untouched "
                   "(as without the project's profiles)", text)

    def case_local_without_servers(self):
        """The module reads only local files: it links no directory client,
        and a local user's su works with both servers down."""
        linked = self.run(["ldd", os.path.abspath(self.args.module)]).stdout
        self.check(not re.search(r"libldap|liblber|libsss|libnss_|libsasl", linked),
                   "the PAM module links no directory client library", linked)
        self.fleet.stop()
        t0 = time.monotonic()
        status, text = self.su(LOCAL, self.passwords[LOCAL])
        took = time.monotonic() - t0
        self.check(status == 0 and took < 5, "su: a local user with both servers down "
                   "(%.2f s)" % took, text)

    def run_all(self):
        t0 = time.monotonic()
        try:
            self.set_up()
            print("fixture: two servers and a joined host in %.2f s (%s answered after %.2f s)"
                  % (time.monotonic() - t0, self.client, self.client_start), flush=True)
            for case in (self.case_getent, self.case_without_the_module, self.case_passwd,
                         self.case_local_passwd, self.case_listed_at_su,
                         self.case_list_replaced, self.case_expiry_warning,
                         self.case_listed_at_login, self.case_ghost,
                         self.case_history_on_b, self.case_failover,
                         self.case_local_without_servers):
                started = time.monotonic()
                case()
                print("  (%s: %.1f s)" % (case.__name__, time.monotonic() - started),
                      flush=True)
        except (fleet.FleetError, host.HostError, subprocess.CalledProcessError) as e:
            self.failures += 1
            print("FAILED: %s" % e)
            print(self.host.log_tail())
        finally:
            self.stop()
            self.transcripts.close()
        # A sanitizer's report, in a server's log or on a terminal, fails the
        # run even where the program went on.
        logs = [s.log_path for s in self.fleet.servers] + [
            os.path.join(self.workdir, "transcripts.log")]
        for path in logs:
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                self.check(not re.search(r"ERROR: AddressSanitizer|runtime error:", text),
                           "no sanitizer report in " + os.path.basename(os.path.dirname(path))
                           + "/" + os.path.basename(path))
        if self.failures or os.environ.get("PWD_POLICY_HOST_TRANSCRIPTS"):
            with open(os.path.join(self.workdir, "transcripts.log")) as f:
                sys.stdout.write("--- all transcripts ---\n" + f.read())
            if os.path.exists(os.path.join(self.workdir, "stacks.txt")):
                with open(os.path.join(self.workdir, "stacks.txt")) as f:
                    sys.stdout.write("--- the stacks ---\n" + f.read())
        return 1 if self.failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inside", action="store_true")
    parser.add_argument("--ldap-root")
    parser.add_argument("--host-root")
    parser.add_argument("--client", choices=sorted(host.PACKAGES), default="sssd")
    parser.add_argument("--ldap-packages", required=True)
    parser.add_argument("--host-packages", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--check-module", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()
    if args.inside:
        return Case(args).run_all()
    return outside(args)


if __name__ == "__main__":
    sys.exit(main())
