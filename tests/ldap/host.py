# SPDX-License-Identifier: Apache-2.0
"""A host that joins the fleet's directory, for tests: a private mount
namespace in which /etc is a copy, /usr and /var carry Debian's sssd (or
nslcd) packages unpacked over the host's own, /run is a tmpfs and
/tmp/libpub an empty directory. The directory client runs in the
foreground and is stopped by its pid.

The packages are fetched with `apt-get download` into a cache and unpacked
there with `dpkg-deb -x`: nothing is installed, no maintainer script runs.

Python interface (inside a private mount namespace only: every mount is
made over the caller's view of the machine):

    root = host.ensure_packages(cache, "sssd")   # or "nslcd"
    h = host.Host(root, workdir, "sssd")
    h.set_up(PAM_MODULE, [PROFILE, ...])   # the mounts, the module, profiles
    h.join(uris, base)                     # nsswitch, sssd.conf or nslcd.conf
    h.start_client("alice")                # returns once getent knows alice
    h.pam_auth_update(enable=[...], disable=[...])
    h.stack("common-password")             # the lines it wrote
    h.stop_client()                        # by pid, with its children

Command line, for the packages' ctest fixture:

    host.py fetch CACHE sssd|nslcd
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import private_tmp  # noqa: E402
import programs  # noqa: E402

# Beyond what a Debian 12 host has: the client, its PAM and NSS modules and
# the libraries they need.
PACKAGES = {
    "sssd": ["sssd-common", "sssd-ldap", "sssd-krb5-common", "libnss-sss", "libpam-sss",
             "libdhash1", "libini-config5", "libldb2", "libnfsidmap1", "libnl-3-200",
             "libnl-route-3-200", "libpopt0", "libref-array1", "libsss-certmap0",
             "libsss-idmap0", "libsss-nss-idmap0", "libtalloc2", "libtdb1", "libtevent0",
             "libbasicobjects0", "libcollection4", "libpath-utils1", "libjansson4"],
    "nslcd": ["nslcd", "libpam-ldapd", "libnss-ldapd"],
}
DAEMON = {"sssd": "usr/sbin/sssd", "nslcd": "usr/sbin/nslcd"}
PAM_PROFILE = {"sssd": "sss", "nslcd": "ldap"}
NSS_NAME = {"sssd": "sss", "nslcd": "ldap"}
SETTINGS_ROOT = "/tmp/libpub"
START_TIMEOUT = 10.0


class HostError(Exception):
    pass


def log(message):
    print("host: " + message, file=sys.stderr, flush=True)


def ensure_packages(cache, client):
    """The root of the client's unpacked packages under cache, fetched and
    unpacked when no complete root is there; keyed by the version apt
    offers of the client's first package."""
    names = PACKAGES[client]
    try:
        top = os.path.join(os.path.abspath(cache),
                           client + "-" + programs.candidate(names[0]))
        return programs.ensure_unpacked(top, names,
                                        [DAEMON[client],
                                         "usr/share/pam-configs/" + PAM_PROFILE[client]])
    except programs.ProgramError as e:
        raise HostError(str(e)) from None


def module_dir():
    """The directory of pam_unix.so, relative to /usr."""
    for candidate in ("lib/x86_64-linux-gnu/security", "lib/security"):
        if os.path.exists(os.path.join("/usr", candidate, "pam_unix.so")):
            return candidate
    import glob
    found = sorted(glob.glob("/usr/lib/*/security/pam_unix.so"))
    if not found:
        raise HostError("no pam_unix.so under /usr/lib")
    return os.path.relpath(os.path.dirname(found[0]), "/usr")


def mount(*args):
    done = subprocess.run(["mount"] + list(args), capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise HostError("mount %s: %s" % (" ".join(args), done.stderr.strip()))


class Host:
    def __init__(self, root, workdir, client):
        self.root = root
        self.workdir = os.path.abspath(workdir)
        self.client = client
        self.process = None
        self.log_path = os.path.join(self.workdir, client + ".log")

    # -- the namespace ---------------------------------------------------------

    def set_up(self, module, profiles):
        """The private host: a copy of /etc, the packages and the built
        module over /usr, the packages' /var with a writable upper layer
        over /var, a tmpfs on /run and a private /tmp with an empty /tmp/libpub."""
        os.makedirs(self.workdir, exist_ok=True)
        etc = os.path.join(self.workdir, "etc")
        subprocess.run(["cp", "-a", "/etc/.", etc + "/"], check=True)
        mount("--bind", etc, "/etc")
        layer = os.path.join(self.workdir, "usr-layer")
        security = os.path.join(layer, module_dir())
        os.makedirs(security)
        shutil.copy(module, os.path.join(security, "pam_pwd_policy.so"))
        configs = os.path.join(layer, "share", "pam-configs")
        os.makedirs(configs)
        for profile in profiles:
            shutil.copy(profile, configs)
        mount("-t", "overlay", "overlay", "-o",
              "lowerdir=%s:%s:/usr" % (layer, os.path.join(self.root, "usr")), "/usr")
        upper = os.path.join(self.workdir, "var-upper")
        work = os.path.join(self.workdir, "var-work")
        os.makedirs(upper)
        os.makedirs(work)
        lower = "/var"
        if os.path.isdir(os.path.join(self.root, "var")):
            lower = os.path.join(self.root, "var") + ":/var"
        mount("-t", "overlay", "overlay", "-o",
              "lowerdir=%s,upperdir=%s,workdir=%s" % (lower, upper, work), "/var")
        mount("-t", "tmpfs", "-o", "mode=0755", "tmpfs", "/run")
        # The settings root in a private /tmp (private_tmp.py).
        private_tmp.cover_tmp(hidden=(os.path.basename(SETTINGS_ROOT),))
        os.mkdir(SETTINGS_ROOT, 0o755)
        os.chmod(SETTINGS_ROOT, 0o755)
        os.makedirs("/var/lib/pwd-policy", mode=0o700, exist_ok=True)

    @staticmethod
    def preload(library):
        """Names library in the private /etc/ld.so.preload, which the
        set-user-ID programs honour too (None removes the file)."""
        if library:
            with open("/etc/ld.so.preload", "w") as f:
                f.write(library + "\n")
        elif os.path.exists("/etc/ld.so.preload"):
            os.unlink("/etc/ld.so.preload")

    def pam_auth_update(self, enable=(), disable=()):
        argv = ["pam-auth-update", "--package", "--force"]
        if enable:
            argv += ["--enable"] + list(enable)
        if disable:
            argv += ["--disable"] + list(disable)
        done = subprocess.run(argv, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise HostError("%s: %s%s" % (" ".join(argv), done.stdout, done.stderr))

    def stack(self, name):
        """The lines of /etc/pam.d/NAME, without comments and blanks, each
        with its fields separated by one space or tab as written."""
        with open(os.path.join("/etc/pam.d", name)) as f:
            return [line.rstrip("\n") for line in f
                    if line.strip() and not line.lstrip().startswith("#")]

    # -- joining the directory -------------------------------------------------

    def join(self, uris, base):
        name = NSS_NAME[self.client]
        with open("/etc/nsswitch.conf") as f:
            lines = f.readlines()
        out = []
        for line in lines:
            key = line.split(":", 1)[0].strip()
            if key in ("passwd", "group", "shadow") and ":" in line:
                out.append("%s: files %s\n" % (key, name))
            else:
                out.append(line)
        with open("/etc/nsswitch.conf", "w") as f:
            f.writelines(out)
        if self.client == "sssd":
            self.write_sssd_conf(uris, base)
        else:
            self.write_nslcd_conf(uris, base)

    def write_sssd_conf(self, uris, base):
        text = "\n".join([
            "[sssd]",
            "services = nss, pam",
            "domains = fleet",
            "",
            "[nss]",
            "",
            "[pam]",
            "",
            "[domain/fleet]",
            "id_provider = ldap",
            "auth_provider = ldap",
            "chpass_provider = ldap",
            "ldap_uri = " + ", ".join(uris),
            "ldap_search_base = " + base,
            "ldap_schema = rfc2307",
            # Loopback only: no TLS on 127.0.0.1.
            "ldap_id_use_start_tls = false",
            "ldap_tls_reqcert = never",
            "ldap_auth_disable_tls_never_use_in_production = true",
            # The directory's ppolicy decides, not shadow attributes.
            "ldap_pwd_policy = none",
            "cache_credentials = false",
            "entry_cache_timeout = 5",
            # Back to the first server soon after it returns.
            "ldap_connection_expire_timeout = 30",
            "",
        ])
        os.makedirs("/etc/sssd", exist_ok=True)
        path = "/etc/sssd/sssd.conf"
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text)
        os.chmod(path, 0o600)

    def write_nslcd_conf(self, uris, base):
        # nslcd.conf takes no comment at the end of a line.
        text = "\n".join([
            "uid nslcd",
            "gid nslcd",
            "uri " + " ".join(u + "/" for u in uris),
            "base " + base,
            "ssl off",
            "bind_timelimit 2",
            "timelimit 5",
            "reconnect_retrytime 1",
            "reconnect_sleeptime 1",
            "# A user whose password was reset can still bind to change it.",
            "pam_authc_search NONE",
            "",
        ])
        path = "/etc/nslcd.conf"
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o640)
        with os.fdopen(fd, "w") as f:
            f.write(text)
        if subprocess.run(["getent", "passwd", "nslcd"], capture_output=True).returncode != 0:
            subprocess.run(["useradd", "-r", "-M", "-d", "/var/run/nslcd", "-s",
                            "/usr/sbin/nologin", "nslcd"], check=True)
        os.makedirs("/run/nslcd", exist_ok=True)
        shutil.chown("/run/nslcd", "nslcd", "nslcd")
        shutil.chown(path, "root", "nslcd")

    # -- the client ------------------------------------------------------------

    def start_client(self, wait_user):
        if self.process is not None:
            raise HostError("%s is running" % self.client)
        if self.client == "sssd":
            argv = ["/usr/sbin/sssd", "-i", "--logger=files"]
        else:
            argv = ["/usr/sbin/nslcd", "-d"]
        t0 = time.monotonic()
        self.process = programs.spawn(argv, self.log_path)
        fault = programs.await_ready(
            self.process,
            lambda: subprocess.run(["getent", "passwd", wait_user],
                                   capture_output=True).returncode == 0,
            START_TIMEOUT, interval=0.05)
        if fault is not None:
            self.stop_client()
            raise HostError("%s %s for %s:\n%s" % (self.client, fault, wait_user,
                                                     self.log_tail()))
        log("%s answers for %s after %.2f s" % (self.client, wait_user, time.monotonic() - t0))

    def stop_client(self):
        if self.process is None:
            return
        # sssd's responders and back end are in its session: none outlives
        # it, and one that hangs at exit is killed.
        programs.stop(self.process, 5, group=True)
        self.process = None

    def log_tail(self, lines=40):
        texts = []
        paths = [self.log_path]
        if os.path.isdir("/var/log/sssd"):
            paths += sorted(os.path.join("/var/log/sssd", n) for n in os.listdir("/var/log/sssd"))
        for path in paths:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    texts.append("== %s\n%s" % (path, "".join(f.readlines()[-lines:])))
            except OSError:
                pass
        return "\n".join(texts)


def main(argv):
    if len(argv) != 3 or argv[0] != "fetch" or argv[2] not in PACKAGES:
        print("usage: host.py fetch CACHE sssd|nslcd", file=sys.stderr)
        return 2
    try:
        print(ensure_packages(argv[1], argv[2]))
    except HostError as e:
        print("host: %s" % e, file=sys.stderr)
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
