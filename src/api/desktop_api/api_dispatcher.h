#pragma once
// Calls an operation by name with the JSON arguments the page sent, the way the bridge
// does: positional arguments (a list) or named ones (an object), the declared default
// for an optional argument that was left out, and one JSON answer. An operation that
// fails without producing a result becomes an error answer that the bridge hands to
// the calling script instead of a value.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/platform/window.h"
#include "core/json.h"

namespace qa {

struct ApiParam {
  std::string name;
  std::optional<Json> default_value;  // nullopt: the caller must give it
};

struct ApiOperation {
  std::string name;
  std::vector<ApiParam> params;
  // Gets exactly one value per parameter, in declaration order.
  std::function<Json(const std::vector<Json>& args)> run;
};

ApiParam required_arg(std::string name);
ApiParam optional_arg(std::string name, Json default_value);

class ApiDispatcher {
 public:
  // Replaces an operation of the same name.
  void add(ApiOperation op);
  // The shapes the operation groups register with: no, one or two arguments. The
  // group's function is called straight from the operation, with no hop between.
  template <class Fn>
  void add(std::string name, Fn run) {
    add({std::move(name), {}, [run = std::move(run)](const std::vector<Json>&) { return run(); }});
  }
  template <class Fn>
  void add(std::string name, ApiParam param, Fn run) {
    add({std::move(name), {std::move(param)}, [run = std::move(run)](const std::vector<Json>& a) {
           return run(a[0]);
         }});
  }
  template <class Fn>
  void add(std::string name, ApiParam first, ApiParam second, Fn run) {
    add({std::move(name),
         {std::move(first), std::move(second)},
         [run = std::move(run)](const std::vector<Json>& a) { return run(a[0], a[1]); }});
  }
  bool has(std::string_view name) const;
  const ApiOperation* find(std::string_view name) const;
  // Names in the order they were first added.
  std::vector<std::string> names() const;

  // args: a list of positional values, an object of named values, or null for none.
  // Never throws.
  BridgeAnswer call(std::string_view name, const Json& args) const;

 private:
  std::vector<std::string> order_;
  std::map<std::string, ApiOperation, std::less<>> ops_;
};

// Binds the arguments to the parameters; throws std::invalid_argument with a message
// naming the problem (unknown operation argument, missing or surplus values).
std::vector<Json> bind_arguments(const ApiOperation& op, const Json& args);

}  // namespace qa
