# SPDX-License-Identifier: Apache-2.0
"""A fleet's directory on one machine: two slapd servers that replicate each
other, for tests.

The servers come from Debian's own packages (slapd, ldap-utils and their
libraries), fetched with `apt-get download` into a cache and unpacked there
with `dpkg-deb -x`: nothing is installed and no maintainer script runs. Each
server listens on ldap://127.0.0.1:<a free port> only, runs in the foreground
(`slapd -d`) in a session of its own (setsid), and is stopped by its pid.
Their cn=config comes from ldap/cn-config.ldif.in and the tree's top with the
default password policy from ldap/policy-entry.ldif.in, the files the README
shows.

Python interface:

    root = fleet.ensure_packages(cache)    # the unpacked packages (once)
    with fleet.Fleet(root, workdir, check_module=PATH,
                     check_module_arg="min-size = 10; strong = 1",
                     resident=False,            # True: in olcModuleLoad too
                     min_length=1, in_history=5,
                     server_env={}) as f:       # more environment for slapd
        f.uris[0], f.uris[1]               # ldap://127.0.0.1:PORT of A and B
        f.admin_dn, f.admin_password       # the root DN of both servers
        f.admin_password_file              # the same, in a 0600 file
        f.base, f.policy_dn, f.people_dn   # the tree
        f.add_user("alice", "Initial-pw1") # as the administrator, on A
        f.client("ldapsearch", "-H", f.uris[1], ...)  # an unpacked client
        f.stop_server(0); f.start_server(0)
    # leaving the block stops both servers, on failure too

Fleet() starts nothing; start() (or `with`) brings both up, loads the tree
on A and returns once B holds it. Every process a Fleet started is stopped
by stop(), by its own pid; should the test itself be killed, the servers get
SIGKILL from the kernel as their parent goes (PR_SET_PDEATHSIG).

Command line, for ctest fixtures (FIXTURES_SETUP / FIXTURES_CLEANUP) and
tests in other languages:

    fleet.py fetch CACHE
    fleet.py start --cache CACHE --dir DIR [--check-module PATH]
                   [--check-module-arg TEXT] [--resident]
    fleet.py stop --dir DIR

`start` leaves both servers running and writes DIR/fleet.env, shell
assignments of FLEET_URI_A, FLEET_URI_B, FLEET_ADMIN_DN,
FLEET_ADMIN_PASSWORD_FILE, FLEET_BASE, FLEET_POLICY_DN, FLEET_PEOPLE_DN,
FLEET_BIN (the unpacked clients), FLEET_LD_LIBRARY_PATH and FLEET_PIDS;
`stop` stops the pids recorded in DIR.
"""

import argparse
import base64
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATE_DIR = os.path.join(SOURCE_DIR, "ldap")

# The packages a server and its clients need beyond what a Debian host has.
PACKAGES = ["slapd", "ldap-utils", "libltdl7", "libodbc2", "libwrap0", "liblmdb0"]
REQUIRED = ["usr/sbin/slapd", "usr/sbin/slapadd", "usr/bin/ldapsearch", "usr/bin/ldappasswd"]

BASE = "dc=example,dc=org"
ADMIN_DN = "cn=admin," + BASE
POLICY_DN = "cn=default,ou=policies," + BASE
PEOPLE_DN = "ou=people," + BASE

# stats (256) and sync (16384): connections, operations and replication, and
# every line at slapd's "any" level, where a check module's own lines go.
DEBUG_LEVEL = "16640"
START_TIMEOUT = 5.0
STOP_TIMEOUT = 10.0


class FleetError(Exception):
    pass


def log(message):
    print("fleet: " + message, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------
# The packages
# --------------------------------------------------------------------------


def ensure_packages(cache):
    """Returns the root of the unpacked packages under cache, fetching and
    unpacking them when no complete root is there. The root is keyed by the
    slapd version apt offers."""
    try:
        top = os.path.join(os.path.abspath(cache), programs.candidate("slapd"))
        return programs.ensure_unpacked(top, PACKAGES, REQUIRED)
    except programs.ProgramError as e:
        raise FleetError(str(e)) from None


def library_path(root):
    return os.pathsep.join([os.path.join(root, "usr/lib/x86_64-linux-gnu"),
                            os.path.join(root, "usr/lib")] +
                           ([os.environ["LD_LIBRARY_PATH"]] if os.environ.get("LD_LIBRARY_PATH")
                            else []))


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --------------------------------------------------------------------------
# The templates
# --------------------------------------------------------------------------


def render(template, values):
    """The template's text with every @NAME@ replaced. A value of None
    removes the whole line that holds its placeholder; a multi-line value of
    an attribute is written base64 (NAME:: ...)."""
    with open(os.path.join(TEMPLATE_DIR, template), encoding="utf-8") as f:
        text = f.read()
    lines = []
    for line in text.splitlines():
        drop = False
        for name, value in values.items():
            marker = "@" + name + "@"
            if marker not in line:
                continue
            if value is None:
                drop = True
                break
            value = str(value)
            if "\n" in value and line.endswith(": " + marker):
                attr = line[: -len(": " + marker)]
                line = attr + ":: " + base64.b64encode(value.encode()).decode()
            else:
                line = line.replace(marker, value)
        if drop:
            continue
        if "@" in line and not line.startswith("#"):
            start = line.index("@")
            end = line.find("@", start + 1)
            if end > start and line[start + 1:end].isupper():
                raise FleetError("%s: no value for %s" % (template, line[start:end + 1]))
        lines.append(line)
    return "\n".join(lines) + "\n"


def config_values(root, server_id, config_dir, run_dir, db_dir, peer_uri, admin_password):
    """The values of cn-config.ldif.in for one server; root None gives
    Debian's installed paths."""
    return {
        "SERVER_ID": server_id,
        "RUN_DIR": run_dir,
        "CONFIG_DIR": config_dir,
        "DB_DIR": db_dir,
        "MODULE_DIR": os.path.join(root, "usr/lib/ldap") if root else "/usr/lib/ldap",
        "SCHEMA_DIR": os.path.join(root, "etc/ldap/schema") if root else "/etc/ldap/schema",
        "ADMIN_DN": ADMIN_DN,
        "ADMIN_PASSWORD": admin_password,
        "BASE": BASE,
        "POLICY_DN": POLICY_DN,
        "PEER_RID": "%03d" % (3 - server_id),
        "PEER_URI": peer_uri,
    }


def policy_values(check_module, check_module_arg, min_length=1, in_history=5,
                  max_age=90 * 86400, expire_warning=7 * 86400):
    return {
        "BASE": BASE,
        "BASE_DC": BASE.split(",")[0].split("=")[1],
        "POLICY_DN": POLICY_DN,
        "POLICY_CN": POLICY_DN.split(",")[0].split("=")[1],
        "MIN_LENGTH": min_length,
        "IN_HISTORY": in_history,
        "MAX_AGE": max_age,
        "EXPIRE_WARNING": expire_warning,
        "CHECK_MODULE": check_module,
        "CHECK_MODULE_ARG": check_module_arg,
    }


# --------------------------------------------------------------------------
# The servers
# --------------------------------------------------------------------------


class Server:
    def __init__(self, fleet, index):
        self.fleet = fleet
        self.index = index
        self.server_id = index + 1
        self.name = "AB"[index]
        self.dir = os.path.join(fleet.workdir, "server-" + self.name.lower())
        self.config_dir = os.path.join(self.dir, "slapd.d")
        self.db_dir = os.path.join(self.dir, "db")
        self.log_path = os.path.join(self.dir, "slapd.log")
        self.port = None
        self.process = None

    @property
    def uri(self):
        return "ldap://127.0.0.1:%d" % self.port

    def configure(self, peer_uri):
        os.makedirs(self.config_dir, exist_ok=True)
        os.makedirs(self.db_dir, exist_ok=True)
        values = config_values(self.fleet.root, self.server_id, self.config_dir, self.dir,
                               self.db_dir, peer_uri, self.fleet.admin_password)
        ldif = os.path.join(self.dir, "cn-config.ldif")
        with open(ldif, "w", encoding="utf-8") as f:
            f.write(render("cn-config.ldif.in", values))
        done = self.fleet.run([self.fleet.sbin("slapadd"), "-F", self.config_dir, "-n", "0", "-l",
                               ldif], check=False)
        if done.returncode != 0:
            raise FleetError("slapadd of %s's cn=config failed:\n%s" % (self.name, done.stderr))

    def start(self):
        if self.process is not None:
            raise FleetError("server %s is running" % self.name)
        # -d keeps slapd in the foreground, so the pid is slapd's.
        self.process = programs.spawn(
            [self.fleet.sbin("slapd"), "-d", DEBUG_LEVEL, "-F", self.config_dir, "-h",
             self.uri + "/"], self.log_path, env=self.fleet.server_env(), tied=self.fleet.tied)
        fault = programs.await_ready(self.process, self.answers, START_TIMEOUT)
        if fault is not None:
            self.stop()
            raise FleetError("slapd %s on %s %s; its log (%s):\n%s" %
                             (self.name, self.uri, fault, self.log_path, self.log_tail()))

    def answers(self):
        probe = self.fleet.client("ldapsearch", "-x", "-H", self.uri, "-b", "", "-s", "base",
                                  "-o", "nettimeout=1", "1.1", check=False)
        return probe.returncode == 0

    def stop(self):
        if self.process is None:
            return
        # With a sanitizer's runtime preloaded (the asan build), slapd
        # finishes its shutdown ("slapd stopped.") and then hangs in a
        # shared library's destructor at exit (p11-kit's, waiting for
        # glibc's locale lock): a second after that line it is killed.
        # Without the preload it exits at once.
        killed = programs.stop(self.process, STOP_TIMEOUT,
                               finished=lambda: "slapd stopped." in self.log_tail(5))
        if killed == "timeout":
            log("slapd %s (pid %d) ignored SIGTERM; killed it" % (self.name, self.process.pid))
        self.process = None

    def load_check_module(self):
        """Lists the check module in the server's olcModuleLoad, as an
        administrator would on a running server: it is loaded now, and at
        every later start, and stays resident."""
        ldif = ("dn: cn=module{0},cn=config\nchangetype: modify\nadd: olcModuleLoad\n"
                "olcModuleLoad: %s\n" % self.fleet.check_module)
        self.fleet.client("ldapmodify", "-x", "-H", self.uri, "-D", self.fleet.admin_dn, "-y",
                          self.fleet.admin_password_file, input_text=ldif)

    def log_tail(self, lines=40):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return "(no log)"

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()


class Fleet:
    def __init__(self, root, workdir, check_module=None, check_module_arg=None, resident=False,
                 min_length=1, in_history=5, server_env=None):
        self.root = root
        self.workdir = os.path.abspath(workdir)
        self.check_module = check_module
        self.check_module_arg = check_module_arg
        self.resident = resident
        self.min_length = min_length
        self.in_history = in_history
        self.extra_server_env = dict(server_env or {})
        # Servers die with the process that started them, unless they are
        # meant to outlive it (`fleet.py start`).
        self.tied = True
        self.admin_dn = ADMIN_DN
        self.admin_password = "fleet-admin-" + os.urandom(6).hex()
        self.admin_password_file = os.path.join(self.workdir, "admin.pw")
        self.base = BASE
        self.policy_dn = POLICY_DN
        self.people_dn = PEOPLE_DN
        self.servers = [Server(self, 0), Server(self, 1)]

    # -- the environment of the unpacked programs --------------------------

    def sbin(self, name):
        return os.path.join(self.root, "usr/sbin", name)

    def bin(self, name):
        return os.path.join(self.root, "usr/bin", name)

    def client_env(self):
        env = dict(os.environ)
        env["LD_LIBRARY_PATH"] = library_path(self.root)
        # The clients ignore the host's ldap.conf and ~/.ldaprc.
        env["LDAPNOINIT"] = "1"
        # A sanitizer runtime preloaded into slapd stays out of the clients.
        env.pop("LD_PRELOAD", None)
        return env

    def server_env(self):
        env = self.client_env()
        env.update(self.extra_server_env)
        return env

    def run(self, argv, check=True, input_text=None, server_tool=False):
        done = subprocess.run(argv, capture_output=True, text=True, input=input_text,
                              env=self.server_env() if server_tool else self.client_env(),
                              check=False)
        if check and done.returncode != 0:
            raise FleetError("%s failed (%d):\n%s%s" % (" ".join(argv[:2]), done.returncode,
                                                      done.stdout, done.stderr))
        return done

    def client(self, tool, *args, check=True, input_text=None):
        return self.run([self.bin(tool)] + list(args), check=check, input_text=input_text)

    def admin(self, tool, *args, server=0, check=True, input_text=None):
        """An ldap-utils client bound as the administrator on a server."""
        return self.client(tool, "-x", "-H", self.uris[server], "-D", self.admin_dn, "-y",
                           self.admin_password_file, *args, check=check, input_text=input_text)

    # -- the servers ---------------------------------------------------------

    @property
    def uris(self):
        return [s.uri for s in self.servers]

    def start(self):
        t0 = time.monotonic()
        os.makedirs(self.workdir, exist_ok=True)
        fd = os.open(self.admin_password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(self.admin_password)
        try:
            for attempt in range(3):
                for s in self.servers:
                    s.port = free_port()
                try:
                    for s in self.servers:
                        if os.path.exists(s.dir):
                            shutil.rmtree(s.dir)
                        s.configure(self.servers[1 - s.index].uri)
                    for s in self.servers:
                        s.start()
                        if self.resident:
                            s.load_check_module()
                    break
                except FleetError:
                    # A port taken between the probe and slapd's bind: again.
                    for s in self.servers:
                        s.stop()
                    if attempt == 2 or not any("bind" in s.log_tail() for s in self.servers):
                        raise
            self.load_tree()
        except BaseException:
            self.stop()
            raise
        log("two servers up and replicating in %.2f s: %s %s" %
            (time.monotonic() - t0, self.uris[0], self.uris[1]))
        return self

    def load_tree(self):
        values = policy_values(self.check_module or "", self.check_module_arg or "",
                               self.min_length, self.in_history)
        if not self.check_module:
            values["CHECK_MODULE"] = None
            values["CHECK_MODULE_ARG"] = None
        elif self.check_module_arg is None:
            values["CHECK_MODULE_ARG"] = None
        self.admin("ldapadd", input_text=render("policy-entry.ldif.in", values))
        self.wait_for(1, self.people_dn, timeout=5.0)

    def stop_server(self, index):
        self.servers[index].stop()

    def start_server(self, index):
        self.servers[index].start()

    def stop(self):
        for s in self.servers:
            s.stop()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    # -- the tree --------------------------------------------------------------

    def user_dn(self, uid):
        return "uid=%s,%s" % (uid, self.people_dn)

    def add_user(self, uid, password, uid_number=10001, server=0):
        """Adds a posixAccount user as the administrator (no quality check:
        the directory's rule for the root DN)."""
        ldif = "\n".join([
            "dn: " + self.user_dn(uid),
            "objectClass: inetOrgPerson",
            "objectClass: posixAccount",
            "objectClass: shadowAccount",
            "uid: " + uid,
            "cn: " + uid,
            "sn: " + uid,
            "uidNumber: %d" % uid_number,
            "gidNumber: %d" % uid_number,
            "homeDirectory: /home/" + uid,
            "loginShell: /bin/sh",
            "userPassword: " + password,
            "",
        ])
        self.admin("ldapadd", server=server, input_text=ldif)

    def read(self, server, dn, *attrs):
        """The entry's values as {attr: [values]}, read as the administrator;
        None when the entry is not there."""
        done = self.admin("ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b", dn, "-s", "base",
                          *(attrs or ("*", "+")), server=server, check=False)
        if done.returncode == 32:
            return None
        if done.returncode != 0:
            raise FleetError("ldapsearch %s on %s: %s" % (dn, self.uris[server], done.stderr))
        values = {}
        for line in done.stdout.splitlines():
            if ": " not in line and ":: " not in line:
                continue
            if ":: " in line:
                name, value = line.split(":: ", 1)
                value = base64.b64decode(value).decode("utf-8", "replace")
            else:
                name, value = line.split(": ", 1)
            values.setdefault(name, []).append(value)
        return values

    def wait_for(self, server, dn, predicate=lambda entry: True, timeout=5.0, attrs=()):
        """Polls server until dn exists and predicate(entry) holds; returns the
        entry and the seconds it took."""
        t0 = time.monotonic()
        while True:
            entry = self.read(server, dn, *attrs)
            if entry is not None and predicate(entry):
                return entry, time.monotonic() - t0
            if time.monotonic() - t0 > timeout:
                raise FleetError("%s on %s: not as expected after %.1f s: %r" %
                                 (dn, self.uris[server], timeout, entry))
            time.sleep(0.02)

    def write_env(self, path):
        pids = " ".join(str(s.process.pid) for s in self.servers if s.process)
        values = {
            "FLEET_URI_A": self.uris[0],
            "FLEET_URI_B": self.uris[1],
            "FLEET_ADMIN_DN": self.admin_dn,
            "FLEET_ADMIN_PASSWORD_FILE": self.admin_password_file,
            "FLEET_BASE": self.base,
            "FLEET_POLICY_DN": self.policy_dn,
            "FLEET_PEOPLE_DN": self.people_dn,
            "FLEET_BIN": os.path.join(self.root, "usr/bin"),
            "FLEET_LD_LIBRARY_PATH": library_path(self.root),
            "FLEET_PIDS": pids,
        }
        with open(path, "w", encoding="utf-8") as f:
            for name, value in values.items():
                f.write("%s=%s\n" % (name, shlex.quote(value)))


# --------------------------------------------------------------------------
# Command line
# --------------------------------------------------------------------------


def stop_pids(pids, timeout=STOP_TIMEOUT):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            continue
    deadline = time.monotonic() + timeout
    for pid in pids:
        while True:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                break
            time.sleep(0.05)


def main(argv):
    parser = argparse.ArgumentParser(description="two replicating slapd servers for tests")
    sub = parser.add_subparsers(dest="command", required=True)
    fetch = sub.add_parser("fetch", help="fetch and unpack the packages into CACHE")
    fetch.add_argument("cache")
    start = sub.add_parser("start", help="start two servers; write DIR/fleet.env")
    start.add_argument("--cache", required=True)
    start.add_argument("--dir", required=True)
    start.add_argument("--check-module")
    start.add_argument("--check-module-arg")
    start.add_argument("--resident", action="store_true")
    stop = sub.add_parser("stop", help="stop the servers that start left in DIR")
    stop.add_argument("--dir", required=True)
    args = parser.parse_args(argv)

    try:
        if args.command == "fetch":
            print(ensure_packages(args.cache))
        elif args.command == "start":
            root = ensure_packages(args.cache)
            fleet = Fleet(root, args.dir, args.check_module, args.check_module_arg, args.resident)
            fleet.tied = False
            fleet.start()
            # The servers outlive this process; `stop` ends them by pid.
            for s in fleet.servers:
                s.process = DetachedProcess(s.process.pid)
            fleet.write_env(os.path.join(fleet.workdir, "fleet.env"))
            with open(os.path.join(fleet.workdir, "fleet.pids"), "w") as f:
                f.write(" ".join(str(s.process.pid) for s in fleet.servers) + "\n")
        elif args.command == "stop":
            path = os.path.join(args.dir, "fleet.pids")
            if os.path.exists(path):
                with open(path) as f:
                    stop_pids([int(p) for p in f.read().split()])
                os.unlink(path)
    except FleetError as e:
        print("fleet: %s" % e, file=sys.stderr)
        # No slapd to be had: a test that needs one is skipped.
        return 77 if args.command == "fetch" else 1
    return 0


class DetachedProcess:
    def __init__(self, pid):
        self.pid = pid


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
