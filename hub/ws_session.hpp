// One WebSocket at /hub. Included only by server.cpp: it brings Beast, which is slow to compile.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "hub_state.hpp"

namespace hub {

// Takes over a socket whose request asked for the WebSocket upgrade, answers the handshake and
// serves the connection until it closes. The slot counts it against its address meanwhile.
void start_ws_session(boost::asio::ip::tcp::socket socket,
                      boost::beast::http::request<boost::beast::http::string_body> request, Hub& hub,
                      ConnectionSlot slot);

}  // namespace hub
