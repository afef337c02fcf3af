#pragma once
// Certificates for a loopback server: a CA made once and reused, and a server
// certificate for 127.0.0.1 and localhost signed by it.

#include <string>

namespace qa::net {

struct TlsFiles {
  std::string ca_cert;      // ca.pem (its key beside it, ca-key.pem)
  std::string server_cert;  // server.pem
  std::string server_key;   // server-key.pem
};
// Makes what is missing in dir and returns the paths. Throws on failure.
TlsFiles ensure_tls_files(const std::string& dir);

}  // namespace qa::net
