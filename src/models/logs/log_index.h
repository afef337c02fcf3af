#pragma once
// Finds and reads the local activity files that older installations left behind.
// Everything here only reads.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/time.h"

namespace qa {

// What the folder list depends on: the log folder and the user's home folder.
struct LogFolders {
  std::filesystem::path log_dir;
  std::filesystem::path home;
};

// One activity file read in full.
struct LogEntry {
  std::string id;  // file name without ".json"
  std::filesystem::path path;
  TimePoint dt;
  std::string display_time;  // "%Y-%m-%d %H:%M:%S", local
  std::string day;           // "%Y-%m-%d", local
  std::string analysis;
  std::string api_error;
  std::string model;
  std::string trigger;
  bool manual_capture = false;
};

// The log folder, then the macOS data folder's "log" when that is another folder.
std::vector<std::filesystem::path> candidate_log_dirs(const LogFolders& folders);

// "activity_*.json" files of one folder in name order; empty when it does not exist.
std::vector<std::filesystem::path> iter_activity_log_paths(const std::filesystem::path& log_dir);
// The same over every candidate folder, in candidate order.
std::vector<std::filesystem::path> iter_activity_log_paths(const LogFolders& folders);

// A non-blank ISO 8601 string ("Z" means UTC, no offset means local); else nullopt.
std::optional<TimePoint> parse_recorded_at(const Json& value);

// (description, error text) of a file's object.
std::pair<std::string, std::string> behavior_from_log_data(const Json& data);

std::optional<LogEntry> log_entry_from_path(const std::filesystem::path& path);

// Identifiers are "activity_" plus [A-Za-z0-9_.-]+, so none can name a path outside the
// candidate folders; anything else gives nullopt without touching the disk.
bool is_valid_log_entry_id(std::string_view entry_id);
std::optional<LogEntry> load_log_entry_by_id(const LogFolders& folders, std::string_view entry_id);

// (year, month) delta months away; month is 1..12.
std::pair<int, int> add_month(int year, int month, int delta);

}  // namespace qa
