# SPDX-License-Identifier: Apache-2.0
"""pwd-policy's directory commands against two real slapd servers that
replicate each other (fleet.py): apply creates and updates the policy
entry, show prints it back as a policy file, expire and users, the trust
rule of the password file, the errors a person meets, and SASL EXTERNAL
over ldapi:/// as root.

    directory_tool_test.py PWD_POLICY CACHE [CHECK_MODULE [EXPECTED_TEXT]]

With the built check module and expected_text (tests/ldap/expected_text.cc),
a policy applied on A also refuses a user's change on B with the library's
text for the applied settings.

Exits 77 (skipped) when the servers cannot be had here (apt offers no slapd
and CACHE holds none). Not as root, the cases that need root skip.
"""

import datetime
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fleet  # noqa: E402
import programs  # noqa: E402

TOOL = None
CACHE = None
CHECK_MODULE = None
EXPECTED_TEXT = None

FULL_POLICY = (
    "# the fleet's policy\n"
    "min-size = 10\n"
    "strong = 1\n"
    "printable = 1\n"
    "life-cycle = 30\n"
    "prompt = 5\n"
    "no-repeat = 4\n"
    "blocklist = /etc/pwd-policy/known.pwbl\n"
)


def setting_lines(text):
    return sorted(l.strip() for l in text.splitlines() if l.strip() and not l.startswith("#"))


class DirectoryToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="pwd-policy-directory-")
        # The check module the entries name: the built one when given.
        cls.module = CHECK_MODULE or "/usr/lib/ldap/pwd_policy_ppolicy.so"
        env = {}
        if os.environ.get("PWD_POLICY_FLEET_PRELOAD"):
            # A sanitized module in slapd, which is not: its runtime is
            # preloaded; slapd's own deliberate leaks at exit stay unreported.
            env["LD_PRELOAD"] = os.environ["PWD_POLICY_FLEET_PRELOAD"]
            env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1"
        cls.fleet = fleet.Fleet(fleet.ensure_packages(CACHE), os.path.join(cls.workdir, "fleet"),
                                check_module=cls.module, check_module_arg="min-size = 8",
                                server_env=env)
        cls.fleet.start()
        cls.counter = 0
        cls.files = 0

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    # -- helpers -------------------------------------------------------------

    def new_dn(self):
        DirectoryToolTest.counter += 1
        return "cn=test-%d,ou=policies,%s" % (DirectoryToolTest.counter, self.fleet.base)

    def policy_file(self, text):
        DirectoryToolTest.files += 1
        path = os.path.join(self.workdir, "policy-%d.conf" % DirectoryToolTest.files)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def tool(self, *args, uri=None, bind=True, password_file=None):
        argv = [TOOL, "directory"] + list(args) + ["--uri", uri or self.fleet.uris[0]]
        if bind:
            argv += ["--bind-dn", self.fleet.admin_dn, "--password-file",
                     password_file or self.fleet.admin_password_file]
        env = dict(os.environ, LDAPNOINIT="1")
        done = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=60)
        # No output of the tool ever holds the bind password.
        self.assertNotIn(self.fleet.admin_password, done.stdout + done.stderr)
        return done

    def apply(self, dn, text, **kw):
        done = self.tool("apply", "--policy-dn", dn, "--check-module", self.module,
                         self.policy_file(text), **kw)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def expected_entry(self):
        return {
            "pwdMinLength": ["10"],
            "pwdInHistory": ["4"],
            "pwdMaxAge": [str(30 * 86400)],
            "pwdExpireWarning": [str(5 * 86400)],
            "pwdCheckQuality": ["2"],
            "pwdMustChange": ["TRUE"],
            "pwdCheckModule": [self.module],
            "pwdCheckModuleArg": [
                "min-size = 10; strong = 1; printable = 1; blocklist = /etc/pwd-policy/known.pwbl"],
        }

    def assert_holds(self, entry, expected):
        for name, values in expected.items():
            self.assertEqual(entry.get(name), values, name)

    # -- apply and show ------------------------------------------------------

    def test_apply_creates_the_entry_and_the_other_server_has_it(self):
        dn = self.new_dn()
        self.assertIsNone(self.fleet.read(0, dn))
        done = self.apply(dn, FULL_POLICY)
        self.assertIn("created " + dn, done.stdout)
        entry = self.fleet.read(0, dn)
        self.assertEqual(sorted(entry["objectClass"]), ["device", "pwdPolicy", "pwdPolicyChecker"])
        self.assertEqual(entry["pwdAttribute"], ["userPassword"])
        self.assert_holds(entry, self.expected_entry())
        # Replication takes it to B.
        on_b, _ = self.fleet.wait_for(
            1, dn, lambda e: e.get("pwdCheckModuleArg") == self.expected_entry()["pwdCheckModuleArg"])
        self.assert_holds(on_b, self.expected_entry())

    def test_apply_again_replaces_only_its_attributes(self):
        dn = self.new_dn()
        # An entry made by hand, with attributes of its own beside the policy's.
        self.fleet.admin("ldapadd", input_text="\n".join([
            "dn: " + dn, "objectClass: organizationalRole", "objectClass: pwdPolicy",
            "cn: " + dn.split(",")[0][3:], "description: kept by hand",
            "pwdAttribute: userPassword", "pwdAllowUserChange: TRUE", "pwdLockout: TRUE",
            "pwdMaxAge: 1", ""]))
        before = self.fleet.read(0, dn, "entryUUID")["entryUUID"]
        self.assertIn("updated " + dn, self.apply(dn, FULL_POLICY).stdout)
        entry = self.fleet.read(0, dn)
        self.assert_holds(entry, self.expected_entry())
        self.assertEqual(sorted(entry["objectClass"]),
                         ["organizationalRole", "pwdPolicy", "pwdPolicyChecker"])
        # A second file: other values, prompt and the argument's lines left out.
        self.apply(dn, "min-size = 12\nno-repeat = 2\nlife-cycle = 60\n")
        entry = self.fleet.read(0, dn)
        self.assert_holds(entry, {
            "pwdMinLength": ["12"], "pwdInHistory": ["2"], "pwdMaxAge": [str(60 * 86400)],
            "pwdExpireWarning": None, "pwdCheckModuleArg": ["min-size = 12"],
            "pwdCheckQuality": ["2"], "pwdMustChange": ["TRUE"], "pwdCheckModule": [self.module],
            # Everything else stays as it was.
            "description": ["kept by hand"], "pwdAllowUserChange": ["TRUE"],
            "pwdLockout": ["TRUE"], "pwdAttribute": ["userPassword"], "entryUUID": before,
        })
        self.assertEqual(sorted(entry["objectClass"]),
                         ["organizationalRole", "pwdPolicy", "pwdPolicyChecker"])

    def test_show_round_trips_the_policy_file(self):
        dn = self.new_dn()
        self.apply(dn, FULL_POLICY)
        shown = self.tool("show", "--policy-dn", dn)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(setting_lines(shown.stdout), setting_lines(FULL_POLICY))
        self.assertIn("# pwdCheckModule: " + self.module, shown.stdout)
        # What show prints is a policy file: applied elsewhere, it shows the same.
        again = self.new_dn()
        self.apply(again, shown.stdout)
        self.assertEqual(setting_lines(self.tool("show", "--policy-dn", again).stdout),
                         setting_lines(FULL_POLICY))
        # On B too.
        self.fleet.wait_for(1, again)
        on_b = self.tool("show", "--policy-dn", again, uri=self.fleet.uris[1])
        self.assertEqual(setting_lines(on_b.stdout), setting_lines(FULL_POLICY))

    def test_show_names_an_argument_the_module_refuses(self):
        dn = self.new_dn()
        self.apply(dn, "strong = 1\n")
        self.fleet.admin("ldapmodify", input_text="dn: %s\nchangetype: modify\nreplace: "
                         "pwdCheckModuleArg\npwdCheckModuleArg: strong = 1; colour = blue\n" % dn)
        shown = self.tool("show", "--policy-dn", dn)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(setting_lines(shown.stdout), ["strong = 1"])
        self.assertIn("# pwdCheckModuleArg holds 'colour = blue': no policy-file setting",
                      shown.stdout)

    # -- expire and users ----------------------------------------------------

    def test_expire_sets_pwdreset_and_users_lists_it(self):
        dn = self.new_dn()
        self.apply(dn, "life-cycle = 30\n")
        self.fleet.add_user("bob", "Initial-pw1", uid_number=10002)
        self.fleet.add_user("carol", "Initial-pw1", uid_number=10003)
        changed = self.fleet.read(0, self.fleet.user_dn("bob"), "pwdChangedTime")["pwdChangedTime"][0]
        when = datetime.datetime.strptime(changed, "%Y%m%d%H%M%SZ")
        expires = when + datetime.timedelta(days=30)

        def users():
            done = self.tool("users", "--base", self.fleet.people_dn, "--policy-dn", dn)
            self.assertEqual(done.returncode, 0, done.stderr)
            return {l.split()[0]: l for l in done.stdout.splitlines()[1:]}

        listed = users()
        self.assertIn(when.strftime("%Y-%m-%d %H:%M:%S"), listed["bob"])
        self.assertIn(expires.strftime("%Y-%m-%d %H:%M:%S"), listed["bob"])
        self.assertTrue(listed["bob"].endswith(" no"), listed["bob"])

        done = self.tool("expire", "bob", "--base", self.fleet.base)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(self.fleet.user_dn("bob"), done.stdout)
        self.assertEqual(self.fleet.read(0, self.fleet.user_dn("bob"), "pwdReset")["pwdReset"],
                         ["TRUE"])
        self.fleet.wait_for(1, self.fleet.user_dn("bob"),
                            lambda e: e.get("pwdReset") == ["TRUE"], attrs=("pwdReset",))
        listed = users()
        self.assertTrue(listed["bob"].endswith("yes (must change)"), listed["bob"])
        self.assertTrue(listed["carol"].endswith(" no"), listed["carol"])
        self.assertIsNone(self.fleet.read(0, self.fleet.user_dn("carol"), "pwdReset").get("pwdReset"))

        # A policy that never expires says so, for carol, whose own policy
        # (pwdPolicySubentry) it is; bob keeps --policy-dn's.
        never = self.new_dn()
        self.apply(never, "life-cycle = 0\n")
        self.fleet.admin("ldapmodify", input_text="dn: %s\nchangetype: modify\nadd: "
                         "pwdPolicySubentry\npwdPolicySubentry: %s\n" %
                         (self.fleet.user_dn("carol"), never))
        listed = users()
        self.assertRegex(listed["carol"], r"^carol +\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +never +no$")
        self.assertIn(expires.strftime("%Y-%m-%d %H:%M:%S"), listed["bob"])

    def test_expire_of_an_unknown_user_is_refused(self):
        done = self.tool("expire", "nobody-here", "--base", self.fleet.base)
        self.assertEqual(done.returncode, 1)
        self.assertIn("no user nobody-here (uid=nobody-here) under " + self.fleet.base,
                      done.stderr)

    # -- the password file and the errors ---------------------------------------

    def test_a_password_file_others_may_read_is_refused(self):
        dn = self.new_dn()
        cases = [
            (0o644, 0, "its mode is 0644, so others may read it; make it 0600"),
            (0o640, 0, "its mode is 0640"),
            (0o600, 65534, "it belongs to uid 65534, not to root or you"),
        ]
        for mode, owner, message in cases:
            with self.subTest(mode=oct(mode), owner=owner):
                path = os.path.join(self.workdir, "pw-%o-%d" % (mode, owner))
                shutil.copyfile(self.fleet.admin_password_file, path)
                os.chmod(path, mode)
                if owner != os.geteuid():
                    if os.geteuid() != 0:
                        self.skipTest("chown needs root")
                    os.chown(path, owner, -1)
                done = self.tool("apply", "--policy-dn", dn, self.policy_file(FULL_POLICY),
                                 password_file=path)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("refusing the password file " + path, done.stderr)
                self.assertIn(message, done.stderr)
        # A symbolic link to a good file is refused too.
        link = os.path.join(self.workdir, "pw-link")
        os.symlink(self.fleet.admin_password_file, link)
        done = self.tool("apply", "--policy-dn", dn, self.policy_file(FULL_POLICY),
                         password_file=link)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("refusing the password file %s: it is a symbolic link" % link, done.stderr)
        # Nothing was written.
        self.assertIsNone(self.fleet.read(0, dn))
        # The same file at 0600 is taken.
        os.chmod(path, 0o600)
        os.chown(path, os.geteuid(), -1)
        self.assertEqual(self.tool("apply", "--policy-dn", dn, self.policy_file(FULL_POLICY),
                                   password_file=path).returncode, 0)

    def test_a_password_is_never_taken_from_the_command_line(self):
        done = subprocess.run([TOOL, "directory", "show", "--uri", self.fleet.uris[0],
                               "--bind-dn", self.fleet.admin_dn, "--password", "x",
                               "--policy-dn", self.fleet.policy_dn],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("unknown option '--password'", done.stderr)
        done = subprocess.run([TOOL, "directory", "show", "--uri", self.fleet.uris[0],
                               "--bind-dn", self.fleet.admin_dn, "--policy-dn",
                               self.fleet.policy_dn], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--bind-dn needs --password-file FILE", done.stderr)

    def test_errors_say_what_went_wrong_and_what_to_do(self):
        self.fleet.add_user("dave", "Initial-pw1", uid_number=10004)
        dave_pw = os.path.join(self.workdir, "dave.pw")
        with open(os.open(dave_pw, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write("Initial-pw1\n")
        wrong_pw = os.path.join(self.workdir, "wrong.pw")
        with open(os.open(wrong_pw, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write("not-the-password\n")
        closed = "ldap://127.0.0.1:%d" % fleet.free_port()
        missing = "cn=missing,ou=policies," + self.fleet.base
        env = dict(os.environ, LDAPNOINIT="1")
        before = self.fleet.read(0, self.fleet.policy_dn, "pwdCheckModuleArg")
        cases = [
            ("unreachable", ["show", "--policy-dn", missing, "--uri", closed, "--bind-dn",
                             self.fleet.admin_dn, "--password-file",
                             self.fleet.admin_password_file],
             1, "cannot reach the directory at %s: Can't contact LDAP server; check the URI and "
                "that slapd is running there" % closed),
            ("wrong password", ["show", "--policy-dn", missing, "--uri", self.fleet.uris[0],
                                "--bind-dn", self.fleet.admin_dn, "--password-file", wrong_pw],
             1, "refused the bind as %s: invalid credentials; check --bind-dn and the password "
                "in --password-file" % self.fleet.admin_dn),
            ("no such entry", ["show", "--policy-dn", missing, "--uri", self.fleet.uris[0],
                               "--bind-dn", self.fleet.admin_dn, "--password-file",
                               self.fleet.admin_password_file],
             1, "there is no entry %s on %s; check --policy-dn" % (missing, self.fleet.uris[0])),
            ("insufficient access", ["apply", "--policy-dn", self.fleet.policy_dn,
                                     self.policy_file(FULL_POLICY), "--uri", self.fleet.uris[0],
                                     "--bind-dn", self.fleet.user_dn("dave"),
                                     "--password-file", dave_pw],
             1, "Insufficient access; %s may not do this: bind as a DN that the directory's "
                "access rules (olcAccess) let write there" % self.fleet.user_dn("dave")),
            ("EXTERNAL over TCP", ["show", "--policy-dn", missing, "--uri", self.fleet.uris[0]],
             1, "SASL EXTERNAL works over ldapi:/// only"),
            ("a parent that is not there", ["apply", "--policy-dn",
                                            "cn=x,ou=nowhere," + self.fleet.base,
                                            self.policy_file("strong = 1\n"), "--uri",
                                            self.fleet.uris[0], "--bind-dn", self.fleet.admin_dn,
                                            "--password-file", self.fleet.admin_password_file],
             1, "creating cn=x,ou=nowhere,%s failed: No such object" % self.fleet.base),
            ("a policy file with a bad line", ["apply", "--policy-dn", missing,
                                               self.policy_file("strong = yes\n"), "--uri",
                                               self.fleet.uris[0], "--bind-dn",
                                               self.fleet.admin_dn, "--password-file",
                                               self.fleet.admin_password_file],
             2, ":1: strong must be a signed 32-bit decimal number, not 'yes'"),
        ]
        for name, args, code, message in cases:
            with self.subTest(name):
                done = subprocess.run([TOOL, "directory"] + args, capture_output=True, text=True,
                                      env=env, timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Initial-pw1", done.stderr)
        # The refused apply changed nothing.
        self.assertEqual(self.fleet.read(0, self.fleet.policy_dn, "pwdCheckModuleArg"), before)

    # -- the policy at work --------------------------------------------------------

    def test_the_applied_policy_takes_effect_on_the_other_server(self):
        if not CHECK_MODULE or not EXPECTED_TEXT:
            self.skipTest("needs the built check module and expected_text")
        # The default policy (olcPPolicyDefault), written on A.
        self.apply(self.fleet.policy_dn, "min-size = 9\nstrong = 1\nprintable = 1\n"
                   "no-repeat = 3\n")
        self.fleet.wait_for(1, self.fleet.policy_dn,
                            lambda e: e.get("pwdCheckModuleArg") ==
                            ["min-size = 9; strong = 1; printable = 1"])
        self.fleet.add_user("frank", "Initial-pw1", uid_number=10005)
        self.fleet.wait_for(1, self.fleet.user_dn("frank"))
        secrets = tempfile.mkdtemp(dir=self.workdir)

        def secret(text):
            path = os.path.join(secrets, "pw-%d" % len(os.listdir(secrets)))
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
                f.write(text)
            return path

        def change_on_b(old, new):
            done = self.fleet.client("ldappasswd", "-x", "-H", self.fleet.uris[1], "-D",
                                     self.fleet.user_dn("frank"), "-y", secret(old), "-T",
                                     secret(new), "-e", "ppolicy", check=False)
            return done.returncode, done.stdout + done.stderr

        # Long enough, one class: the library's refusal under the applied
        # settings, through the module on B.
        weak = "lowercaseonly"
        done = subprocess.run([EXPECTED_TEXT, "frank", weak, "9", "1", "1"], capture_output=True,
                              text=True, check=True)
        text = done.stdout.rstrip("\n").split("\t", 1)[1]
        code, output = change_on_b("Initial-pw1", weak)
        self.assertNotEqual(code, 0, output)
        self.assertIn("Additional info: " + text + "\n", output)
        code, output = change_on_b("Initial-pw1", "Qx7#mvLp2$wz")
        self.assertEqual(code, 0, output)

    # -- ldapi:/// and SASL EXTERNAL as root -------------------------------------

    def test_ldapi_with_sasl_external_as_root(self):
        if os.geteuid() != 0:
            self.skipTest("SASL EXTERNAL as root needs root")
        socket_dir = tempfile.mkdtemp(prefix="ldapi-", dir="/tmp")
        try:
            socket_path = os.path.join(socket_dir, "ldapi")
            ldapi = "ldapi://" + socket_path.replace("/", "%2F")
            # Root's peer identity is the administrator on server A.
            self.fleet.admin("ldapmodify", input_text=(
                "dn: cn=config\nchangetype: modify\nadd: olcAuthzRegexp\n"
                'olcAuthzRegexp: "gidNumber=0\\+uidNumber=0,cn=peercred,cn=external,cn=auth" '
                '"%s"\n' % self.fleet.admin_dn))
            server = self.fleet.servers[0]
            server.stop()
            server.process = programs.spawn(
                [self.fleet.sbin("slapd"), "-d", fleet.DEBUG_LEVEL, "-F", server.config_dir,
                 "-h", server.uri + "/ " + ldapi],
                server.log_path, env=self.fleet.server_env(), tied=self.fleet.tied)
            # Up when the socket takes a connection (it exists a moment before).
            deadline = time.monotonic() + 5
            while True:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                    try:
                        probe.connect(socket_path)
                        break
                    except OSError:
                        pass
                self.assertIsNone(server.process.poll(), server.log_tail())
                self.assertLess(time.monotonic(), deadline, server.log_tail())
                time.sleep(0.02)
            dn = self.new_dn()
            done = self.tool("apply", "--policy-dn", dn, "--check-module", self.module,
                             self.policy_file(FULL_POLICY), uri=ldapi, bind=False)
            self.assertEqual(done.returncode, 0, done.stderr)
            shown = self.tool("show", "--policy-dn", dn, uri=ldapi, bind=False)
            self.assertEqual(setting_lines(shown.stdout), setting_lines(FULL_POLICY))
            on_b, _ = self.fleet.wait_for(1, dn)
            self.assert_holds(on_b, self.expected_entry())
            # Another user's peer identity maps to no DN that may write.
            os.chmod(socket_dir, 0o755)
            os.chmod(self.workdir, 0o711)
            public = os.path.join(self.workdir, "public")
            os.makedirs(public, mode=0o755, exist_ok=True)
            nobody_policy = os.path.join(public, "policy.conf")
            with open(nobody_policy, "w", encoding="utf-8") as f:
                f.write("strong = 0\n")
            as_nobody = subprocess.run(
                ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TOOL,
                 "directory", "apply", "--policy-dn", dn, "--check-module", self.module,
                 "--uri", ldapi, nobody_policy],
                capture_output=True, text=True, env=dict(os.environ, LDAPNOINIT="1"))
            self.assertEqual(as_nobody.returncode, 1, as_nobody.stderr)
            self.assertIn("Insufficient access; SASL EXTERNAL may not do this", as_nobody.stderr)
            self.assertEqual(self.fleet.read(0, dn, "pwdCheckModuleArg")["pwdCheckModuleArg"],
                             self.expected_entry()["pwdCheckModuleArg"])
        finally:
            shutil.rmtree(socket_dir, ignore_errors=True)


def main():
    global TOOL, CACHE, CHECK_MODULE, EXPECTED_TEXT
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    TOOL, CACHE = os.path.abspath(sys.argv[1]), sys.argv[2]
    CHECK_MODULE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else None
    EXPECTED_TEXT = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] else None
    try:
        fleet.ensure_packages(CACHE)
    except (fleet.FleetError, OSError) as e:
        print("skipped: no slapd to be had here: %s" % e, file=sys.stderr)
        return 77
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
