#include "backend/platform/loadable_module.h"

namespace qa {

LoadableModule::LoadableModule(const std::filesystem::path& file) {
  handle_ = open_module_file(file, error_);
}

LoadableModule::~LoadableModule() { close(); }

LoadableModule::LoadableModule(LoadableModule&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
  other.handle_ = nullptr;
}

LoadableModule& LoadableModule::operator=(LoadableModule&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

// Toolkit libraries register types and start threads that cannot be unloaded safely:
// a module stays mapped until the process ends.
void LoadableModule::close() { handle_ = nullptr; }

void* LoadableModule::symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  return find_module_symbol(handle_, name, error_);
}

}  // namespace qa
