// The main window on Linux: GTK 3 and WebKitGTK 4.1, loaded by the program at start.
// Everything GTK is touched on the main thread only; calls from other threads are
// carried over with invoke(). Page calls arrive through a reply-capable script message
// handler and run on the program's call threads, so a slow operation never freezes the
// window, and each answer goes back through the reply object of its own message.

#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/platform/window_toolkit.h"
#include "core/constant_time.h"

namespace qa {
namespace {

constexpr const char* BRIDGE_CHANNEL = "qaBridge";
// The web process's memory budget: past fractions of it, caches are dropped.
constexpr unsigned WEB_PROCESS_MEMORY_LIMIT_MB = 200;
// A window hidden this long lets its page go, and with it WebKit's web and network
// processes: most of the memory of a window that mostly sits behind the tray. Showing it
// again builds the page anew on the address it had.
constexpr guint RELEASE_HIDDEN_VIEW_AFTER_S = 20;

class GtkToolkit;

// State shared between the window, its GTK callbacks and the page calls in flight, so
// that an answer that arrives after the window is gone finds a flag instead of freed
// memory.
struct WindowCore {
  GtkToolkit* toolkit = nullptr;
  MainWindowOptions options;
  GtkWidget* window = nullptr;    // null once destroyed
  WebKitWebView* view = nullptr;  // null while the hidden window has let it go
  WebKitUserContentManager* content = nullptr;
  std::string released_at_uri;  // where the page was when it was let go
  guint release_timer = 0;
  std::mutex functions_mu;  // guards functions and names
  std::map<std::string, Window::PageFunction> functions;
  std::vector<std::string> names;
  Window::ClosingHandler closing;
  bool loaded = false;
};

class GtkToolkit final : public WindowToolkit {
 public:
  GtkToolkit() : main_thread_(std::this_thread::get_id()) {}

  std::unique_ptr<Window> create_window(MainWindowOptions options) override;

  void run() override {
    for (auto& load : pending_loads_) load();
    pending_loads_.clear();
    if (!quit_requested_.load()) gtk_main();
    {
      std::lock_guard lock(invoke_mu_);
      loop_ended_ = true;
    }
    invoke_cv_.notify_all();
  }

  void quit() override {
    quit_requested_.store(true);
    g_idle_add(
        [](gpointer) -> gboolean {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }

  void invoke(std::function<void()> fn) override {
    if (std::this_thread::get_id() == main_thread_) {
      fn();
      return;
    }
    struct Call {
      std::function<void()> fn;
      std::mutex* mu;
      std::condition_variable* cv;
      bool done = false;
    };
    auto call = std::make_shared<Call>(Call{std::move(fn), &invoke_mu_, &invoke_cv_});
    {
      std::lock_guard lock(invoke_mu_);
      if (loop_ended_) return;
    }
    auto* held = new std::shared_ptr<Call>(call);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& c = **static_cast<std::shared_ptr<Call>*>(data);
          try {
            c.fn();
          } catch (...) {
            // The callers of window operations ignore their failures.
          }
          {
            std::lock_guard lock(*c.mu);
            c.done = true;
          }
          c.cv->notify_all();
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
    std::unique_lock lock(invoke_mu_);
    invoke_cv_.wait(lock, [&] { return call->done || loop_ended_; });
  }

  // Loads are deferred to run(), when every function of the page has been exposed.
  void defer_load(std::function<void()> load) { pending_loads_.push_back(std::move(load)); }

 private:
  const std::thread::id main_thread_;
  std::atomic<bool> quit_requested_{false};
  std::mutex invoke_mu_;
  std::condition_variable invoke_cv_;
  bool loop_ended_ = false;
  std::vector<std::function<void()>> pending_loads_;
};

// A finished page call on its way back to the page.
struct PendingReply {
  std::shared_ptr<WindowCore> core;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string answer;
};

void send_reply(PendingReply* pending) {
  if (pending->core->window != nullptr) {
    JSCValue* value = jsc_value_new_string(pending->context, pending->answer.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  }
  // A page that was reloaded or closed meanwhile drops the answer itself.
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
}

bool page_is_front_end(const WindowCore& core) {
  if (core.view == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(core.view);
  return uri != nullptr && url_origin(uri) == core.options.bridge_origin;
}

gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto core = *static_cast<std::shared_ptr<WindowCore>*>(data);
  Json call;
  if (jsc_value_is_object(message)) {
    char* text = jsc_value_to_json(message, 0);
    if (text != nullptr) {
      call = Json::parse(text, nullptr, false);
      g_free(text);
    }
  }
  // Only the front end's own pages hold the token: the bridge script is injected there
  // and nowhere else. The page's address is checked as well.
  const bool trusted = call.is_object() && call.contains("token") && call["token"].is_string() &&
                       constant_time_equal(call["token"].get_ref<const std::string&>(),
                                           core->options.bridge_token) &&
                       page_is_front_end(*core);
  if (!trusted) {
    webkit_script_message_reply_return_error_message(reply, "拒绝：页面来源不受信任");
    return TRUE;
  }
  const std::string op = call.value("op", std::string());
  Json args = call.contains("args") ? call["args"] : Json(nullptr);
  Window::PageFunction fn;
  {
    std::lock_guard lock(core->functions_mu);
    auto it = core->functions.find(op);
    if (it != core->functions.end()) fn = it->second;
  }
  auto* pending = new PendingReply{core,
                                   webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                   {}};
  if (!fn) {
    pending->answer = bridge_answer_text(false, nullptr, "unknown operation: " + op);
    send_reply(pending);
    return TRUE;
  }
  core->options.run_call([pending, fn = std::move(fn), args = std::move(args)] {
    try {
      pending->answer = bridge_answer_text(fn(args));
    } catch (...) {
      // Only what the answer could not be made of (memory): the page still gets one.
      pending->answer = bridge_answer_text(false, nullptr, "unknown failure");
    }
    // Ahead of drawing and idle work: the page is waiting for this.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer p) -> gboolean {
          send_reply(static_cast<PendingReply*>(p));
          return G_SOURCE_REMOVE;
        },
        pending, nullptr);
  });
  return TRUE;
}

// Links that leave the front end open in the default browser, never in the window; the
// front end opens no windows of its own. Other navigations load as they are: a page
// from elsewhere gets no bridge.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& core = **static_cast<std::shared_ptr<WindowCore>*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  const bool own = url_origin(target) == core.options.bridge_origin;
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (own || !clicked)) return FALSE;
  webkit_policy_decision_ignore(decision);
  const std::string scheme = target.substr(0, target.find(':'));
  if (!own && (scheme == "http" || scheme == "https" || scheme == "mailto") &&
      core.options.open_external) {
    try {
      core.options.open_external(target);
    } catch (...) {
      // Nothing to show the user here; the link simply does not open.
    }
  }
  return TRUE;
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto& core = **static_cast<std::shared_ptr<WindowCore>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  SitePage page;
  try {
    page = core.options.serve(path != nullptr ? path : "/");
  } catch (const std::exception& e) {
    page = SitePage{500, "text/plain; charset=utf-8", e.what()};
  }
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto& core = **static_cast<std::shared_ptr<WindowCore>*>(data);
  if (!core.closing) return FALSE;
  bool allow = true;
  try {
    allow = core.closing();
  } catch (...) {
    allow = false;
  }
  return allow ? FALSE : TRUE;
}

void cancel_release(WindowCore& core) {
  if (core.release_timer == 0) return;
  g_source_remove(core.release_timer);
  core.release_timer = 0;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& core = **static_cast<std::shared_ptr<WindowCore>*>(data);
  core.window = nullptr;
  cancel_release(core);
  if (gtk_main_level() > 0) gtk_main_quit();
}

void free_core_ref(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<WindowCore>*>(data);
}

// A fresh reference to the shared state for each signal connection.
gpointer core_ref(const std::shared_ptr<WindowCore>& core) {
  return new std::shared_ptr<WindowCore>(core);
}

class GtkMainWindow final : public Window {
 public:
  explicit GtkMainWindow(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}

  ~GtkMainWindow() override {
    core_->toolkit->invoke([core = core_] {
      if (core->window != nullptr) gtk_widget_destroy(core->window);
    });
  }

  void show() override {
    on_main([](WindowCore& c) { gtk_widget_show_all(c.window); });
  }
  void hide() override {
    on_main([](WindowCore& c) { gtk_widget_hide(c.window); });
  }
  void restore() override {
    on_main([](WindowCore& c) {
      gtk_window_deiconify(GTK_WINDOW(c.window));
      gtk_window_present(GTK_WINDOW(c.window));
    });
  }
  void destroy() override {
    on_main([](WindowCore& c) { gtk_widget_destroy(c.window); });
  }
  void evaluate_js(const std::string& script) override {
    on_main([&script](WindowCore& c) {
      if (c.view == nullptr) return;  // a page built anew asks for what it needs
      webkit_web_view_evaluate_javascript(c.view, script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

  std::vector<std::string> save_file_dialog(const std::string& suggested_name) override {
    std::vector<std::string> chosen;
    on_main([&](WindowCore& c) {
      // A report goes out as a PDF or as Markdown; the suggested name says which.
      const bool markdown = suggested_name.ends_with(".md");
      GtkWidget* dialog =
          gtk_file_chooser_dialog_new(markdown ? "保存 Markdown" : "保存 PDF", GTK_WINDOW(c.window),
                                      GTK_FILE_CHOOSER_ACTION_SAVE, "取消", GTK_RESPONSE_CANCEL,
                                      "保存", GTK_RESPONSE_ACCEPT, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      // The program's working folder means nothing to the user: start in Documents.
      const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      gtk_file_chooser_set_current_folder(chooser,
                                          documents != nullptr ? documents : g_get_home_dir());
      gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, markdown ? "Markdown 文件" : "PDF 文件");
      gtk_file_filter_add_pattern(filter, markdown ? "*.md" : "*.pdf");
      gtk_file_chooser_add_filter(chooser, filter);
      if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        char* file = gtk_file_chooser_get_filename(chooser);
        if (file != nullptr) {
          chosen.emplace_back(file);
          g_free(file);
        }
      }
      gtk_widget_destroy(dialog);
    });
    return chosen;
  }

  void expose(const std::string& name, PageFunction fn) override {
    std::lock_guard lock(core_->functions_mu);
    if (!core_->functions.contains(name)) core_->names.push_back(name);
    core_->functions[name] = std::move(fn);
  }

  void on_closing(ClosingHandler handler) override {
    core_->toolkit->invoke([&] { core_->closing = std::move(handler); });
  }

 private:
  template <class Fn>
  void on_main(Fn&& fn) {
    core_->toolkit->invoke([&] {
      if (core_->window != nullptr) fn(*core_);
    });
  }

  std::shared_ptr<WindowCore> core_;
};

// What the front end uses and no more: no back-and-forward cache of pages, no media,
// WebGL or Web Audio; drawn without the GPU, so the web process loads no GL stack (on a
// machine without one, a software GL of its own) for a page of text and a few charts.
void configure_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

void install_bridge(WindowCore& core) {
  std::vector<std::string> names;
  {
    std::lock_guard lock(core.functions_mu);
    names = core.names;
  }
  const std::string script = core.options.bridge_script(names);
  // Patterns match scheme and host but not the port; the script itself and every
  // message are checked against the whole origin.
  std::string pattern = core.options.bridge_origin;
  const auto host_start = pattern.find("://");
  const auto port = pattern.find(':', host_start == std::string::npos ? 0 : host_start + 3);
  if (port != std::string::npos) pattern.resize(port);
  pattern += "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(core.content, user_script);
  webkit_user_script_unref(user_script);
}

// The page's web context, content manager and view, in the window.
void build_view(const std::shared_ptr<WindowCore>& core) {
  // The web and network processes measure their memory against a small budget, not the
  // machine's, and start giving it back at WebKit's fractions of it: the window shows
  // one small page of our own, mostly from behind the tray. They never end themselves
  // over it, which would blank the page.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, WEB_PROCESS_MEMORY_LIMIT_MB);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);

  // Private mode: nothing of the page (cookies, storage, caches) outlives the run.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr));
  g_object_unref(data);
  webkit_memory_pressure_settings_free(pressure);
  // One document from our own scheme: no cache of pages or resources pays for itself.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, WindowToolkit::APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, WindowToolkit::APP_SCHEME);
  webkit_web_context_register_uri_scheme(
      context, WindowToolkit::APP_SCHEME, on_app_scheme, core_ref(core),
      [](gpointer p) { delete static_cast<std::shared_ptr<WindowCore>*>(p); });

  core->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(core->content,
                                                                         BRIDGE_CHANNEL, nullptr);
  g_signal_connect_data(
      core->content, (std::string("script-message-with-reply-received::") + BRIDGE_CHANNEL).c_str(),
      G_CALLBACK(on_bridge_message), core_ref(core), free_core_ref, GConnectFlags(0));

  core->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", core->content, nullptr));
  g_object_unref(context);
  configure_settings(webkit_web_view_get_settings(core->view));
  g_signal_connect_data(core->view, "decide-policy", G_CALLBACK(on_decide_policy), core_ref(core),
                        free_core_ref, GConnectFlags(0));
  gtk_container_add(GTK_CONTAINER(core->window), GTK_WIDGET(core->view));
}

// The hidden window drops its page; the context goes with the view, and WebKit ends its
// processes once nothing holds them.
void release_view(WindowCore& core) {
  if (core.view == nullptr) return;
  const char* uri = webkit_web_view_get_uri(core.view);
  core.released_at_uri = uri != nullptr ? uri : core.options.url;
  gtk_widget_destroy(GTK_WIDGET(core.view));
  core.view = nullptr;
  g_object_unref(core.content);
  core.content = nullptr;
  // What the page's parts freed goes back to the system, not to the allocator's arenas.
  malloc_trim(0);
}

void on_window_hide(GtkWidget*, gpointer data) {
  auto& core = *static_cast<std::shared_ptr<WindowCore>*>(data);
  if (core->release_timer != 0 || core->view == nullptr || !core->loaded) return;
  core->release_timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, RELEASE_HIDDEN_VIEW_AFTER_S,
      [](gpointer p) -> gboolean {
        auto& c = **static_cast<std::shared_ptr<WindowCore>*>(p);
        c.release_timer = 0;
        if (c.window != nullptr && !gtk_widget_get_visible(c.window)) release_view(c);
        return G_SOURCE_REMOVE;
      },
      core_ref(core), [](gpointer p) { delete static_cast<std::shared_ptr<WindowCore>*>(p); });
}

// Before the window maps again: a page that was let go is built anew where it was.
void on_window_show(GtkWidget*, gpointer data) {
  auto& core = *static_cast<std::shared_ptr<WindowCore>*>(data);
  cancel_release(*core);
  if (core->view != nullptr || core->window == nullptr) return;
  build_view(core);
  install_bridge(*core);
  gtk_widget_show(GTK_WIDGET(core->view));
  webkit_web_view_load_uri(core->view, core->released_at_uri.c_str());
}

std::unique_ptr<Window> GtkToolkit::create_window(MainWindowOptions options) {
  auto core = std::make_shared<WindowCore>();
  core->toolkit = this;
  core->options = std::move(options);

  core->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(core->window);
  gtk_window_set_title(window, core->options.title.c_str());
  gtk_window_set_default_size(window, core->options.width, core->options.height);
  GdkGeometry limits{};
  limits.min_width = core->options.min_width;
  limits.min_height = core->options.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  build_view(core);
  g_signal_connect_data(window, "delete-event", G_CALLBACK(on_delete_event), core_ref(core),
                        free_core_ref, GConnectFlags(0));
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), core_ref(core), free_core_ref,
                        GConnectFlags(0));
  g_signal_connect_data(window, "hide", G_CALLBACK(on_window_hide), core_ref(core), free_core_ref,
                        GConnectFlags(0));
  g_signal_connect_data(window, "show", G_CALLBACK(on_window_show), core_ref(core), free_core_ref,
                        GConnectFlags(0));
  gtk_widget_show_all(core->window);

  defer_load([core] {
    if (core->window == nullptr || core->loaded) return;
    core->loaded = true;
    install_bridge(*core);
    webkit_web_view_load_uri(core->view, core->options.url.c_str());
  });
  return std::make_unique<GtkMainWindow>(core);
}

}  // namespace
}  // namespace qa

extern "C" __attribute__((visibility("default"))) qa::WindowToolkit* quindle_window_toolkit_create(
    int abi, std::string* error) {
  if (abi != qa::WINDOW_MODULE_ABI) {
    if (error != nullptr) *error = "窗口模块版本不符";
    return nullptr;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    if (error != nullptr) *error = "无法连接图形显示（DISPLAY）";
    return nullptr;
  }
  return new qa::GtkToolkit();
}
