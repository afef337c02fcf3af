#include "frontend/system_tray/mac_status_bar.h"

#include <stdexcept>

#include "backend/capture/image_ops.h"
#include "backend/capture/rgba_png.h"
#include "backend/capture/tray_icon_image.h"
#include "version.h"

namespace qa {

namespace {

constexpr const char* kMenuBarName = "OrvessaAI";

}  // namespace

void MacStatusBarController::perform(const std::string& selector) {
  const char* key = selector == "showWindow:" ? "show_window"
                    : selector == "quitApp:"  ? "quit"
                                              : nullptr;
  if (key == nullptr) return;
  auto it = callbacks_.find(key);
  if (it == callbacks_.end() || !it->second) return;
  // A copy: quitting stops the status bar, which destroys this controller.
  const auto callback = it->second;
  callback();
}

MacStatusBar::MacStatusBar(std::function<void()> on_show_window, std::function<void()> on_quit,
                           MacStatusBarContext context)
    : on_show_window_(std::move(on_show_window)),
      on_quit_(std::move(on_quit)),
      context_(std::move(context)) {}

MacStatusBar::~MacStatusBar() { stop(); }

void MacStatusBar::start() {
  if (context_.platform != PlatformKind::macos)
    throw std::runtime_error("macOS 状态栏仅支持 darwin 平台");
  AppKit* kit = context_.appkit.appkit;
  if (kit == nullptr) {
    std::string message = "缺少 AppKit 桥接";
    if (!context_.appkit.error.empty()) message += "：" + context_.appkit.error;
    throw std::runtime_error(message);
  }
  kit->ensure_shared_application();
  controller_ =
      std::make_unique<MacStatusBarController>(std::map<std::string, std::function<void()>>{
          {"show_window", on_show_window_}, {"quit", on_quit_}});
  icon_image_ = load_mac_status_icon();
  const bool icon_valid = icon_image_ != nullptr && icon_image_->is_valid();
  status_item_ =
      kit->status_item(icon_valid ? NS_SQUARE_STATUS_ITEM_LENGTH : NS_VARIABLE_STATUS_ITEM_LENGTH);
  if (status_item_->has_button()) {
    if (icon_valid) {
      status_item_->set_image(*icon_image_);
      status_item_->set_image_position_image_only();
      status_item_->set_image_scaling_proportionally_up_or_down();
      status_item_->set_title("");
    } else {
      status_item_->set_title(kMenuBarName);
    }
    status_item_->set_tool_tip(APP_NAME);
  }
  menu_ = kit->menu(APP_NAME);
  add_item("显示窗口", "showWindow:");
  add_item("退出程序", "quitApp:");
  status_item_->set_menu(*menu_);
}

void MacStatusBar::add_item(const std::string& title, const std::string& action) {
  menu_->add_item(title, action, "", *controller_);
}

void MacStatusBar::stop() {
  if (status_item_ && context_.appkit.appkit != nullptr) {
    context_.appkit.appkit->remove_status_item(*status_item_);
  }
  status_item_.reset();
  menu_.reset();
  controller_.reset();
  icon_image_.reset();
}

std::vector<std::pair<std::string, bool>> MacStatusBar::status_icon_candidates() const {
  if (prefers_light_status_icon())
    return {{"logo_light_128x128.png", false},
            {"logo_light_64x64.png", false},
            {"logo_light_32x32.png", false},
            {"logo_mac@2x.png", true},
            {"logo_mac.png", true},
            {"logo_64x64.png", false}};
  return {{"logo_128x128.png", false},     {"logo_64x64.png", false},
          {"logo_mac@2x.png", true},       {"logo_mac.png", true},
          {"logo_light_64x64.png", false}, {"logo_light_32x32.png", false}};
}

bool MacStatusBar::prefers_light_status_icon() const {
  AppKit* kit = context_.appkit.appkit;
  if (kit == nullptr) return false;
  try {
    return kit->best_appearance_match({NS_APPEARANCE_NAME_DARK_AQUA, NS_APPEARANCE_NAME_AQUA})
        .ends_with("DarkAqua");
  } catch (const std::exception&) {
    return false;
  }
}

std::unique_ptr<MacImage> MacStatusBar::load_mac_status_icon() const {
  AppKit* kit = context_.appkit.appkit;
  if (kit == nullptr) return nullptr;
  for (const auto& [name, is_template] : status_icon_candidates()) {
    try {
      auto image = read_png_rgba(context_.assets_dir / name);
      if (!image) continue;
      if (image->width < MIN_ICON_PIXELS || image->height < MIN_ICON_PIXELS)
        image = resize_lanczos(*image, MIN_ICON_PIXELS, MIN_ICON_PIXELS);
      auto ns_image = kit->image_from_data(encode_png_rgba(*image));
      if (!ns_image) continue;
      ns_image->set_size(ICON_POINTS, ICON_POINTS);
      ns_image->set_template(is_template);
      return ns_image;
    } catch (const std::exception&) {
      // This candidate cannot be used: the next one.
    }
  }
  return nullptr;
}

}  // namespace qa
