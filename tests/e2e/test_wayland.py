"""The program on a Wayland display: mutter as a headless compositor, GTK on its Wayland backend.

A launcher hands the program an xdg-activation token; mutter lets the program's window come in
front of the one the user works in only with a token that the launcher got for a recent input
event of its own. There are no X tools here: the other application (wayland_seat.py) is the
user's hands, and says when its own window stops being the active one; the page says when the
program's window got the focus.
"""
import json
import os
import time

from harness import DeskTestCase, PROGRAM, WaylandSeat

FOCUS_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune</title></head><body>
<p>focus</p>
<script>
addEventListener('focus', () => report('focus'));
addEventListener('blur', () => report('blur'));
report('load', {innerWidth, innerHeight});
</script></body></html>
"""


class WaylandTestCase(DeskTestCase):
    window_manager = 'mutter-wayland'

    def setUp(self):
        super().setUp()
        self.recorder.page('/', FOCUS_PAGE)
        self.seat = None

    def tearDown(self):
        if self.seat:
            self.seat.close()
        super().tearDown()

    def desktop_entry(self):
        """The program's entry as a launcher reads it (GIO's desktop entries)."""
        path = os.path.join(self.home, 'com.mervalune.desk.desktop')
        with open(path, 'w') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Merva Lune\n'
                    f'Exec="{PROGRAM}" %u\nStartupNotify=true\n')
        return path


class WaylandLaunchTest(WaylandTestCase):
    def setUp(self):
        super().setUp()
        self.program = self.launch()
        self.recorder.wait_for_result('load')
        # Another application in front, and the user's click into it: the input event a
        # launcher's token stands for.
        self.seat = WaylandSeat(self)
        self.seat.send('window', 'Other application')
        self.seat.wait_for('active')
        self.seat.wait_for('entered')
        self.seat.send('click')
        self.seat.wait_for('pressed')
        self.assertEqual(self.seat.last(('active', 'inactive')), 'active')

    def launch_through_gio(self, command, *uris):
        start = len(self.seat.lines)
        self.seat.send(command, self.desktop_entry(), *uris)
        self.assertEqual(self.seat.wait_for('exited', after=start), 'exited 0')

    def test_gio_launch_brings_the_window_forward(self):
        focused = len(self.recorder.results_for('focus'))
        self.launch_through_gio('launch')
        self.seat.wait_for('inactive')
        self.recorder.wait_for_result('focus', count=focused + 1)
        self.assertTrue(self.program.running())

    def test_without_a_token_the_other_application_keeps_the_focus(self):
        focused = len(self.recorder.results_for('focus'))
        self.launch_through_gio('launch-bare')
        time.sleep(2)
        self.assertEqual(self.seat.last(('active', 'inactive')), 'active')
        self.assertEqual(len(self.recorder.results_for('focus')), focused)
