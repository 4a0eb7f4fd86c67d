"""The window: its size and minimum, its names and icon, and its state across runs."""
import glob
import json
import os
import subprocess
import tempfile
import time
import unittest

from harness import DeskTestCase, PROGRAM

SOURCE_DIR = os.environ.get('DESK_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))


def application_id():
    with open(os.path.join(SOURCE_DIR, 'config', 'desktop.conf.json')) as f:
        return json.load(f)['identifier']


def own_messages(program):
    """What the program itself printed: its fatal reports and GLib messages, which carry its pid.
    The web process writes to the same output, with its own pid."""
    marks = (f':{program.process.pid}): ', 'fatal error at ', 'error while running')
    return [line for line in program.output().splitlines() if any(m in line for m in marks)]


class WindowTestCase(DeskTestCase):
    def prop(self, window, name, format_=None):
        args = ['xprop', '-id', window, '-notype']
        if format_:
            args += ['-f', name, format_, ' = $0+\n']
        return self.x(*args, name).strip()

    def size_hints(self, window):
        return self.x('xprop', '-id', window, 'WM_NORMAL_HINTS')


class WindowSizeTest(WindowTestCase):
    def test_size_and_minimum_are_on_the_client_area(self):
        program = self.launch()
        window = self.window_id()
        self.assertEqual(self.window_geometry(window)[2:], (1280, 832))
        self.assertIn('program specified minimum size: 390 by 600', self.size_hints(window))

        self.x('xdotool', 'windowsize', window, '200', '200')
        time.sleep(0.5)
        self.wait_until(lambda: self.window_geometry(window)[2:] == (390, 600),
                        what=f'390 x 600, have {self.window_geometry(window)[2:]}')
        self.x('xdotool', 'windowsize', window, '1000', '700')
        self.wait_until(lambda: self.window_geometry(window)[2:] == (1000, 700), what='1000 x 700')
        self.assertEqual(program.stop(), 0)

    def test_a_smaller_saved_size_opens_at_the_minimum(self):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(os.path.join(self.data_dir, '.window-state.json'), 'w') as f:
            json.dump({'main': {'width': 200, 'height': 100, 'x': 10, 'y': 10, 'maximized': False,
                                'visible': True, 'decorated': True, 'fullscreen': False}}, f)
        program = self.launch()
        window = self.window_id()
        self.wait_until(lambda: self.window_geometry(window)[2:] == (390, 600),
                        what=f'390 x 600, have {self.window_geometry(window)[2:]}')
        self.assertEqual(program.stop(), 0)


class WindowSizeUnderMutterTest(WindowSizeTest):
    window_manager = 'mutter'


class WindowIdentityTest(WindowTestCase):
    def test_window_class_application_id_and_desktop_entry_agree(self):
        app_id = application_id()
        program = self.launch()
        window = self.window_id()
        self.assertEqual(self.prop(window, 'WM_CLASS'), f'WM_CLASS = "{app_id}", "{app_id}"')
        self.assertEqual(self.prop(window, '_GTK_APPLICATION_ID'),
                         f'_GTK_APPLICATION_ID = "{app_id}"')
        self.assertEqual(program.stop(), 0)

        # The entry as installed from this build.
        prefix = tempfile.mkdtemp(prefix='install-', dir=self.home)
        subprocess.run(['cmake', '--install', os.path.dirname(PROGRAM), '--prefix', prefix],
                       check=True, capture_output=True, timeout=120)
        entries = [os.path.basename(p)
                   for p in glob.glob(os.path.join(prefix, 'share', 'applications', '*.desktop'))]
        self.assertEqual(entries, [f'{app_id}.desktop'])
        entry = os.path.join(prefix, 'share', 'applications', entries[0])
        validated = subprocess.run(['desktop-file-validate', entry], capture_output=True, text=True)
        self.assertEqual(validated.returncode, 0, validated.stdout + validated.stderr)
        with open(entry) as f:
            lines = f.read().splitlines()
        self.assertIn('MimeType=x-scheme-handler/mervalune-desk;', lines)
        self.assertIn('Exec=tamrok-desktop %u', lines)

    def test_window_icon_is_the_default_icon(self):
        program = self.launch()
        window = self.window_id()
        values = self.prop(window, '_NET_WM_ICON', '32c').split(' = ', 1)[1]
        numbers = [int(v) for v in values.split(',')]
        self.assertEqual(numbers[:2], [32, 32])
        with open(os.path.join(SOURCE_DIR, 'config', 'icons', '32x32.rgba'), 'rb') as f:
            rgba = f.read()
        # _NET_WM_ICON holds ARGB in one cardinal per pixel.
        expected = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]
                    for i in range(0, len(rgba), 4)]
        self.assertEqual(numbers[2:], expected)
        self.assertEqual(program.stop(), 0)


class WindowStateTest(WindowTestCase):
    def state_file(self):
        return os.path.join(self.data_dir, '.window-state.json')

    def test_size_and_position_survive_a_restart(self):
        program = self.launch()
        window = self.window_id()
        self.x('xdotool', 'windowsize', '--sync', window, '1000', '700')
        self.x('xdotool', 'windowmove', '--sync', window, '150', '120')
        self.wait_until(lambda: self.window_geometry(window)[2:] == (1000, 700), what='resized')
        time.sleep(0.3)
        moved = self.window_geometry(window)
        self.assertEqual(program.stop(), 0)

        with open(self.state_file()) as f:
            text = f.read()
        saved = json.loads(text)
        self.assertIn('\n    "width": 1000,', text)  # two-space indents
        self.assertEqual((saved['main']['width'], saved['main']['height']), (1000, 700))

        self.launch()
        window = self.window_id()
        self.wait_until(lambda: self.window_geometry(window) == moved,
                        what=f'geometry {moved}, have {self.window_geometry(window)}')

    def test_corrupt_state_file_gives_the_configured_size(self):
        os.makedirs(self.data_dir, exist_ok=True)
        with open(self.state_file(), 'w') as f:
            f.write('{"main": {"width": 90')
        program = self.launch()
        window = self.window_id()
        self.assertEqual(self.window_geometry(window)[2:], (1280, 832))
        self.assertEqual(program.stop(), 0)
        self.assertEqual(own_messages(program), [])
        with open(self.state_file()) as f:
            self.assertEqual((json.load(f)['main']['width']), 1280)

    def test_a_fifo_at_the_state_file_is_not_waited_for(self):
        os.makedirs(self.data_dir, exist_ok=True)
        os.mkfifo(self.state_file())
        program = self.launch()
        window = self.window_id()
        self.assertEqual(self.window_geometry(window)[2:], (1280, 832))
        self.assertEqual(program.stop(), 0)
        with open(self.state_file()) as f:
            self.assertEqual((json.load(f)['main']['width']), 1280)


class WindowManagerStateTest(WindowTestCase):
    """Maximised and tiled windows, as GNOME's window manager makes them (its own shortcuts)."""
    window_manager = 'mutter'

    def saved(self):
        with open(os.path.join(self.data_dir, '.window-state.json')) as f:
            return json.load(f)['main']

    def start_at_1000_by_700(self):
        program = self.launch()
        window = self.window_id()
        self.x('xdotool', 'windowsize', window, '1000', '700')
        self.wait_until(lambda: self.window_geometry(window)[2:] == (1000, 700), what='1000 x 700')
        time.sleep(0.3)
        return program, window, self.window_geometry(window)

    def test_a_maximised_window_comes_back_maximised_and_then_to_its_size(self):
        program, window, normal = self.start_at_1000_by_700()
        self.key(window, 'super+Up')
        self.wait_until(lambda: self.window_geometry(window)[2] == 1920, what='maximised')
        self.assertEqual(program.stop(), 0)
        saved = self.saved()
        self.assertEqual((saved['maximized'], saved['width'], saved['height']), (True, 1000, 700))

        program = self.launch()
        window = self.window_id()
        self.wait_until(lambda: self.window_geometry(window)[2] == 1920, what='maximised again')
        self.key(window, 'super+Down')
        self.wait_until(lambda: self.window_geometry(window)[2:] == (1000, 700),
                        what=f'1000 x 700, have {self.window_geometry(window)}')
        self.assertEqual(program.stop(), 0)

    def test_a_tiled_window_is_saved_with_its_own_size_not_maximised(self):
        program, window, normal = self.start_at_1000_by_700()
        self.key(window, 'super+Right')
        self.wait_until(lambda: self.window_geometry(window)[2] == 960, what='tiled')
        self.assertEqual(program.stop(), 0)
        saved = self.saved()
        self.assertEqual((saved['maximized'], saved['width'], saved['height']), (False, 1000, 700))

        self.launch()
        window = self.window_id()
        self.wait_until(lambda: self.window_geometry(window) == normal,
                        what=f'{normal}, have {self.window_geometry(window)}')


if __name__ == '__main__':
    unittest.main()
