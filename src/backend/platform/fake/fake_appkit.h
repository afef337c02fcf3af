#pragma once
// AppKit for tests: an appearance to report, images that keep the data they were made
// from, status items and menus that record what was set on them, and a way to click
// a menu item as the user would.

#include <optional>
#include <string>
#include <vector>

#include "backend/platform/appkit_status_bar.h"

namespace qa {

class FakeAppKit final : public AppKit {
 public:
  struct Image {
    std::string data;
    bool valid = true;
    std::optional<std::pair<double, double>> size;
    std::optional<bool> is_template;
  };
  struct MenuItem {
    std::string title;
    std::string action;
    std::string key_equivalent;
    MacMenuTarget* target = nullptr;
  };
  struct Menu {
    std::string title;
    std::vector<MenuItem> items;
  };
  struct StatusItem {
    double length = 0;
    bool removed = false;
    std::optional<int> image;  // index into images()
    bool image_only = false;
    bool scales_proportionally = false;
    std::optional<std::string> title;
    std::optional<std::string> tool_tip;
    std::optional<int> menu;  // index into menus()
  };

  // Behaviour.
  std::string appearance = NS_APPEARANCE_NAME_AQUA;  // the best match to report
  bool appearance_fails = false;
  bool images_fail = false;     // image_from_data answers null
  bool images_invalid = false;  // images report themselves invalid
  bool button = true;           // status items have a button
  bool status_item_fails = false;

  void ensure_shared_application() override { ++application_calls; }
  std::string best_appearance_match(const std::vector<std::string>& names) override;
  std::unique_ptr<MacImage> image_from_data(const std::string& bytes) override;
  std::unique_ptr<MacStatusItem> status_item(double length) override;
  void remove_status_item(MacStatusItem& item) override;
  std::unique_ptr<MacMenu> menu(const std::string& title) override;

  // What was made, in order; entries stay after their objects are gone.
  std::vector<Image> images;
  std::vector<Menu> menus;
  std::vector<StatusItem> status_items;
  std::vector<std::string> appearance_questions;
  int application_calls = 0;

  // Sends the action of item `index` of the newest menu to its target.
  void click(std::size_t index);
};

}  // namespace qa
