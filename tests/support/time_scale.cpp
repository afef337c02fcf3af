#include "support/time_scale.h"

#include <cstdlib>

#include "core/environment.h"

namespace qa::test {

double time_scale() {
  const auto text = environment_text("QA_TEST_TIME_SCALE");
  if (!text) return 1.0;
  char* end = nullptr;
  const double factor = std::strtod(text->c_str(), &end);
  // Nothing shortens the limits: a typo must not make a quiet run flaky.
  return end != text->c_str() && factor > 1.0 ? factor : 1.0;
}

}  // namespace qa::test
