#pragma once

#include <functional>
#include <string>

namespace qa {

// Takes one status line for the user; the recorder passes its status-line operation.
using StatusSink = std::function<void(const std::string&)>;

}  // namespace qa
