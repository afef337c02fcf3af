#pragma once

namespace qa {
// The program's version, sent with device reports and the update check.
inline constexpr const char* APP_VERSION = "1.2.1";
inline constexpr const char* APP_NAME = "OrvessaAI日报助手";
}  // namespace qa
