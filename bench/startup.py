#!/usr/bin/env python3
"""Start-up time and memory of the program beside a bare WebKitGTK window (the floor).

Start-up: from exec to the app page's first request, and from exec to the page's
DOMContentLoaded, as the loopback server sees them. Both programs run with a private D-Bus session
bus, as on a desktop (and as the end-to-end tests run them).
Memory: the summed PSS of the program's processes (UI, web and network processes) once the page
has loaded. Runs the programs in rounds, in turn, and prints medians and the differences.

Usage: bench/startup.py [BUILD_DIR] [RUNS] [OTHER_BUILD_DIR]     (default build, 7)
OTHER_BUILD_DIR: another build's program (an earlier version, say) joins every round.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'tests', 'e2e'))
import harness  # noqa: E402

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head><body>
<h1>Merva Lune</h1>
<script>document.addEventListener('DOMContentLoaded', () => report('ready', performance.now()));</script>
</body></html>"""


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def pss_kib(pid):
    total = 0
    for process in descendants(pid):
        try:
            with open(f'/proc/{process}/smaps_rollup') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Bench(harness.DeskTestCase):
    def runTest(self):
        pass


class RequestClock:
    """When the server first saw a request for the app page, in time.monotonic()."""

    def __init__(self):
        self.lock = threading.Lock()
        self.first = None
        record = harness.RECORDER.record

        def timed_record(entry):
            if entry['path'] == '/' and entry['port'] == harness.PORT:
                with self.lock:
                    if self.first is None:
                        self.first = time.monotonic()
            record(entry)

        harness.RECORDER.record = timed_record

    def reset(self):
        with self.lock:
            self.first = None


def run_program(case, clock, argv):
    """Starts `argv`, waits for the page, reads memory, stops it.

    Returns (seconds to the first request, seconds to DOMContentLoaded, PSS in KiB)."""
    harness.RECORDER.reset()
    harness.RECORDER.page('/', PAGE)
    clock.reset()
    start = time.monotonic()
    process = subprocess.Popen(argv, env=case.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, cwd=case.home)
    try:
        harness.RECORDER.wait_for_result('ready', timeout=60)
        loaded = time.monotonic() - start
        first_request = clock.first - start
        time.sleep(1.0)
        memory = pss_kib(process.pid)
    finally:
        process.terminate()
        process.wait(15)
    return first_request, loaded, memory


def compare(what, figures, name, index, target=None):
    """One line: the medians of `name` and of the floor, and the median of their differences
    round by round (each round runs every program once, close together in time, so that the
    machine's load changes less between the two figures of a difference than over the run)."""
    program = statistics.median(run[index] for run in figures[name])
    floor = statistics.median(run[index] for run in figures['floor'])
    difference = statistics.median(a[index] - b[index]
                                   for a, b in zip(figures[name], figures['floor']))
    line = (f'{what}: {name} {program * 1000:.0f} ms, floor {floor * 1000:.0f} ms, '
            f'difference {difference * 1000:+.0f} ms ({difference / floor * 100:+.1f} %)')
    if target:
        line += f' (target {target})'
    print(line)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build'
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    other = sys.argv[3] if len(sys.argv) > 3 else None
    program = os.path.abspath(os.path.join(build, 'tamrok-desktop-e2e'))
    bare = os.path.abspath(os.path.join(build, 'bench', 'bare_webview'))
    harness.PROGRAM = program
    os.environ['DESK_PROGRAM'] = program
    programs = {'program': [program], 'floor': [bare, harness.APP_ORIGIN + '/']}
    if other:
        programs['other'] = [os.path.abspath(os.path.join(other, 'tamrok-desktop-e2e'))]
    clock = RequestClock()
    Bench.setUpClass()  # the private session bus
    case = Bench()
    case.setUp()
    figures = {name: [] for name in programs}
    try:
        # A round that is not counted: the first program on a new session bus also waits for the
        # bus to start the accessibility bus.
        for number in range(runs + 1):
            names = list(programs)
            names = names[number % len(names):] + names[:number % len(names)]
            for name in names:
                # Each run starts from empty website data, as a first start does.
                fresh = tempfile.mkdtemp(prefix='desk-bench-', dir=case.home)
                for key in ('XDG_DATA_HOME', 'XDG_CACHE_HOME'):
                    case.env[key] = os.path.join(fresh, key.lower())
                figure = run_program(case, clock, programs[name])
                if number > 0:
                    figures[name].append(figure)
    finally:
        case.tearDown()
        Bench.tearDownClass()
    print(f'medians of {runs} rounds, each running every program once'
          + (f' (other: {programs["other"][0]})' if other else ''))
    for name in [n for n in programs if n != 'floor']:
        compare('start-up to the first request', figures, name, 0)
        compare('start-up to DOMContentLoaded', figures, name, 1, '<= +15 %')
    m = {k: statistics.median(run[2] for run in vs) for k, vs in figures.items()}
    print(f'memory (PSS, all processes): program {m["program"] / 1024:.1f} MiB, '
          f'floor {m["floor"] / 1024:.1f} MiB, difference {(m["program"] - m["floor"]) / 1024:+.1f} MiB '
          f'(target <= +10 MiB)')


if __name__ == '__main__':
    main()
