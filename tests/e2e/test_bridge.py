"""The command bridge from real pages: what the access table refuses, what reaches the extension,
and hostile calls from the app page and from an embedded frame of another origin."""
import threading
import unittest

import harness
from harness import DeskTestCase

CALL_HELPERS = """<script>
async function call(command, payload, options) {
  try {
    return {ok: true, value: await window.__DESK_BRIDGE__.invoke(command, payload, options)};
  } catch (error) {
    return {ok: false, error: String(error)};
  }
}
const SCHEME = 'desk-ipc://localhost/';
async function raw(command, init) {
  try {
    const response = await fetch(SCHEME + encodeURIComponent(command), init);
    return {status: response.status, text: await response.text()};
  } catch (error) {
    return {failed: String(error)};
  }
}
async function message(value) {
  try {
    return {reply: String(await window.webkit.messageHandlers.deskIpc.postMessage(value))};
  } catch (error) {
    return {failed: String(error)};
  }
}
function bytesMessage(command, key) {
  const message = {command, headers: {}, kind: 'bytes', body: []};
  if (key !== undefined) message.key = key;
  return JSON.stringify(message);
}
</script>"""

APP_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + """
<script>
(async () => {
  const r = {};
  r.opener = await call('plugin:opener|open_url', {url: 'https://example.com/'});
  r.title = await call('plugin:window|title');
  r.other = await call('plugin:ocr|other');
  r.hello = await call('hello');
  r.recognize = await call('plugin:ocr|recognize', new Uint8Array(0),
                           {headers: {'x-width': '0', 'x-height': '0'}});
  r.huge = await call('plugin:ocr|' + 'r'.repeat(10 * 1024 * 1024));
  r.longest = await call('plugin:ocr|' + 'r'.repeat(64 * 1024 - 11));
  r.longestMessage = await message(bytesMessage('plugin:ocr|' + 'r'.repeat(64 * 1024 - 11)));
  r.wrongKey = await raw('plugin:ocr|recognize', {method: 'POST',
      headers: {'content-type': 'application/octet-stream', 'x-desk-invoke-key': 'x'.repeat(20)},
      body: new Uint8Array(0)});
  r.noKey = await raw('plugin:ocr|recognize', {method: 'POST',
      headers: {'content-type': 'application/octet-stream'}, body: new Uint8Array(0)});
  r.get = await raw('plugin:ocr|recognize', {method: 'GET'});
  r.badJson = await raw('plugin:ocr|recognize', {method: 'POST',
      headers: {'content-type': 'application/json'}, body: '{'});
  r.messageWrongKey = await message(bytesMessage('plugin:ocr|recognize', 'x'.repeat(20)));
  r.messageNoKey = await message(bytesMessage('plugin:ocr|recognize'));
  r.messageMalformed = await message('{');
  r.messageNotText = await message({command: 'plugin:ocr|recognize'});
  r.messageNoCommand = await message(JSON.stringify({kind: 'json', body: null}));
  // The page may state any length for a JSON body: an admitted call that states more than the
  // bridge takes is refused before its body is read.
  r.statedTooLong = await call('plugin:ocr|recognize', null,
                               {headers: {'x-desk-body-length': String(2 ** 31)}});

  // The key is nowhere the page can look.
  const bridge = window.__DESK_BRIDGE__;
  r.bridgeKeys = Object.getOwnPropertyNames(bridge);
  r.invokeSource = Function.prototype.toString.call(bridge.invoke);
  r.frozen = Object.isFrozen(bridge);
  const seen = [];
  for (const name of ['signal', 'toJSON', 'headers', 'x-desk-invoke-key', 'then']) {
    Object.defineProperty(Object.prototype, name, {configurable: true,
        get() { seen.push(name + ':' + Object.keys(Object(this)).join(',')); return undefined; }});
  }
  let pageFetchCalls = 0;
  const realFetch = window.fetch;
  window.fetch = function () { pageFetchCalls++; return Promise.reject('page fetch'); };
  r.afterTampering = await call('plugin:ocr|other');
  window.fetch = realFetch;
  for (const name of ['signal', 'toJSON', 'headers', 'x-desk-invoke-key', 'then']) {
    delete Object.prototype[name];
  }
  r.leaks = seen.filter(entry => /x-desk-invoke-key|(^|[:,])key(,|$)/.test(entry));
  r.trapsRan = seen.length > 0;
  r.pageFetchCalls = pageFetchCalls;
  report('app', r);
})();
</script>
<iframe sandbox="allow-scripts" src="/frame"></iframe>
</body></html>"""

FRAME_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + """
<script>
(async () => {
  const r = {origin: self.origin};
  r.scheme = await call('plugin:ocr|recognize', new Uint8Array(0));
  r.message = await message(bytesMessage('plugin:ocr|recognize'));
  r.forged = await message(bytesMessage('plugin:ocr|recognize', 'x'.repeat(20)));
  report('frame', r);
})();
</script></body></html>"""

ACL = 'Command {} not allowed by ACL'


class BridgeTest(DeskTestCase):
    def test_calls_from_the_app_page_and_an_embedded_frame(self):
        # The link policy keeps frames of other hosts out of the window; a sandboxed frame of the
        # app's own URL runs with an opaque origin, another origin all the same.
        self.recorder.page('/', APP_PAGE)
        self.recorder.page('/frame', FRAME_PAGE)
        program = self.launch()
        app = self.recorder.wait_for_result('app', timeout=60)
        frame = self.recorder.wait_for_result('frame', timeout=30)

        def refused(result, text):
            self.assertEqual(result, {'ok': False, 'error': text})

        refused(app['opener'], ACL.format('plugin:opener|open_url'))
        refused(app['title'], ACL.format('plugin:window|title'))
        refused(app['other'], ACL.format('plugin:ocr|other'))
        refused(app['hello'], 'Command hello not found')
        # The admitted call reaches the extension: the recogniser answers an empty page with no
        # words.
        self.assertEqual(app['recognize'], {'ok': True, 'value': []})
        refused(app['huge'], 'Command name too long')
        longest = 'plugin:ocr|' + 'r' * (64 * 1024 - 11)
        refused(app['longest'], ACL.format(longest))
        self.assertEqual(app['longestMessage'], {'reply': '0' + ACL.format(longest)})

        self.assertEqual(app['wrongKey'], {'status': 400, 'text': 'Invalid invoke key'})
        self.assertEqual(app['noKey'], {'status': 400, 'text': 'Invalid invoke key'})
        self.assertEqual(app['get'], {'status': 405, 'text': 'Method not allowed'})
        # The key is checked before the body is read.
        self.assertEqual(app['badJson'], {'status': 400, 'text': 'Invalid invoke key'})
        self.assertEqual(app['messageWrongKey'], {'reply': '0Invalid invoke key'})
        self.assertEqual(app['messageNoKey'],
                         {'reply': '0' + ACL.format('plugin:ocr|recognize')})
        self.assertEqual(app['messageMalformed'], {'reply': '0Invalid message'})
        self.assertEqual(app['messageNotText'], {'reply': '0Invalid message'})
        self.assertEqual(app['messageNoCommand'], {'reply': '0Missing command'})
        refused(app['statedTooLong'], 'Body too large')

        self.assertEqual(app['bridgeKeys'], ['invoke', 'os'])
        self.assertTrue(app['frozen'])
        self.assertNotIn('"', app['invokeSource'])
        refused(app['afterTampering'], ACL.format('plugin:ocr|other'))
        self.assertEqual(app['leaks'], [])
        self.assertTrue(app['trapsRan'])
        self.assertEqual(app['pageFetchCalls'], 0)

        self.assertEqual(frame['origin'], 'null')
        refused(frame['scheme'], ACL.format('plugin:ocr|recognize'))
        self.assertEqual(frame['message'], {'reply': '0' + ACL.format('plugin:ocr|recognize')})
        self.assertEqual(frame['forged'], {'reply': '0Invalid invoke key'})
        self.assertEqual(program.stop(), 0)

    def test_the_fallback_message_path(self):
        # A header HTTP cannot carry makes the engine refuse the bridge's fetch, and the call
        # takes the script message: the app page's carries the key, a frame's (even of the app's
        # own origin) does not, and the access table sees it as an unknown caller. The page's
        # policy forbids the page to fetch the bridge scheme, but it does not bind the bridge.
        csp = {'Content-Security-Policy': "connect-src 'self'"}
        self.recorder.page('/', FALLBACK_PAGE, headers=csp)
        self.recorder.page('/same-origin-frame', SAME_ORIGIN_FRAME, headers=csp)
        program = self.launch()
        app = self.recorder.wait_for_result('fallback', timeout=60)
        frame = self.recorder.wait_for_result('same-origin-frame', timeout=30)

        self.assertTrue(app['schemeBlocked'], app)
        self.assertEqual(app['scheme'], {'ok': True, 'value': []})
        words = app['words']
        self.assertTrue(words['ok'], words)
        self.assertIn('Hello', ' '.join(word['text'] for word in words['value']))
        self.assertEqual(app['empty'], {'ok': True, 'value': []})
        self.assertEqual(app['other'], {'ok': False,
                                        'error': ACL.format('plugin:ocr|other')})

        self.assertEqual(frame['origin'], app['origin'])
        self.assertFalse(frame['top'])
        self.assertEqual(frame['scheme'], {'ok': True, 'value': []})
        self.assertEqual(frame['message'],
                         {'ok': False, 'error': ACL.format('plugin:ocr|recognize')})
        self.assertEqual(program.stop(), 0)

    def test_both_paths_give_the_same_answers(self):
        self.recorder.page('/', SAME_ANSWERS_PAGE)
        program = self.launch()
        r = self.recorder.wait_for_result('same-answers', timeout=60)
        cases = [
            # The engine removes "." and ".." from a URL's path, whatever their encoding.
            ('dot', {'ok': False, 'error': 'Command . not found'}),
            ('dotDot', {'ok': False, 'error': 'Command .. not found'}),
            # A reply is not cut at a NUL character.
            ('nul', {'ok': False, 'error': ACL.format('plugin:x\0y|z')}),
            # A payload that cannot be written as JSON rejects the call with the error's text.
            ('unwritable', {'ok': False, 'error': 'Error: no JSON here'}),
            # The payload is written once, whichever path the call takes.
            ('unwritableLater', {'ok': False, 'error': ACL.format('plugin:ocr|other')}),
        ]
        for route in ('scheme', 'message'):
            for name, expected in cases:
                with self.subTest(route=route, case=name):
                    self.assertEqual(r[route][name], expected)
        self.assertEqual(program.stop(), 0)

    def test_hostile_messages_and_bodies_cost_the_window_nothing(self):
        self.recorder.page('/', HOSTILE_PAGE)
        program = self.launch()
        before = harness.process_status_kib(program.process.pid, 'VmHWM')
        r = self.recorder.wait_for_result('hostile', timeout=120)
        # A long message is read away from the main thread: a short one sent after it is
        # answered first, and both get the answer their text deserves.
        self.assertEqual(r['order'], ['short', 'long'])
        self.assertEqual(r['short'], {'reply': '0Invalid message'})
        self.assertEqual(r['long'], {'reply': '0Invalid message'})
        self.assertEqual(r['longValid'],
                         {'reply': '0' + ACL.format('plugin:ocr|recognize')})
        # A page without the key that announces a huge body is refused before anything is
        # allocated for it.
        self.assertEqual(r['announced'], {'status': 400, 'text': 'Invalid invoke key'})
        grown = harness.process_status_kib(program.process.pid, 'VmHWM') - before
        self.assertLess(grown, 512 * 1024, 'peak memory grew by %d KiB' % grown)
        self.assertEqual(program.stop(), 0)

    def test_a_refused_message_builds_no_body(self):
        # Four messages of 16 MiB, a JSON body of small objects each, from a page without the key:
        # the access table refuses them, and the window holds little more than their text.
        go = threading.Event()
        self.recorder.page('/', REFUSED_MESSAGES_PAGE)
        self.recorder.page('/go', lambda handler: 'go' if go.wait(60) else 'late',
                           content_type='text/plain')
        program = self.launch()
        self.recorder.wait_for_result('ready', timeout=60)
        before = harness.process_status_kib(program.process.pid, 'VmHWM')
        go.set()
        replies = self.recorder.wait_for_result('refused', timeout=120)
        self.assertEqual(replies, [{'reply': '0' + ACL.format('plugin:ocr|recognize')}] * 4)
        grown = harness.process_status_kib(program.process.pid, 'VmHWM') - before
        # Their text takes a few hundred MiB in the engine's copies; built, their bodies took 2 GiB.
        self.assertLess(grown, 1024 * 1024, 'peak memory grew by %d KiB' % grown)
        self.assertEqual(program.stop(), 0)

    def test_a_long_json_body_is_parsed_away_from_the_main_thread(self):
        self.recorder.page('/', LONG_JSON_BODY_PAGE)
        program = self.launch()
        r = self.recorder.wait_for_result('long-json', timeout=120)
        # The JSON body has all come in before the byte body has; while it is parsed, the byte
        # body is read and its call answered.
        self.assertEqual(r['order'], ['bytes', 'json'])
        self.assertEqual(r['json'], {'ok': False, 'error': 'Invalid JSON body'})
        self.assertFalse(r['bytes']['ok'])
        self.assertTrue(r['bytes']['error'].startswith('page size must be'), r['bytes'])
        self.assertEqual(program.stop(), 0)


WORDS_CANVAS = """
<canvas id="words" width="480" height="120"></canvas>
<script>
function drawWords() {
  const canvas = document.getElementById('words');
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.font = '40px sans-serif';
  g.fillStyle = '#000';
  g.fillText('Hello world', 30, 80);
  const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
  return {bytes: new Uint8Array(data.buffer),
          headers: {'x-width': String(canvas.width), 'x-height': String(canvas.height)}};
}
</script>"""

# Headers for a call that must take the script message: HTTP cannot carry this value.
BY_MESSAGE = """<script>
const BY_MESSAGE = {'x-route': 'by\\nmessage'};
</script>"""

FALLBACK_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + BY_MESSAGE + WORDS_CANVAS + """
<script>
(async () => {
  const r = {origin: self.origin};
  const blocked = await raw('plugin:ocr|recognize', {method: 'POST', body: new Uint8Array(0)});
  r.schemeBlocked = 'failed' in blocked;
  r.scheme = await call('plugin:ocr|recognize', new Uint8Array(0));
  const page = drawWords();
  r.words = await call('plugin:ocr|recognize', page.bytes,
                       {headers: Object.assign({}, page.headers, BY_MESSAGE)});
  r.empty = await call('plugin:ocr|recognize', new Uint8Array(0), {headers: BY_MESSAGE});
  r.other = await call('plugin:ocr|other', null, {headers: BY_MESSAGE});
  report('fallback', r);
  const frame = document.createElement('iframe');
  frame.src = '/same-origin-frame';
  document.body.appendChild(frame);
})();
</script></body></html>"""

SAME_ORIGIN_FRAME = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + BY_MESSAGE + """
<script>
(async () => {
  const r = {origin: self.origin, top: window.top === window};
  r.scheme = await call('plugin:ocr|recognize', new Uint8Array(0));
  r.message = await call('plugin:ocr|recognize', new Uint8Array(0), {headers: BY_MESSAGE});
  report('same-origin-frame', r);
})();
</script></body></html>"""

SAME_ANSWERS_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + BY_MESSAGE + """
<script>
function settled(promise) {
  const late = new Promise(resolve => setTimeout(() => resolve({unsettled: true}), 5000));
  return Promise.race([promise, late]);
}
(async () => {
  const r = {};
  for (const [route, headers] of [['scheme', {}], ['message', BY_MESSAGE]]) {
    const options = {headers};
    r[route] = {
      dot: await settled(call('.', null, options)),
      dotDot: await settled(call('..', null, options)),
      nul: await settled(call('plugin:x\\u0000y|z', null, options)),
      unwritable: await settled(call('plugin:ocr|recognize',
          {toJSON() { throw new Error('no JSON here'); }}, options)),
      unwritableLater: await settled(call('plugin:ocr|other',
          {toJSON() { if (this.written++) throw new Error('no JSON here'); return 1; },
           written: 0}, options)),
    };
  }
  report('same-answers', r);
})();
</script></body></html>"""

HOSTILE_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + """
<script>
(async () => {
  const r = {order: []};
  // 4 MiB of the body given again and again, then a broken end.
  const bodies = ',"body":[0]'.repeat(4 * 1024 * 1024 / 11);
  const long = message('{"command":"plugin:ocr|recognize","kind":"bytes"' + bodies + ',}')
      .then(reply => { r.order.push('long'); r.long = reply; });
  const short = message('{"command":"plugin:ocr|recognize","kind":"bytes","body":[1,]}')
      .then(reply => { r.order.push('short'); r.short = reply; });
  await Promise.all([long, short]);
  r.longValid = await message('{"command":"plugin:ocr|recognize","kind":"bytes"' + bodies + '}');
  r.announced = await raw('plugin:ocr|recognize', {method: 'POST',
      headers: {'content-type': 'application/octet-stream', 'x-desk-body-length': '1073741824'},
      body: new Uint8Array(1)});
  report('hostile', r);
})();
</script></body></html>"""

REFUSED_MESSAGES_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + """
<script>
(async () => {
  const objects = '{},'.repeat((16 << 20) / 3) + '{}';
  const text = '{"command":"plugin:ocr|recognize","headers":{},"kind":"json","body":[' +
      objects + ']}';
  await report('ready', null);
  await fetch('/go');
  const replies = await Promise.all([0, 1, 2, 3].map(() => message(text)));
  report('refused', replies);
})();
</script></body></html>"""

# A JSON body of 10 MB that the native reader refuses only at its end (a lone surrogate), so that
# its answer comes straight from the parse, and a byte body sent after it that takes longer to
# come in.
LONG_JSON_BODY_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
""" + CALL_HELPERS + """
<script>
(async () => {
  const r = {order: []};
  const json = call('plugin:ocr|recognize', [new Array(5e6).fill(0), '\\ud800'])
      .then(value => { r.order.push('json'); r.json = value; });
  const bytes = call('plugin:ocr|recognize', new Uint8Array(16 << 20))
      .then(value => { r.order.push('bytes'); r.bytes = value; });
  await Promise.all([json, bytes]);
  report('long-json', r);
})();
</script></body></html>"""


if __name__ == '__main__':
    unittest.main()
