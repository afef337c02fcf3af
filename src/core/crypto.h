#pragma once
// SHA-256, Base64, secure random bytes and the comparison of secrets.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/constant_time.h"

namespace qa {

// Lower-case hexadecimal SHA-256 of bytes.
std::string sha256_hex(std::string_view bytes);
// The 32 raw bytes.
std::string sha256_digest(std::string_view bytes);
// The 20 raw bytes; only for protocols that name SHA-1 (the WebSocket handshake).
std::string sha1_digest(std::string_view bytes);

// Incremental SHA-256, for files streamed in chunks.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The raw digest, or lower-case hexadecimal; the object is spent afterwards.
  std::string digest();
  std::string hex_digest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-256 of a whole file; nullopt when it cannot be read.
std::optional<std::string> sha256_file_hex(const std::filesystem::path& path);

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);
// Only alphabet characters and correct padding are accepted.
std::optional<std::string> base64_decode_strict(std::string_view text);
// Characters outside the alphabet are skipped; wrong padding still fails.
std::optional<std::string> base64_decode_lenient(std::string_view text);

// Bytes from the operating system's secure random source; throws on failure.
std::string random_bytes(std::size_t n);

}  // namespace qa
