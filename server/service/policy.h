#pragma once
// What the company decides: the client sends no password, so trust is settled here.

#include <string>

namespace qa::server {

enum class Registration { open, closed, allow_list };
enum class Binding { open, approval };

struct Policy {
  Registration registration = Registration::open;
  Binding binding = Binding::open;
  // Records, device reports, idle statistics and summaries older than this many days
  // are deleted; 0 keeps them.
  int retention_days = 0;
  // The calls that change settings and read device reports without an administrator,
  // for the program's own tests; only ever on loopback.
  bool test_hooks = false;
};

// "open" / "closed" / "allow_list", "open" / "approval"; false for anything else.
bool parse_registration(const std::string& text, Registration& out);
bool parse_binding(const std::string& text, Binding& out);

}  // namespace qa::server
