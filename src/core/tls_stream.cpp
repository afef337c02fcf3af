#include "core/tls_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace qa::net {

struct TlsServerContext::Impl {
  SSL_CTX* ctx = nullptr;
};

TlsServerContext::TlsServerContext(const std::string& cert_chain_file, const std::string& key_file)
    : impl_(std::make_unique<Impl>()) {
  impl_->ctx = SSL_CTX_new(TLS_server_method());
  if (impl_->ctx == nullptr) throw std::runtime_error("TLS: no context");
  SSL_CTX_set_min_proto_version(impl_->ctx, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(impl_->ctx, cert_chain_file.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(impl_->ctx, key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(impl_->ctx) != 1) {
    ERR_clear_error();
    SSL_CTX_free(impl_->ctx);
    throw std::runtime_error("TLS: cannot load " + cert_chain_file + " and " + key_file);
  }
}

TlsServerContext::~TlsServerContext() { SSL_CTX_free(impl_->ctx); }

struct TlsStream::Impl {
  SSL* ssl = nullptr;
  BIO* in = nullptr;   // the peer's bytes, owned by ssl
  BIO* out = nullptr;  // ours to send, owned by ssl
  std::string held;    // plain text written before the handshake ended
  bool failed = false;
};

TlsStream::TlsStream(const TlsServerContext& context) : impl_(std::make_unique<Impl>()) {
  impl_->ssl = SSL_new(context.impl_->ctx);
  impl_->in = BIO_new(BIO_s_mem());
  impl_->out = BIO_new(BIO_s_mem());
  if (impl_->ssl == nullptr || impl_->in == nullptr || impl_->out == nullptr) {
    BIO_free(impl_->in);
    BIO_free(impl_->out);
    impl_->in = impl_->out = nullptr;
    impl_->failed = true;
    return;
  }
  SSL_set_bio(impl_->ssl, impl_->in, impl_->out);
  SSL_set_accept_state(impl_->ssl);
}

TlsStream::~TlsStream() {
  SSL_free(impl_->ssl);
  ERR_clear_error();
}

bool TlsStream::pump(std::string& wire) {
  char chunk[16 * 1024];
  for (int n; (n = BIO_read(impl_->out, chunk, sizeof chunk)) > 0;)
    wire.append(chunk, static_cast<std::size_t>(n));
  return !impl_->failed;
}

bool TlsStream::receive(std::string_view bytes, std::string& plain, std::string& wire) {
  if (impl_->failed) return false;
  if (!bytes.empty() && BIO_write(impl_->in, bytes.data(), static_cast<int>(bytes.size())) <= 0) {
    impl_->failed = true;
    return false;
  }
  if (!SSL_is_init_finished(impl_->ssl)) {
    const int rc = SSL_do_handshake(impl_->ssl);
    if (rc != 1) {
      const int err = SSL_get_error(impl_->ssl, rc);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) impl_->failed = true;
      ERR_clear_error();
      pump(wire);  // an alert for the peer, or the next handshake flight
      return !impl_->failed;
    }
    if (!impl_->held.empty() && !send(std::exchange(impl_->held, std::string()), wire))
      return false;
  }
  char chunk[16 * 1024];
  for (;;) {
    const int n = SSL_read(impl_->ssl, chunk, sizeof chunk);
    if (n > 0) {
      plain.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    const int err = SSL_get_error(impl_->ssl, n);
    ERR_clear_error();
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) impl_->failed = true;
    break;
  }
  pump(wire);
  return !impl_->failed;
}

bool TlsStream::send(std::string_view plain, std::string& wire) {
  if (impl_->failed) return false;
  if (!SSL_is_init_finished(impl_->ssl)) {
    impl_->held.append(plain);
    return true;
  }
  while (!plain.empty()) {
    const int n = SSL_write(impl_->ssl, plain.data(),
                            static_cast<int>(std::min<std::size_t>(plain.size(), 1 << 20)));
    if (n <= 0) {
      ERR_clear_error();
      impl_->failed = true;
      return false;
    }
    plain.remove_prefix(static_cast<std::size_t>(n));
  }
  return pump(wire);
}

void TlsStream::close(std::string& wire) {
  if (impl_->failed || !SSL_is_init_finished(impl_->ssl)) return;
  SSL_shutdown(impl_->ssl);
  ERR_clear_error();
  pump(wire);
}

}  // namespace qa::net
