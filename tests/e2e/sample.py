"""Serves a sample app page on loopback and opens the test variant of the program on it.

Usage: python3 tests/e2e/sample.py PROGRAM   (scripts/desktop --sample does this)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SAMPLE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune sample</title>
<style>
body { font: 16px sans-serif; margin: 2em; background: #f4f0e6; color: #1d2040; }
code { background: #e6e0cf; padding: 0 .3em; }
canvas { border: 1px solid #999; background: white; display: block; margin: .5em 0; }
li { margin: .3em 0; }
</style></head><body>
<h1>Merva Lune desktop shell: sample page</h1>
<p>Page globals: <code id="globals"></code></p>
<p>Zoom with Ctrl+= / Ctrl+- / Ctrl+0, reload with Ctrl+R. Window width in CSS pixels:
<code id="width"></code></p>
<ul>
<li><a href="/second">an internal link</a> (opens here)</li>
<li><a href="https://example.com/">an outside link</a> (opens in your browser)</li>
<li><a href="https://example.com/" target="_blank">an outside link in a new window</a></li>
<li><a href="mailto:someone@example.com">a mail link</a></li>
</ul>
<h2>Text recognition</h2>
<canvas id="page" width="600" height="120"></canvas>
<button id="recognize">Recognise the words above</button>
<pre id="words"></pre>
<script>
document.getElementById('globals').textContent =
  'window.__TAMROK_SURFACE__ = ' + JSON.stringify(window.__TAMROK_SURFACE__) +
  '; window.__TAMROK_DESK__ = ' + JSON.stringify(window.__TAMROK_DESK__);
const width = () => document.getElementById('width').textContent = window.innerWidth;
width(); addEventListener('resize', width);
const canvas = document.getElementById('page'), g = canvas.getContext('2d');
g.fillStyle = 'white'; g.fillRect(0, 0, canvas.width, canvas.height);
g.fillStyle = 'black'; g.font = '36px serif'; g.fillText('Moonlight over the harbour', 20, 75);
document.getElementById('recognize').onclick = async () => {
  const out = document.getElementById('words');
  const image = g.getImageData(0, 0, canvas.width, canvas.height);
  try {
    const words = await window.__DESK_BRIDGE__.invoke('plugin:ocr|recognize', image.data,
      { headers: { 'x-width': String(image.width), 'x-height': String(image.height) } });
    out.textContent = words.map(w => `${w.text}  at (${w.bbox.x.toFixed(0)}, ${w.bbox.y.toFixed(0)}) ` +
      `${w.bbox.width.toFixed(0)} x ${w.bbox.height.toFixed(0)}, rotation ${w.bbox.rotation.toFixed(1)}, ` +
      `confidence ${w.conf.toFixed(2)}`).join('\\n') || 'no words';
  } catch (error) {
    out.textContent = 'refused: ' + error;
  }
};
</script></body></html>
"""

SECOND_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head>
<body style="font:16px sans-serif;margin:2em;background:#f4f0e6">
<p>An internal page. <a href="/">Back</a></p></body></html>"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    harness.shared_servers_only()
    harness.RECORDER.reset()
    harness.RECORDER.page('/', SAMPLE_PAGE)
    harness.RECORDER.page('/second', SECOND_PAGE)
    print(f'sample pages on {harness.APP_ORIGIN}/', flush=True)
    sys.exit(subprocess.call([sys.argv[1]]))


if __name__ == '__main__':
    main()
