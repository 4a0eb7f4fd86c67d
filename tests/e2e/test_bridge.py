"""The command bridge from real pages: what the access table refuses, what reaches the extension,
and hostile calls from the app page and from an embedded frame of another origin."""
import unittest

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
        # words (a stand-in extension that does not take the command answers "not found").
        self.assertIn(app['recognize'], [{'ok': True, 'value': []},
                                         {'ok': False, 'error': 'Command recognize not found'}])
        refused(app['huge'], 'Command name too long')

        self.assertEqual(app['wrongKey'], {'status': 400, 'text': 'Invalid invoke key'})
        self.assertEqual(app['noKey'], {'status': 400, 'text': 'Invalid invoke key'})
        self.assertEqual(app['get'], {'status': 405, 'text': 'Method not allowed'})
        self.assertEqual(app['badJson'], {'status': 400, 'text': 'Invalid JSON body'})
        self.assertEqual(app['messageWrongKey'], {'reply': '0Invalid invoke key'})
        self.assertEqual(app['messageNoKey'],
                         {'reply': '0' + ACL.format('plugin:ocr|recognize')})
        self.assertEqual(app['messageMalformed'], {'reply': '0Invalid message'})
        self.assertEqual(app['messageNotText'], {'reply': '0Invalid message'})
        self.assertEqual(app['messageNoCommand'], {'reply': '0Missing command'})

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


if __name__ == '__main__':
    unittest.main()
