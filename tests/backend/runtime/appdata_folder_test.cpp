// The Windows data folder from a user folder outside the ANSI code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "backend/runtime/host_facts.h"
#include "backend/runtime/paths.h"
#include "core/environment.h"
#include "core/path_text.h"

#if defined(_WIN32)
#include "core/wide_text.h"
#endif

namespace qa {
namespace {

namespace fs = std::filesystem;

// Windows' C runtime keeps its own copy of the environment: _wputenv_s changes that
// copy and the process's, wide, as a user's real APPDATA arrives.
class ScopedAppdata {
 public:
  explicit ScopedAppdata(const std::optional<std::string>& value)
      : old_(environment_text("APPDATA")) {
    set(value);
  }
  ~ScopedAppdata() { set(old_); }
  ScopedAppdata(const ScopedAppdata&) = delete;
  ScopedAppdata& operator=(const ScopedAppdata&) = delete;

 private:
  static void set(const std::optional<std::string>& value) {
#if defined(_WIN32)
    _wputenv_s(L"APPDATA", value ? to_wide(*value).c_str() : L"");  // "" removes it
#else
    if (value) {
      setenv("APPDATA", value->c_str(), 1);
    } else {
      unsetenv("APPDATA");
    }
#endif
  }
  std::optional<std::string> old_;
};

TEST(AppdataFolder, ChineseUserFolderGivesTheDataFolderUnderIt) {
  const std::string roaming = "C:\\Users\\张三\\AppData\\Roaming";
  ScopedAppdata appdata(roaming);
  RunEnvironment env = host_run_environment();
  EXPECT_EQ(env.appdata, roaming);
  env.platform = PlatformKind::windows;
  env.packaged = true;
  const fs::path data = compute_paths(env).DATA_DIR;
  EXPECT_EQ(path_utf8(data),
            roaming + static_cast<char>(fs::path::preferred_separator) + "WexmoorActivity");
#if defined(_WIN32)
  EXPECT_EQ(data.wstring(), L"C:\\Users\\张三\\AppData\\Roaming\\WexmoorActivity");
#endif
}

TEST(AppdataFolder, UnsetAppdataFallsBackToTheShellsRoamingFolderOnWindows) {
  ScopedAppdata appdata(std::nullopt);
  const std::optional<std::string> folder = appdata_folder();
#if defined(_WIN32)
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(folder->ends_with("\\AppData\\Roaming")) << *folder;
#else
  EXPECT_EQ(folder, std::nullopt);
#endif
}

}  // namespace
}  // namespace qa
