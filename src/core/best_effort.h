#pragma once
// Calls whose failure changes nothing for the caller: stopping a tray icon, asking a
// window to hide. The failure is swallowed here, in one place.

namespace qa {

template <class Fn>
void ignoring_failures(Fn&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    // Nothing to do: the caller goes on as if it had worked.
  }
}

}  // namespace qa
