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
    // The page's session secret: handed over once in the page that spent the opened
    // address, then kept in this tab's own session storage, which no other origin (no
    // other port either) can read and nothing keeps after the tab.
    var storage = null;
    try { storage = window.sessionStorage; } catch (e) { storage = null; }
    var secret = null;
    var meta = document.querySelector('meta[name="qa-session"]');
    if (meta) {
      secret = meta.getAttribute('content');
      meta.parentNode.removeChild(meta);
      try { storage.setItem('qa_session', secret); } catch (e) { /* this page only */ }
    } else {
      try { secret = storage.getItem('qa_session'); } catch (e) { secret = null; }
    }
    // The spent address leaves the address bar and the history entry.
    if (/[?&]launch=/.test(location.search) && window.history && history.replaceState) {
      history.replaceState(history.state, '', location.pathname + location.hash);
    }

    var fetchOnce = window.fetch.bind(window);
    var Socket = typeof window.WebSocket === 'function' ? window.WebSocket : null;
    function viaHttp(op, args) {
      var headers = { 'Content-Type': 'application/json' };
      if (secret) headers['X-Qa-Session'] = secret;
      return fetchOnce('/api/call/' + encodeURIComponent(op), {
        method: 'POST',
        credentials: 'omit',
        headers: headers,
        body: JSON.stringify(args)
      }).then(function (response) {
        return response.text().then(function (text) {
          if (!response.ok && text.charAt(0) !== '{') throw new Error('HTTP ' + response.status);
          return text;
        });
      });
    }

    // Calls go over one WebSocket once it has shown the secret; until then, and
    // whenever it is down, over HTTP.
    var socket = null;
    var ready = false;
    var waiting = {};
    var nextId = 1;
    var retryAt = 0;
    function openSocket() {
      if (!secret || !Socket || socket || Date.now() < retryAt) return;
      var ws;
      try {
        ws = new Socket('ws://' + location.host + '/api/ws');
      } catch (e) {
        retryAt = Date.now() + 1000;
        return;
      }
      socket = ws;
      ws.onopen = function () { ws.send(JSON.stringify({ session: secret })); };
      ws.onmessage = function (event) {
        var answer;
        try { answer = JSON.parse(event.data); } catch (e) { return; }
        if (answer && answer.ready === true) { ready = true; return; }
        var pending = answer && waiting[answer.id];
        if (!pending) return;
        delete waiting[answer.id];
        pending.resolve(answer);
      };
      ws.onclose = function () {
        socket = null;
        ready = false;
        retryAt = Date.now() + 1000;
        // A call that went out may have run: it is not sent again.
        Object.keys(waiting).forEach(function (id) {
          waiting[id].reject(new Error('与程序的连接已断开'));
          delete waiting[id];
        });
      };
    }
    send = function (op, args) {
      openSocket();
      if (!ready) return viaHttp(op, args);
      var id = nextId++;
      return new Promise(function (resolve, reject) {
        waiting[id] = { resolve: resolve, reject: reject };
        socket.send(JSON.stringify({ id: id, op: op, args: args }));
      });
    };
    openSocket();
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

std::string bridge_answer_json(const BridgeAnswer& answer) { return bridge_answer_text(answer); }

}  // namespace qa
