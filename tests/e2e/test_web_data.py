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


if __name__ == '__main__':
    unittest.main()
