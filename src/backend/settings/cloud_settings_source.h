#pragma once
// Wires the settings store to the process's cloud client and folders.

#include "backend/runtime/cloud_api.h"
#include "backend/runtime/paths.h"
#include "backend/settings/global_settings_cache.h"
#include "backend/settings/settings_store.h"

namespace qa {

// The cache's source: the client's login test and settings fetch. The client must
// outlive the cache.
GlobalSettingsCache::Source cloud_settings_source(CloudAPI& cloud);

SettingsFiles settings_files(const Paths& paths);

}  // namespace qa
