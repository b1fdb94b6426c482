# SPDX-License-Identifier: Apache-2.0
"""Debian's programs for the directory tests, as fleet.py (slapd) and host.py
(sssd, nslcd) use them: packages unpacked into a cache, and servers run in
the foreground, each stopped by its own pid.

    version = programs.candidate("slapd")          # what apt offers
    root = programs.ensure_unpacked(top, names, required)
    process = programs.spawn(argv, log_path, env=None, tied=True)
    fault = programs.await_ready(process, ready, timeout)   # None: ready
    programs.stop(process, timeout, finished=None, group=False)

Nothing is installed: `apt-get download` fetches the packages into the
cache and `dpkg-deb -x` unpacks them there, so no maintainer script runs.
A spawned program runs in a session of its own, away from the test's
terminal and process group; tied, it gets SIGKILL from the kernel when the
test's process goes (PR_SET_PDEATHSIG), so that none outlives a killed
test. Errors are ProgramError.
"""

import ctypes
import fcntl
import os
import shutil
import signal
import subprocess
import time


class ProgramError(Exception):
    pass


# --------------------------------------------------------------------------
# The packages
# --------------------------------------------------------------------------


def candidate(package):
    """The version of package that apt offers; ProgramError when it offers
    none."""
    policy = subprocess.run(["apt-cache", "policy", package], capture_output=True, text=True,
                            check=False).stdout
    version = ""
    for line in policy.splitlines():
        if line.strip().startswith("Candidate:"):
            version = line.split(":", 1)[1].strip()
    if not version or version == "(none)":
        raise ProgramError("apt knows no %s package (apt-get update?)" % package)
    return version


def ensure_unpacked(top, packages, required):
    """top/root, where packages are unpacked: fetched into top/debs and
    unpacked when no complete root is there. required: paths below the root
    that must be there once unpacked."""
    root = os.path.join(top, "root")
    if os.path.exists(os.path.join(root, ".complete")):
        return root
    os.makedirs(top, exist_ok=True)
    # Builds of several presets may test at once: one fetches, the others
    # wait for it.
    with open(os.path.join(top, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(root, ".complete")):
            unpack(top, root, packages, required)
    return root


def unpack(top, root, packages, required):
    debs = os.path.join(top, "debs")
    os.makedirs(debs, exist_ok=True)
    # apt's download user must be able to write there.
    os.chmod(top, 0o755)
    os.chmod(debs, 0o755)
    missing = [p for p in packages if not any(f.startswith(p + "_") for f in os.listdir(debs))]
    if missing:
        done = subprocess.run(["apt-get", "download", "-qq"] + missing, cwd=debs,
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise ProgramError("apt-get download %s failed: %s" % (" ".join(missing),
                                                                    done.stderr))
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for deb in sorted(os.listdir(debs)):
        if deb.endswith(".deb"):
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb), root], check=True)
    # Packages that still ship /lib: the host has a merged /usr.
    old_lib = os.path.join(root, "lib")
    if os.path.isdir(old_lib) and not os.path.islink(old_lib):
        os.makedirs(os.path.join(root, "usr", "lib"), exist_ok=True)
        subprocess.run(["cp", "-a", old_lib + "/.", os.path.join(root, "usr", "lib") + "/"],
                       check=True)
        shutil.rmtree(old_lib)
    for path in required:
        if not os.path.exists(os.path.join(root, path)):
            raise ProgramError("the unpacked packages lack %s" % path)
    open(os.path.join(root, ".complete"), "w").close()


# --------------------------------------------------------------------------
# The servers
# --------------------------------------------------------------------------


def tie_to_parent():
    # In the child, before exec: SIGKILL when the parent goes.
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL, 0, 0, 0)


def spawn(argv, log_path, env=None, tied=True):
    """Starts argv with no input and its output appended to log_path, in a
    session of its own (setsid). The program must stay in the foreground
    (slapd -d, sssd -i, nslcd -d), so that the pid is the server's own."""
    with open(log_path, "ab") as out:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, env=env, start_new_session=True,
                                preexec_fn=tie_to_parent if tied else None)


def await_ready(process, ready, timeout, interval=0.02):
    """Polls ready() until it holds while process runs. None once it holds;
    else what went wrong, for the caller's message: "exited with N" (the
    process is gone) or "does not answer after T s" (it still runs: the
    caller stops it)."""
    deadline = time.monotonic() + timeout
    while True:
        if process.poll() is not None:
            return "exited with %d" % process.returncode
        if ready():
            return None
        if time.monotonic() > deadline:
            return "does not answer after %.0f s" % timeout
        time.sleep(interval)


def stop(process, timeout, finished=None, group=False):
    """SIGTERM to the process's own pid, then SIGKILL when it has not gone
    after timeout seconds, or a second after finished() first holds (a
    server that has done its shutdown and hangs at exit). group: what is
    left of its session's process group (a server's children) gets SIGKILL
    once it has gone. Gives None when SIGTERM stopped it, else why it was
    killed: "finished" or "timeout"."""
    # Popen signals only a process it has not reaped: never another
    # process that took the pid since.
    process.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + timeout
    finished_at = None
    killed = None
    while process.poll() is None:
        if finished is not None and finished_at is None and finished():
            finished_at = time.monotonic()
        if finished_at is not None and time.monotonic() - finished_at > 1.0:
            killed = "finished"
        elif time.monotonic() > deadline:
            killed = "timeout"
        if killed:
            if group:
                kill_group(process.pid)
            process.kill()
        time.sleep(0.02)
    if group:
        kill_group(process.pid)
    return killed


def kill_group(pgid):
    try:
        os.killpg(pgid, signal.SIGKILL)
    except ProcessLookupError:
        pass
