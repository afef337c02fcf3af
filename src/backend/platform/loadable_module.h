#pragma once
// A shared library opened at run time, for the parts of the program that need a
// desktop toolkit (the window, the tray): the engine and a headless run never load
// those libraries, and a machine without them gets a message instead of a program
// that cannot start.

#include <filesystem>
#include <string>

namespace qa {

class LoadableModule {
 public:
  LoadableModule() = default;
  // Opens the library; on failure the module stays closed and error() says why, in the
  // loader's own words.
  explicit LoadableModule(const std::filesystem::path& file);
  ~LoadableModule();
  LoadableModule(LoadableModule&& other) noexcept;
  LoadableModule& operator=(LoadableModule&& other) noexcept;
  LoadableModule(const LoadableModule&) = delete;
  LoadableModule& operator=(const LoadableModule&) = delete;

  bool is_open() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  // The address of an exported symbol, or nullptr (and error() says why).
  void* symbol(const char* name);
  template <class Fn>
  Fn* function(const char* name) {
    return reinterpret_cast<Fn*>(symbol(name));
  }

 private:
  void close();

  void* handle_ = nullptr;
  std::string error_;
};

// The system's loader, behind LoadableModule: nullptr on failure with the loader's text
// in error.
void* open_module_file(const std::filesystem::path& file, std::string& error);
void* find_module_symbol(void* handle, const char* name, std::string& error);

// The file name of a module in the form of this system: name + ".so", ".dll", ".dylib".
std::string module_file_name(const std::string& name);

}  // namespace qa
