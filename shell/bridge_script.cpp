#include "shell/bridge_script.hpp"

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace shell {

namespace {

// The event the page's bridge hands a call to the bridge's world with, and the one the answer
// comes back with. Both are dispatched on the frame's document, which only its own origin reaches.
constexpr std::string_view CALL_EVENT = "desk-bridge-call";
constexpr std::string_view REPLY_EVENT = "desk-bridge-reply";

// Every frame, the page's world. It does NOT always run before the page's scripts:
// document.open() on a window runs it again over whatever page code replaced there, and a
// frame's initial window, reused for the first page of its origin, keeps what page code set on
// it before the load. So it holds nothing secret and trusts nothing it captured.
// Objects it hands on have no prototype: no page-defined getter sees them.
constexpr std::string_view PAGE_TEMPLATE = R"js((function () {
  'use strict';
  var OS = @OS@, HANDLER = @HANDLER@, CALL_EVENT = @CALL_EVENT@, REPLY_EVENT = @REPLY_EVENT@;
  var w = window, d = w.document;
  var PromiseCtor = w.Promise, EventCtor = w.CustomEvent, stringify = JSON.stringify;
  var parse = JSON.parse, create = Object.create, keys = Object.keys;
  var define = Object.defineProperty, freeze = Object.freeze, U8 = Uint8Array, AB = ArrayBuffer;
  var isView = ArrayBuffer.isView, arrayFrom = Array.from, toText = String;
  var listen = EventTarget.prototype.addEventListener;
  var unlisten = EventTarget.prototype.removeEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var handlers = w.webkit && w.webkit.messageHandlers;
  var handler = handlers && handlers[HANDLER];
  var post = handler ? handler.postMessage.bind(handler) : null;
  var instance = toText(Math.random()).slice(2) + ':', calls = 0;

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

  // Hands the call to the bridge's world in this document; false when there is none here.
  function viaBridgeWorld(call, resolve, reject) {
    var id = instance + (++calls);
    call.id = id;
    function onReply(event) {
      var reply = event.detail;
      if (!reply || reply.id !== id) return;
      unlisten.call(d, REPLY_EVENT, onReply);
      settle(reply.ok === true, toText(reply.text), resolve, reject);
    }
    listen.call(d, REPLY_EVENT, onReply);
    var init = create(null);
    init.detail = call;
    init.cancelable = true;
    if (!dispatch.call(d, new EventCtor(CALL_EVENT, init))) return true;
    unlisten.call(d, REPLY_EVENT, onReply);
    return false;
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
      if (parent) return parent.invoke(command, payload, options).then(resolve, reject);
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
// nor replace anything here, however late this runs: the world's globals are its own. It reads
// a call from the page only as a copy the engine made for this world.
constexpr std::string_view KEYED_TEMPLATE = R"js((function () {
  'use strict';
  var KEY = @KEY@, APP_ORIGIN = @ORIGIN@;
  var SCHEME_URL = @SCHEME@ + '://localhost/?', KEY_HEADER = @KEY_HEADER@;
  var LENGTH_HEADER = @LENGTH_HEADER@, HANDLER = @HANDLER@;
  var CALL_EVENT = @CALL_EVENT@, REPLY_EVENT = @REPLY_EVENT@;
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

  function onCall(event) {
    var call = event.detail;
    if (event.defaultPrevented || !call || typeof call.id !== 'string' ||
        typeof call.command !== 'string' ||
        (call.bytes ? !(call.bytes instanceof U8) : typeof call.text !== 'string')) {
      return;
    }
    event.preventDefault();
    var target = event.currentTarget;
    function answer(ok, text) {
      var detail = {id: call.id, ok: ok, text: text};
      target.dispatchEvent(new w.CustomEvent(REPLY_EVENT, {detail: detail}));
    }
    viaScheme(call).then(function (response) {
      response.text().then(function (text) {
        answer(response.ok, text);
      }, function (error) { answer(false, errorText(error)); });
    }, function () {
      viaMessage(call, answer);
    });
  }

  w.document.addEventListener(CALL_EVENT, onCall);
})();
)js";

void fill(std::string& text, std::string_view name, std::string_view value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
    auto quoted = nlohmann::json(value).dump();
    text.replace(at, name.size(), quoted);
    at += quoted.size();
  }
}

std::string filled(std::string_view source, const InvokeKey& key, std::string_view app_origin) {
  std::string script(source);
  fill(script, "@KEY@", key.text);
  fill(script, "@ORIGIN@", app_origin);
  fill(script, "@OS@", BRIDGE_OS_NAME);
  fill(script, "@SCHEME@", BRIDGE_SCHEME);
  fill(script, "@KEY_HEADER@", INVOKE_KEY_HEADER);
  fill(script, "@LENGTH_HEADER@", BODY_LENGTH_HEADER);
  fill(script, "@HANDLER@", BRIDGE_MESSAGE_HANDLER);
  fill(script, "@CALL_EVENT@", CALL_EVENT);
  fill(script, "@REPLY_EVENT@", REPLY_EVENT);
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

BridgeScripts make_bridge_scripts(const InvokeKey& key, std::string_view app_origin) {
  BridgeScripts scripts;
  scripts.page = filled(PAGE_TEMPLATE, InvokeKey{}, "");
  if (app_origin.empty()) return scripts;
  scripts.keyed = filled(KEYED_TEMPLATE, key, app_origin);
  scripts.keyed_url_pattern = url_pattern_of_host(app_origin);
  return scripts;
}

}  // namespace shell
