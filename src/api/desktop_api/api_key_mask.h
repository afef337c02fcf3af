#pragma once
// How the settings view shows the Ark API key.

#include <string>
#include <string_view>

namespace qa {

// "" for no key. Otherwise eight "*" followed by the key's last four characters when
// the key has at least 12, else eight "*" alone: the mask has a fixed length, so it
// tells that a key is set (and lets the user recognise it) without telling its length
// or more than four of its characters.
std::string mask_api_key(std::string_view key);

}  // namespace qa
