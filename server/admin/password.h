#pragma once
// Administrators' passwords: Argon2id (libsodium) in its self-describing string form,
// so the cost can be raised later without losing the hashes made before.

#include <cstddef>
#include <string>
#include <string_view>

namespace qa::server {

struct PasswordCost {
  unsigned long long ops;
  std::size_t mem;  // bytes
};
// libsodium's "interactive" limits: about 64 MiB and a few tenths of a second.
PasswordCost interactive_cost();
// The smallest cost libsodium takes, for tests.
PasswordCost lowest_cost();

// Throws std::runtime_error when libsodium cannot work (out of memory).
std::string hash_password(std::string_view password, const PasswordCost& cost);
bool verify_password(const std::string& hash, std::string_view password);
// Spends about the time of one verification, so an unknown name answers as slowly as
// a wrong password.
void verify_nothing(const PasswordCost& cost);

// The reason a new password is refused, "" when it is acceptable.
std::string password_problem(std::string_view password);

// n random bytes as lower-case hex.
std::string random_token(std::size_t n);

}  // namespace qa::server
