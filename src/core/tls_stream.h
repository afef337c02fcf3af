#pragma once
// The server side of TLS as a filter between a socket's bytes and the plain text, so a
// non-blocking loop can run it: what arrives goes in, what is to be sent comes out.

#include <memory>
#include <string>
#include <string_view>

namespace qa::net {

// A certificate chain and its key, loaded once and shared by every connection.
class TlsServerContext {
 public:
  // Throws std::runtime_error when the files cannot be loaded or do not match.
  TlsServerContext(const std::string& cert_chain_file, const std::string& key_file);
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext&) = delete;
  TlsServerContext& operator=(const TlsServerContext&) = delete;

 private:
  friend class TlsStream;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TlsStream {
 public:
  explicit TlsStream(const TlsServerContext& context);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Takes bytes from the peer: the plain text they hold is appended to `plain`, and what
  // the handshake must answer to `wire`. False once the session has failed or the peer
  // closed it.
  bool receive(std::string_view bytes, std::string& plain, std::string& wire);
  // Appends the sealed form of `plain` to `wire` (held back until the handshake ends).
  bool send(std::string_view plain, std::string& wire);
  // Appends the notice that ends the session.
  void close(std::string& wire);

 private:
  bool pump(std::string& wire);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qa::net
