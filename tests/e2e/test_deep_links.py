"""Sign-in links and the single running instance."""
import os
import subprocess
import time
import unittest

from harness import DeskTestCase

REDEEM = '/signin/desk/redeem'
METHODS = '/account/sign-in-methods'

# Reports where it was loaded, the fragment included.
TARGET_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune</title></head>
<body><script>report('target', {path: location.pathname + location.search, hash: location.hash});
</script></body></html>"""


class DeepLinkTest(DeskTestCase):
    def setUp(self):
        super().setUp()
        self.recorder.page(REDEEM, TARGET_PAGE)
        self.recorder.page(METHODS, TARGET_PAGE)
        self.socket = os.path.join(self.runtime_dir, 'com_mervalune_desk_si.sock')

    def second_launch(self, *args):
        """Starts the program again; it must hand over and end with status 0."""
        program = self.launch(*args, wait_for_page=False)
        self.assertEqual(program.wait(), 0, program.output())
        return program

    def visible_windows(self):
        return self.x('xdotool', 'search', '--onlyvisible', '--name', '^Merva Lune$',
                      check=False).split()

    def test_launch_link_signs_in(self):
        self.launch('mervalune-desk://signin?state=S&code=C', wait_for_page=False)
        request = self.recorder.wait_for_request(REDEEM, timeout=30)[0]
        self.assertEqual(request['method'], 'GET')
        self.assertEqual(request['path'], REDEEM + '?code=C&state=S')

    def test_second_launch_with_a_link_navigates_the_running_window(self):
        first = self.launch()
        self.recorder.wait_for_result('load')
        self.assertEqual(os.stat(self.socket).st_mode & 0o777, 0o600)
        before = len(self.recorder.requests_for('/'))

        self.second_launch('mervalune-desk://connect?code=C&state=S#frag')
        target = self.recorder.wait_for_result('target')
        self.assertEqual(target, {'path': METHODS + '?code=C&state=S', 'hash': ''})
        self.assertTrue(first.running())
        self.assertEqual(len(self.visible_windows()), 1)
        # The second process never loaded a page of its own.
        requests = self.recorder.requests_for('/')
        self.assertEqual([r['path'] for r in requests[before:] if not r['path'].startswith('/__')],
                         [METHODS + '?code=C&state=S'])

    def test_second_launch_brings_the_window_forward(self):
        self.launch()
        window = self.window_id()
        self.x('xdotool', 'windowminimize', '--sync', window, check=False)
        self.wait_until(lambda: window not in self.visible_windows(), what='window minimised')

        self.second_launch()
        self.wait_until(lambda: window in self.visible_windows(), what='window shown again')
        self.wait_until(lambda: self.x('xdotool', 'getactivewindow', check=False).strip() == window,
                        what='window active')
        self.assertEqual(self.recorder.requests_for(REDEEM) + self.recorder.requests_for(METHODS), [])

        # Again while it is behind another window.
        other = self.launch_other_window()
        self.second_launch('/some/file', 'mervalune-desk://unknown?code=C&state=S')
        self.wait_until(lambda: self.x('xdotool', 'getactivewindow', check=False).strip() == window,
                        what='window active again')
        other.kill()
        other.wait()
        self.assertEqual(self.recorder.requests_for(REDEEM) + self.recorder.requests_for(METHODS), [])

    def launch_other_window(self):
        """Another application's window, in front of ours."""
        other = subprocess.Popen(['xmessage', '-name', 'other', 'in front'], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_until(lambda: self.x('xdotool', 'search', '--onlyvisible', '--name', 'xmessage|other',
                                       check=False).strip(), what='other window')
        found = self.x('xdotool', 'search', '--onlyvisible', '--name', 'xmessage|other').split()[-1]
        self.focus(found)
        return other

    def test_rejected_links_cause_no_request(self):
        self.launch()
        self.recorder.wait_for_result('load')
        rejected = [
            'mervalune-desk://SIGNIN?code=C&state=S',
            'mervalune-desk://signin/x?code=C&state=S',
            'mervalune-desk://signin?code=C&code=C&state=S',
            'mervalune-desk://signin?code=C&state=' + 'a' * 201,
            'mervalune-desk://connect?error=failed&state=S',
            'https://signin?code=C&state=S',
            'mervalune-desk://signin?#',
            'mervalune-desk://signin?#code=C&state=S',
        ]
        for link in rejected:
            self.second_launch(link)
        # A launch link is checked the same way.
        self.second_launch(*rejected)
        self.second_launch('mervalune-desk://signin?error=cancelled&state=Last')
        self.recorder.wait_for_request(REDEEM)
        time.sleep(0.5)
        self.assertEqual([r['path'] for r in self.recorder.requests_for(REDEEM)],
                         [REDEEM + '?error=cancelled&state=Last'])
        self.assertEqual(self.recorder.requests_for(METHODS), [])

    def test_rejected_launch_link_only_opens_the_app(self):
        for count, link in enumerate(('mervalune-desk://signin?code=C&state=S&state=T',
                                      'mervalune-desk://signin?#'), start=1):
            program = self.launch(link)
            self.recorder.wait_for_result('load', count=count)
            time.sleep(0.5)
            self.assertEqual(self.recorder.requests_for(REDEEM), [])
            self.assertEqual(program.stop(), 0)

    def test_next_launch_after_a_crash_starts_normally(self):
        first = self.launch()
        self.recorder.wait_for_result('load')
        first.kill()
        self.assertTrue(os.path.exists(self.socket))  # left behind

        again = self.launch()
        self.recorder.wait_for_result('load', count=2)
        self.assertTrue(again.running())
        self.second_launch('mervalune-desk://signin?code=C&state=S')
        self.recorder.wait_for_request(REDEEM)
        self.assertEqual(again.stop(), 0)
        self.assertFalse(os.path.exists(self.socket))


if __name__ == '__main__':
    unittest.main()
