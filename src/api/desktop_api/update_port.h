#pragma once
// The update manager as the API uses it. UpdateAdapter serves it from the updater's
// UpdateManager, or anything shaped like it.

#include <optional>
#include <string>

#include "core/json.h"

namespace qa {

class UpdatePort {
 public:
  virtual ~UpdatePort() = default;
  // Throws when the skip state cannot be written.
  virtual void save_skip_version(const std::string& version) = 0;
  virtual bool is_version_skipped(const std::string& version) = 0;
  virtual void set_update_info(Json info) = 0;
  virtual std::optional<Json> get_update_info() = 0;
  virtual Json start_download(const Json& update_info) = 0;
  virtual Json get_progress() = 0;
  virtual Json verify_and_install() = 0;
};

template <class Manager>
class UpdateAdapter final : public UpdatePort {
 public:
  explicit UpdateAdapter(Manager& manager) : m_(manager) {}
  void save_skip_version(const std::string& version) override { m_.save_skip_version(version); }
  bool is_version_skipped(const std::string& version) override {
    return m_.is_version_skipped(version);
  }
  void set_update_info(Json info) override { m_.set_update_info(std::move(info)); }
  std::optional<Json> get_update_info() override { return m_.get_update_info(); }
  Json start_download(const Json& update_info) override { return m_.start_download(update_info); }
  Json get_progress() override { return m_.get_progress(); }
  Json verify_and_install() override { return m_.verify_and_install(); }

 private:
  Manager& m_;
};

}  // namespace qa
