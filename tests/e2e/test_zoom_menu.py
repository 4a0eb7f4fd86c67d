"""The View menu: Reload and the zoom keys, the zoom file, and the menu bar as the user sees it."""
import os
import re
import time

from harness import WINDOW_TITLE, DeskTestCase

# Reports the CSS viewport width at load and whenever it changes (a page zoom changes it), and
# every key press it sees.
WIDTH_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune test page</title></head>
<body style="background:#f4f0e6">
<script>
report('load', {innerWidth: window.innerWidth});
let last = window.innerWidth;
report('width', last);
document.addEventListener('keydown', e => navigator.sendBeacon('/__result/key', JSON.stringify(e.key)));
setInterval(() => {
  if (window.innerWidth !== last) { last = window.innerWidth; report('width', last); }
}, 50);
</script></body></html>
"""


class ZoomMenuTest(DeskTestCase):
    # The zoom keys pass through the window's key handling: run where a desktop would (mutter).
    window_manager = 'mutter'

    def setUp(self):
        super().setUp()
        self.recorder.page('/', WIDTH_PAGE)
        self.zoom_file = os.path.join(self.data_dir, 'zoom.txt')

    # --- helpers -----------------------------------------------------------------------------

    def zoom_text(self):
        try:
            with open(self.zoom_file, 'rb') as f:
                return f.read().decode('utf-8', 'replace')
        except FileNotFoundError:
            return None

    def wait_for_zoom_text(self, text):
        self.wait_until(lambda: self.zoom_text() == text, what=f'zoom.txt to read {text!r}')

    def width(self):
        values = self.recorder.results_for('width')
        return values[-1] if values else None

    def wait_for_width(self, expected):
        """The page's CSS viewport width settles within a pixel of `expected`."""
        self.wait_until(lambda: self.width() is not None and abs(self.width() - expected) <= 1,
                        what=f'a viewport width of {expected:.0f} (last {self.width()})')

    def start(self, zoom_text=None):
        """Starts the program (with a zoom file holding the bytes `zoom_text`, if given) and answers the
        window and the page's width at factor 1.0 (the window's inner width)."""
        if zoom_text is not None:
            os.makedirs(self.data_dir, exist_ok=True)
            with open(self.zoom_file, 'wb') as f:
                f.write(zoom_text)
        program = self.launch()
        self.recorder.wait_for_result('width')
        window = self.window_id()
        _, _, full_width, _ = self.window_geometry(window)
        return program, window, full_width

    def active_window(self):
        found = re.search(r'window id # (0x[0-9a-f]+)', self.x('xprop', '-root', '_NET_ACTIVE_WINDOW'))
        return int(found.group(1), 16) if found else None

    def open_menus(self, window):
        """The program's menus on screen: its mapped windows besides `window` that are popup menus."""
        found = self.x('xdotool', 'search', '--onlyvisible', '--name', f'^{WINDOW_TITLE}$',
                       check=False).split()
        return [w for w in found if w != window and '_NET_WM_WINDOW_TYPE_POPUP_MENU' in
                self.x('xprop', '-id', w, '_NET_WM_WINDOW_TYPE', check=False)]

    def read_screen(self, window, name, height=400):
        """The text on screen in the top `height` pixels of the window (menus open there)."""
        time.sleep(0.5)
        return self.window_text(window, name, scale=3, height=height)

    # --- tests -------------------------------------------------------------------------------

    def test_zoom_keys_step_the_page_and_the_file(self):
        program, window, full = self.start()
        self.wait_for_width(full)
        self.assertIsNone(self.zoom_text())

        self.key(window, 'ctrl+equal', 'ctrl+equal', 'ctrl+equal')
        self.wait_for_zoom_text('1.5')
        self.wait_for_width(full / 1.5)

        self.key(window, *['ctrl+minus'] * 10)
        self.wait_for_zoom_text('0.5')
        self.wait_for_width(full / 0.5)

        self.key(window, 'ctrl+0')
        self.wait_for_zoom_text('1')
        self.wait_for_width(full)
        self.assertEqual(self.recorder.results_for('load'), [{'innerWidth': full}],
                         'zooming reloaded the page')
        self.assertEqual([n for n in os.listdir(self.data_dir) if n.startswith('zoom')], ['zoom.txt'])
        self.assertEqual(program.stop(), 0)

    def test_reload_key_reloads_and_leaves_the_zoom(self):
        program, window, full = self.start()
        self.key(window, 'ctrl+equal')
        self.wait_for_zoom_text('1.1')
        self.wait_for_width(full / 1.1)
        before = os.stat(self.zoom_file).st_mtime_ns
        pages = len(self.recorder.requests_for('/'))

        self.key(window, 'ctrl+r')
        self.recorder.wait_for_request('/', count=pages + 1)
        load = self.recorder.wait_for_result('load', count=2)
        self.assertAlmostEqual(load['innerWidth'], full / 1.1, delta=1)
        time.sleep(0.5)
        self.assertEqual(self.zoom_text(), '1.1')
        self.assertEqual(os.stat(self.zoom_file).st_mtime_ns, before)
        self.assertEqual(program.stop(), 0)

    def test_restart_opens_at_the_stored_factor(self):
        program, window, full = self.start()
        self.key(window, 'ctrl+equal', 'ctrl+equal', 'ctrl+equal')
        self.wait_for_zoom_text('1.5')
        self.assertEqual(program.stop(), 0)

        self.recorder.reset()
        self.recorder.page('/', WIDTH_PAGE)
        program, _, full = self.start()
        self.wait_for_width(full / 1.5)
        self.assertEqual(self.zoom_text(), '1.5')
        self.assertEqual(program.stop(), 0)

    def test_stored_text_snaps_to_the_ladder_or_falls_back(self):
        for text, factor in [(b'1.3', 1.25), (b' 2\n', 2.0), (b'abc', 1.0), (b'1.5\xff', 1.0),
                             (b'inf', 1.0), (b' ' * 100000 + b'2', 1.0)]:
            with self.subTest(text=text[:16]):
                self.recorder.reset()
                self.recorder.page('/', WIDTH_PAGE)
                program, _, full = self.start(text)
                self.wait_for_width(full / factor)
                self.assertEqual(program.stop(), 0)

    def test_unwritable_folder_still_zooms(self):
        os.makedirs(os.path.dirname(self.data_dir), exist_ok=True)
        with open(self.data_dir, 'w') as f:
            f.write('a file where the folder should be')
        program, window, full = self.start()
        self.key(window, 'ctrl+equal', 'ctrl+equal', 'ctrl+equal')
        self.wait_for_width(full / 1.5)
        self.assertTrue(program.running())
        self.assertEqual(program.stop(), 0)

    def test_directory_in_place_of_the_file(self):
        os.makedirs(self.zoom_file)
        program, window, full = self.start()
        self.wait_for_width(full)
        self.key(window, 'ctrl+equal')
        self.wait_for_width(full / 1.1)
        self.assertTrue(os.path.isdir(self.zoom_file))
        self.assertEqual(program.stop(), 0)

    def test_menu_bar_shows_the_view_items(self):
        program, window, _ = self.start()
        # F10 opens the menu bar's first menu; Right walks to View. The keys reach the page first
        # and the menu only once the page lets them pass. Each step waits for what the next one
        # needs: the window active before F10, the page's sight of the key, the menu's window
        # mapped, and only then its text on screen (read while the screen catches up).
        self.focus(window)
        self.wait_until(lambda: self.active_window() == int(window), what='the window active')
        self.assertEqual(self.open_menus(window), [])
        self.x('xdotool', 'key', '--clearmodifiers', 'F10')
        self.recorder.wait_for_result('key')
        self.assertEqual(self.recorder.results_for('key'), ['F10'])
        file_menu = self.wait_until(lambda: self.open_menus(window), timeout=10,
                                    what='F10 to open the File menu')
        bar = self.wait_until(lambda: (lambda text: 'Quit' in text and text)(
            self.read_screen(window, 'bar')), timeout=20, what='the File menu on screen')
        positions = [bar.find(title) for title in ('File', 'Edit', 'View', 'Window', 'Help')]
        self.assertTrue(all(p >= 0 for p in positions), f'menu bar reads {bar!r}')
        self.assertEqual(positions, sorted(positions), f'menu bar reads {bar!r}')

        # The open menu has the keys now: they go to it without activating the window again.
        wanted = ['Reload', 'Zoom In', 'Zoom Out', 'Actual Size', 'Toggle Full Screen']
        for k in ('Right', 'Right'):
            self.x('xdotool', 'key', '--clearmodifiers', k)
            time.sleep(0.15)
        self.wait_until(lambda: (lambda menus: menus and menus != file_menu)(
            self.open_menus(window)), timeout=10, what='the View menu to open')

        def view_lines():
            view = self.read_screen(window, 'view')
            lines = [line.strip() for line in view.splitlines() if line.strip()]
            return lines if all(any(w in line for line in lines) for w in wanted) else None

        lines = self.wait_until(view_lines, timeout=20, what='the View menu on screen')
        found = [next((i for i, line in enumerate(lines) if w in line), -1)
                 for w in wanted]
        self.assertEqual(found, sorted(found), f'View menu reads {lines!r}')
        self.x('xdotool', 'key', '--clearmodifiers', 'Escape')
        self.assertEqual(program.stop(), 0)
