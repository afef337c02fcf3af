#pragma once
// An in-memory registry for tests: keys exist once created, and each root can be made
// to refuse opening for writing, as HKEY_LOCAL_MACHINE does for a standard user.
// String values live in values(), DWORD values in dwords(); a name asked for with the
// other type is wrong data, as on Windows.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "backend/platform/registry.h"

namespace qa {

class FakeRegistry final : public Registry {
 public:
  using Values = std::map<std::string, std::string>;
  using Dwords = std::map<std::string, std::uint32_t>;

  void create_key(RegistryRoot root, const std::string& path) {
    keys_[{root, path}];
    dwords_[{root, path}];
  }
  Values& values(RegistryRoot root, const std::string& path) { return keys_.at({root, path}); }
  Dwords& dwords(RegistryRoot root, const std::string& path) { return dwords_.at({root, path}); }
  // Opening this root for writing fails with access denied.
  void deny_write(RegistryRoot root) { denied_.insert(root); }

  std::unique_ptr<RegistryKey> open_key(RegistryRoot root, std::string_view path,
                                        RegistryAccess access) override;

 private:
  std::map<std::pair<RegistryRoot, std::string>, Values> keys_;
  std::map<std::pair<RegistryRoot, std::string>, Dwords> dwords_;
  std::set<RegistryRoot> denied_;
};

}  // namespace qa
