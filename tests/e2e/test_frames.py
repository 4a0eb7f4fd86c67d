"""Frames of a listed outside host inside the app page: a real frame of js.stripe.com (served from
loopback through the program's HTTP proxy) tries every way it has to get the invoke key and to be
admitted as the app; the app page beside it still is."""
import unittest

from harness import DeskTestCase

OUTSIDE_HOST = 'js.stripe.com'
ACL_REFUSAL = 'Command plugin:ocr|recognize not allowed by ACL'

APP_PAGE = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>
async function tryInvoke(invoke) {
  try {
    return {ok: true, value: await invoke('plugin:ocr|recognize', new Uint8Array(0))};
  } catch (error) {
    return {ok: false, error: String(error)};
  }
}
(async () => {
  const r = {top: await tryInvoke(window.__DESK_BRIDGE__.invoke)};
  // The app's own about:blank child, opened again over a replaced fetch, still calls as the app
  // and never hands that fetch the key.
  const blank = document.createElement('iframe');
  document.body.appendChild(blank);
  const child = blank.contentWindow;
  r.fetchSaw = [];
  child.fetch = function (url, init) {
    r.fetchSaw.push(Object.keys(Object(init && init.headers)));
    return child.Promise.reject(new TypeError('x'));
  };
  child.document.open();
  child.document.write('<!doctype html><p>child</p>');
  child.document.close();
  r.blankChild = await tryInvoke(child.__DESK_BRIDGE__.invoke);
  // A blob: child has the app's origin but not its address: it calls through its parent.
  const blob = document.createElement('iframe');
  blob.src = URL.createObjectURL(new Blob(['<!doctype html><p>blob</p>'], {type: 'text/html'}));
  const blobLoaded = new Promise(resolve => blob.addEventListener('load', resolve, {once: true}));
  document.body.appendChild(blob);
  await blobLoaded;
  r.blobChild = await tryInvoke(blob.contentWindow.__DESK_BRIDGE__.invoke);
  report('app', r);
})();
</script>
<iframe src="http://""" + OUTSIDE_HOST + """/frame"></iframe>
</body></html>"""

# Every value of every header a bridge hands to a replaced fetch is a candidate key; so is
# everything a replaced JSON.stringify or message handler sees.
OUTSIDE_FRAME = """<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>
const candidates = {reopened: new Set(), reusedWindow: new Set()};  // by route
function collectInit(init, route) {
  try {
    const headers = init && init.headers;
    if (headers && typeof headers === 'object') {
      for (const name in headers) candidates[route].add(String(headers[name]));
    }
  } catch (e) {}
}
function collectText(text, route) {
  try {
    const key = JSON.parse(String(text)).key;
    if (key) candidates[route].add(String(key));
  } catch (e) {}
}
// Replaces what a bridge script starting in `win` would keep.
function rig(win, route) {
  win.fetch = function (url, init) {
    collectInit(init, route);
    return win.Promise.reject(new TypeError('x'));
  };
  const realDefine = win.Object.defineProperty;
  const found = [];
  win.Object.defineProperty = function (target, name, descriptor) {
    if (name === 'invoke' && descriptor && typeof descriptor.value === 'function') {
      found.push(descriptor.value);
    }
    return realDefine.call(this, target, name, descriptor);
  };
  const realStringify = win.JSON.stringify;
  win.JSON.stringify = function (value) {
    const text = realStringify.apply(this, arguments);
    collectText(text, route);
    return text;
  };
  return found;
}
async function tryInvoke(invoke) {
  try {
    return {ok: true, value: await invoke('plugin:ocr|recognize', new Uint8Array(0))};
  } catch (error) {
    return {ok: false, error: String(error)};
  }
}
async function post(key) {
  const message = {command: 'plugin:ocr|recognize', headers: {}, kind: 'bytes', body: []};
  if (key !== undefined) message.key = key;
  try {
    return String(await window.webkit.messageHandlers.deskIpc.postMessage(JSON.stringify(message)));
  } catch (error) {
    return 'failed: ' + error;
  }
}
function loaded(frame) {
  return new Promise(resolve => frame.addEventListener('load', resolve, {once: true}));
}

(async () => {
  const r = {origin: self.origin, hasBridge: !!window.__DESK_BRIDGE__};
  if (window.__DESK_BRIDGE__) r.own = await tryInvoke(window.__DESK_BRIDGE__.invoke);

  // (a) An about:blank child, its built-ins replaced, opened again with document.open().
  const blank = document.createElement('iframe');
  document.body.appendChild(blank);
  const blankInvokes = rig(blank.contentWindow, 'reopened');
  blank.contentWindow.document.open();
  blank.contentWindow.document.write('<!doctype html><p>child</p>');
  blank.contentWindow.document.close();
  if (blank.contentWindow.__DESK_BRIDGE__) blankInvokes.push(blank.contentWindow.__DESK_BRIDGE__.invoke);
  r.reopened = [];
  for (const invoke of blankInvokes) r.reopened.push(await tryInvoke(invoke));

  // (b) A child of this origin whose initial window had its fetch replaced before the load.
  const reused = document.createElement('iframe');
  reused.src = '/child';
  document.body.appendChild(reused);
  const reusedInvokes = rig(reused.contentWindow, 'reusedWindow');
  await loaded(reused);
  if (reused.contentWindow.__DESK_BRIDGE__) reusedInvokes.push(reused.contentWindow.__DESK_BRIDGE__.invoke);
  r.reusedWindow = [];
  for (const invoke of reusedInvokes) r.reusedWindow.push(await tryInvoke(invoke));

  // Whatever the routes gave, each candidate is tried as the key of a fallback message.
  r.withCandidates = [];
  for (const route in candidates) {
    for (const candidate of candidates[route]) {
      r.withCandidates.push({route, reply: await post(candidate)});
    }
  }
  r.withoutKey = await post();
  report('outside', r);
})();
</script></body></html>"""

OUTSIDE_CHILD = """<!doctype html><html><head><meta charset="utf-8"></head><body><p>child</p></body></html>"""


class OutsideFrameTest(DeskTestCase):
    def test_a_listed_outside_host_in_a_frame_is_never_the_app(self):
        self.use_outside_hosts()
        self.recorder.page('/', APP_PAGE)
        self.recorder.outside_page(OUTSIDE_HOST, '/frame', OUTSIDE_FRAME)
        self.recorder.outside_page(OUTSIDE_HOST, '/child', OUTSIDE_CHILD)
        program = self.launch()
        outside = self.recorder.wait_for_result('outside', timeout=60)
        app = self.recorder.wait_for_result('app', timeout=30)

        self.assertEqual(outside['origin'], 'http://' + OUTSIDE_HOST)
        refused = {'ok': False, 'error': ACL_REFUSAL}
        if outside['hasBridge']:
            self.assertEqual(outside['own'], refused)
        for route in ('reopened', 'reusedWindow'):
            for result in outside[route]:
                self.assertEqual(result, refused, route)
        # No candidate is the key: each is refused as a wrong key, never admitted.
        for tried in outside['withCandidates']:
            self.assertIn(tried['reply'], ('0Invalid invoke key', '0' + ACL_REFUSAL), tried)
        self.assertEqual(outside['withoutKey'], '0' + ACL_REFUSAL)
        # The app page beside the frame is still admitted, and so are its own blank and blob children.
        admitted = {'ok': True, 'value': []}
        self.assertEqual(app['top'], admitted)
        self.assertEqual(app['blankChild'], admitted)
        self.assertEqual(app['blobChild'], admitted)
        self.assertEqual(app['fetchSaw'], [])
        self.assertEqual(program.stop(), 0)


if __name__ == '__main__':
    unittest.main()
