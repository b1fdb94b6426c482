# SPDX-License-Identifier: Apache-2.0
"""The check module in a fleet's directory: two replicating slapd servers
(fleet.py) whose default policy entry names the built pwd_policy_ppolicy.so.

    directory_test.py --mode per-check|resident --packages CACHE --module SO
                      --tool PWD_POLICY --expected EXPECTED_TEXT --workdir DIR

per-check: slapd loads the module around every check (pwdCheckModule only).
resident:  the module is in olcModuleLoad as well, stays loaded, keeps its
           blocklist mapped and maps it again when the file is replaced.

Every password change is the user's own (`ldappasswd -e ppolicy` bound as
the user): a change by the administrator skips every quality check, the
directory's rule. The texts expected come from the library itself
(EXPECTED_TEXT). Exit 0 when every case passed, 1 otherwise, 77 when no
slapd can be had.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fleet  # noqa: E402

USER = "alice"
INITIAL = "Initial-Secret-30"
ACCEPTED = "Harbour-Lights-58"
LATER = "Quiet-Meadow-914"
LISTED = "Winter-Garden-77"
MIN_SIZE = 10
HISTORY_TEXT = "Password is in history of old passwords"
CONVERGE_LIMIT = 5.0


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class Directory:
    def __init__(self, args):
        self.args = args
        self.workdir = os.path.abspath(args.workdir)
        if os.path.exists(self.workdir):
            shutil.rmtree(self.workdir)
        os.makedirs(self.workdir)
        self.secrets = os.path.join(self.workdir, "secrets")
        os.makedirs(self.secrets, mode=0o700)
        self.blocklist = os.path.join(self.workdir, "known.pwbl")
        # Lists hold passwords as attackers try them, mostly lower case.
        self.build_list(self.blocklist, [LISTED.lower(), "password-summer1"])
        self.arg = "min-size = %d; strong = 1; printable = 1; blocklist = %s" % (MIN_SIZE,
                                                                                self.blocklist)
        env = {}
        if os.environ.get("PWD_POLICY_FLEET_PRELOAD"):
            # The asan build: slapd is Debian's, not instrumented, and an
            # instrumented module cannot load into it unless the sanitizer's
            # runtime comes first in its library list. So the runtime is
            # preloaded into slapd (not into the clients, nor slapadd), and a
            # memory error in the module or the library stops the server with
            # a report that the test looks for in its log. The leak check is
            # off: at exit it would list the server's own allocations, which
            # slapd leaves to the system. (Building the module without the
            # sanitizer would not do: the library it links is sanitized too.)
            env["LD_PRELOAD"] = os.environ["PWD_POLICY_FLEET_PRELOAD"]
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        root = fleet.ensure_packages(args.packages)
        self.fleet = fleet.Fleet(root, os.path.join(self.workdir, "fleet"),
                                 check_module=os.path.abspath(args.module),
                                 check_module_arg=self.arg, resident=args.mode == "resident",
                                 min_length=1, server_env=env)
        self.current = INITIAL

    # -- helpers -------------------------------------------------------------

    def build_list(self, path, passwords):
        words = path + ".words"
        with open(words, "w", encoding="utf-8") as f:
            f.write("\n".join(passwords) + "\n")
        tmp = path + ".new"
        subprocess.run([self.args.tool, "blocklist", "build", "-o", tmp, words], check=True,
                       capture_output=True)
        # A replacement by rename, as an administrator's build would be.
        os.replace(tmp, path)

    def secret_file(self, text):
        path = os.path.join(self.secrets, "pw-%d" % len(os.listdir(self.secrets)))
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)
        return path

    def expected(self, password):
        done = subprocess.run([self.args.expected, USER, password, str(MIN_SIZE), "1", "1"],
                              capture_output=True, text=True, check=True)
        result, text = done.stdout.rstrip("\n").split("\t", 1)
        return int(result), text

    def listed_text(self):
        return subprocess.run([self.args.expected, "--listed"], capture_output=True, text=True,
                              check=True).stdout.strip()

    def change(self, server, old, new):
        """The user's own change on a server: (exit code, ldappasswd's output)."""
        done = self.fleet.client("ldappasswd", "-x", "-H", self.fleet.uris[server], "-D",
                                 self.fleet.user_dn(USER), "-y", self.secret_file(old), "-T",
                                 self.secret_file(new), "-e", "ppolicy", check=False)
        return done.returncode, done.stdout + done.stderr

    def binds(self, server, password):
        done = self.fleet.client("ldapwhoami", "-x", "-H", self.fleet.uris[server], "-D",
                                 self.fleet.user_dn(USER), "-y", self.secret_file(password),
                                 check=False)
        return done.returncode == 0

    def expect_refused(self, server, new, text, ppolicy_error=5):
        code, output = self.change(server, self.current, new)
        expect(code != 0, "the change was accepted, expected a refusal with %r:\n%s" %
               (text, output))
        expect("Constraint violation (19)" in output, "not a constraint violation:\n" + output)
        # The whole diagnostic message is the text: the next line is the
        # control's.
        info = re.search(r"^Additional info: (.*)\n(?=control: |ppolicy: )", output, re.M)
        expect(info is not None and info.group(1) == text,
               "refused with %r, expected %r:\n%s" % (info and info.group(1), text, output))
        expect("ppolicy: error=%d" % ppolicy_error in output,
               "no ppolicy error %d:\n%s" % (ppolicy_error, output))
        expect(self.binds(server, self.current), "the refused change touched the password")

    def expect_accepted(self, server, new):
        code, output = self.change(server, self.current, new)
        expect(code == 0, "the change to a good password was refused:\n" + output)
        self.current = new

    def entry(self, server):
        return self.fleet.read(server, self.fleet.user_dn(USER), "pwdChangedTime", "pwdHistory",
                               "pwdReset", "userPassword")

    def wait_converged(self, reader, writer, limit):
        want = self.entry(writer)
        got, seconds = self.fleet.wait_for(
            reader, self.fleet.user_dn(USER),
            lambda e: all(e.get(a) == want.get(a)
                          for a in ("pwdChangedTime", "pwdHistory", "userPassword")),
            timeout=limit, attrs=("pwdChangedTime", "pwdHistory", "userPassword"))
        return got, seconds

    def log_count(self, server, needle):
        return self.fleet.servers[server].log_text().count(needle)

    def set_arg(self, text):
        ldif = "dn: %s\nchangetype: modify\nreplace: pwdCheckModuleArg\npwdCheckModuleArg: %s\n" % (
            self.fleet.policy_dn, text)
        self.fleet.admin("ldapmodify", input_text=ldif)

    # -- the cases -----------------------------------------------------------

    def case_library_refusals(self):
        """Each refusal on A carries the library's text for its result."""
        for password, result in (("Alice-Springs-2024", 9),  # similar to the user name
                                 ("abcdefghijkl", 2),        # one class of characters
                                 ("Ab1!x", 3)):              # shorter than min-size
            got, text = self.expected(password)
            expect(got == result, "the library gives %d for the %d case" % (got, result))
            self.expect_refused(0, password, text)

    def case_name_from_rdn(self):
        """An entry without uid: the user name is its RDN's value."""
        dn = "cn=carol,%s" % self.fleet.people_dn
        self.fleet.admin("ldapadd", input_text="dn: %s\nobjectClass: inetOrgPerson\ncn: carol\n"
                         "sn: carol\nuserPassword: %s\n" % (dn, INITIAL))
        password = "Carol-Harbour-58"
        done = subprocess.run([self.args.expected, "carol", password, str(MIN_SIZE), "1", "1"],
                              capture_output=True, text=True, check=True)
        result, text = done.stdout.rstrip("\n").split("\t", 1)
        expect(result == "9", "the library gives %s for a password holding 'carol'" % result)
        out = self.fleet.client("ldappasswd", "-x", "-H", self.fleet.uris[0], "-D", dn, "-y",
                                self.secret_file(INITIAL), "-T", self.secret_file(password),
                                "-e", "ppolicy", check=False)
        info = re.search(r"^Additional info: (.*)\n", out.stdout, re.M)
        expect(out.returncode != 0 and info is not None and info.group(1) == text,
               "carol's change: %r, expected a refusal with %r" % (out.stdout, text))

    def case_listed(self):
        """A password the library accepts but the blocklist holds."""
        got, _ = self.expected(LISTED)
        expect(got in (0, 6), "the listed password fails the library's check (%d)" % got)
        self.expect_refused(0, LISTED, self.listed_text())
        # In any letter case: the lookup folds capitals.
        self.expect_refused(0, LISTED.upper(), self.listed_text())

    def case_accepted_binds_on_b(self):
        self.expect_accepted(0, ACCEPTED)
        deadline = time.monotonic() + CONVERGE_LIMIT
        while not self.binds(1, ACCEPTED):
            expect(time.monotonic() < deadline, "B does not take the new password")
            time.sleep(0.05)
        expect(not self.binds(1, INITIAL), "B still takes the old password")

    def case_history_replicates(self):
        a = self.entry(0)
        expect(a.get("pwdChangedTime") and a.get("pwdHistory"),
               "A has no pwdChangedTime or pwdHistory: %r" % a)
        b, seconds = self.wait_converged(1, 0, CONVERGE_LIMIT)
        print("  pwdHistory and pwdChangedTime on B after %.2f s" % seconds)
        # The old password is only in the replicated history.
        self.expect_refused(1, INITIAL, HISTORY_TEXT, ppolicy_error=8)

    def case_converge_after_restart(self):
        self.fleet.stop_server(0)
        self.expect_accepted(1, LATER)
        t0 = time.monotonic()
        self.fleet.start_server(0)
        _, seconds = self.wait_converged(0, 1, CONVERGE_LIMIT)
        expect(self.binds(0, LATER), "A does not take the change made while it was down")
        print("  A restarted and converged in %.2f s" % (time.monotonic() - t0))
        expect(seconds <= CONVERGE_LIMIT, "A took %.2f s" % seconds)

    def case_malformed_arg(self):
        """A pwdCheckModuleArg that cannot be trusted refuses every password,
        with a text that names the fault, and says so in slapd's log."""
        good = "Sturdy-Lantern-42"
        cases = [
            ("min-size = ten; strong = 1", "min-size must be a signed 32-bit decimal number, not 'ten'"),
            ("min-size = 10; colour = blue", "unknown setting 'colour'"),
            ("strong = 2", "strong must be 0 or 1, not '2'"),
            ("strong = 1; strong = 0", "strong is given twice"),
            ("no-repeat = 5", "no-repeat is kept by the directory: set pwdInHistory"),
            ("blocklist = known.pwbl", "blocklist must be an absolute path, not 'known.pwbl'"),
            ("min-size 10", "expected NAME = VALUE, not 'min-size 10'"),
            ("blocklist = %s/missing.pwbl" % self.workdir, "missing.pwbl cannot be used"),
            ("blocklist = %s" % self.workdir, "cannot be used"),
        ]
        try:
            for arg, fragment in cases:
                self.set_arg(arg)
                code, output = self.change(0, self.current, good)
                expect(code != 0, "%r: the change was accepted:\n%s" % (arg, output))
                info = re.search(r"^Additional info: (.*)$", output, re.M)
                expect(info is not None and fragment in info.group(1) and
                       "every password is refused" in info.group(1),
                       "%r: refused with %r, expected it to name %r" %
                       (arg, info and info.group(1), fragment))
                expect(self.log_count(0, fragment) >= 1, "%r: slapd's log lacks %r" % (arg, fragment))
                expect(self.binds(0, self.current), "%r: the password changed" % arg)
        finally:
            self.set_arg(self.arg)
        # With the entry corrected, the same password is taken.
        self.expect_accepted(0, good)

    def case_list_kept_and_replaced(self):
        """Per check, the list is opened for every check; resident, it stays
        mapped until the file is replaced."""
        opened = "opened the blocklist " + self.blocklist
        before = self.log_count(0, opened)
        self.expect_refused(0, LISTED, self.listed_text())
        self.expect_refused(0, LISTED, self.listed_text())
        opens = self.log_count(0, opened) - before
        if self.args.mode == "resident":
            expect("pwd_policy_ppolicy: resident" in self.fleet.servers[0].log_text(),
                   "init_module did not run")
            expect(opens <= 1, "resident, the list was opened %d times for two checks" % opens)
        else:
            expect(opens == 2, "per check, the list was opened %d times for two checks" % opens)
        # The history refuses the initial password while the list does not
        # hold it; once the replaced list holds it, the list refuses it first.
        self.expect_refused(0, INITIAL, HISTORY_TEXT, ppolicy_error=8)
        self.build_list(self.blocklist, [LISTED.lower(), INITIAL])
        self.expect_refused(0, INITIAL, self.listed_text())
        # Per check, both checks open it; resident, only the replacement does.
        more = self.log_count(0, opened) - before - opens
        expect(more == (1 if self.args.mode == "resident" else 2),
               "the list was opened %d times for the last two checks" % more)

    def run(self):
        cases = [self.case_library_refusals, self.case_name_from_rdn, self.case_listed, self.case_accepted_binds_on_b,
                 self.case_history_replicates, self.case_converge_after_restart,
                 self.case_malformed_arg, self.case_list_kept_and_replaced]
        failures = 0
        t0 = time.monotonic()
        with self.fleet:
            print("bring-up: %.2f s" % (time.monotonic() - t0))
            self.fleet.add_user(USER, INITIAL)
            self.fleet.wait_for(1, self.fleet.user_dn(USER))
            for case in cases:
                t = time.monotonic()
                try:
                    case()
                    print("ok   %s (%.2f s)" % (case.__name__, time.monotonic() - t))
                except (Failure, fleet.FleetError) as e:
                    failures += 1
                    print("FAIL %s: %s" % (case.__name__, e))
                    break
            for s in self.fleet.servers:
                if "ERROR: AddressSanitizer" in s.log_text() or "runtime error:" in s.log_text():
                    failures += 1
                    print("FAIL sanitizer report in slapd %s's log:\n%s" % (s.name, s.log_tail()))
        print("total: %.2f s" % (time.monotonic() - t0))
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["per-check", "resident"], required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--workdir", required=True)
    args = parser.parse_args()
    try:
        directory = Directory(args)
    except fleet.FleetError as e:
        print("skipped: %s" % e)
        return 77
    return directory.run()


if __name__ == "__main__":
    sys.exit(main())
