#include "backend/platform/fake/fake_appkit.h"

#include <stdexcept>

namespace qa {

namespace {

class FakeImage final : public MacImage {
 public:
  FakeImage(FakeAppKit& kit, int index) : kit_(kit), index_(index) {}
  bool is_valid() const override { return kit_.images[index_].valid; }
  void set_size(double w, double h) override { kit_.images[index_].size = {w, h}; }
  void set_template(bool t) override { kit_.images[index_].is_template = t; }
  int index() const { return index_; }

 private:
  FakeAppKit& kit_;
  int index_;
};

class FakeMenu final : public MacMenu {
 public:
  FakeMenu(FakeAppKit& kit, int index) : kit_(kit), index_(index) {}
  void add_item(const std::string& title, const std::string& action,
                const std::string& key_equivalent, MacMenuTarget& target) override {
    kit_.menus[index_].items.push_back({title, action, key_equivalent, &target});
  }
  int index() const { return index_; }

 private:
  FakeAppKit& kit_;
  int index_;
};

class FakeStatusItem final : public MacStatusItem {
 public:
  FakeStatusItem(FakeAppKit& kit, int index) : kit_(kit), index_(index) {}
  bool has_button() const override { return kit_.button; }
  void set_image(MacImage& image) override {
    if (kit_.button) item().image = dynamic_cast<FakeImage&>(image).index();
  }
  void set_image_position_image_only() override {
    if (kit_.button) item().image_only = true;
  }
  void set_image_scaling_proportionally_up_or_down() override {
    if (kit_.button) item().scales_proportionally = true;
  }
  void set_title(const std::string& title) override {
    if (kit_.button) item().title = title;
  }
  void set_tool_tip(const std::string& tip) override {
    if (kit_.button) item().tool_tip = tip;
  }
  void set_menu(MacMenu& menu) override { item().menu = dynamic_cast<FakeMenu&>(menu).index(); }
  FakeAppKit::StatusItem& item() { return kit_.status_items[index_]; }

 private:
  FakeAppKit& kit_;
  int index_;
};

}  // namespace

std::string FakeAppKit::best_appearance_match(const std::vector<std::string>& names) {
  if (appearance_fails) throw std::runtime_error("appearance failure");
  appearance_questions.insert(appearance_questions.end(), names.begin(), names.end());
  for (const auto& n : names)
    if (n == appearance) return n;
  return "";
}

std::unique_ptr<MacImage> FakeAppKit::image_from_data(const std::string& bytes) {
  if (images_fail) return nullptr;
  images.push_back({bytes, !images_invalid, std::nullopt, std::nullopt});
  return std::make_unique<FakeImage>(*this, static_cast<int>(images.size()) - 1);
}

std::unique_ptr<MacStatusItem> FakeAppKit::status_item(double length) {
  if (status_item_fails) throw std::runtime_error("status bar failure");
  status_items.push_back({});
  status_items.back().length = length;
  return std::make_unique<FakeStatusItem>(*this, static_cast<int>(status_items.size()) - 1);
}

void FakeAppKit::remove_status_item(MacStatusItem& item) {
  dynamic_cast<FakeStatusItem&>(item).item().removed = true;
}

std::unique_ptr<MacMenu> FakeAppKit::menu(const std::string& title) {
  menus.push_back({title, {}});
  return std::make_unique<FakeMenu>(*this, static_cast<int>(menus.size()) - 1);
}

void FakeAppKit::click(std::size_t index) {
  const MenuItem item = menus.back().items.at(index);
  item.target->perform(item.action);
}

}  // namespace qa
