"""End-to-end harness: the real program under Xvfb against a recording loopback web server.

One X server (with a small window manager when one is installed) and one web server serve a whole
test run. A test class that sets `window_manager = 'mutter'` runs on an X server of its own under
GNOME's window manager instead (focus-stealing prevention, as on a GNOME desktop); one that sets
`window_manager = 'mutter-wayland'` runs on a Wayland display, mutter as a headless compositor,
whose keyboard and pointer a WaylandSeat drives (there are no X tools there). Every test gets
fresh HOME and XDG folders and a recording `xdg-open` first on PATH; the programs of one test class
share a private D-Bus session bus, as the programs of a desktop session do.
"""
import atexit
import ctypes
import http.server
import json
import os
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

# Tesseract's OpenMP threads spin for a long time on a busy machine; one thread reads a window in
# well under a second. Set before any test loads the library to read the screen.
os.environ.setdefault('OMP_THREAD_LIMIT', '1')

PROGRAM = os.environ.get('DESK_PROGRAM', '')
PORT = int(os.environ.get('DESK_E2E_PORT', '47831'))
APP_ORIGIN = f'http://127.0.0.1:{PORT}'
# A second origin served by the same pages and records (another port is another origin).
OTHER_PORT = PORT + 1
OTHER_ORIGIN = f'http://127.0.0.1:{OTHER_PORT}'
WINDOW_TITLE = 'Merva Lune'

DEFAULT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Merva Lune test page</title></head>
<body style="background:#f4f0e6;font:20px sans-serif">
<h1>Merva Lune</h1><p id="state">loaded</p>
<script>
report('load', {path: location.pathname + location.search,
                surface: window.__TAMROK_SURFACE__ ?? null,
                desk: window.__TAMROK_DESK__ ?? null,
                innerWidth: window.innerWidth});
</script></body></html>
"""

# Every page gets this helper first: report(name, value) posts a result to the server.
REPORT_SCRIPT = """<script>
function report(name, value) {
  return fetch('/__result/' + encodeURIComponent(name),
               {method: 'POST', body: JSON.stringify(value === undefined ? null : value)});
}
</script>"""


def recognize_text(gray, width, height):
    """The text Tesseract reads in an 8-bit grey image (libtesseract's C interface)."""
    lib = ctypes.CDLL('libtesseract.so.5')
    lib.TessBaseAPICreate.restype = ctypes.c_void_p
    lib.TessBaseAPIInit3.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.TessBaseAPISetImage.argtypes = [ctypes.c_void_p, ctypes.c_char_p] + [ctypes.c_int] * 4
    lib.TessBaseAPISetSourceResolution.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.TessBaseAPIGetUTF8Text.argtypes = [ctypes.c_void_p]
    lib.TessBaseAPIGetUTF8Text.restype = ctypes.c_void_p
    lib.TessDeleteText.argtypes = [ctypes.c_void_p]
    lib.TessBaseAPIDelete.argtypes = [ctypes.c_void_p]
    api = lib.TessBaseAPICreate()
    try:
        if lib.TessBaseAPIInit3(api, None, b'eng') != 0:
            raise AssertionError('Tesseract could not load its English data')
        lib.TessBaseAPISetImage(api, gray, width, height, 1, width)
        lib.TessBaseAPISetSourceResolution(api, 300)
        text = lib.TessBaseAPIGetUTF8Text(api)
        try:
            return ctypes.string_at(text).decode('utf-8', 'replace')
        finally:
            lib.TessDeleteText(text)
    finally:
        lib.TessBaseAPIDelete(api)


class Recorder:
    """What the web server saw and what pages reported, shared by both origins."""

    def __init__(self):
        self.lock = threading.Condition()
        self.pages = {}
        self.outside_pages = {}
        self.requests = []
        self.results = {}

    def reset(self):
        with self.lock:
            self.pages = {'/': ('text/html', DEFAULT_PAGE, {})}
            self.outside_pages = {}
            self.requests = []
            self.results = {}

    def page(self, path, body, content_type='text/html', headers=None):
        """Serves `body` at `path` (without query). HTML gets the report() helper."""
        with self.lock:
            self.pages[path] = (content_type, body, headers or {})

    def outside_page(self, host, path, body, content_type='text/html', headers=None):
        """Serves `body` at http://<host><path> to a program that goes through the web server as
        its HTTP proxy (DeskTestCase.use_outside_hosts). HTML gets the report() helper; its
        reports reach the server through the proxy too."""
        with self.lock:
            self.outside_pages[(host.lower(), path)] = (content_type, body, headers or {})

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            self.lock.notify_all()

    def result(self, name, value):
        with self.lock:
            self.results.setdefault(name, []).append(value)
            self.lock.notify_all()

    def requests_for(self, path_prefix, port=PORT):
        with self.lock:
            return [r for r in self.requests if r['path'].startswith(path_prefix) and r['port'] == port]

    def wait_for_request(self, path_prefix, timeout=20, count=1, port=PORT):
        return self._wait(lambda: len(self.requests_for(path_prefix, port)) >= count,
                          timeout, f'request {path_prefix!r} x{count}',
                          lambda: self.requests_for(path_prefix, port))

    def wait_for_result(self, name, timeout=20, count=1):
        """The `count`-th value reported under `name`."""
        values = self._wait(lambda: len(self.results.get(name, [])) >= count, timeout,
                            f'result {name!r} x{count}', lambda: self.results[name])
        return values[count - 1]

    def results_for(self, name):
        with self.lock:
            return list(self.results.get(name, []))

    def _wait(self, ready, timeout, what, value):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not ready():
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [r['path'] for r in self.requests][-20:]
                    raise AssertionError(f'timed out waiting for {what}; recent requests: {seen}; '
                                         f'results: {list(self.results)}')
                self.lock.wait(left)
            return value()


RECORDER = Recorder()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def _body(self):
        length = int(self.headers.get('Content-Length') or 0)
        return self.rfile.read(length) if length else b''

    def _handle(self):
        body = self._body()
        port = self.server.server_address[1]
        parsed = urllib.parse.urlsplit(self.path)
        entry = {'method': self.command, 'path': self.path, 'port': port,
                 'headers': dict(self.headers), 'body': body}
        # A request line in absolute form is a request to the proxy: an outside host.
        if parsed.scheme:
            entry['host'] = (parsed.hostname or '').lower()
        RECORDER.record(entry)
        if parsed.scheme and not parsed.path.startswith('/__result/'):
            with RECORDER.lock:
                page = RECORDER.outside_pages.get((entry['host'], parsed.path))
            return self._serve(page)
        if parsed.path.startswith('/__result/') and self.command == 'POST':
            name = urllib.parse.unquote(parsed.path[len('/__result/'):])
            try:
                value = json.loads(body or b'null')
            except ValueError:
                value = body.decode('utf-8', 'replace')
            RECORDER.result(name, value)
            return self._send(204, b'', 'text/plain', {'Access-Control-Allow-Origin': '*'})
        with RECORDER.lock:
            page = RECORDER.pages.get(parsed.path)
        self._serve(page)

    def _serve(self, page):
        if page is None:
            return self._send(404, b'not found', 'text/plain', {})
        content_type, content, headers = page
        if callable(content):
            content = content(self)
        if isinstance(content, str):
            if content_type == 'text/html':
                content = content.replace('<head>', '<head>' + REPORT_SCRIPT, 1) \
                    if '<head>' in content else REPORT_SCRIPT + content
            content = content.encode('utf-8')
        self._send(200, content, content_type, headers)

    def _send(self, status, content, content_type, headers):
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(content)))
        self.send_header('Cache-Control', 'no-store')
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(content)

    do_GET = do_POST = do_HEAD = do_PUT = do_OPTIONS = _handle


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def read_line(fd, what):
    """The first line a starting helper program writes on the pipe `fd` (which is closed)."""
    line = b''
    try:
        while not line.endswith(b'\n'):
            chunk = os.read(fd, 4096)
            if not chunk:
                raise RuntimeError(f'{what} did not start')
            line += chunk
    finally:
        os.close(fd)
    return line.decode().strip()


def end_process(process):
    """Asks a helper program to end, and makes it if it has not within 5 s."""
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """Xvfb, and a window manager so that minimising, maximising and focusing behave as on a desktop.

    `window_manager` is 'openbox' (grants every focus request) or 'mutter' (GNOME's, on X11 in a
    D-Bus session of its own)."""

    def __init__(self, window_manager='openbox'):
        self.window_manager = window_manager
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.name = ':' + read_line(read_end, 'Xvfb')
        self.wm = None
        if window_manager == 'mutter':
            self._start_mutter()
        elif shutil.which('openbox'):
            home = tempfile.mkdtemp(prefix='desk-wm-')
            self.wm = subprocess.Popen(['openbox', '--sm-disable'],
                                       env=dict(os.environ, DISPLAY=self.name, HOME=home),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)

    def _start_mutter(self):
        home = self.wm_home = tempfile.mkdtemp(prefix='desk-mutter-')
        runtime = os.path.join(home, 'runtime')
        os.makedirs(runtime, mode=0o700)
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(('DBUS_', 'WAYLAND_', 'XDG_'))}
        env.update(DISPLAY=self.name, HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home, 'config'), GSETTINGS_BACKEND='memory',
                   NO_AT_BRIDGE='1')
        self.wm_log = os.path.join(home, 'mutter.log')
        with open(self.wm_log, 'wb') as log:
            # Its own process group, so that closing ends the bus and mutter together.
            self.wm = subprocess.Popen(['dbus-run-session', '--', 'mutter', '--x11', '--replace',
                                        '--sm-disable'], env=env, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            done = subprocess.run(['xprop', '-display', self.name, '-root', '_NET_SUPPORTING_WM_CHECK'],
                                  capture_output=True, text=True)
            if 'window id' in done.stdout:
                time.sleep(0.5)
                return
            if self.wm.poll() is not None:
                break
            time.sleep(0.2)
        with open(self.wm_log, 'rb') as log:
            raise RuntimeError('mutter did not start: ' + log.read().decode('utf-8', 'replace'))

    def close(self):
        if self.wm and self.window_manager == 'mutter':
            try:
                os.killpg(self.wm.pid, signal.SIGTERM)  # the bus and mutter with it
            except ProcessLookupError:
                pass
        for process in (self.wm, self.xvfb):
            if process:
                end_process(process)
        if self.window_manager == 'mutter':
            shutil.rmtree(self.wm_home, ignore_errors=True)


class WaylandDisplay:
    """Mutter as a headless Wayland compositor with one virtual monitor, in a D-Bus session of its
    own (its remote-desktop service there gives the seat a keyboard and a pointer to drive).

    `name` is the absolute path of its socket, for WAYLAND_DISPLAY; `bus_address` is its bus."""

    wayland = True
    MONITOR = (1280, 800)

    def __init__(self):
        home = self.wm_home = tempfile.mkdtemp(prefix='desk-mutter-wayland-')
        runtime = os.path.join(home, 'runtime')
        os.makedirs(runtime, mode=0o700)
        self.name = os.path.join(runtime, 'wayland-desk')
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(('DBUS_', 'WAYLAND_', 'XDG_', 'DISPLAY'))}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                   GSETTINGS_BACKEND='memory', NO_AT_BRIDGE='1')
        width, height = self.MONITOR
        bus_file = os.path.join(home, 'bus')
        self.wm_log = os.path.join(home, 'mutter.log')
        with open(self.wm_log, 'wb') as log:
            # Its own process group, so that closing ends the bus and mutter together.
            self.wm = subprocess.Popen(
                ['dbus-run-session', '--', 'sh', '-c',
                 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0.new" && mv "$0.new" "$0" && '
                 f'exec mutter --wayland --no-x11 --headless --sm-disable '
                 f'--virtual-monitor {width}x{height} --wayland-display=wayland-desk', bus_file],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.bus_address = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.wm.poll() is None:
            if not self.bus_address and os.path.exists(bus_file):
                with open(bus_file) as f:
                    self.bus_address = f.read().strip()
            if self.bus_address and os.path.exists(self.name) and self._serves_remote_desktop():
                return
            time.sleep(0.2)
        with open(self.wm_log, 'rb') as log:
            output = log.read().decode('utf-8', 'replace')
        self.close()
        raise RuntimeError('mutter did not start as a Wayland compositor: ' + output)

    def _serves_remote_desktop(self):
        done = subprocess.run(['dbus-send', f'--bus={self.bus_address}', '--print-reply',
                               '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
                               'org.freedesktop.DBus.NameHasOwner',
                               'string:org.gnome.Mutter.RemoteDesktop'],
                              capture_output=True, text=True)
        return 'boolean true' in done.stdout

    def close(self):
        try:
            os.killpg(self.wm.pid, signal.SIGTERM)  # the bus and mutter with it
        except ProcessLookupError:
            pass
        try:
            self.wm.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.wm.pid, signal.SIGKILL)
            self.wm.wait()
        shutil.rmtree(self.wm_home, ignore_errors=True)


DISPLAY_KINDS = {'openbox': Display, 'mutter': Display, 'mutter-wayland': WaylandDisplay}

_shared = {}


def shared_servers_only():
    """Starts the two loopback web servers (once)."""
    if 'servers' not in _shared:
        servers = [Server(('127.0.0.1', port), Handler) for port in (PORT, OTHER_PORT)]
        for server in servers:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        _shared['servers'] = servers
    return _shared


def shared(window_manager=None):
    """The run's display and web servers, started on first use; one display per window manager."""
    shared_servers_only()
    window_manager = window_manager or 'openbox'
    if window_manager not in DISPLAY_KINDS:
        raise ValueError(f'unknown window manager {window_manager!r}')
    displays = _shared.setdefault('displays', {})
    if window_manager not in displays:
        kind = DISPLAY_KINDS[window_manager]
        displays[window_manager] = kind() if kind is WaylandDisplay else kind(window_manager)
        atexit.register(displays[window_manager].close)
    return dict(_shared, display=displays[window_manager])


class SessionBus:
    """A private D-Bus session bus (what a desktop session gives its programs)."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix='desk-bus-')
        read_end, write_end = os.pipe()
        env = {name: value for name, value in os.environ.items() if not name.startswith('DBUS_')}
        env['HOME'] = self.home
        self.process = subprocess.Popen(
            ['dbus-daemon', '--session', '--nofork', '--nopidfile',
             f'--address=unix:dir={self.home}', f'--print-address={write_end}'],
            pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.address = read_line(read_end, 'dbus-daemon')

    def close(self):
        end_process(self.process)
        shutil.rmtree(self.home, ignore_errors=True)


class WaylandSeat:
    """The user's keyboard and pointer on a Wayland display, and another application's window
    (wayland_seat.py, which says what it answers). Its lines are kept as they come."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'wayland_seat.py')
    # The Debian interpreter, which has the GTK bindings (python3-gi).
    PYTHON = '/usr/bin/python3'

    def __init__(self, case):
        self.lines = []
        self.condition = threading.Condition()
        self.process = subprocess.Popen([self.PYTHON, self.SCRIPT, case.compositor_bus],
                                        env=case.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, cwd=case.home)
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_for('ready')

    def _read(self):
        for line in self.process.stdout:
            with self.condition:
                self.lines.append(line.strip())
                self.condition.notify_all()
        with self.condition:
            self.lines.append('<ended>')
            self.condition.notify_all()

    def send(self, *words):
        """Sends a command and waits for its answer."""
        start = len(self.lines)
        self.process.stdin.write(' '.join(words) + '\n')
        self.process.stdin.flush()
        answer = self.wait_for(('done', 'error'), after=start)
        if answer.startswith('error'):
            raise AssertionError(f'{words}: {answer}')

    def wait_for(self, prefix, after=0, timeout=20):
        """The first line from index `after` on that starts with `prefix`."""
        deadline = time.monotonic() + timeout
        with self.condition:
            while True:
                for line in self.lines[after:]:
                    if line.startswith(prefix):
                        return line
                left = deadline - time.monotonic()
                if left <= 0 or '<ended>' in self.lines:
                    raise AssertionError(f'no line {prefix!r} from the seat; it said {self.lines}')
                self.condition.wait(left)

    def last(self, choices):
        """The last line that is one of `choices`."""
        with self.condition:
            said = [line for line in self.lines if line in choices]
        return said[-1] if said else None

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def process_status_kib(pid, field):
    """A size from /proc/PID/status in KiB: 'VmRSS' (resident now), 'VmHWM' (its peak)."""
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    raise AssertionError(f'no {field} for {pid}')


class Program:
    """One run of the program under test."""

    def __init__(self, case, args, env):
        self.case = case
        self.log_path = os.path.join(case.home, f'program-{time.monotonic_ns()}.log')
        self.log = open(self.log_path, 'wb')
        self.process = subprocess.Popen([PROGRAM, *args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=case.home)

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def wait(self, timeout=20):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f'program still running after {timeout}s; output:\n{self.output()}')

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=15):
        """Ends the program as a user's Quit would (SIGTERM)."""
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return self.process.returncode

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()
        self.log.close()


class DeskTestCase(unittest.TestCase):
    """A test with its own home folder, a clean server record and the program at hand."""

    # None: the shared display under openbox; 'mutter': a display of its own under mutter;
    # 'mutter-wayland': a Wayland display, mutter as a headless compositor.
    window_manager = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.session_bus = SessionBus()

    @classmethod
    def tearDownClass(cls):
        cls.session_bus.close()
        super().tearDownClass()

    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.fail('DESK_PROGRAM must name the test variant of the program')
        world = shared(self.window_manager)
        self.display = world['display'].name
        self.wayland = getattr(world['display'], 'wayland', False)
        RECORDER.reset()
        self.recorder = RECORDER
        self.home = tempfile.mkdtemp(prefix='desk-e2e-')
        self.data_dir = os.path.join(self.home, 'data', 'com.mervalune.desk')
        self.runtime_dir = os.path.join(self.home, 'runtime')
        os.makedirs(self.runtime_dir, mode=0o700)
        bin_dir = os.path.join(self.home, 'bin')
        os.makedirs(bin_dir)
        self.opened_log = os.path.join(self.home, 'xdg-open.log')
        with open(os.path.join(bin_dir, 'xdg-open'), 'w') as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{self.opened_log}"\n')
        os.chmod(os.path.join(bin_dir, 'xdg-open'), 0o755)
        self.env = {
            'PATH': bin_dir + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'),
            'HOME': self.home,
            'XDG_DATA_HOME': os.path.join(self.home, 'data'),
            'XDG_CACHE_HOME': os.path.join(self.home, 'cache'),
            'XDG_CONFIG_HOME': os.path.join(self.home, 'config'),
            'XDG_RUNTIME_DIR': self.runtime_dir,
            'DISPLAY': self.display,
            'DBUS_SESSION_BUS_ADDRESS': self.session_bus.address,
            'LANG': 'C.UTF-8',
            'NO_AT_BRIDGE': '1',
            'GDK_BACKEND': 'x11',
            'WEBKIT_DISABLE_COMPOSITING_MODE': '1',
        }
        if self.wayland:
            del self.env['DISPLAY']
            self.env.update(WAYLAND_DISPLAY=self.display, GDK_BACKEND='wayland')
            self.compositor_bus = world['display'].bus_address
        for name in ('LD_LIBRARY_PATH', 'ASAN_OPTIONS', 'UBSAN_OPTIONS'):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.kill()
        if not self._outcome_ok():
            print(f'\n[kept {self.home} for inspection]')
            for program in self.programs:
                print(program.output()[-4000:])
        else:
            shutil.rmtree(self.home, ignore_errors=True)

    def _outcome_ok(self):
        outcome = getattr(self, '_outcome', None)
        return getattr(outcome, 'success', True)

    def use_outside_hosts(self):
        """Programs launched after this reach every http:// host through the web server, which
        serves the pages given with `recorder.outside_page` (frames of listed outside hosts, say)
        and nothing else; the loopback origins are reached directly."""
        self.env['http_proxy'] = f'http://127.0.0.1:{PORT}/'
        self.env['no_proxy'] = '127.0.0.1,localhost'

    # --- the program -----------------------------------------------------------------------

    def launch(self, *args, wait_for_page=True):
        """Starts the program; by default waits until the app page has been requested."""
        before = len(self.recorder.requests_for('/'))
        program = Program(self, args, self.env)
        self.programs.append(program)
        if wait_for_page:
            self.recorder.wait_for_request('/', count=before + 1, timeout=30)
        return program

    def opened_urls(self):
        """What the program handed to the system's default handler, in order."""
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return [line.rstrip('\n') for line in f if line.strip()]

    # --- the screen ------------------------------------------------------------------------

    def x(self, *args, check=True):
        done = subprocess.run(list(args), env=dict(self.env), capture_output=True, text=True,
                              timeout=30)
        if check and done.returncode != 0:
            raise AssertionError(f'{args} failed: {done.stderr}')
        return done.stdout

    def window_id(self, title=WINDOW_TITLE, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.x('xdotool', 'search', '--onlyvisible', '--name', f'^{title}$', check=False).split()
            if found:
                return found[-1]
            time.sleep(0.2)
        raise AssertionError(f'no visible window titled {title!r}')

    def window_geometry(self, window):
        """(x, y, width, height) of the window's client area."""
        out = self.x('xwininfo', '-id', window)
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'):
                if line.startswith(key + ':'):
                    values[key] = int(line.split(':')[1])
        return (values['Absolute upper-left X'], values['Absolute upper-left Y'],
                values['Width'], values['Height'])

    def focus(self, window):
        self.x('xdotool', 'windowactivate', '--sync', window, check=False)
        self.x('xdotool', 'windowfocus', '--sync', window, check=False)
        time.sleep(0.2)

    def key(self, window, *keys):
        self.focus(window)
        for k in keys:
            self.x('xdotool', 'key', '--clearmodifiers', k)
            time.sleep(0.15)

    def click(self, window, x, y, button=1):
        """Clicks at (x, y) of the window's client area."""
        self.focus(window)
        self.x('xdotool', 'mousemove', '--window', window, str(x), str(y))
        time.sleep(0.1)
        self.x('xdotool', 'click', str(button))

    def screenshot(self, path):
        self.x('import', '-window', 'root', path)
        return path

    def window_text(self, window, name, scale=1, height=None):
        """The text Tesseract reads in the window's client area (its top `height` pixels when
        given), from a screenshot kept as `name`.png and enlarged `scale` times for small type."""
        x, y, width, full_height = self.window_geometry(window)
        height = height or full_height
        shot = self.screenshot(os.path.join(self.home, f'{name}.png'))
        gray = subprocess.run(
            ['convert', shot, '-crop', f'{width}x{height}+{x}+{y}', '+repage', '-colorspace',
             'Gray', '-resize', f'{scale * 100}%', '-depth', '8', 'gray:-'],
            capture_output=True, check=True).stdout
        return recognize_text(gray, width * scale, height * scale)

    def wait_until(self, condition, timeout=15, what='condition'):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f'timed out waiting for {what}')
