"""Key presses reach the page first; the menu's shortcuts act only on what the page lets pass, once."""
import ctypes
import json
import os
import time
import unittest

from harness import WINDOW_TITLE, DeskTestCase

# Reports every key press it sees and keeps (preventDefault) the ones named in KEEP. The text field's
# value is reported after every change. A key is named by its modifiers and e.key: "ctrl+=".
KEY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune test page</title></head>
<body style="background:#f4f0e6;font:20px sans-serif">
<p id="words">Some words on the page to select and copy.</p>
<textarea id="field" rows="3" cols="30"></textarea>
<script>
const KEEP = new Set(%(keep)s);
function keyName(e) {
  return (e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + (e.shiftKey ? 'shift+' : '') +
         e.key.toLowerCase();
}
document.addEventListener('keydown', e => {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
  const name = keyName(e);
  const kept = KEEP.has(name);
  if (kept) e.preventDefault();
  // A beacon still goes out when the key goes on to reload the page.
  navigator.sendBeacon('/__result/key', JSON.stringify(name));
  if (name === 'h') {  // hangs the page for a while
    const start = Date.now();
    while (Date.now() - start < 40000) {}
  }
});
const field = document.getElementById('field');
field.addEventListener('input', () => report('value', field.value));
if (%(focus_field)s) field.focus();
report('load', {innerWidth: window.innerWidth});
let last = window.innerWidth;
setInterval(() => {
  if (window.innerWidth !== last) { last = window.innerWidth; report('width', last); }
}, 50);
</script></body></html>
"""


def num_lock_on(display):
    """Whether the X server's NumLock indicator is lit."""
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XkbGetIndicatorState.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                         ctypes.POINTER(ctypes.c_uint)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f'cannot open display {display}')
    try:
        state = ctypes.c_uint()
        use_core_keyboard = 0x100
        x11.XkbGetIndicatorState(connection, use_core_keyboard, ctypes.byref(state))
        return bool(state.value & 2)  # the second indicator is NumLock's
    finally:
        x11.XCloseDisplay(connection)


class KeyRoutingTest(DeskTestCase):
    # Key handling depends on the window manager: these tests run under mutter (GNOME's window
    # manager), which does not grant focus as freely as a small one does.
    window_manager = 'mutter'

    def start(self, keep=(), focus_field=False):
        self.recorder.page('/', KEY_PAGE % {'keep': json.dumps(list(keep)),
                                            'focus_field': 'true' if focus_field else 'false'})
        program = self.launch()
        self.recorder.wait_for_result('load')
        window = self.window_id()
        self.focus(window)
        return program, window

    def zoom_text(self):
        try:
            with open(os.path.join(self.data_dir, 'zoom.txt')) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def page_loads(self):
        return len([r for r in self.recorder.requests_for('/') if r['path'] == '/'])

    def keys_seen(self):
        return self.recorder.results_for('key')

    def press(self, window, key, seen_as):
        """Presses `key` and waits until the page has reported it as `seen_as`."""
        count = self.keys_seen().count(seen_as)
        self.key(window, key)
        self.wait_until(lambda: self.keys_seen().count(seen_as) > count,
                        what=f'the page to see {seen_as} (saw {self.keys_seen()})')

    def set_num_lock(self, on):
        # Not --clearmodifiers, which would undo it; and typing the keypad's digits, xdotool
        # presses NumLock itself, so a press may not toggle it at once: press until it shows.
        for _ in range(3):
            if num_lock_on(self.display) == on:
                return
            self.x('xdotool', 'key', 'Num_Lock')
            try:
                self.wait_until(lambda: num_lock_on(self.display) == on, timeout=1)
            except AssertionError:
                pass
        self.assertEqual(num_lock_on(self.display), on, 'NumLock did not change')

    def settle(self):
        """Time for a key the page let pass to come back to the menu."""
        time.sleep(0.7)

    def test_the_page_sees_the_menus_shortcuts_first(self):
        # The page keeps all of them, so none may reach the menu: no zoom, no reload, no edit.
        shortcuts = [('ctrl+z', 'ctrl+z'), ('ctrl+a', 'ctrl+a'), ('ctrl+c', 'ctrl+c'),
                     ('ctrl+r', 'ctrl+r'), ('ctrl+equal', 'ctrl+='), ('ctrl+0', 'ctrl+0'),
                     ('ctrl+minus', 'ctrl+-'), ('ctrl+shift+equal', 'ctrl+shift++'),
                     ('ctrl+KP_Add', 'ctrl++'), ('ctrl+KP_Subtract', 'ctrl+-'),
                     ('ctrl+KP_0', 'ctrl+0')]
        program, window = self.start(keep=[seen for _, seen in shortcuts])
        pages = self.page_loads()
        for key, seen in shortcuts:
            with self.subTest(key=key):
                self.press(window, key, seen)
        self.settle()
        self.assertIsNone(self.zoom_text(), 'a kept shortcut zoomed')
        self.assertEqual(self.recorder.results_for('width'), [], 'a kept shortcut zoomed')
        self.assertEqual(self.page_loads(), pages, 'a kept Ctrl+R reloaded')
        self.assertEqual(program.stop(), 0)

    def test_a_shortcut_the_page_lets_pass_runs_once(self):
        program, window = self.start(keep=['ctrl+='])
        self.press(window, 'ctrl+equal', 'ctrl+=')
        self.settle()
        self.assertIsNone(self.zoom_text(), 'Ctrl+= zoomed though the page kept it')

        # One press, one step: 0.9, not 0.8.
        self.press(window, 'ctrl+minus', 'ctrl+-')
        self.wait_until(lambda: self.zoom_text() is not None, what='Ctrl+- to zoom out')
        self.settle()
        self.assertEqual(self.zoom_text(), '0.9')
        self.press(window, 'ctrl+minus', 'ctrl+-')
        self.wait_until(lambda: self.zoom_text() == '0.8', what='a second step out')
        self.press(window, 'ctrl+0', 'ctrl+0')
        self.wait_until(lambda: self.zoom_text() == '1', what='Ctrl+0 to restore the size')

        pages = self.page_loads()
        self.press(window, 'ctrl+r', 'ctrl+r')
        self.recorder.wait_for_result('load', count=2)
        self.settle()
        self.assertEqual(self.page_loads(), pages + 1, 'Ctrl+R reloaded twice')
        self.assertEqual(program.stop(), 0)

    def test_zoom_keys_as_people_press_them(self):
        # Ctrl and "+" (Shift and the = key on this layout, the keysym plus however it is typed)
        # and the keypad's +, - and 0, with NumLock off and on: each press one step. (xdotool
        # types the keypad's 0 with NumLock on in both rounds; with it off the key is Insert.)
        program, window = self.start()
        presses = [('ctrl+shift+equal', 'ctrl+shift++', '1.1'), ('ctrl+plus', 'ctrl+shift++', '1.25'),
                   ('ctrl+KP_Add', 'ctrl++', '1.5'), ('ctrl+KP_Subtract', 'ctrl+-', '1.25'),
                   ('ctrl+KP_0', 'ctrl+0', '1')]
        self.addCleanup(self.set_num_lock, False)
        for num_lock in (False, True):
            self.set_num_lock(num_lock)
            for key, seen, zoom in presses:
                what = f'{key} (NumLock {"on" if num_lock else "off"})'
                self.press(window, key, seen)
                self.wait_until(lambda: self.zoom_text() == zoom,
                                what=f'{what} to zoom to {zoom} (zoom.txt {self.zoom_text()!r})')
                self.settle()
                self.assertEqual(self.zoom_text(), zoom, f'{what} acted twice')
        self.assertEqual(program.stop(), 0)

    def test_a_key_only_the_windows_own_bindings_take(self):
        # GtkWindow binds Ctrl+Shift+D to GTK's inspector where the desktop's settings allow it;
        # no menu item and no widget takes the key, so only the window's own bindings can act on
        # it. The inspector opens as a second window of the program. Where the page keeps the
        # key, it stays there.
        settings = os.path.join(self.env['XDG_CONFIG_HOME'], 'glib-2.0', 'settings')
        os.makedirs(settings)
        with open(os.path.join(settings, 'keyfile'), 'w') as f:
            f.write('[org/gtk/settings/debug]\nenable-inspector-keybinding=true\n'
                    'inspector-warning=false\n')
        self.env['GSETTINGS_BACKEND'] = 'keyfile'

        def other_windows(window):
            found = self.x('xdotool', 'search', '--onlyvisible', '--name', f'^{WINDOW_TITLE}$',
                           check=False).split()
            return [w for w in found if w != window]

        for keep in (True, False):
            program, window = self.start(keep=['ctrl+shift+d'] if keep else [])
            self.assertEqual(other_windows(window), [])
            self.press(window, 'ctrl+shift+d', 'ctrl+shift+d')
            if keep:
                self.settle()
                self.assertEqual(other_windows(window), [], 'the window took a key the page kept')
            else:
                self.wait_until(lambda: other_windows(window),
                                what="the window's own binding to open GTK's inspector")
            self.assertEqual(program.stop(), 0)

    def test_undo_and_redo_in_a_text_field_run_once(self):
        program, window = self.start(focus_field=True)
        self.key(window, 'a', 'b', 'c', 'Left', 'x')
        self.recorder.wait_for_result('value', count=4)
        self.assertEqual(self.recorder.results_for('value')[-1], 'abxc')

        # Two edits to undo: the typing, then the "x" after the caret moved. One Ctrl+Z undoes one.
        self.press(window, 'ctrl+z', 'ctrl+z')
        self.wait_until(lambda: self.recorder.results_for('value')[-1] == 'abc',
                        what=f'Ctrl+Z to undo (values {self.recorder.results_for("value")})')
        self.settle()
        self.assertEqual(self.recorder.results_for('value')[-1], 'abc', 'Ctrl+Z undid twice')

        # Redo is Ctrl+Shift+Z, and Ctrl+Alt+Z is not.
        values = len(self.recorder.results_for('value'))
        self.press(window, 'ctrl+alt+z', 'ctrl+alt+z')
        self.settle()
        self.assertEqual(len(self.recorder.results_for('value')), values, 'Ctrl+Alt+Z edited')
        self.press(window, 'ctrl+shift+z', 'ctrl+shift+z')
        self.wait_until(lambda: self.recorder.results_for('value')[-1] == 'abxc',
                        what=f'Ctrl+Shift+Z to redo (values {self.recorder.results_for("value")})')
        self.settle()
        self.assertEqual(self.recorder.results_for('value')[-1], 'abxc', 'Ctrl+Shift+Z redid twice')

        # Select all, copy, paste at the end: one copy of the text more, not two.
        self.press(window, 'ctrl+a', 'ctrl+a')
        self.press(window, 'ctrl+c', 'ctrl+c')
        self.key(window, 'End')
        self.press(window, 'ctrl+v', 'ctrl+v')
        self.wait_until(lambda: self.recorder.results_for('value')[-1] != 'abxc',
                        what='Ctrl+V to paste')
        self.settle()
        self.assertEqual(self.recorder.results_for('value')[-1], 'abxcabxc')
        self.assertEqual(program.stop(), 0)

    def test_a_page_that_stopped_answering_does_not_hold_the_shortcuts(self):
        program, window = self.start()
        self.press(window, 'h', 'h')
        time.sleep(7)  # the engine flags a web process that has not answered for a few seconds
        self.key(window, 'ctrl+q')
        started = time.monotonic()
        self.assertEqual(program.wait(timeout=25), 0)
        self.assertLess(time.monotonic() - started, 10, 'Ctrl+Q waited for the page')

    def test_the_menu_still_works_by_itself(self):
        program, window = self.start()
        # F10 opens the menu bar (File); Right twice walks to View, whose second item is Zoom In.
        self.key(window, 'F10', 'Right', 'Right', 'Down', 'Down', 'Return')
        self.wait_until(lambda: self.zoom_text() == '1.1', what='Zoom In from the View menu')
        self.settle()
        self.assertEqual(self.zoom_text(), '1.1')
        self.assertEqual(program.stop(), 0)


if __name__ == '__main__':
    unittest.main()
