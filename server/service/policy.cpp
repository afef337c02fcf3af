#include "server/service/policy.h"

namespace qa::server {

bool parse_registration(const std::string& text, Registration& out) {
  if (text == "open")
    out = Registration::open;
  else if (text == "closed")
    out = Registration::closed;
  else if (text == "allow_list")
    out = Registration::allow_list;
  else
    return false;
  return true;
}

bool parse_binding(const std::string& text, Binding& out) {
  if (text == "open")
    out = Binding::open;
  else if (text == "approval")
    out = Binding::approval;
  else
    return false;
  return true;
}

}  // namespace qa::server
