"""The sample page that `scripts/desktop --sample` opens: its script runs, shows the page globals
and reads the words of its canvas back through the bridge when the button is pressed."""
import unittest

import sample
from harness import DeskTestCase

PRESS_AND_REPORT = """<script>
(async () => {
  const text = id => document.getElementById(id).textContent;
  document.getElementById('recognize').click();
  for (let i = 0; i < 600 && !text('words'); i++) await new Promise(r => setTimeout(r, 50));
  report('sample', {globals: text('globals'), width: text('width'), words: text('words')});
})();
</script></body>"""


class SampleTest(DeskTestCase):
    def test_the_sample_page_works_as_shown(self):
        self.recorder.page('/', sample.SAMPLE_PAGE.replace('</body>', PRESS_AND_REPORT))
        self.launch()
        shown = self.recorder.wait_for_result('sample', timeout=60)
        self.assertIn('window.__TAMROK_SURFACE__ = "desk"', shown['globals'])
        self.assertIn('window.__TAMROK_DESK__ = {', shown['globals'])
        self.assertTrue(shown['width'].isdigit(), shown)
        self.assertIn('Moonlight', shown['words'])
        self.assertNotIn('refused', shown['words'])


if __name__ == '__main__':
    unittest.main()
