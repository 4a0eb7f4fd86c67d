"""The web view's own data: cookies survive a restart, and a crashed web process is recovered."""
import os
import signal
import unittest

from harness import DeskTestCase

SIGNED_IN_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>report('cookie', document.cookie);</script></body></html>"""


def web_processes(pid):
    """The program's WebKit web-content processes."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                parent = int(f.read().rsplit(')', 1)[1].split()[1])
            with open(f'/proc/{entry}/cmdline', 'rb') as f:
                command = f.read()
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid and b'WebKitWebProcess' in command:
            found.append(int(entry))
    return found


class WebDataTest(DeskTestCase):
    def crash(self, program):
        """Ends the program's web processes as a crash would (SIGKILL)."""
        crashed = self.wait_until(lambda: web_processes(program.process.pid), what='a web process')
        for pid in crashed:
            os.kill(pid, signal.SIGKILL)
        self.wait_until(lambda: not set(crashed) & set(web_processes(program.process.pid)),
                        what='the web processes to end')

    def screen_text(self, window):
        """The text in the window, as Tesseract reads a screenshot of it."""
        return ' '.join(self.window_text(window, 'screen').split())

    def test_cookies_survive_a_restart(self):
        self.recorder.page('/', SIGNED_IN_PAGE,
                           headers={'Set-Cookie': 'session=abc123; Max-Age=86400; Path=/'})
        program = self.launch()
        self.assertEqual(self.recorder.wait_for_result('cookie'), 'session=abc123')
        self.assertEqual(program.stop(), 0)

        self.recorder.page('/', SIGNED_IN_PAGE)
        self.launch()
        second = self.recorder.requests_for('/')[-1]
        self.assertIn('session=abc123', second['headers'].get('Cookie', ''))
        self.assertEqual(self.recorder.wait_for_result('cookie', count=2), 'session=abc123')

    def test_crashed_web_process_reloads_the_page_at_its_zoom(self):
        os.makedirs(self.data_dir)
        with open(os.path.join(self.data_dir, 'zoom.txt'), 'w') as f:
            f.write('1.5')
        program = self.launch()
        before = self.recorder.wait_for_result('load')
        crashed = self.wait_until(lambda: web_processes(program.process.pid), what='a web process')
        for pid in crashed:
            os.kill(pid, signal.SIGKILL)
        after = self.recorder.wait_for_result('load', count=2, timeout=30)
        self.assertTrue(program.running())
        self.assertLess(before['innerWidth'], 1000)  # zoomed, not 1280 CSS pixels wide
        self.assertEqual(after['innerWidth'], before['innerWidth'])

    def test_a_page_that_keeps_crashing_stops_until_the_user_reloads(self):
        program = self.launch()
        window = self.window_id()
        loads = 1
        self.recorder.wait_for_result('load', count=loads)

        def crash_until_stopped():
            """Three crashes reload the page; the fourth within the minute shows the stopped
            page and loads nothing."""
            nonlocal loads
            for _ in range(3):
                self.crash(program)
                loads += 1
                self.assertEqual(
                    self.recorder.wait_for_result('load', count=loads, timeout=30)['path'], '/')
            self.crash(program)
            self.wait_until(lambda: 'This page stopped working' in self.screen_text(window),
                            timeout=30, what='the stopped page')
            self.assertEqual(len(self.recorder.results_for('load')), loads,
                             'the crashed page came back')

        crash_until_stopped()
        self.assertTrue(program.running())
        # Ctrl+R loads the page that crashed, and the count starts again.
        self.key(window, 'ctrl+r')
        loads += 1
        self.assertEqual(self.recorder.wait_for_result('load', count=loads, timeout=30)['path'], '/')
        crash_until_stopped()
        # So does View > Reload: F10 opens the menu bar, Right walks to View, Reload is first.
        self.key(window, 'F10', 'Right', 'Right', 'Down', 'Return')
        loads += 1
        self.assertEqual(self.recorder.wait_for_result('load', count=loads, timeout=30)['path'], '/')
        self.assertEqual(program.stop(), 0)

if __name__ == '__main__':
    unittest.main()
