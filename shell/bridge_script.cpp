#include "shell/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace shell {

namespace {

// Runs at document start, before any page script, so the built-ins it keeps are the real ones.
// Objects that carry the key have no prototype: no page-defined getter or toJSON ever sees them.
constexpr std::string_view TEMPLATE = R"js((function () {
  'use strict';
  var KEY = @KEY@, APP_ORIGIN = @ORIGIN@, OS = @OS@;
  var SCHEME_URL = @SCHEME@ + '://localhost/', KEY_HEADER = @KEY_HEADER@;
  var LENGTH_HEADER = @LENGTH_HEADER@, HANDLER = @HANDLER@;
  var w = window;
  var fetchFn = w.fetch, PromiseCtor = w.Promise, stringify = JSON.stringify, parse = JSON.parse;
  var create = Object.create, keys = Object.keys, define = Object.defineProperty;
  var freeze = Object.freeze, U8 = Uint8Array, AB = ArrayBuffer, isView = ArrayBuffer.isView;
  var arrayFrom = Array.from, encode = encodeURIComponent, toText = String;
  var trusted = w.top === w && w.location.origin === APP_ORIGIN;
  var handlers = w.webkit && w.webkit.messageHandlers;
  var handler = handlers && handlers[HANDLER];
  var post = handler ? handler.postMessage.bind(handler) : null;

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

  function settle(ok, text, resolve, reject) {
    if (!ok) return reject(text);
    try { resolve(parse(text)); } catch (e) { reject(toText(e)); }
  }

  function viaScheme(command, bytes, payload, headers) {
    var sent = create(null);
    for (var name in headers) sent[name] = headers[name];
    sent['content-type'] = bytes ? 'application/octet-stream' : 'application/json';
    if (bytes) sent[LENGTH_HEADER] = toText(bytes.byteLength);
    sent[KEY_HEADER] = KEY;
    var init = create(null);
    init.method = 'POST';
    init.headers = sent;
    init.body = bytes || stringify(payload === undefined ? null : payload);
    return fetchFn(SCHEME_URL + encode(command), init);
  }

  function viaMessage(command, bytes, payload, headers, resolve, reject) {
    if (!post) return reject('The command bridge is not available');
    var message = create(null);
    message.command = command;
    if (trusted) message.key = KEY;
    message.headers = headers;
    message.kind = bytes ? 'bytes' : 'json';
    message.body = bytes ? arrayFrom(bytes) : (payload === undefined ? null : payload);
    post(stringify(message)).then(function (reply) {
      reply = toText(reply);
      settle(reply.charAt(0) === '1', reply.slice(1), resolve, reject);
    }, function (error) { reject(toText(error && error.message || error)); });
  }

  function invoke(command, payload, options) {
    command = toText(command);
    var bytes = bytesOf(payload), headers = headersOf(options);
    return new PromiseCtor(function (resolve, reject) {
      viaScheme(command, bytes, payload, headers).then(function (response) {
        response.text().then(function (text) {
          settle(response.ok, text, resolve, reject);
        }, function (error) { reject(toText(error)); });
      }, function () {
        viaMessage(command, bytes, payload, headers, resolve, reject);
      });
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

void fill(std::string& text, std::string_view name, std::string_view value) {
  auto at = text.find(name);
  if (at != std::string::npos) text.replace(at, name.size(), nlohmann::json(value).dump());
}

}  // namespace

std::string make_bridge_script(const InvokeKey& key, std::string_view app_origin) {
  std::string script(TEMPLATE);
  fill(script, "@KEY@", key.text);
  fill(script, "@ORIGIN@", app_origin);
  fill(script, "@OS@", BRIDGE_OS_NAME);
  fill(script, "@SCHEME@", BRIDGE_SCHEME);
  fill(script, "@KEY_HEADER@", INVOKE_KEY_HEADER);
  fill(script, "@LENGTH_HEADER@", BODY_LENGTH_HEADER);
  fill(script, "@HANDLER@", BRIDGE_MESSAGE_HANDLER);
  return script;
}

}  // namespace shell
