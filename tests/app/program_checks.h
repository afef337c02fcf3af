#pragma once
// What tests of the real program look at from outside: the cloud stand-in's records and
// the test display.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "backend/capture/png.h"
#include "backend/platform/screen.h"
#include "core/files.h"

namespace qa::test {

inline long long count_records(const std::filesystem::path& db_file) {
  sqlite3* db = nullptr;
  long long count = -1;
  if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM activity_logs", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

// A screenshot of the test's display, kept beside the build for people to look at.
inline void keep_screenshot(const std::string& name) {
  try {
    PixelFrame image = host_screen_backend().main_screen->grab_main_screen();
    const std::filesystem::path dir = std::filesystem::path(QA_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(dir);
    write_file(dir / name, encode_png(std::move(image)));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "screenshot: " << e.what();
  }
}

}  // namespace qa::test
