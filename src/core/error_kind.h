#pragma once
// The kind of a failure as error texts name it: the exception's C++ type, with this
// program's namespace left out ("std::invalid_argument", "ScreenCaptureError").

#include <exception>
#include <string>

namespace qa {

std::string error_kind_name(const std::exception& e);

}  // namespace qa
