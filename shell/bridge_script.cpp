/*
 * Builds the command bridge's two page scripts from text templates by putting JSON string literals
 * in place of @NAME@ placeholders, and derives the address pattern the keyed script is registered
 * under. The page script relays each invoke call over a message channel, which it opens by
 * dispatching a cancelable connect event; the keyed script claims the channel by cancelling that
 * event. The keyed script posts each call to the custom scheme with the key header, and falls back
 * to a script message. Where no channel is claimed, the page script uses a same-origin parent's
 * bridge, then a keyless script message.
 */
#include "shell/bridge_script.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace shell {

namespace {

// The event that hands the bridge's world in a document one end of a message channel, over
// which the page's bridge then sends its calls (a byte body copied once, then moved) and gets the
// answers. It is dispatched on the frame's document, which only the frame's own origin reaches.
constexpr std::string_view CONNECT_EVENT = "desk-bridge-connect";

// Every frame, the page's world. It does NOT always run before the page's scripts:
// document.open() on a window runs it again over whatever page code replaced there, and a
// frame's initial window, reused for the first page of its origin, keeps what page code set on
// it before the load. So it holds nothing secret and trusts nothing it captured.
// Objects it hands on have no prototype: no page-defined getter sees them.
constexpr std::string_view PAGE_TEMPLATE = R"js((function () {
  'use strict';
  var OS = @OS@, HANDLER = @HANDLER@, CONNECT_EVENT = @CONNECT_EVENT@;
  var w = window, d = w.document;
  var PromiseCtor = w.Promise, EventCtor = w.MessageEvent, Channel = w.MessageChannel;
  var stringify = JSON.stringify;
  var parse = JSON.parse, create = Object.create, keys = Object.keys;
  var define = Object.defineProperty, freeze = Object.freeze, U8 = Uint8Array, AB = ArrayBuffer;
  var isView = ArrayBuffer.isView, arrayFrom = Array.from, toText = String;
  var listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var send = MessagePort.prototype.postMessage, start = MessagePort.prototype.start;
  var handlers = w.webkit && w.webkit.messageHandlers;
  var handler = handlers && handlers[HANDLER];
  var post = handler ? handler.postMessage.bind(handler) : null;
  var port = null, calls = 0, pending = create(null);

  function bytesOf(payload) {
    if (payload instanceof AB) return new U8(payload);
    if (isView(payload)) return new U8(payload.buffer, payload.byteOffset, payload.byteLength);
    return null;
  }

  function headersOf(options) {
    var out = create(null);
    var given = options && options.headers;
    if (given && typeof given === 'object') {
      var names = keys(given);
      for (var i = 0; i < names.length; i++) {
        out[toText(names[i]).toLowerCase()] = toText(given[names[i]]);
      }
    }
    return out;
  }

  function errorText(error) {
    return toText(error && error.message || error);
  }

  function settle(ok, text, resolve, reject) {
    if (!ok) return reject(text);
    try { resolve(parse(text)); } catch (e) { reject(toText(e)); }
  }

  function onReply(event) {
    var reply = event.data;
    var call = reply && pending[reply.id];
    if (!call) return;
    delete pending[reply.id];
    settle(reply.ok === true, toText(reply.text), call.resolve, call.reject);
  }

  // The channel to the bridge's world in this document; null when there is none here.
  function channel() {
    if (port) return port;
    var pair = new Channel();
    var init = create(null);
    init.ports = [pair.port2];
    init.cancelable = true;
    if (dispatch.call(d, new EventCtor(CONNECT_EVENT, init))) return null;
    port = pair.port1;
    listen.call(port, 'message', onReply);
    start.call(port);
    return port;
  }

  function viaBridgeWorld(call, resolve, reject) {
    var to = channel();
    if (!to) return false;
    var sent = create(null), moved = [];
    sent.id = ++calls;
    sent.command = call.command;
    sent.headers = call.headers;
    if (call.bytes) {
      sent.bytes = call.bytes.slice();
      moved.push(sent.bytes.buffer);
    } else {
      sent.text = call.text;
    }
    var waiting = create(null);
    waiting.resolve = resolve;
    waiting.reject = reject;
    pending[sent.id] = waiting;
    try {
      send.call(to, sent, moved);
    } catch (e) {
      delete pending[sent.id];
      reject(toText(e));
    }
    return true;
  }

  // A frame of the parent's origin (about:blank, srcdoc) calls as its parent does.
  function parentBridge() {
    try {
      var parent = w.parent;
      if (parent === w) return null;
      var bridge = parent.__DESK_BRIDGE__;
      return bridge && typeof bridge.invoke === 'function' ? bridge : null;
    } catch (e) {
      return null;
    }
  }

  function viaMessage(call, resolve, reject) {
    if (!post) return reject('The command bridge is not available');
    var message = create(null);
    message.command = call.command;
    message.headers = call.headers;
    message.kind = call.bytes ? 'bytes' : 'json';
    var text;
    try {
      message.body = call.bytes ? arrayFrom(call.bytes) : parse(call.text);
      text = stringify(message);
    } catch (e) {
      return reject(toText(e));
    }
    post(text).then(function (reply) {
      reply = toText(reply);
      settle(reply.charAt(0) === '1', reply.slice(1), resolve, reject);
    }, function (error) { reject(errorText(error)); });
  }

  function invoke(command, payload, options) {
    var call = create(null);
    call.command = toText(command);
    call.headers = headersOf(options);
    call.bytes = bytesOf(payload);
    return new PromiseCtor(function (resolve, reject) {
      if (!call.bytes) {
        try {
          call.text = stringify(payload === undefined ? null : payload);
        } catch (e) {
          return reject(toText(e));
        }
        if (typeof call.text !== 'string') call.text = 'null';
      }
      if (viaBridgeWorld(call, resolve, reject)) return;
      var parent = parentBridge();
      if (parent) {
        var again = create(null);
        again.headers = call.headers;
        return parent.invoke(call.command, call.bytes || parse(call.text), again)
            .then(resolve, reject);
      }
      viaMessage(call, resolve, reject);
    });
  }

  var bridge = create(null);
  define(bridge, 'invoke', { value: invoke, enumerable: true });
  define(bridge, 'os', { value: OS, enumerable: true });
  try {
    define(w, '__DESK_BRIDGE__', { value: freeze(bridge) });
  } catch (e) {}
})();
)js";

// The bridge's own script world, documents of the app's origin only. Page code can neither see
// nor replace anything here, however late this runs: the world's globals are its own. It reads a
// call from the page only as a message the engine rebuilt in this world.
constexpr std::string_view KEYED_TEMPLATE = R"js((function () {
  'use strict';
  var KEY = @KEY@, APP_ORIGIN = @ORIGIN@;
  var SCHEME_URL = @SCHEME@ + '://localhost/?', KEY_HEADER = @KEY_HEADER@;
  var LENGTH_HEADER = @LENGTH_HEADER@, HANDLER = @HANDLER@;
  var CONNECT_EVENT = @CONNECT_EVENT@;
  var w = window;
  // The address matched the app's origin; the document's own origin must too (a sandboxed
  // document has an opaque one).
  if (w.origin !== APP_ORIGIN) return;
  var fetchFn = w.fetch, stringify = JSON.stringify, parse = JSON.parse, keys = Object.keys;
  var U8 = Uint8Array, arrayFrom = Array.from, encode = encodeURIComponent, toText = String;
  var trusted = w.top === w;
  var handlers = w.webkit && w.webkit.messageHandlers;
  var handler = handlers && handlers[HANDLER];
  var post = handler ? handler.postMessage.bind(handler) : null;

  function errorText(error) {
    return toText(error && error.message || error);
  }

  function headersOf(given) {
    var out = {};
    if (given && typeof given === 'object') {
      var names = keys(given);
      for (var i = 0; i < names.length; i++) {
        if (typeof given[names[i]] === 'string') out[toText(names[i])] = given[names[i]];
      }
    }
    return out;
  }

  function viaScheme(call) {
    var headers = headersOf(call.headers);
    headers['content-type'] = call.bytes ? 'application/octet-stream' : 'application/json';
    if (call.bytes) headers[LENGTH_HEADER] = toText(call.bytes.byteLength);
    headers[KEY_HEADER] = KEY;
    return fetchFn(SCHEME_URL + encode(call.command),
                   {method: 'POST', headers: headers, body: call.bytes || call.text});
  }

  function viaMessage(call, answer) {
    if (!post) return answer(false, 'The command bridge is not available');
    var message = {command: call.command};
    if (trusted) message.key = KEY;
    message.headers = headersOf(call.headers);
    message.kind = call.bytes ? 'bytes' : 'json';
    var text;
    try {
      message.body = call.bytes ? arrayFrom(call.bytes) : parse(call.text);
      text = stringify(message);
    } catch (e) {
      return answer(false, toText(e));
    }
    post(text).then(function (reply) {
      reply = toText(reply);
      answer(reply.charAt(0) === '1', reply.slice(1));
    }, function (error) { answer(false, errorText(error)); });
  }

  function onCall(port, call) {
    if (!call || typeof call.id !== 'number' || typeof call.command !== 'string' ||
        (call.bytes ? !(call.bytes instanceof U8) : typeof call.text !== 'string')) {
      return;
    }
    function answer(ok, text) {
      port.postMessage({id: call.id, ok: ok, text: text});
    }
    viaScheme(call).then(function (response) {
      response.text().then(function (text) {
        answer(response.ok, text);
      }, function (error) { answer(false, errorText(error)); });
    }, function () {
      viaMessage(call, answer);
    });
  }

  function onConnect(event) {
    var ports = event.ports;
    if (event.defaultPrevented || !ports || ports.length !== 1) return;
    event.preventDefault();
    var port = ports[0];
    port.addEventListener('message', function (message) { onCall(port, message.data); });
    port.start();
  }

  w.document.addEventListener(CONNECT_EVENT, onConnect);
})();
)js";

// Replaces each occurrence of name with value written as a JSON string, which is also a JavaScript
// string literal, so quotes, backslashes and control characters in value come out escaped; for
// example "var OS = @OS@" becomes "var OS = \"linux\"". The search resumes after the inserted
// text, so a value that itself contains name is not substituted again and the loop ends.
// nlohmann's dump throws on a value that is not valid UTF-8.
void fill(std::string& text, std::string_view name, std::string_view value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    auto quoted = nlohmann::json(value).dump();
    text.replace(at, name.size(), quoted);
    at += quoted.size();
  }
}

// Fills every placeholder that either template uses; a placeholder missing from a template is
// simply not found and leaves the text unchanged. PAGE_TEMPLATE holds only @OS@, @HANDLER@ and
// @CONNECT_EVENT@, so the key and origin passed for it are never written into the page script.
std::string filled(std::string_view source, const InvokeKey& key, std::string_view app_origin) {
  std::string script(source);
  fill(script, "@KEY@", key.text);
  fill(script, "@ORIGIN@", app_origin);
  fill(script, "@OS@", BRIDGE_OS_NAME);
  // Only the keyed template uses @SCHEME@, @KEY_HEADER@ and @LENGTH_HEADER@: its fetch goes to
  // "<scheme>://localhost/?" followed by the URL-encoded command, with the key and, for byte
  // bodies, the body length as headers.
  fill(script, "@SCHEME@", BRIDGE_SCHEME);
  fill(script, "@KEY_HEADER@", INVOKE_KEY_HEADER);
  fill(script, "@LENGTH_HEADER@", BODY_LENGTH_HEADER);
  // Both templates look the handler up under window.webkit.messageHandlers; a script that finds no
  // such handler keeps post as null and rejects any call that reaches its message path.
  fill(script, "@HANDLER@", BRIDGE_MESSAGE_HANDLER);
  // Both scripts must get this same name: the page script dispatches the event on its document
  // with a new port, and the keyed script listens for it there.
  fill(script, "@CONNECT_EVENT@", CONNECT_EVENT);
  return script;
}

// The engine's user-content URL patterns have no port: the pattern takes the origin's scheme and
// host, and the script itself checks the port.
std::string url_pattern_of_host(std::string_view origin) {
  auto parsed = boost::urls::parse_uri(origin);
  if (!parsed) return std::string(origin) + "/*";
  return std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host()) + "/*";
}

}  // namespace

// Always builds the page script. The keyed script and its pattern are built only for a non-empty
// app origin, and stay empty strings otherwise.
BridgeScripts make_bridge_scripts(const InvokeKey& key, std::string_view app_origin) {
  BridgeScripts scripts;
  // The page script is built with a default key and an empty origin, because it runs in every
  // frame's page world and its template has no slot for either.
  scripts.page = filled(PAGE_TEMPLATE, InvokeKey{}, "");
  if (app_origin.empty()) return scripts;
  // The keyed script gets the run's key and the full origin, port included, which it compares with
  // window.origin before it installs its connect listener.
  scripts.keyed = filled(KEYED_TEMPLATE, key, app_origin);
  // The engine injects the keyed script into documents that match this pattern; documents on
  // another port of the same host receive it too, and leave at its origin check.
  scripts.keyed_url_pattern = url_pattern_of_host(app_origin);
  return scripts;
}

}  // namespace shell
