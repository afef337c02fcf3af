#include "app/bridge_shim.h"

#include "backend/platform/window_toolkit.h"
#include "core/json.h"
#include "core/text.h"

namespace qa {
namespace {

// config: {transport, token, ops}. Everything the page could tamper with later
// (fetch, the message handler) is taken once, now, before any page script runs.
constexpr std::string_view kShim = R"JS((function (config) {
  'use strict';
  // Only the front end's own pages: the window's injection matches hosts, not ports.
  if (config.origin && location.protocol + '//' + location.host !== config.origin) return;
  var token = config.token;

  // The answer comes as JSON text; a channel that hands over the parsed value works too.
  function settle(text) {
    var answer = text;
    try {
      if (typeof text === 'string') answer = JSON.parse(text);
    } catch (e) {
      throw new Error('桥接应答无法解析');
    }
    if (answer && answer.ok === true) return answer.result;
    throw new Error(answer && typeof answer.error === 'string' ? answer.error : '桥接应答无效');
  }

  var send;
  if (config.transport === 'window') {
    var handler = window.webkit.messageHandlers.qaBridge;
    send = function (op, args) {
      return handler.postMessage({ token: token, op: op, args: args });
    };
  } else {
    var fetchOnce = window.fetch.bind(window);
    send = function (op, args) {
      return fetchOnce('/api/call/' + encodeURIComponent(op), {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args)
      }).then(function (response) {
        return response.text().then(function (text) {
          if (!response.ok && text.charAt(0) !== '{') throw new Error('HTTP ' + response.status);
          return text;
        });
      });
    };
  }

  function operation(op) {
    return function () {
      var args = Array.prototype.slice.call(arguments);
      // Left-out trailing arguments take the operation's defaults.
      while (args.length > 0 && args[args.length - 1] === undefined) args.pop();
      return Promise.resolve()
        .then(function () { return send(op, args); })
        .then(settle);
    };
  }

  var api = {};
  config.ops.forEach(function (op) { api[op] = operation(op); });
  Object.defineProperty(window, 'desktopApi', { value: Object.freeze(api), enumerable: true });
  Object.defineProperty(window, 'desktopApiTransport', { value: config.transport, enumerable: true });
})()JS";

// JSON as a script literal inside HTML: no "</script", no "<!--", and the two line
// separators that older engines do not accept inside a string.
std::string script_literal(const Json& value) {
  std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  text = replace_all(text, "<", "\\u003c");
  text = replace_all(text, ">", "\\u003e");
  return replace_all(text, "&", "\\u0026");
}

}  // namespace

std::string_view transport_name(BridgeTransport transport) {
  return transport == BridgeTransport::window ? "window" : "browser";
}

std::string bridge_script(BridgeTransport transport, const std::vector<std::string>& ops,
                          std::string_view token, std::string_view origin) {
  Json config = {
      {"transport", transport_name(transport)}, {"token", std::string(token)}, {"ops", ops}};
  if (!origin.empty()) config["origin"] = std::string(origin);
  return std::string(kShim) + script_literal(config) + ");\n";
}

std::string bridge_answer_json(const BridgeAnswer& answer) {
  return bridge_answer_text(answer.ok, answer.result, answer.error);
}

}  // namespace qa
