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

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune</title></head><body>
<p>Merva Lune on Wayland</p>
<script>
addEventListener('focus', () => report('focus'));
addEventListener('blur', () => report('blur'));
addEventListener('resize', () => report('size', [innerWidth, innerHeight]));
report('size', [innerWidth, innerHeight]);
</script></body></html>
"""


class WaylandTestCase(DeskTestCase):
    window_manager = 'mutter-wayland'

    def setUp(self):
        super().setUp()
        self.recorder.page('/', PAGE)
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
        self.recorder.wait_for_result('size')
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


class WaylandWindowStateTest(WaylandTestCase):
    """Size and maximised state across runs where a window has no position (mutter's own keys)."""

    def state_file(self):
        return os.path.join(self.data_dir, '.window-state.json')

    def saved(self):
        with open(self.state_file()) as f:
            return json.load(f)['main']

    def start_at_1000_by_600(self):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(self.state_file(), 'w') as f:
            json.dump({'main': {'width': 1000, 'height': 600, 'maximized': False, 'visible': True,
                                'decorated': True, 'fullscreen': False}}, f)
        program = self.launch()
        self.wait_for_size(lambda size: size[0] == 1000, 'the saved width')
        if not self.seat:
            self.seat = WaylandSeat(self)
        return program

    def sizes(self):
        return self.recorder.results_for('size')

    def wait_for_size(self, fits, what):
        """The page's latest size, once it fits and has stayed so for a moment."""
        def settled():
            sizes = self.sizes()
            if not sizes or not fits(sizes[-1]):
                return None
            time.sleep(0.5)
            return self.sizes()[-1] if self.sizes()[-1] == sizes[-1] else None
        return self.wait_until(settled, what=f'{what}; sizes {self.sizes()}')

    def test_size_survives_a_restart(self):
        program = self.start_at_1000_by_600()
        height = self.sizes()[-1][1]
        # Mutter's keyboard resize: each arrow moves an edge by a step.
        self.seat.send('key', 'Alt_L', 'F8')
        for _ in range(3):
            self.seat.send('key', 'Left')
        self.seat.send('key', 'Return')
        width, _ = self.wait_for_size(lambda size: size[0] > 1000, 'resized')
        self.assertEqual(program.stop(), 0)
        saved = self.saved()
        self.assertEqual((saved['width'], saved['height'], saved['maximized']), (width, 600, False))
        self.assertNotIn('x', saved)  # a Wayland window has no position to keep
        self.assertNotIn('y', saved)

        self.recorder.reset()
        self.recorder.page('/', PAGE)
        self.launch()
        self.assertEqual(self.wait_for_size(lambda size: True, 'the page'), [width, height])

    def test_maximised_survives_a_restart_and_comes_back_to_its_size(self):
        program = self.start_at_1000_by_600()
        normal = self.sizes()[-1]
        self.seat.send('key', 'Super_L', 'Up')
        self.wait_for_size(lambda size: size[0] == 1280, 'maximised')
        self.assertEqual(program.stop(), 0)
        saved = self.saved()
        self.assertEqual((saved['width'], saved['height'], saved['maximized']), (1000, 600, True))

        self.recorder.reset()
        self.recorder.page('/', PAGE)
        self.launch()
        self.wait_for_size(lambda size: size[0] == 1280, 'maximised again')
        self.seat.send('key', 'Super_L', 'Down')
        self.assertEqual(self.wait_for_size(lambda size: size[0] < 1280, 'unmaximised'), normal)
