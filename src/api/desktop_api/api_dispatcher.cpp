#include "api/desktop_api/api_dispatcher.h"

#include <stdexcept>

namespace qa {

ApiParam required_arg(std::string name) { return {std::move(name), std::nullopt}; }

ApiParam optional_arg(std::string name, Json default_value) {
  return {std::move(name), std::move(default_value)};
}

void ApiDispatcher::add(ApiOperation op) {
  if (!ops_.contains(op.name)) order_.push_back(op.name);
  std::string name = op.name;
  ops_.insert_or_assign(std::move(name), std::move(op));
}

bool ApiDispatcher::has(std::string_view name) const { return find(name) != nullptr; }

const ApiOperation* ApiDispatcher::find(std::string_view name) const {
  auto it = ops_.find(name);
  return it == ops_.end() ? nullptr : &it->second;
}

std::vector<std::string> ApiDispatcher::names() const { return order_; }

std::vector<Json> bind_arguments(const ApiOperation& op, const Json& args) {
  const std::size_t n = op.params.size();
  std::vector<std::optional<Json>> given(n);
  if (args.is_array()) {
    if (args.size() > n) {
      throw std::invalid_argument(op.name + "() takes " + std::to_string(n) + " arguments but " +
                                  std::to_string(args.size()) + " were given");
    }
    for (std::size_t i = 0; i < args.size(); ++i) given[i] = args[i];
  } else if (args.is_object()) {
    for (const auto& [key, value] : args.items()) {
      std::size_t i = 0;
      while (i < n && op.params[i].name != key) ++i;
      if (i == n) {
        throw std::invalid_argument(op.name + "() got an unexpected argument '" + key + "'");
      }
      given[i] = value;
    }
  } else if (!args.is_null()) {
    throw std::invalid_argument(op.name + "() expects a list or an object of arguments");
  }
  std::vector<Json> bound;
  bound.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (given[i]) {
      bound.push_back(std::move(*given[i]));
    } else if (op.params[i].default_value) {
      bound.push_back(*op.params[i].default_value);
    } else {
      throw std::invalid_argument(op.name + "() missing required argument '" + op.params[i].name +
                                  "'");
    }
  }
  return bound;
}

BridgeAnswer ApiDispatcher::call(std::string_view name, const Json& args) const {
  const ApiOperation* op = find(name);
  if (op == nullptr) return {false, nullptr, "unknown operation: " + std::string(name)};
  try {
    return {true, op->run(bind_arguments(*op, args)), {}};
  } catch (const std::exception& e) {
    return {false, nullptr, e.what()};
  } catch (...) {
    return {false, nullptr, "unknown failure"};
  }
}

}  // namespace qa
