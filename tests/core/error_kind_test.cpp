#include "core/error_kind.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace qa {

struct KindTestError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace {

TEST(ErrorKindName, NamesTheDynamicTypeWithoutOurNamespace) {
  const std::invalid_argument invalid("x");
  const std::out_of_range range("x");
  const std::bad_alloc no_memory;
  const KindTestError ours("x");
  const std::pair<const std::exception*, const char*> cases[] = {
      {&invalid, "std::invalid_argument"},
      {&range, "std::out_of_range"},
      {&no_memory, "std::bad_alloc"},
      {&ours, "KindTestError"},
  };
  for (const auto& [e, name] : cases) EXPECT_EQ(error_kind_name(*e), name);
}

}  // namespace
}  // namespace qa
