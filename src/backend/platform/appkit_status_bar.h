#pragma once
// What the macOS menu-bar item needs of AppKit: the application's appearance, images
// made from PNG data, a status item with its button, and menus whose items send an
// action to a target. The real binding wraps the Objective-C objects and hands a call
// made on another thread (a quit from the page) to the main thread, where AppKit
// wants it.

#include <memory>
#include <string>
#include <vector>

namespace qa {

inline constexpr double NS_VARIABLE_STATUS_ITEM_LENGTH = -1.0;
inline constexpr double NS_SQUARE_STATUS_ITEM_LENGTH = -2.0;
inline constexpr const char* NS_APPEARANCE_NAME_DARK_AQUA = "NSAppearanceNameDarkAqua";
inline constexpr const char* NS_APPEARANCE_NAME_AQUA = "NSAppearanceNameAqua";

class MacImage {
 public:
  virtual ~MacImage() = default;
  virtual bool is_valid() const = 0;
  // In points.
  virtual void set_size(double width, double height) = 0;
  virtual void set_template(bool is_template) = 0;
};

// The receiver of a menu item's action selector ("showWindow:").
class MacMenuTarget {
 public:
  virtual ~MacMenuTarget() = default;
  virtual void perform(const std::string& selector) = 0;
};

class MacMenu {
 public:
  virtual ~MacMenu() = default;
  // The menu does not keep the target alive.
  virtual void add_item(const std::string& title, const std::string& action,
                        const std::string& key_equivalent, MacMenuTarget& target) = 0;
};

class MacStatusItem {
 public:
  virtual ~MacStatusItem() = default;
  // The calls below act on the item's button; without one they do nothing.
  virtual bool has_button() const = 0;
  virtual void set_image(MacImage& image) = 0;
  virtual void set_image_position_image_only() = 0;
  virtual void set_image_scaling_proportionally_up_or_down() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_tool_tip(const std::string& tip) = 0;
  virtual void set_menu(MacMenu& menu) = 0;
};

class AppKit {
 public:
  virtual ~AppKit() = default;
  virtual void ensure_shared_application() = 0;
  // The effective appearance's best match among the names; empty when none matches.
  virtual std::string best_appearance_match(const std::vector<std::string>& names) = 0;
  // NSImage from encoded image data; null when AppKit cannot make one.
  virtual std::unique_ptr<MacImage> image_from_data(const std::string& bytes) = 0;
  virtual std::unique_ptr<MacStatusItem> status_item(double length) = 0;
  virtual void remove_status_item(MacStatusItem& item) = 0;
  virtual std::unique_ptr<MacMenu> menu(const std::string& title) = 0;
};

// AppKit if this process can use it, else why not (error empty when unknown).
struct AppKitLoad {
  AppKit* appkit = nullptr;
  std::string error;
};

AppKitLoad host_appkit();

}  // namespace qa
