#include "backend/platform/fake/fake_registry.h"

namespace qa {
namespace {

class FakeKey final : public RegistryKey {
 public:
  explicit FakeKey(FakeRegistry::Values& values) : values_(values) {}

  std::string query_string(std::string_view name) override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) throw RegistryError(RegistryError::NOT_FOUND, "value not found");
    return it->second;
  }
  void set_string(std::string_view name, std::string_view data) override {
    values_[std::string(name)] = std::string(data);
  }
  void delete_value(std::string_view name) override {
    if (values_.erase(std::string(name)) == 0) {
      throw RegistryError(RegistryError::NOT_FOUND, "value not found");
    }
  }

 private:
  FakeRegistry::Values& values_;
};

}  // namespace

std::unique_ptr<RegistryKey> FakeRegistry::open_key(RegistryRoot root, std::string_view path,
                                                    RegistryAccess access) {
  if (access == RegistryAccess::set_value && denied_.count(root) != 0) {
    throw RegistryError(RegistryError::ACCESS_DENIED, "access denied");
  }
  auto it = keys_.find({root, std::string(path)});
  if (it == keys_.end()) throw RegistryError(RegistryError::NOT_FOUND, "key not found");
  return std::make_unique<FakeKey>(it->second);
}

}  // namespace qa
