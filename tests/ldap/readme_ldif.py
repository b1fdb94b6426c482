# SPDX-License-Identifier: Apache-2.0
"""The README's LDIF for the fleet's directory is what the fixture loads:
the templates of ldap/ (cn-config.ldif.in, policy-entry.ldif.in) rendered
for the README's two servers, each of which must appear there verbatim in an
```ldif block.

    readme_ldif.py README.md          check
    readme_ldif.py --print            the blocks, to paste after a change
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fleet  # noqa: E402

# The README's example: two servers, Debian's paths, the installed module.
SERVERS = {1: "ldap://ldap1.example.org", 2: "ldap://ldap2.example.org"}
ARG = "min-size = 10; strong = 1; printable = 1; blocklist = /etc/pwd-policy/known.pwbl"
MODULE = "/usr/lib/ldap/pwd_policy_ppolicy.so"


def blocks():
    out = []
    for server_id in (1, 2):
        peer = SERVERS[3 - server_id]
        out.append(("cn=config of %s" % SERVERS[server_id],
                    fleet.render("cn-config.ldif.in", fleet.config_values(
                        None, server_id, "/etc/ldap/slapd.d", "/run/slapd", "/var/lib/ldap", peer,
                        "ADMIN-PASSWORD"))))
    out.append(("the tree's top and the policy entry",
                fleet.render("policy-entry.ldif.in", fleet.policy_values(MODULE, ARG))))
    return out


def main(argv):
    if argv == ["--print"]:
        for title, text in blocks():
            print("%s:\n\n```ldif\n%s```\n" % (title, text))
        return 0
    if len(argv) != 1:
        print("usage: readme_ldif.py README.md | --print", file=sys.stderr)
        return 2
    with open(argv[0], encoding="utf-8") as f:
        readme = f.read()
    shown = re.findall(r"^```ldif\n(.*?)^```$", readme, re.S | re.M)
    failures = 0
    for title, text in blocks():
        if text not in shown:
            failures += 1
            print("README.md: no ```ldif block shows %s as the fixture loads it:\n%s" %
                  (title, text))
    if len(shown) != len(blocks()):
        failures += 1
        print("README.md: %d ```ldif blocks, expected %d" % (len(shown), len(blocks())))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
