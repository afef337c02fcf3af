// Test certificates made with the OpenSSL library: a CA kept across runs and a server
// certificate for loopback signed by it.

// windows.h before OpenSSL, which then takes back the names (X509_NAME) wincrypt.h
// defines as macros.
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/tls_files.h"
#include "core/files.h"

namespace qa::net {
namespace {

namespace fs = std::filesystem;

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("TLS files: " + what); }

// Serialises makers of the same folder (tests run as parallel processes).
class FolderLock {
 public:
  explicit FolderLock(const fs::path& dir) {
    const fs::path path = dir / ".tls.lock";
#if defined(_WIN32)
    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED whole{};
    if (file_ == INVALID_HANDLE_VALUE ||
        !LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      fail("cannot lock " + dir.string());
    }
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) fail("cannot lock " + dir.string());
#endif
  }
  ~FolderLock() {
#if defined(_WIN32)
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);  // closing releases the lock
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
#if defined(_WIN32)
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("key generation failed");
  return key;
}

// Written whole under a temporary name and renamed, private to the owner.
void write_pem(const fs::path& path, const std::function<int(BIO*)>& writer) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || writer(bio.get()) != 1) fail("cannot encode " + path.string());
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
#if defined(_WIN32)
  // The folder lies in the user's profile, whose access list already keeps others out.
  try {
    write_file_atomic(path, std::string_view(data, static_cast<std::size_t>(size)));
  } catch (const std::runtime_error&) {
    fail("cannot write " + path.string());
  }
#else
  fs::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write " + tmp.string());
  bool ok = ::write(fd, data, static_cast<size_t>(size)) == size;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    fail("cannot write " + path.string());
  }
#endif
}

void write_key(const fs::path& path, EVP_PKEY* key) {
  write_pem(path, [key](BIO* b) {
    return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

void write_cert(const fs::path& path, X509* cert) {
  write_pem(path, [cert](BIO* b) { return PEM_write_bio_X509(b, cert); });
}

// Read through our own file code, so that a Windows path reaches the file system as
// wide text; OpenSSL parses the bytes from memory.
template <class Ptr, class Parse>
Ptr read_pem(const fs::path& path, Parse parse) {
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes) return nullptr;
  BioPtr bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
  if (!bio) return nullptr;
  return Ptr(parse(bio.get()));
}

KeyPtr read_key(const fs::path& path) {
  return read_pem<KeyPtr>(
      path, [](BIO* b) { return PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr); });
}

CertPtr read_cert(const fs::path& path) {
  return read_pem<CertPtr>(path,
                           [](BIO* b) { return PEM_read_bio_X509(b, nullptr, nullptr, nullptr); });
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) fail("bad certificate extension");
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) fail("cannot add certificate extension");
}

// Fields shared by both certificates; the caller adds extensions and signs.
CertPtr new_cert(EVP_PKEY* key, const char* common_name, long days) {
  CertPtr cert(X509_new());
  if (!cert) fail("out of memory");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random serial");
  serial[0] &= 0x7f;  // a positive number
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  if (bn == nullptr || BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) == nullptr) {
    BN_free(bn);
    fail("cannot set serial");
  }
  BN_free(bn);
  // Back-dated a day so that clocks a little apart still accept it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24L * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("quindle_assistant test"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_pubkey(cert.get(), key);
  return cert;
}

void sign(X509* cert, EVP_PKEY* issuer_key) {
  if (X509_sign(cert, issuer_key, EVP_sha256()) == 0) fail("cannot sign certificate");
}

bool still_valid(X509* cert) {
  return X509_cmp_current_time(X509_get0_notAfter(cert)) > 0 &&
         X509_cmp_current_time(X509_get0_notBefore(cert)) < 0;
}

}  // namespace

TlsFiles ensure_tls_files(const std::string& dir) {
  fs::path folder(dir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) fail("cannot create " + dir);
  FolderLock lock(folder);

  const fs::path ca_cert_path = folder / "ca.pem";
  const fs::path ca_key_path = folder / "ca-key.pem";
  const fs::path cert_path = folder / "server.pem";
  const fs::path key_path = folder / "server-key.pem";

  KeyPtr ca_key = read_key(ca_key_path);
  CertPtr ca_cert = read_cert(ca_cert_path);
  bool ca_usable = ca_key && ca_cert && X509_check_private_key(ca_cert.get(), ca_key.get()) == 1 &&
                   still_valid(ca_cert.get());
  if (!ca_usable) {
    ca_key = new_key();
    ca_cert = new_cert(ca_key.get(), "quindle_assistant test CA", 3650);
    X509_set_issuer_name(ca_cert.get(), X509_get_subject_name(ca_cert.get()));
    add_ext(ca_cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca_cert.get(), ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca_cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
    sign(ca_cert.get(), ca_key.get());
    write_key(ca_key_path, ca_key.get());
    write_cert(ca_cert_path, ca_cert.get());
  }

  KeyPtr key = read_key(key_path);
  CertPtr cert = read_cert(cert_path);
  bool server_usable = ca_usable && key && cert &&
                       X509_check_private_key(cert.get(), key.get()) == 1 &&
                       X509_verify(cert.get(), ca_key.get()) == 1 && still_valid(cert.get());
  if (!server_usable) {
    key = new_key();
    cert = new_cert(key.get(), "localhost", 825);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert.get()));
    add_ext(cert.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), ca_cert.get(), NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), ca_cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(cert.get(), ca_cert.get(), NID_subject_key_identifier, "hash");
    add_ext(cert.get(), ca_cert.get(), NID_authority_key_identifier, "keyid");
    sign(cert.get(), ca_key.get());
    write_key(key_path, key.get());
    write_cert(cert_path, cert.get());
  }
  return {ca_cert_path.string(), cert_path.string(), key_path.string()};
}

}  // namespace qa::net
