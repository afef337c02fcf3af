#include "server/admin/password.h"

#include <sodium.h>

#include <stdexcept>

#include "core/text.h"

namespace qa::server {
namespace {

void ready() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

PasswordCost interactive_cost() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost lowest_cost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string hash_password(std::string_view password, const PasswordCost& cost) {
  ready();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops, cost.mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("cannot hash the password (out of memory)");
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  ready();
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_nothing(const PasswordCost& cost) {
  static const std::string kDecoy = hash_password("decoy password that matches nothing", cost);
  (void)verify_password(kDecoy, "");
}

std::string password_problem(std::string_view password) {
  if (!utf8_valid(password)) return "not valid UTF-8 text";
  if (utf8_length(password) < 10) return "at least 10 characters are needed";
  if (password.size() > 1024) return "longer than 1024 bytes";
  return "";
}

std::string random_token(std::size_t n) {
  ready();
  std::string bytes(n, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return hex_lower(bytes);
}

}  // namespace qa::server
