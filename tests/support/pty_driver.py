# SPDX-License-Identifier: Apache-2.0
"""The system's own passwd, su and login on a pseudo-terminal, answered as a
person would, for the tests that run them in a private mount namespace
(tests/host/host_test.py, tests/ldap/host_fleet_test.py).

    reason = pty_driver.unmet_need(["/usr/bin/passwd", ...])   # None: all there
    status, transcript = pty_driver.converse(
        ["runuser", "-u", USER, "--", "passwd"], env,
        current="old", new=["first", "second"], commands=None, timeout=15,
        log=FILE)

Needs python3-pexpect (a Debian package).
"""

import importlib.util
import os
import shutil

# What is asked, and who answers: the earliest match in the output wins, so
# "Retype new password: " is a retype, not a new password.
RETYPE, NEW, CURRENT, SHELL = "retype", "new", "current", "shell"
PROMPTS = [
    (r"(?i)(retype|reenter) new password: ", RETYPE),
    (r"(?i)new password: ", NEW),
    (r"(?i)(current|old|ldap) password: ", CURRENT),
    (r"Password: ", CURRENT),
    (r"\$ $", SHELL),
]


def unmet_need(programs):
    """Why the programs cannot be driven in a private mount namespace here,
    or None: unshare, python3-pexpect and each of programs must be there."""
    if shutil.which("unshare") is None:
        return "unshare (util-linux) is missing"
    if importlib.util.find_spec("pexpect") is None:
        return "python3-pexpect is missing (.ci/provision installs it)"
    for program in programs:
        if not os.path.exists(program):
            return "%s is missing" % program
    return None


def converse(command, env, current=None, new=None, commands=None, timeout=15, log=None):
    """Runs command on a pseudo-terminal and answers each prompt: the current
    password; the new ones in turn, the last one again when asked again, and
    a retype with the one just given; at a shell prompt (login) the commands
    and then exit. Gives (exit status, everything the terminal showed); log,
    a file, gets the command, that text and the status too."""
    import pexpect
    child = pexpect.spawn(command[0], command[1:], env=env, encoding="utf-8", timeout=timeout)
    # pexpect keeps only the text since the last match: every read is kept.
    shown = []

    class Keeper:
        def write(self, text):
            shown.append(text)

        def flush(self):
            pass

    child.logfile_read = Keeper()
    new = list(new or [])
    asked_new = 0
    patterns = [pattern for pattern, _ in PROMPTS] + [pexpect.EOF]
    while True:
        index = child.expect(patterns)
        if index == len(PROMPTS):
            break
        who = PROMPTS[index][1]
        if who != SHELL:
            # The programs print the prompt, then turn echo off with
            # TCSAFLUSH, which discards input that came before: an answer
            # sent at once is lost on a loaded machine. Answer once echo is
            # off.
            child.waitnoecho(timeout=10)
        if who == CURRENT:
            child.sendline(current)
        elif who == NEW:
            child.sendline(new[min(asked_new, len(new) - 1)])
            asked_new += 1
        elif who == RETYPE:
            child.sendline(new[min(asked_new - 1, len(new) - 1)])
        else:
            child.sendline("exit" if commands is None else commands + "; exit")
            commands = None
    child.close()
    status = child.exitstatus if child.exitstatus is not None else 128 + child.signalstatus
    text = "".join(shown)
    if log is not None:
        log.write("$ %s\n%s\n[exit %d]\n\n" % (" ".join(command), text, status))
        log.flush()
    return status, text
