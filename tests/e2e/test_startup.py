"""The program starts, opens its one window on the app URL, and stops cleanly."""
import os
import subprocess
import unittest

from harness import DeskTestCase, PROGRAM


class StartupTest(DeskTestCase):
    def test_window_opens_on_the_app_url(self):
        program = self.launch()
        first = self.recorder.wait_for_request('/')[0]
        self.assertEqual(first['method'], 'GET')
        self.assertEqual(first['path'], '/')
        self.recorder.wait_for_result('load')

        window = self.window_id()
        x, y, width, height = self.window_geometry(window)
        self.assertEqual((width, height), (1280, 832))

        shot = self.screenshot(os.path.join(self.home, 'startup.png'))
        colours = subprocess.run(['convert', shot, '-format', '%k', 'info:'], capture_output=True,
                                 text=True, check=True).stdout.strip()
        self.assertGreater(int(colours), 16, 'the screen looks blank')
        self.assertEqual(program.stop(), 0)

    def test_no_display_is_a_fatal_stop(self):
        env = dict(self.env)
        env.pop('DISPLAY')
        done = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 101)
        self.assertIn('error while running the desktop shell: ', done.stderr)
        self.assertEqual(self.recorder.requests_for('/'), [])


if __name__ == '__main__':
    unittest.main()
