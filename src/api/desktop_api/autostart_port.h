#pragma once
// Start at login as the API uses it: whether it is available, whether it is on, and
// the switch (which throws with a text for the user when it fails). AutostartAdapter
// serves it from the platform layer's PlatformStartup, or anything shaped like it.

namespace qa {

class AutostartPort {
 public:
  virtual ~AutostartPort() = default;
  virtual bool platform_startup_is_supported() const = 0;
  virtual bool platform_startup_is_enabled() const = 0;
  virtual void set_platform_startup(bool enabled) const = 0;
};

template <class Startup>
class AutostartAdapter final : public AutostartPort {
 public:
  explicit AutostartAdapter(const Startup& startup) : startup_(startup) {}
  bool platform_startup_is_supported() const override {
    return startup_.platform_startup_is_supported();
  }
  bool platform_startup_is_enabled() const override {
    return startup_.platform_startup_is_enabled();
  }
  void set_platform_startup(bool enabled) const override { startup_.set_platform_startup(enabled); }

 private:
  const Startup& startup_;
};

}  // namespace qa
