#include "backend/platform/registry.h"

namespace qa {

#if !defined(_WIN32)
namespace {

class NoRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> open_key(RegistryRoot, std::string_view, RegistryAccess) override {
    throw RegistryError(RegistryError::NOT_FOUND, "no registry on this system");
  }
};

}  // namespace

Registry& host_registry() {
  static NoRegistry registry;
  return registry;
}
#endif

}  // namespace qa
