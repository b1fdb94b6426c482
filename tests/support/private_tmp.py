# SPDX-License-Identifier: Apache-2.0
"""A private /tmp for a test inside its own mount namespace: a tmpfs over
/tmp that shows every entry of the host's /tmp at its place (each bound
there), so that a directory such as /tmp/libpub can be made in it without
making anything on the host. A mount point made on the host would be
removed by whichever test ends first, and with it the mounts over it of
every other test running at the same time."""
import ctypes
import os

_MS_BIND = 0x1000
_MS_REC = 0x4000
_libc = ctypes.CDLL(None, use_errno=True)
_libc.mount.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulong,
                        ctypes.c_char_p]


def _mount(source, target, fstype, flags, data):
    if _libc.mount(source.encode(), target.encode(), fstype.encode() if fstype else None, flags,
                   data.encode() if data else None) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "mount %s on %s: %s" % (source, target, os.strerror(error)))


def cover_tmp(hidden=()):
    """Covers /tmp with a tmpfs holding the host's entries, but for the names
    in hidden, which are left out so that the caller makes its own. Only in a
    private mount namespace (unshare --mount --propagation private)."""
    old = os.open("/tmp", os.O_RDONLY | os.O_DIRECTORY)
    try:
        names = [name for name in os.listdir(old) if name not in hidden]
        _mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777")
        for name in names:
            source = "/proc/%d/fd/%d/%s" % (os.getpid(), old, name)
            target = os.path.join("/tmp", name)
            # Other tests come and go in /tmp: an entry gone since the list
            # was read is left out.
            try:
                if os.path.islink(source):
                    os.symlink(os.readlink(source), target)
                    continue
                if os.path.isdir(source):
                    os.mkdir(target)
                else:
                    open(target, "w").close()
                _mount(source, target, None, _MS_BIND | _MS_REC, None)
            except FileNotFoundError:
                if os.path.isdir(target) and not os.path.islink(target):
                    os.rmdir(target)
                elif os.path.lexists(target):
                    os.unlink(target)
    finally:
        os.close(old)
