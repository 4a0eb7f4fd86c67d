"""Page text recognition from the app page: words drawn on a canvas come back with their boxes,
a tilted line with its rotation, and malformed calls with their own texts; Tesseract is loaded at
the first call, not at start-up."""
import math
import os
import unittest

from harness import DeskTestCase

APP_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<canvas id="level" width="640" height="160"></canvas>
<canvas id="tilted" width="700" height="400"></canvas>
<script>
function recognize(payload, headers) {
  return window.__DESK_BRIDGE__.invoke('plugin:ocr|recognize', payload, {headers})
      .then(value => ({ok: true, value}), error => ({ok: false, error: String(error)}));
}
function pixels(canvas) {
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  return new Uint8Array(data.buffer);
}
function size(canvas) {
  return {'x-width': String(canvas.width), 'x-height': String(canvas.height)};
}
(async () => {
  const r = {};
  // Dark words on a transparent canvas: the page's pixels as they are.
  const level = document.getElementById('level');
  const g = level.getContext('2d');
  g.font = '40px sans-serif';
  g.fillStyle = '#000';
  g.textBaseline = 'alphabetic';
  g.fillText('Hello world', 40, 100);
  r.levelMetrics = {helloWidth: g.measureText('Hello').width,
                    ascent: g.measureText('Hello').actualBoundingBoxAscent};
  r.level = await recognize(pixels(level), size(level));

  const tilted = document.getElementById('tilted');
  const t = tilted.getContext('2d');
  t.fillStyle = '#fff';
  t.fillRect(0, 0, tilted.width, tilted.height);
  t.translate(60, 160);
  t.rotate(12 * Math.PI / 180);
  t.font = '36px sans-serif';
  t.fillStyle = '#000';
  t.fillText('Recognise tilted words', 0, 0);
  r.tilted = await recognize(pixels(tilted), size(tilted));

  r.empty = await recognize(new Uint8Array(0), {});
  r.noSize = await recognize(new Uint8Array(16), {});
  r.badHeight = await recognize(new Uint8Array(16), {'x-width': '2', 'x-height': '2px'});
  r.wrongCount = await recognize(new Uint8Array(15), {'x-width': '2', 'x-height': '2'});
  r.notBytes = await recognize({page: 'text'}, {'x-width': '1', 'x-height': '1'});
  r.many = await Promise.all(Array.from({length: 6}, () => recognize(pixels(level), size(level))));
  report('ocr', r);
})();
</script></body></html>"""

# Shown and used a while before it asks for its first recognition, which it makes when the test
# serves /go.
LATE_CALL_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<canvas id="page" width="320" height="80"></canvas>
<script>
(async () => {
  const canvas = document.getElementById('page');
  const g = canvas.getContext('2d');
  g.font = '40px sans-serif';
  g.fillText('Later', 20, 60);
  report('shown', null);
  while ((await (await fetch('/go')).text()) !== 'go')
    await new Promise(resolve => setTimeout(resolve, 100));
  const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
  const words = await window.__DESK_BRIDGE__.invoke(
      'plugin:ocr|recognize', new Uint8Array(data.buffer),
      {headers: {'x-width': String(canvas.width), 'x-height': String(canvas.height)}});
  report('words', words.map(word => word.text));
})();
</script></body></html>"""


def mapped_files(pid):
    with open(f'/proc/{pid}/maps') as maps:
        return {line.split()[-1] for line in maps if '/' in line}


def loaded(pid, library):
    return any(os.path.basename(path).startswith(library) for path in mapped_files(pid))


PAGE_SIZE = 'page size must be 1\u201316384 px (x-width, x-height)'


class RecognitionTest(DeskTestCase):
    def test_words_drawn_on_a_canvas_come_back_with_their_boxes(self):
        self.recorder.page('/', APP_PAGE)
        program = self.launch()
        r = self.recorder.wait_for_result('ocr', timeout=120)

        self.assertTrue(r['level']['ok'], r['level'])
        words = r['level']['value']
        self.assertEqual([w['text'] for w in words], ['Hello', 'world'])
        hello = words[0]
        self.assertEqual(list(hello), ['text', 'bbox', 'conf'])
        self.assertEqual(list(hello['bbox']), ['x', 'y', 'width', 'height', 'rotation'])
        self.assertAlmostEqual(hello['bbox']['x'], 40, delta=5)
        self.assertAlmostEqual(hello['bbox']['y'], 100 - r['levelMetrics']['ascent'], delta=8)
        self.assertAlmostEqual(hello['bbox']['width'], r['levelMetrics']['helloWidth'], delta=8)
        self.assertGreater(hello['bbox']['y'] + hello['bbox']['height'], 100)
        self.assertAlmostEqual(hello['bbox']['rotation'], 0, delta=0.5)
        for word in words:
            self.assertGreater(word['conf'], 0)
            self.assertLessEqual(word['conf'], 1)

        self.assertTrue(r['tilted']['ok'], r['tilted'])
        tilted = r['tilted']['value']
        self.assertEqual([w['text'] for w in tilted], ['Recognise', 'tilted', 'words'])
        for word in tilted:
            self.assertAlmostEqual(word['bbox']['rotation'], 12, delta=1.5)
        # The first word starts near where the line was drawn (its top-left corner is one
        # ascent above the origin, across the tilt).
        first = tilted[0]['bbox']
        angle = math.radians(12)
        self.assertAlmostEqual(first['x'], 60 + 28 * math.sin(angle), delta=8)
        self.assertAlmostEqual(first['y'], 160 - 28 * math.cos(angle), delta=8)

        self.assertEqual(r['empty'], {'ok': True, 'value': []})
        self.assertEqual(r['noSize'], {'ok': False, 'error': PAGE_SIZE})
        self.assertEqual(r['badHeight'], {'ok': False, 'error': PAGE_SIZE})
        self.assertEqual(r['wrongCount'],
                         {'ok': False, 'error': '15 bytes is not a 2 \u00d7 2 RGBA page'})
        self.assertEqual(r['notBytes'],
                         {'ok': False, 'error': "recognize takes the page's RGBA bytes"})
        self.assertEqual([m['ok'] and [w['text'] for w in m['value']] for m in r['many']],
                         [['Hello', 'world']] * 6)
        self.assertEqual(program.stop(), 0)


    def test_tesseract_is_loaded_at_the_first_call_not_at_start_up(self):
        self.recorder.page('/', LATE_CALL_PAGE)
        program = self.launch()
        self.recorder.wait_for_result('shown')
        pid = program.process.pid
        self.assertFalse(loaded(pid, 'libtesseract'), 'Tesseract loaded before any recognition')
        self.assertFalse(loaded(pid, 'liblept'), 'Leptonica loaded before any recognition')

        self.recorder.page('/go', 'go', content_type='text/plain')
        self.assertEqual(self.recorder.wait_for_result('words', timeout=120), ['Later'])
        self.assertTrue(loaded(pid, 'libtesseract'))
        self.assertEqual(program.stop(), 0)


if __name__ == '__main__':
    unittest.main()
