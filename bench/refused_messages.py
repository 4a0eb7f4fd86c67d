#!/usr/bin/env python3
"""What refused fallback script messages cost the UI process: its peak resident size (VmHWM) over
its size once the page has loaded, for a burst of messages the access table refuses (a page
without the invoke key), by the shape of their JSON body.

The floor is a body of one long string: nothing is built from it but the text itself, so what it
costs is the engine's own copies of the message. A body of small objects ("[{},{},...]") or of
numbers is as long, but a JSON tree of it would take many times its size. Each shape runs in a
fresh launch; the page posts COUNT messages of SIZE at once and waits for every answer.

Usage: bench/refused_messages.py [BUILD_DIR] [COUNT] [SIZE_MIB]     (default build, 4, 16)
"""
import os
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'e2e'))
import harness  # noqa: E402

# The body's text, made in the page from its length in characters.
SHAPES = {
    'one string (floor)': "'\"' + 'x'.repeat(n - 2) + '\"'",
    'small objects': "'[' + '{},'.repeat((n - 4) / 3) + '{}]'",
    'numbers': "'[' + '0,'.repeat((n - 3) / 2) + '0]'",
}

PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body><script>
(async () => {
  const [count, n] = (await (await fetch('/params')).text()).split(' ').map(Number);
  const body = @BODY@;
  const text = '{"command":"plugin:ocr|recognize","headers":{},"kind":"json","body":' + body + '}';
  const post = () => window.webkit.messageHandlers.deskIpc.postMessage(text).then(String);
  await report('idle', null);
  await fetch('/go');
  const replies = await Promise.all(Array.from({length: count}, post));
  report('done', replies);
})();
</script></body></html>"""


class Bench(harness.DeskTestCase):
    def runTest(self):
        pass


def run(case, program, body, count, size):
    go = threading.Event()
    harness.RECORDER.reset()
    harness.RECORDER.page('/', PAGE.replace('@BODY@', body))
    harness.RECORDER.page('/params', f'{count} {size}', content_type='text/plain')
    harness.RECORDER.page('/go', lambda handler: 'go' if go.wait(120) else 'late',
                          content_type='text/plain')
    fresh = tempfile.mkdtemp(prefix='desk-bench-', dir=case.home)
    for key in ('XDG_DATA_HOME', 'XDG_CACHE_HOME'):
        case.env[key] = os.path.join(fresh, key.lower())
    process = subprocess.Popen([program], env=case.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=case.home)
    try:
        harness.RECORDER.wait_for_result('idle', timeout=60)
        idle = harness.process_status_kib(process.pid, 'VmRSS')
        go.set()
        replies = harness.RECORDER.wait_for_result('done', timeout=600)
        peak = harness.process_status_kib(process.pid, 'VmHWM')
    finally:
        process.terminate()
        process.wait(15)
    refused = all(reply.startswith('0Command') for reply in replies)
    return (peak - idle) / 1024, refused


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    size = (int(sys.argv[3]) if len(sys.argv) > 3 else 16) << 20
    program = os.path.abspath(os.path.join(build, 'tamrok-desktop-e2e'))
    harness.PROGRAM = program
    os.environ['DESK_PROGRAM'] = program
    Bench.setUpClass()
    case = Bench()
    case.setUp()
    print(f'{count} messages of {size >> 20} MiB, refused by the access table')
    print(f'{"body":>20} {"peak-idle":>10} {"x floor":>8}')
    floor = None
    for name, body in SHAPES.items():
        grown, refused = run(case, program, body, count, size)
        floor = floor or grown
        note = '' if refused else '   (not all refused by the access table!)'
        print(f'{name:>20} {grown:>6.0f} MiB {grown / floor:>8.2f}{note}')
    print('target: a body of small objects costs at most 1.5x the floor')
    case.tearDown()
    Bench.tearDownClass()


if __name__ == '__main__':
    main()
