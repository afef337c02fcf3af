#pragma once
// The one script that gives the page window.desktopApi, before any page script runs:
// one function per operation, positional arguments in, a Promise of the result out,
// rejected with an Error carrying the dispatcher's text when the call failed. Two
// transports carry the calls: the window's native message channel (each message
// carries the run's secret token, which only the script's closure knows) and browser
// mode's own server: a WebSocket, with HTTP as the fallback, each carrying the page's
// session secret.

#include <string>
#include <string_view>
#include <vector>

#include "api/desktop_api/api_dispatcher.h"

namespace qa {

enum class BridgeTransport { window, browser };

// "window" or "browser", as the page sees it in window.desktopApiTransport.
std::string_view transport_name(BridgeTransport transport);

// The script, with ops and token embedded as JSON texts that cannot end the script or
// the <script> element around it. With an origin (scheme://host[:port]), a page of any
// other origin is left without the bridge.
std::string bridge_script(BridgeTransport transport, const std::vector<std::string>& ops,
                          std::string_view token, std::string_view origin = {});

// The answer text both transports hand to the script: {"ok":true,"result":...} or
// {"ok":false,"error":"..."}.
std::string bridge_answer_json(const BridgeAnswer& answer);

}  // namespace qa
