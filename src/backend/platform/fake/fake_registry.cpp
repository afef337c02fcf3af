#include "backend/platform/fake/fake_registry.h"

namespace qa {
namespace {

// ERROR_INVALID_DATA: the value exists with another type.
constexpr long kWrongType = 13;

template <class Wanted, class Other>
typename Wanted::mapped_type lookup(const Wanted& wanted, const Other& other,
                                    std::string_view name) {
  auto it = wanted.find(std::string(name));
  if (it != wanted.end()) return it->second;
  if (other.count(std::string(name)) != 0) throw RegistryError(kWrongType, "wrong value type");
  throw RegistryError(RegistryError::NOT_FOUND, "value not found");
}

class FakeKey final : public RegistryKey {
 public:
  FakeKey(FakeRegistry::Values& values, FakeRegistry::Dwords& dwords)
      : values_(values), dwords_(dwords) {}

  std::string query_string(std::string_view name) override {
    return lookup(values_, dwords_, name);
  }
  std::uint32_t query_dword(std::string_view name) override {
    return lookup(dwords_, values_, name);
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
  FakeRegistry::Dwords& dwords_;
};

}  // namespace

std::unique_ptr<RegistryKey> FakeRegistry::open_key(RegistryRoot root, std::string_view path,
                                                    RegistryAccess access) {
  if (access == RegistryAccess::set_value && denied_.count(root) != 0) {
    throw RegistryError(RegistryError::ACCESS_DENIED, "access denied");
  }
  auto it = keys_.find({root, std::string(path)});
  if (it == keys_.end()) throw RegistryError(RegistryError::NOT_FOUND, "key not found");
  return std::make_unique<FakeKey>(it->second, dwords_.at(it->first));
}

}  // namespace qa
