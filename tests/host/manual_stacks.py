#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The manual page shows exactly the pinned stacks: each block that follows a
'.\\" stack: NAME' comment (between .nf/.RS and .RE/.fi) is, once the roff
escapes are undone, the file stacks/NAME, and every pinned stack is shown.

    manual_stacks.py MANUAL STACKS_DIR
"""
import os
import sys


def blocks(manual):
    shown = {}
    name = None
    lines = None
    with open(manual) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith('.\\" stack: '):
                name = line[len('.\\" stack: '):].strip()
                lines = []
            elif name is not None and line in (".nf", ".RS"):
                continue
            elif name is not None and line in (".RE", ".fi"):
                if line == ".fi":
                    shown[name] = lines
                    name = None
            elif name is not None:
                lines.append(line.replace("\\-", "-").replace("\\e", "\\"))
    return shown


def main():
    manual, stacks = sys.argv[1], sys.argv[2]
    shown = blocks(manual)
    failures = 0
    for name in sorted(os.listdir(stacks)):
        with open(os.path.join(stacks, name)) as f:
            pinned = f.read().splitlines()
        if name not in shown:
            print("FAILED: %s does not show the stack %s" % (manual, name))
            failures += 1
        elif shown[name] != pinned:
            print("FAILED: the manual's %s differs from %s:" % (name, os.path.join(stacks, name)))
            for a, b in zip(shown[name] + [""] * len(pinned), pinned + [""] * len(shown[name])):
                if a != b:
                    print("  manual: %r\n  pinned: %r" % (a, b))
            failures += 1
        else:
            print("ok: %s" % name)
    for name in sorted(set(shown) - set(os.listdir(stacks))):
        print("FAILED: the manual shows %s, which is not pinned" % name)
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
