#include "backend/settings/cloud_settings_source.h"

namespace qa {

GlobalSettingsCache::Source cloud_settings_source(CloudAPI& cloud) {
  return {[&cloud] { return cloud.is_logged_in(); }, [&cloud] { return cloud.get_settings(); }};
}

SettingsFiles settings_files(const Paths& paths) {
  return {paths.CONFIG_PATH, paths.INTEGRATIONS_PATH, paths.LOG_DIR};
}

}  // namespace qa
