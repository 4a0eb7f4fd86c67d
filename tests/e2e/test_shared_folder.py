"""The single running instance when its socket's folder is shared: without XDG_RUNTIME_DIR the
socket is in /tmp, where any local user can take its name first."""
import fcntl
import os
import socket
import stat
import subprocess
import unittest

from harness import DeskTestCase

SOCKET = '/tmp/com_mervalune_desk_si.sock'
# The socket's place is one for the whole machine: every run of these tests holds this lock while
# it uses the place, so that runs side by side take turns.
LOCK = '/tmp/com_mervalune_desk_si.sock.e2e-lock'
NOBODY = 65534
# The Debian interpreter: the one running the tests may be in a folder that user cannot read.
SYSTEM_PYTHON = '/usr/bin/python3'

# Binds the path, listens with a queue of none and fills it, says so, and holds on until its
# input ends.
FULL_LISTENER = r"""
import os, socket, sys
path = sys.argv[1]
listener = socket.socket(socket.AF_UNIX)
listener.bind(path)
os.chmod(path, 0o777)
listener.listen(0)
filler = socket.socket(socket.AF_UNIX)
filler.connect(path)
print('ready', flush=True)
sys.stdin.read()
"""


def connect_refused(path):
    probe = socket.socket(socket.AF_UNIX)
    probe.setblocking(False)
    try:
        probe.connect(path)
    except ConnectionRefusedError:
        return True
    except OSError:
        return False
    finally:
        probe.close()
    return False


@unittest.skipUnless(os.geteuid() == 0, 'needs root to act as another user')
class SharedFolderSocketTest(DeskTestCase):
    def setUp(self):
        lock = open(LOCK, 'a')
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.lexists(SOCKET):
            # Left by an earlier run that was killed: no one listens there. Anything else is
            # someone's program at work.
            if not (stat.S_ISSOCK(os.lstat(SOCKET).st_mode) and connect_refused(SOCKET)):
                self.skipTest(f'{SOCKET} is in use')
            os.unlink(SOCKET)
        super().setUp()
        del self.env['XDG_RUNTIME_DIR']

    def hold_full_socket_as(self, uid):
        """A listener of user `uid` at the socket's place that takes no one in."""
        listener = subprocess.Popen([SYSTEM_PYTHON, '-c', FULL_LISTENER, SOCKET], user=uid,
                                    group=uid, extra_groups=[], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)

        def release():
            listener.stdin.close()
            listener.wait(10)
            listener.stdout.close()
            if os.path.lexists(SOCKET) and os.lstat(SOCKET).st_ino == held.st_ino:
                os.unlink(SOCKET)

        self.assertEqual(listener.stdout.readline(), 'ready\n')
        held = os.lstat(SOCKET)
        self.addCleanup(release)
        probe = socket.socket(socket.AF_UNIX)
        probe.setblocking(False)
        with self.assertRaises(BlockingIOError):  # full: a waiting connect would wait
            probe.connect(SOCKET)
        probe.close()
        return held

    def test_a_full_socket_of_another_user_neither_holds_up_nor_takes_a_launch(self):
        held = self.hold_full_socket_as(NOBODY)
        first = self.launch()
        self.recorder.wait_for_result('load')
        # With no instance to take it, a later launch runs on its own as well.
        second = self.launch()
        self.recorder.wait_for_result('load', count=2)
        self.assertTrue(first.running())
        self.assertEqual(second.stop(), 0)
        self.assertEqual(first.stop(), 0)
        after = os.lstat(SOCKET)
        self.assertEqual((after.st_ino, after.st_uid), (held.st_ino, NOBODY))


if __name__ == '__main__':
    unittest.main()
