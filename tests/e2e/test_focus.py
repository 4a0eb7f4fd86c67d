"""Bringing the window forward on a second launch, under GNOME's window manager (mutter on X11).

Mutter's focus-stealing prevention lets a window come in front of the one the user clicked last
only for a request newer than that click: a launcher's startup id carries the launch's X server
time ("_TIME<n>"), which the second launch hands on to the running instance.
"""
import os
import re
import time
import subprocess

from harness import DeskTestCase

OTHER_TITLE = 'Other application'
OTHER_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'other_app.py')
# The Debian interpreter, which has the GTK bindings (python3-gi).
SYSTEM_PYTHON = '/usr/bin/python3'
REDEEM = '/signin/desk/redeem'


class FocusUnderMutterTest(DeskTestCase):
    window_manager = 'mutter'

    def setUp(self):
        super().setUp()
        self.recorder.page(REDEEM, '<!doctype html><title>Merva Lune</title><p>redeemed')
        self.program = self.launch()
        self.window = int(self.window_id())
        self.wait_until(lambda: self.active_window() == self.window, what='window active at start')
        self.other = None
        # The user works in the window first. (Before any input GTK asks with time 0, which
        # mutter takes as "now" and grants.)
        self.click_into(self.window, 100, 100)

    def tearDown(self):
        if self.other:
            self.other.kill()
            self.other.wait()
        super().tearDown()

    # --- what the window manager says ------------------------------------------------------

    def root_property(self, name):
        return self.x('xprop', '-root', name)

    def active_window(self):
        found = re.search(r'window id # (0x[0-9a-f]+)', self.root_property('_NET_ACTIVE_WINDOW'))
        return int(found.group(1), 16) if found else None

    def topmost_window(self):
        ids = re.findall(r'0x[0-9a-f]+', self.root_property('_NET_CLIENT_LIST_STACKING'))
        return int(ids[-1], 16) if ids else None

    def window_state(self, window):
        return self.x('xprop', '-id', str(window), '_NET_WM_STATE')

    # --- another application, in front ---------------------------------------------------

    def other_application_in_front(self):
        """Starts another GTK application and clicks into its window, as a user would."""
        if not self.other:
            self.other = subprocess.Popen([SYSTEM_PYTHON, OTHER_APP, OTHER_TITLE], env=self.env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.assertEqual(self.other.stdout.readline().strip(), 'ready')
            self.other_window = int(self.window_id(OTHER_TITLE))
        # Its window sits at the lower right, over a corner of ours; this point is beside ours.
        self.click_into(self.other_window, 300, 200)
        self.wait_until(lambda: self.active_window() == self.other_window,
                        what='the other application active')
        return self.other_window

    def click_into(self, window, x, y):
        self.x('xdotool', 'mousemove', '--window', str(window), str(x), str(y))
        self.x('xdotool', 'click', '1')

    def server_time(self):
        """The X server's current time, as a launcher puts it in a startup id."""
        self.other.stdin.write('time\n')
        self.other.stdin.flush()
        return int(self.other.stdout.readline())

    def second_launch(self, *args, startup_id=None):
        env = dict(self.env)
        if startup_id:
            env['DESKTOP_STARTUP_ID'] = startup_id
        saved, self.env = self.env, env
        try:
            program = self.launch(*args, wait_for_page=False)
        finally:
            self.env = saved
        self.assertEqual(program.wait(), 0, program.output())

    def launcher_id(self):
        return f'test-launcher/Merva Lune/{os.getpid()}-0-localhost_TIME{self.server_time()}'

    # --- the cases -------------------------------------------------------------------------

    def test_launch_with_a_startup_id_brings_the_window_in_front(self):
        self.other_application_in_front()
        self.assertNotEqual(self.topmost_window(), self.window)

        self.second_launch(startup_id=self.launcher_id())
        self.wait_until(lambda: self.active_window() == self.window, what='window active')
        self.wait_until(lambda: self.topmost_window() == self.window, what='window on top')
        self.assertNotIn('DEMANDS_ATTENTION', self.window_state(self.window))

    def test_launch_with_a_startup_id_restores_a_minimised_window(self):
        self.x('xdotool', 'windowminimize', '--sync', str(self.window))
        self.wait_until(lambda: '_NET_WM_STATE_HIDDEN' in self.window_state(self.window),
                        what='window minimised')
        self.other_application_in_front()

        self.second_launch(startup_id=self.launcher_id())
        self.wait_until(lambda: self.active_window() == self.window, what='window active')
        self.assertNotIn('_NET_WM_STATE_HIDDEN', self.window_state(self.window))

    def test_link_through_a_second_launch_comes_forward_and_signs_in(self):
        self.other_application_in_front()
        self.second_launch('mervalune-desk://signin?code=C&state=S', startup_id=self.launcher_id())
        self.recorder.wait_for_request(REDEEM)
        self.wait_until(lambda: self.active_window() == self.window, what='window active')

    def test_without_a_startup_id_the_window_is_only_flagged(self):
        # No time is made up: the window manager decides, and mutter only flags the window.
        self.other_application_in_front()
        self.second_launch()
        self.wait_until(lambda: 'DEMANDS_ATTENTION' in self.window_state(self.window),
                        what='window flagged')
        self.assertEqual(self.active_window(), self.other_window)

        self.x('xdotool', 'windowminimize', '--sync', str(self.window))
        self.wait_until(lambda: '_NET_WM_STATE_HIDDEN' in self.window_state(self.window),
                        what='window minimised')
        self.other_application_in_front()
        self.second_launch()
        time.sleep(1)
        self.assertEqual(self.active_window(), self.other_window)
        self.assertIn('_NET_WM_STATE_HIDDEN', self.window_state(self.window))
