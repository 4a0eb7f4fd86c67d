"""The main window's page globals, link rules and downloads, seen from pages and from the system's
default handler (the recording xdg-open)."""
import ctypes
import ctypes.util
import os
import threading
import time
import unittest

from harness import APP_ORIGIN, DeskTestCase

DESK_INFO = {'os': 'linux', 'version': '0.3.1'}

GLOBALS = """{surface: window.__TAMROK_SURFACE__ ?? null, desk: window.__TAMROK_DESK__ ?? null,
              path: location.pathname}"""

# Reloads itself once, then navigates to a page with an embedded frame; every frame reports the
# globals it sees before any other script of the page runs.
GLOBALS_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune test page</title>
<script>
const visit = Number(sessionStorage.getItem('visits') || 0) + 1;
sessionStorage.setItem('visits', String(visit));
report('globals', Object.assign(%s, {visit}));
</script></head><body><script>
if (visit === 1) location.reload(); else location.href = '/framed';
</script></body></html>""" % GLOBALS

FRAMED_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune test page</title>
<script>report('globals', %s);</script></head>
<body><iframe src="/inner"></iframe></body></html>""" % GLOBALS

INNER_PAGE = """<!doctype html><html><head><meta charset="utf-8">
<script>report('inner', %s);</script></head><body>inner</body></html>""" % GLOBALS

# Runs the scripts the test queues at /__command, one at a time, in the page.
COMMANDS = """<script>
(async function poll() {
  try {
    const source = await (await fetch('/__command')).text();
    if (source) (0, eval)(source);
  } catch (error) {
    report('command-error', String(error));
  }
  setTimeout(poll, 50);
})();
</script>"""

# Links for script clicks (ordinary navigations) and, filling the bottom of the window for real
# clicks, a target="_blank" link or a button that calls window.open.
LINKS_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune test page</title>
</head><body style="margin:0">
<a id="internal" href="/second">internal</a>
<a id="outside" href="https://outside.example/page?x=1#part">outside</a>
<a id="mail" href="mailto:someone@example.com?subject=Hi">mail</a>
<a id="tel" href="tel:+15551234567">tel</a>
<a id="blank" href="https://outside.example/blank" target="_blank"
   style="position:fixed;left:0;right:0;bottom:0;height:240px;background:#ccd;display:block">
   new window</a>
<button id="opener" style="position:fixed;left:0;right:0;bottom:0;height:240px;display:none">
  open</button>
<script>
report('load', {path: location.pathname});
// A click that the window follows unloads the page: a beacon still reaches the server.
for (const type of ['click', 'auxclick']) {
  addEventListener(type, (e) => navigator.sendBeacon('/__result/click', JSON.stringify(
      {type, button: e.button, alt: e.altKey, ctrl: e.ctrlKey, shift: e.shiftKey})), true);
}
const opens = [];
document.getElementById('opener').addEventListener('click', () => {
  report('window.open', String(window.open(opens.shift())));
});
function plainLink(href) {
  const link = document.getElementById('blank');
  link.removeAttribute('target');
  link.href = href;
  report('plain-ready', href);
}
function useOpener(urls) {
  opens.push(...urls);
  document.getElementById('blank').style.display = 'none';
  document.getElementById('opener').style.display = 'block';
  report('opener-ready', true);
}
</script>""" + COMMANDS + "</body></html>"

SECOND_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune test page</title>
</head><body><script>report('load', {path: location.pathname});</script></body></html>"""

DOWNLOAD_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Merva Lune test page</title>
</head><body><script>
function download(href, name) {
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  report('clicked', name);
}
report('load', {path: location.pathname});
</script>""" + COMMANDS + "</body></html>"


def file_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


class XButtonEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('root', ctypes.c_ulong),
                ('subwindow', ctypes.c_ulong), ('time', ctypes.c_ulong), ('x', ctypes.c_int),
                ('y', ctypes.c_int), ('x_root', ctypes.c_int), ('y_root', ctypes.c_int),
                ('state', ctypes.c_uint), ('button', ctypes.c_uint), ('same_screen', ctypes.c_int),
                ('pad', ctypes.c_long * 16)]


def send_click(display, window, x, y, x_root, y_root, state):
    """A button-1 click sent straight to the window with the given modifier state. Window managers
    grab some modified clicks for themselves (openbox moves windows on Alt+drag), so a real click
    with such a modifier never reaches the program."""
    xlib = ctypes.CDLL(ctypes.util.find_library('X11'))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f'cannot open display {display}')
    try:
        for event_type, mask, pressed in ((4, 1 << 2, 0), (5, 1 << 3, 1 << 8)):  # press, release
            event = XButtonEvent(type=event_type, send_event=1, display=connection, window=window,
                                 root=xlib.XDefaultRootWindow(connection), x=x, y=y,
                                 x_root=x_root, y_root=y_root, state=state | pressed, button=1,
                                 same_screen=1)
            xlib.XSendEvent(connection, window, 1, mask, ctypes.byref(event))
            xlib.XFlush(connection)
            time.sleep(0.05)
    finally:
        xlib.XCloseDisplay(connection)


class LinksTest(DeskTestCase):
    def setUp(self):
        super().setUp()
        self.commands = []
        self.commands_lock = threading.Lock()
        self.recorder.page('/__command', self.next_command, 'text/javascript')

    def next_command(self, _handler):
        with self.commands_lock:
            return self.commands.pop(0) if self.commands else ''

    def run_in_page(self, source):
        with self.commands_lock:
            self.commands.append(source)

    def settle(self):
        """Time for a detached xdg-open to reach its log."""
        time.sleep(2)

    def click_bottom(self, window, modifier=None, button=1):
        """A real click in the large target at the bottom of the page, with a key held."""
        _, _, width, height = self.window_geometry(window)
        if modifier is None:
            return self.click(window, width // 2, height - 100, button)
        self.focus(window)
        self.x('xdotool', 'mousemove', '--window', window, str(width // 2), str(height - 100))
        time.sleep(0.1)
        self.x('xdotool', 'keydown', modifier, 'click', str(button), 'keyup', modifier)

    def alt_click_bottom(self, window):
        """An Alt+click there, sent to the window (needs GDK_CORE_DEVICE_EVENTS=1)."""
        left, top, width, height = self.window_geometry(window)
        self.focus(window)
        x, y = width // 2, height - 100
        self.x('xdotool', 'mousemove', '--window', window, str(x), str(y))
        send_click(self.display, int(window), x, y, left + x, top + y, state=1 << 3)  # Mod1: Alt

    def start(self, page):
        self.recorder.page('/', page)
        self.recorder.page('/second', SECOND_PAGE)
        program = self.launch()
        self.recorder.wait_for_result('load')
        return program

    # --- page globals ------------------------------------------------------------------------

    def test_page_globals_in_every_top_frame_and_not_in_embedded_frames(self):
        self.recorder.page('/', GLOBALS_PAGE)
        self.recorder.page('/framed', FRAMED_PAGE)
        self.recorder.page('/inner', INNER_PAGE)
        program = self.launch()
        self.assertEqual(self.recorder.wait_for_result('globals', count=1),
                         {'surface': 'desk', 'desk': DESK_INFO, 'path': '/', 'visit': 1})
        self.assertEqual(self.recorder.wait_for_result('globals', count=2),
                         {'surface': 'desk', 'desk': DESK_INFO, 'path': '/', 'visit': 2})
        self.assertEqual(self.recorder.wait_for_result('globals', count=3),
                         {'surface': 'desk', 'desk': DESK_INFO, 'path': '/framed'})
        self.assertEqual(self.recorder.wait_for_result('inner'),
                         {'surface': None, 'desk': None, 'path': '/inner'})
        self.assertEqual(program.stop(), 0)

    # --- links -------------------------------------------------------------------------------

    def test_links_followed_in_the_page(self):
        program = self.start(LINKS_PAGE)
        for link in ('outside', 'mail', 'tel'):
            self.run_in_page(f"document.getElementById('{link}').click()")
        self.settle()
        self.assertEqual(self.opened_urls(), ['https://outside.example/page?x=1#part',
                                              'mailto:someone@example.com?subject=Hi'])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}],
                         'a refused link left the page')

        self.run_in_page("document.getElementById('internal').click()")
        self.assertEqual(self.recorder.wait_for_result('load', count=2), {'path': '/second'})
        self.settle()
        self.assertEqual(len(self.opened_urls()), 2)
        self.assertEqual(program.stop(), 0)

    def test_a_host_that_only_starts_with_the_app_address_is_outside(self):
        program = self.start(LINKS_PAGE)
        port = os.environ.get('DESK_E2E_PORT', '47831')
        url = f'http://127.0.0.1.evil.test:{port}/second'
        self.run_in_page(f'location.href = {url!r}')
        self.wait_until(self.opened_urls, what='xdg-open to be called')
        self.settle()
        self.assertEqual(self.opened_urls(), [url])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(program.stop(), 0)

    def test_target_blank_click_opens_the_link_in_the_system_once(self):
        program = self.start(LINKS_PAGE)
        self.click_bottom(self.window_id())
        self.wait_until(self.opened_urls, what='xdg-open to be called')
        self.settle()
        self.assertEqual(self.opened_urls(), ['https://outside.example/blank'])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(len(self.x('xdotool', 'search', '--onlyvisible', '--pid',
                                    str(program.process.pid), check=False).split()), 1)
        self.assertEqual(program.stop(), 0)

    def test_ctrl_shift_or_middle_click_opens_the_link_in_the_system_once(self):
        program = self.start(LINKS_PAGE)
        window = self.window_id()
        cases = [(modifier, button, url)
                 for url in (f'{APP_ORIGIN}/second', 'https://outside.example/page')
                 for modifier, button in (('ctrl', 1), ('shift', 1), (None, 2))]
        expected = []
        for count, (modifier, button, url) in enumerate(cases, start=1):
            self.run_in_page(f'plainLink({url!r})')
            self.recorder.wait_for_result('plain-ready', count=count)
            self.click_bottom(window, modifier, button)
            expected.append(url)
            self.wait_until(lambda: len(self.opened_urls()) >= count,
                            what=f'the system to open {url} ({modifier}, button {button})')
        self.settle()
        self.assertEqual(self.opened_urls(), expected)
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}],
                         'the window left its page')
        self.assertEqual(program.stop(), 0)

    def test_alt_click_on_a_link_follows_it_in_the_window(self):
        # Sent events reach GTK only as core events.
        self.env['GDK_CORE_DEVICE_EVENTS'] = '1'
        program = self.start(LINKS_PAGE)
        self.run_in_page(f"plainLink('{APP_ORIGIN}/second')")
        self.recorder.wait_for_result('plain-ready')
        self.alt_click_bottom(self.window_id())
        self.assertEqual(self.recorder.wait_for_result('click'),
                         {'type': 'click', 'button': 0, 'alt': True, 'ctrl': False, 'shift': False})
        self.assertEqual(self.recorder.wait_for_result('load', count=2), {'path': '/second'})
        self.settle()
        self.assertEqual(self.opened_urls(), [])
        self.assertEqual(program.stop(), 0)

    def test_granted_link_click_script_takes_only_plain_new_window_clicks(self):
        # The product refuses the script's command, so its script does nothing; this page runs
        # the script as it would be with the command granted, on a bridge that records calls.
        with open(os.path.join(os.environ['DESK_SOURCE_DIR'], 'shell/extensions/opener.cpp')) as f:
            source = f.read()
        script = source[source.index('R"js(') + 5:source.index(')js"')]
        script = script.replace('OPEN_URL_GRANTED', 'true').replace('__DESK_BRIDGE__',
                                                                     '__TEST_BRIDGE__')
        page = LINKS_PAGE.replace('</head>', """<script>
window.__TEST_BRIDGE__ = {invoke(command, args) {
  report('invoke', {command, url: args.url});
  return Promise.resolve(null);
}};
</script><script>%s</script></head>""" % script)
        self.env['GDK_CORE_DEVICE_EVENTS'] = '1'
        program = self.start(page)
        window = self.window_id()
        cases = [  # target, click, URL, taken by the script
            ('_blank', 'alt', 'https://outside.example/alt', False),
            ('', 'middle', 'https://outside.example/middle', False),
            ('_blank', 'plain', 'https://outside.example/blank', True),
            ('', 'ctrl', 'https://outside.example/ctrl', True),
        ]
        for count, (target, click, url, _) in enumerate(cases, start=1):
            self.run_in_page(f"""const link = document.getElementById('blank');
                link.href = {url!r}; link.target = {target!r}; report('link-ready', {count});""")
            self.recorder.wait_for_result('link-ready', count=count)
            if click == 'alt':
                self.alt_click_bottom(window)
            elif click == 'middle':
                self.click_bottom(window, button=2)
            elif click == 'plain':
                self.click_bottom(window)
            else:
                self.click_bottom(window, click)
            self.recorder.wait_for_result('click', count=count)
        self.settle()
        taken = [url for _, _, url, by_script in cases if by_script]
        self.assertEqual([r['url'] for r in self.recorder.results_for('invoke')], taken)
        self.assertEqual(self.opened_urls(),
                         [url for _, _, url, by_script in cases if not by_script])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(program.stop(), 0)

    def test_window_open_opens_no_window_and_hands_the_url_on(self):
        program = self.start(LINKS_PAGE)
        internal = f'http://127.0.0.1:{os.environ.get("DESK_E2E_PORT", "47831")}/second'
        urls = [internal, 'https://outside.example/window', 'mailto:help@example.com']
        self.run_in_page(f'useOpener({urls!r})')
        self.recorder.wait_for_result('opener-ready')
        window = self.window_id()
        for count in range(1, len(urls) + 1):
            self.click_bottom(window)
            self.assertEqual(self.recorder.wait_for_result('window.open', count=count), 'null')
            self.wait_until(lambda: len(self.opened_urls()) >= count,
                            what=f'xdg-open call {count}')
        self.settle()
        self.assertEqual(self.opened_urls(), urls)
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(program.stop(), 0)

    def test_window_open_without_a_click_hands_the_url_on(self):
        program = self.start(LINKS_PAGE)
        self.run_in_page("""setTimeout(() => report('timer-open',
            String(window.open('https://outside.example/after-timer'))), 200)""")
        self.assertEqual(self.recorder.wait_for_result('timer-open'), 'null')
        self.run_in_page("""(async () => {
            await (await fetch('/second')).text();
            report('fetch-open', String(window.open('https://outside.example/after-fetch')));
        })()""")
        self.assertEqual(self.recorder.wait_for_result('fetch-open'), 'null')
        self.settle()
        self.assertEqual(self.opened_urls(), ['https://outside.example/after-timer',
                                              'https://outside.example/after-fetch'])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(program.stop(), 0)

    # --- downloads ---------------------------------------------------------------------------

    def test_only_blob_downloads_of_the_app_page_are_allowed(self):
        self.recorder.page('/report.txt', 'a file from the app origin', 'text/plain',
                           {'Content-Disposition': 'attachment; filename="report.txt"'})
        program = self.start(DOWNLOAD_PAGE)
        downloads = os.path.join(self.home, 'Downloads')
        self.run_in_page("download('/report.txt', 'report.txt')")
        self.recorder.wait_for_request('/report.txt')
        self.run_in_page("download('data:text/plain,from%20a%20data%20URL', 'data.txt')")
        self.recorder.wait_for_result('clicked', count=2)
        self.settle()
        self.assertFalse(os.path.exists(downloads), 'a refused download made the download folder')
        self.run_in_page(
            "download(URL.createObjectURL(new Blob(['made by the app page'])), 'blob.txt')")
        self.wait_until(lambda: file_text(os.path.join(downloads, 'blob.txt')) ==
                        'made by the app page', what='the blob download in the download folder')
        self.settle()
        self.assertEqual(os.listdir(downloads), ['blob.txt'])
        self.assertEqual(self.recorder.results_for('load'), [{'path': '/'}])
        self.assertEqual(self.opened_urls(), [])
        self.assertEqual(program.stop(), 0)

    def test_a_download_keeps_a_file_of_the_same_name(self):
        downloads = os.path.join(self.home, 'Downloads')
        os.makedirs(downloads)
        with open(os.path.join(downloads, 'report.txt'), 'w') as f:
            f.write('the user\'s own file')
        program = self.start(DOWNLOAD_PAGE)
        for count in (1, 2):
            self.run_in_page(
                f"download(URL.createObjectURL(new Blob(['download {count}'])), 'report.txt')")
            self.wait_until(lambda: file_text(os.path.join(downloads, f'report ({count}).txt')) ==
                            f'download {count}', what=f'download {count} beside the file')
        self.settle()
        self.assertEqual(file_text(os.path.join(downloads, 'report.txt')), 'the user\'s own file')
        self.assertEqual(sorted(os.listdir(downloads)),
                         ['report (1).txt', 'report (2).txt', 'report.txt'])
        self.assertEqual(program.stop(), 0)


if __name__ == '__main__':
    unittest.main()
