#!/usr/bin/env python3
"""Page-to-native round trip of raw bodies through the command bridge, beside a bare custom-scheme
handler that only reads the body (the engine's floor), and the UI process's peak memory.

Each size runs in a fresh launch of each program: the page sends the body REPS times and reports
the median time from the call to its settled answer. The bridge call is "plugin:ocr|recognize"
without a page size: the bridge admits the call, reads the whole body and hands it over, and the
recognizer refuses it at its first check, so no recognition is timed. (A call the access table
refuses is answered before its body is read.) Memory: the UI process's peak resident size (VmHWM)
less its resident size once the page has loaded (idle).

Usage: bench/bridge_roundtrip.py [BUILD_DIR]     (default build)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'e2e'))
import harness  # noqa: E402

SIZES = [(1 << 20, 15), (33 << 20, 7), (256 << 20, 3)]

PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const bridge = window.__DESK_BRIDGE__;
function send(bytes) {
  if (bridge) return bridge.invoke('plugin:ocr|recognize', bytes).catch(() => null);
  return fetch('bare-ipc://localhost/x', {method: 'POST', body: bytes, headers: {
      'content-type': 'application/octet-stream', 'x-desk-invoke-key': 'x'.repeat(20)}})
    .then(response => response.text());
}
(async () => {
  const [size, reps] = (await (await fetch('/params')).text()).split(' ').map(Number);
  const bytes = new Uint8Array(size).fill(7);
  await report('idle', null);
  await new Promise(resolve => setTimeout(resolve, 1500));
  const times = [];
  for (let i = 0; i < reps; i++) {
    const start = performance.now();
    await send(bytes);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  report('done', times[Math.floor(times.length / 2)]);
})();
</script></body></html>"""


class Bench(harness.DeskTestCase):
    def runTest(self):
        pass


def run(case, argv, size, reps):
    harness.RECORDER.reset()
    harness.RECORDER.page('/', PAGE)
    harness.RECORDER.page('/params', f'{size} {reps}', content_type='text/plain')
    fresh = tempfile.mkdtemp(prefix='desk-bench-', dir=case.home)
    for key in ('XDG_DATA_HOME', 'XDG_CACHE_HOME'):
        case.env[key] = os.path.join(fresh, key.lower())
    url = f'{harness.APP_ORIGIN}/'
    process = subprocess.Popen(argv(url), env=case.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=case.home)
    try:
        harness.RECORDER.wait_for_result('idle', timeout=60)
        idle = harness.process_status_kib(process.pid, 'VmRSS')
        median_ms = harness.RECORDER.wait_for_result('done', timeout=600)
        peak = harness.process_status_kib(process.pid, 'VmHWM')
    finally:
        process.terminate()
        process.wait(15)
    return median_ms, (peak - idle) / 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    program = os.path.abspath(os.path.join(build, 'tamrok-desktop-e2e'))
    bare = os.path.abspath(os.path.join(build, 'bench', 'bare_scheme'))
    harness.PROGRAM = program
    os.environ['DESK_PROGRAM'] = program
    Bench.setUpClass()
    case = Bench()
    case.setUp()
    # The program opens its app URL itself, so the page fetches its parameters from /params.
    print(f'{"body":>8} {"bridge":>10} {"floor":>10} {"ratio":>6} {"peak-idle":>10} {"x payload":>9}')
    for size, reps in SIZES:
        bridge_ms, bridge_mem = run(case, lambda url: [program], size, reps)
        floor_ms, floor_mem = run(case, lambda url: [bare, url], size, reps)
        mib = size / (1 << 20)
        print(f'{mib:>5.0f} MiB {bridge_ms:>7.1f} ms {floor_ms:>7.1f} ms {bridge_ms / floor_ms:>6.2f} '
              f'{bridge_mem:>6.0f} MiB {bridge_mem / mib:>8.2f}x   (floor peak-idle {floor_mem:.0f} MiB)')
    print('targets: ratio <= 1.2; UI peak over idle <= 2x payload')
    case.tearDown()
    Bench.tearDownClass()


if __name__ == '__main__':
    main()
