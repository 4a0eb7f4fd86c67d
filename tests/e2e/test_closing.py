"""Closing the window asks the page first, as a browser tab does: a page guarding unsaved work keeps
the window until the user agrees to leave; a page with nothing to ask, or one that has stopped
answering, does not hold it. The session ending (SIGTERM) does not ask."""
import json
import os
import signal
import subprocess
import time
import unittest

from harness import DeskTestCase

# Guards its "unsaved work" with beforeunload. The engine asks only once the user has used the page,
# so every click is reported; `after_click` runs after the first one.
GUARDED_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune test page</title></head>
<body style="background:#f4f0e6;font:20px sans-serif">
<h1>Unsaved work</h1>
<script>
addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });
let clicks = 0;
addEventListener('click', () => {
  report('click', ++clicks);
  if (clicks === 1) { %(after_click)s }
});
report('load', 1);
</script></body></html>
"""

PLAIN_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune test page</title></head>
<body style="background:#f4f0e6;font:20px sans-serif"><h1>Nothing to lose</h1>
<script>
addEventListener('click', () => report('click', 1));
report('load', 1);
</script></body></html>
"""

# What the engine's question says ("Are you sure you want to leave this page?", "Stay on Page",
# "Leave Page"), as read from the screen.
QUESTION_WORDS = ('leave', 'stay')


class ClosingTest(DeskTestCase):

    def start(self, page, use_page=True):
        if os.path.exists(self.state_file()):
            os.remove(self.state_file())  # each run must write its own
        self.recorder.reset()
        self.recorder.page('/', page)
        program = self.launch()
        self.recorder.wait_for_result('load')
        window = self.window_id()
        if use_page:
            self.click(window, 300, 300)
            self.recorder.wait_for_result('click')
        return program, window

    def state_file(self):
        return os.path.join(self.data_dir, '.window-state.json')

    def assert_state_written(self):
        with open(self.state_file()) as f:
            self.assertIsInstance(json.load(f), dict)

    def question_shown(self, window, name):
        text = self.window_text(window, name, scale=2).lower()
        return all(word in text for word in QUESTION_WORDS)

    def wait_for_question(self, program, window, name):
        def shown():
            if not program.running():
                raise AssertionError('the program ended without asking')
            return self.question_shown(window, name)
        self.wait_until(shown, timeout=20, what='the leave-page question')

    def assert_kept(self, program, window, name):
        """The program keeps running with the question up, past the time a page has to answer."""
        self.wait_for_question(program, window, name)
        time.sleep(4)
        self.assertTrue(program.running(), 'the window closed without asking')
        self.assertTrue(self.question_shown(window, name + '-later'), 'the question went away')

    def assert_quits_at_once(self, program):
        started = time.monotonic()
        self.assertEqual(program.wait(timeout=20), 0)
        self.assertLess(time.monotonic() - started, 8, 'closing waited for the page')
        self.assert_state_written()

    # --- tests -------------------------------------------------------------------------------

    def test_a_guarded_page_keeps_the_window_until_the_user_agrees(self):
        for key in ('ctrl+w', 'ctrl+q'):
            with self.subTest(key=key):
                program, window = self.start(GUARDED_PAGE % {'after_click': ''})
                try:
                    self.key(window, key)
                    self.assert_kept(program, window, f'{key}-asked')
                    if key == 'ctrl+w':
                        # Escape stays on the page: the window stays open, and the next Close
                        # Window asks again.
                        self.key(window, 'Escape')
                        self.wait_until(lambda: not self.question_shown(window, 'stayed'),
                                        what='the question to go')
                        time.sleep(4)
                        self.assertTrue(program.running(), 'staying on the page closed the window')
                        self.key(window, key)
                        self.wait_for_question(program, window, 'asked-again')
                    # Return takes the question's default answer: leave the page.
                    self.key(window, 'Return')
                    self.assert_quits_at_once(program)
                finally:
                    program.kill()  # before the next one starts

    def test_the_title_bar_close_asks_too(self):
        # openbox's Alt+F4 closes the window as its title bar's close button does
        # (WM_DELETE_WINDOW).
        program, window = self.start(GUARDED_PAGE % {'after_click': ''})
        self.key(window, 'alt+F4')
        self.assert_kept(program, window, 'asked')
        self.key(window, 'Return')
        self.assert_quits_at_once(program)

    def test_a_page_with_nothing_to_ask_closes_at_once(self):
        cases = [
            ('plain page, Ctrl+W', PLAIN_PAGE, True, 'ctrl+w'),
            ('plain page, Ctrl+Q', PLAIN_PAGE, True, 'ctrl+q'),
            ('plain page, title bar', PLAIN_PAGE, True, 'alt+F4'),
            # The engine asks only for a page the user has used.
            ('guarded page never used, Ctrl+Q', GUARDED_PAGE % {'after_click': ''}, False,
             'ctrl+q'),
        ]
        for name, page, use_page, key in cases:
            with self.subTest(name):
                program, window = self.start(page, use_page=use_page)
                try:
                    self.key(window, key)
                    self.assert_quits_at_once(program)
                finally:
                    program.kill()  # before the next one starts

    def test_a_page_that_stopped_answering_does_not_keep_quit(self):
        looping = GUARDED_PAGE % {'after_click': 'setTimeout(() => { while (true) {} }, 100);'}
        with self.subTest('Quit from the menu, asked at once'):
            # The page loops for good after the click, guard and all; the menu does not go
            # through the page, so the page is asked while the engine still takes it for alive.
            program, window = self.start(looping)
            try:
                time.sleep(0.5)
                self.click(window, 20, 12)  # File
                time.sleep(0.5)
                self.x('xdotool', 'key', 'Down', 'Down', 'Return')  # Close Window, Quit
                self.assert_quits_at_once(program)
            finally:
                program.kill()  # before the next one starts
        with self.subTest('Ctrl+Q'):
            program, window = self.start(looping)
            try:
                time.sleep(0.5)
                # The page sees keys first: until the engine flags it unresponsive, a key it
                # never answers is lost, as in a browser. Quit is pressed again, as a user would.
                started = time.monotonic()
                while program.running() and time.monotonic() - started < 30:
                    self.key(window, 'ctrl+q')
                    try:
                        program.process.wait(2)
                    except subprocess.TimeoutExpired:
                        pass
                self.assertEqual(program.wait(timeout=1), 0)
                self.assertLess(time.monotonic() - started, 15, 'Quit waited for the page')
                self.assert_state_written()
            finally:
                program.kill()

    def test_sigterm_ends_the_program_without_asking(self):
        program, window = self.start(GUARDED_PAGE % {'after_click': ''})
        self.key(window, 'ctrl+q')
        self.wait_for_question(program, window, 'asked')
        program.process.send_signal(signal.SIGTERM)
        self.assert_quits_at_once(program)


if __name__ == '__main__':
    unittest.main()
