#include "server/admin/console_commands.h"

#include <chrono>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "core/text.h"
#include "server/admin/console_accounts.h"
#include "server/db/migrations.h"
#include "server/db/open_database.h"
#include "server/service/store.h"

namespace qa::server {
namespace {

bool is_terminal(std::FILE* f) {
#if defined(_WIN32)
  return _isatty(_fileno(f)) != 0;
#else
  return isatty(fileno(f)) != 0;
#endif
}

std::string read_line(std::FILE* in) {
  std::string line;
  for (int ch = std::fgetc(in); ch != EOF && ch != '\n'; ch = std::fgetc(in))
    line.push_back(static_cast<char>(ch));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Echo off while the password is typed, restored whatever happens.
class NoEcho {
 public:
  explicit NoEcho(std::FILE* in) {
#if !defined(_WIN32)
    fd_ = fileno(in);
    if (tcgetattr(fd_, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
      active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
#else
    (void)in;
#endif
  }
  ~NoEcho() {
#if !defined(_WIN32)
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
#endif
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
#if !defined(_WIN32)
  int fd_ = -1;
  termios saved_{};
  bool active_ = false;
#endif
};

std::string ask(std::FILE* in, const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  std::string line;
  {
    NoEcho quiet(in);
    line = read_line(in);
  }
  std::fputs("\n", stderr);
  return line;
}

std::string new_password(std::FILE* in) {
  std::string password;
  if (is_terminal(in)) {
    password = ask(in, "新密码: ");
    if (ask(in, "再次输入: ") != password) throw std::runtime_error("the two passwords differ");
  } else {
    password = read_line(in);
  }
  if (std::string problem = password_problem(password); !problem.empty())
    throw std::runtime_error("password refused: " + problem);
  return password;
}

std::string name_word(const Parsed& p) {
  if (p.words.size() != 3) throw AdminUsageError("admin " + p.words[1] + " takes one NAME");
  return p.words[2];
}

}  // namespace

const char* console_command_usage() {
  return "  admin add NAME [--role administrator|viewer]   (password from the terminal or stdin)\n"
         "  admin password NAME\n"
         "  admin list\n";
}

std::optional<int> run_console_command(const Parsed& p, const std::function<Config()>& configure,
                                       std::FILE* in, std::FILE* out, const PasswordCost& cost) {
  if (p.words.empty() || p.words[0] != "admin") return std::nullopt;
  if (p.words.size() < 2) throw AdminUsageError("admin: missing add, password or list");
  const std::string& verb = p.words[1];
  if (verb != "add" && verb != "password" && verb != "list")
    throw AdminUsageError("admin: unknown command " + verb);
  auto role_option = p.options.find("role");
  ConsoleRole role = ConsoleRole::administrator;
  if (role_option != p.options.end()) {
    if (verb != "add") throw AdminUsageError("--role belongs to admin add");
    auto parsed = parse_role(role_option->second);
    if (!parsed) throw AdminUsageError("--role: administrator or viewer");
    role = *parsed;
  }
  std::string name = verb == "list" ? "" : name_word(p);
  if (verb == "add" && !acceptable_username(name))
    throw AdminUsageError("a user name is 1 to 64 letters, digits or . _ - @");
  // The password before the database, so nothing waits on a typing administrator.
  std::string hash = verb == "list" ? "" : hash_password(new_password(in), cost);
  Config config = configure();
  auto db = open_database(config.database_url, config.db, 1);
  if (std::string problem = schema_problem(*db); !problem.empty())
    throw std::runtime_error(problem);
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  int status = 0;
  db->transact(Access::write, [&](Connection& c) {
    if (verb == "add") {
      add_console_account(c, name, hash, role);
      audit(c, "admin", "console_account_add", "", "",
            {{"username", name}, {"role", role_name(role)}});
      std::fprintf(out, "added %s (%s)\n", name.c_str(), role_name(role));
    } else if (verb == "password") {
      if (!set_console_password(c, name, hash)) {
        std::fprintf(out, "no administrator %s\n", name.c_str());
        status = 1;
        return;
      }
      audit(c, "admin", "console_password", "", "", {{"username", name}});
      std::fprintf(out, "password of %s changed\n", name.c_str());
    } else {
      for (const auto& a : list_console_accounts(c, now))
        std::fprintf(out, "%s\t%s\t%s%s\n", a.username.c_str(), role_name(a.role),
                     a.created_at.c_str(), a.locked ? "\tlocked" : "");
    }
  });
  return status;
}

}  // namespace qa::server
