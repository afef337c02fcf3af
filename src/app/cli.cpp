#include "app/cli.h"

#include <charconv>
#include <ostream>
#include <sstream>

#include "backend/runtime/constants.h"
#include "build_config.h"
#include "controllers/web_recorder/recording_pause.h"
#include "core/json.h"
#include "version.h"

namespace qa {
namespace {

constexpr std::string_view kProgram = "quindle_assistant";

CliParse usage_error(std::string why) { return {std::nullopt, std::move(why)}; }

std::optional<std::uint16_t> parse_port(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

struct AccountCommand {
  std::string verb;
  std::size_t min_args, max_args;
};

constexpr AccountCommand kAccountCommands[] = {
    {"status", 0, 0}, {"login", 1, 1}, {"register", 3, 4}, {"bind", 1, 1}, {"logout", 0, 0},
};

// The row for a well-formed command, nullptr otherwise.
const AccountCommand* find_account_command(const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  for (const AccountCommand& c : kAccountCommands) {
    if (c.verb != args[0]) continue;
    const std::size_t n = args.size() - 1;
    return n >= c.min_args && n <= c.max_args ? &c : nullptr;
  }
  return nullptr;
}

std::string text_member(const Json& obj, std::string_view key) {
  const Json* v = find_member(obj, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// Prints the answer's message and the hint; the exit status follows its "success".
int report(const Json& answer, std::ostream& out, const std::string& hint = {}) {
  const std::string message = text_member(answer, "message");
  out << (message.empty() ? (truthy_at(answer, "success") ? "完成" : "操作失败") : message) << "\n";
  if (!hint.empty()) out << hint << "\n";
  out.flush();
  return truthy_at(answer, "success") ? 0 : 1;
}

void print_status(const Json& status, std::ostream& out) {
  if (truthy_at(status, "is_logged_in")) {
    const Json* user = find_member(status, "user");
    const Json u = user != nullptr && user->is_object() ? *user : Json::object();
    out << "已登录：" << text_member(u, "name") << "（" << text_member(u, "phone") << "）";
    for (const char* key : {"position", "department"}) {
      if (const std::string v = text_member(u, key); !v.empty()) out << "，" << v;
    }
    out << "\n";
  } else {
    out << "未登录\n";
  }
  out << "设备标识：" << text_member(status, "device_id") << std::endl;
}

}  // namespace

CliParse parse_command_line(const std::vector<std::string>& args) {
  CliOptions options;
  if (!args.empty() && args[0] == "pause") {
    if (args.size() != 2 || !parse_pause_request(args[1]))
      return usage_error("pause 需要 15m、30m、1h、tomorrow、indefinite 或 off");
    options.mode = CliMode::pause;
    options.pause_arg = args[1];
    return {options, {}};
  }
  if (!args.empty() && args[0] == "account") {
    options.mode = CliMode::account;
    options.account_args.assign(args.begin() + 1, args.end());
    if (!find_account_command(options.account_args))
      return usage_error("account 命令或参数个数不对");
    return {options, {}};
  }
  bool headless = false, browser = false, port_or_no_open = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.mode = CliMode::help;
      return {options, {}};
    }
    if (a == "--version" || a == "-V") {
      options.mode = CliMode::version;
      return {options, {}};
    }
    if (a == "--headless") {
      headless = true;
    } else if (a == "--browser") {
      browser = true;
    } else if (a == "--app-window") {
      options.app_window = true;
    } else if (a == "--no-open") {
      options.open_browser = false;
      port_or_no_open = true;
    } else if (a == "--port") {
      if (i + 1 == args.size()) return usage_error("--port 需要一个端口号");
      options.port = parse_port(args[++i]);
      if (!options.port) return usage_error("端口号应为 1 到 65535：" + args[i]);
      port_or_no_open = true;
    } else {
      return usage_error("未知参数：" + a);
    }
  }
  if (headless && browser) return usage_error("--headless 与 --browser 不能同时使用");
  if (port_or_no_open && !browser) return usage_error("--port 和 --no-open 只用于 --browser");
  if (options.app_window && (headless || browser)) {
    return usage_error("--app-window 只用于窗口模式");
  }
  options.mode = headless ? CliMode::headless : browser ? CliMode::browser : CliMode::window;
  return {options, {}};
}

std::string usage_text() {
  std::ostringstream t;
  t << "用法: " << kProgram << " [--app-window | --headless | --browser [--port N] [--no-open]]\n"
    << "      " << kProgram
    << " account status|login PHONE|register PHONE NAME POSITION [DEPARTMENT]"
       "|bind DEVICE_NAME|logout\n"
    << "      " << kProgram << " pause 15m|30m|1h|tomorrow|indefinite|off\n"
    << "      " << kProgram << " --help | --version\n";
  return t.str();
}

std::string help_text(const Paths& paths) {
  const std::string_view p = kProgram;
  std::ostringstream t;
  t << APP_NAME << " " << APP_VERSION << "\n\n"
    << "在后台按设定的间隔截取所选显示器的屏幕，交给方舟视觉模型描述你正在做的事情，\n"
       "把描述作为活动记录上传到云端；每小时写一段当天的工作概览，并按需生成日报、周报和月报。\n"
       "鼠标长时间不动时不截图，只累计闲置时间。\n\n"
    << "运行方式：\n"
    << "  " << p << "                  打开窗口，关闭窗口后在托盘中继续运行\n"
    << "  " << p << " --app-window     窗口用 Edge、Chrome 或 Chromium 的应用窗口打开\n"
    << "  " << p << " --headless       无窗口运行，状态行写到标准输出，Ctrl+C 停止\n"
    << "  " << p << " --browser [--port N] [--no-open]\n"
    << "                     在浏览器中使用界面（只监听 127.0.0.1；--no-open 不自动打开浏览器）\n"
    << "  " << p << " account status                  查看登录状态和设备标识\n"
    << "  " << p << " account login PHONE             用手机号登录\n"
    << "  " << p << " account register PHONE NAME POSITION [DEPARTMENT]  注册\n"
    << "  " << p << " account bind DEVICE_NAME        把本机绑定到已登录的用户\n"
    << "  " << p << " account logout                  退出登录\n"
    << "  " << p << " pause 15m|30m|1h|tomorrow|indefinite|off\n"
    << "                     暂停截图记录一段时间、到明天、直到恢复；off 恢复记录\n"
    << "  （程序正在运行时，account 和 pause 交给运行中的程序执行）\n"
    << "  " << p << " --help | --version\n\n"
    << "环境变量：\n"
    << "  ARK_API_KEY               方舟 API Key，云端未统一配置时使用\n"
    << "  WEXMOOR_CLOUD_API_BASE    云端服务地址（https://主机/api）\n"
    << "  WEXMOOR_ARK_ENDPOINT      方舟 Responses 地址（https://主机/api/v3/responses；\n"
    << "                            本机模型服务可用 "
       "http://127.0.0.1、http://[::1]、http://localhost）\n"
    << "  WEXMOOR_CA_BUNDLE         信任这个 CA 证书文件而不是系统证书（自建服务、本地替身）\n"
    << "  WEXMOOR_WEBVIEW_DEV_SERVER_URL  窗口加载这个前端开发服务器而不是 webui/dist\n"
    << "  WEXMOOR_APP_BROWSER       应用窗口用这个浏览器程序，而不是自行查找 "
       "Edge、Chrome、Chromium\n"
    << "  APPDATA                   Windows 安装版的数据目录所在\n\n"
    << "数据目录：" << paths.DATA_DIR.string() << "\n"
    << "  user_config.json 登录信息，.device_id 设备标识，config.json 本地设置，\n"
    << "  log/ 旧版本留下的本地活动日志\n"
    << "程序目录：" << paths.BASE_DIR.string()
    << "（assets/ 图标，idle_buffer.json 与 idle_buffer.journal 未上传的闲置统计）\n";
  return t.str();
}

std::string version_text(std::string_view cloud_api_base, std::string_view ark_endpoint) {
  std::ostringstream t;
  t << APP_NAME << " " << APP_VERSION << "\n"
    << "构建：" << (QA_BUILD_PACKAGED ? "安装版" : "源码运行") << "\n";
  auto address = [&](const char* label, std::string_view resolved, std::string_view built) {
    t << label << resolved;
    if (resolved != built) t << "（构建设置为 " << built << "，已由环境变量改写）";
    t << "\n";
  };
  address("云端服务：", cloud_api_base, QA_BUILD_CLOUD_API_BASE);
  address("方舟服务：", ark_endpoint, QA_BUILD_ARK_ENDPOINT);
  return t.str();
}

std::optional<int> run_text_command(const CliParse& parsed, const Paths& paths, std::ostream& out,
                                    std::ostream& err) {
  if (!parsed.options) {
    err << parsed.error << "\n" << usage_text() << std::flush;
    return CLI_USAGE_EXIT;
  }
  if (parsed.options->mode == CliMode::help) {
    out << help_text(paths) << std::flush;
    return 0;
  }
  if (parsed.options->mode == CliMode::version) {
    out << version_text(CLOUD_API_BASE(), ARK_ENDPOINT()) << std::flush;
    return 0;
  }
  return std::nullopt;
}

int run_pause_command(const std::string& arg, const ApiCall& call, std::ostream& out) {
  if (!parse_pause_request(arg)) {
    out << usage_text() << std::flush;
    return CLI_USAGE_EXIT;
  }
  return report(call("pause_recording", Json::array({{{"duration", arg}}})), out);
}

int run_account_command(const std::vector<std::string>& args, const ApiCall& call,
                        std::ostream& out) {
  const AccountCommand* command = find_account_command(args);
  if (command == nullptr) {
    out << usage_text() << std::flush;
    return CLI_USAGE_EXIT;
  }
  const std::string p(kProgram);
  const std::string& verb = command->verb;
  auto one = [&call](const char* op, Json payload) {
    return call(op, Json::array({std::move(payload)}));
  };
  if (verb == "status") {
    print_status(call("check_login_status", nullptr), out);
    return 0;
  }
  if (verb == "login") {
    const Json answer = one("login", {{"phone", args[1]}});
    std::string hint;
    if (truthy_at(answer, "need_register")) {
      hint = "注册：" + p + " account register " + args[1] + " NAME POSITION [DEPARTMENT]";
    } else if (truthy_at(answer, "need_bind_device")) {
      hint = "绑定本机：" + p + " account bind DEVICE_NAME";
    }
    return report(answer, out, hint);
  }
  if (verb == "register") {
    Json payload = {{"phone", args[1]}, {"name", args[2]}, {"position", args[3]}};
    if (args.size() > 4) payload["department"] = args[4];
    return report(one("register", std::move(payload)), out);
  }
  if (verb == "bind") return report(one("bind_device_api", {{"device_name", args[1]}}), out);
  return report(call("logout", nullptr), out);
}

}  // namespace qa
