// Request paths against a real folder with a secret beside it and symbolic links that
// lead in and out.

#include "app/site_files.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {
namespace fs = std::filesystem;

class SiteFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dist() / "assets");
    fs::create_directories(dist() / "docs");
    write_file(dist() / "index.html", "<html></html>");
    write_file(dist() / "assets" / "app.js", "js");
    write_file(dist() / "assets" / "a b.css", "css");
    write_file(dist() / "docs" / "index.html", "docs");
    write_file(dir_.path() / "secret.txt", "secret");
    // Without links, those leading out are simply missing, which is refused all the same.
    links_ = test::try_symlink(dir_.path() / "secret.txt", dist() / "leak.txt") &&
             test::try_symlink(dir_.path(), dist() / "up") &&
             test::try_symlink(dist() / "assets" / "app.js", dist() / "alias.js");
    root_ = *open_site_root(dist());
  }
  fs::path dist() const { return dir_.path() / "dist"; }

  test::TempDir dir_;
  bool links_ = false;
  SiteRoot root_;
};

TEST_F(SiteFilesTest, ServesFilesAndIndexesInsideTheRoot) {
  struct Case {
    const char* url;
    fs::path file;
    const char* mime;
    bool through_link = false;
  };
  const Case cases[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/index.html?x=1#top", "index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets//app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/./assets/app.js", "assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/a%20b.css", "assets/a b.css", "text/css; charset=utf-8"},
      {"/docs", "docs/index.html", "text/html; charset=utf-8"},
      {"/docs/", "docs/index.html", "text/html; charset=utf-8"},
      {"/alias.js", "assets/app.js", "text/javascript; charset=utf-8", true},
  };
  for (const Case& c : cases) {
    if (c.through_link && !links_) continue;
    const std::optional<SiteFile> got = resolve_site_file(root_, c.url);
    ASSERT_TRUE(got) << c.url;
    EXPECT_EQ(got->path, fs::canonical(dist() / c.file)) << c.url;
    EXPECT_EQ(got->mime_type, c.mime) << c.url;
  }
}

TEST_F(SiteFilesTest, RefusesEveryPathThatCouldLeaveTheRoot) {
  const std::string hostile[] = {
      "/../secret.txt",
      "/assets/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/.%2e/secret.txt",
      "/assets/%2e%2e/%2e%2e/secret.txt",
      "/..%2fsecret.txt",
      "/..%2Fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/..\\secret.txt",
      "/..%5csecret.txt",
      "/assets\\..\\..\\secret.txt",
      "/%252e%252e/secret.txt",  // decoded once only: a literal "%2e%2e" folder, missing
      "//etc/passwd",
      "/%2fetc/passwd",
      dir_.path().string() + "/secret.txt",
      "etc/passwd",
      "",
      "/C:/secret.txt",
      "/leak.txt",
      "/up/secret.txt",
      "/index.html%00.js",
      std::string("/index.html\0.js", 15),
      "/%zz",
      "/%2",
      "/missing.js",
      "/assets",  // a folder without index.html
  };
  for (const std::string& url : hostile) {
    EXPECT_FALSE(resolve_site_file(root_, url)) << url;
  }
}

TEST(SiteFileTypesTest, KnowsTheFrontEndsTypesAndFallsBackToBytes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.html", "text/html; charset=utf-8"},
      {"a.MJS", "text/javascript; charset=utf-8"},
      {"a.json", "application/json"},
      {"a.js.map", "application/json"},
      {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},
      {"a.jpg", "image/jpeg"},
      {"favicon.ico", "image/x-icon"},
      {"f.woff", "font/woff"},
      {"f.woff2", "font/woff2"},
      {"f.ttf", "font/ttf"},
      {"robots.txt", "text/plain; charset=utf-8"},
      {"m.wasm", "application/wasm"},
      {"archive.tar.gz", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& [name, mime] : cases) EXPECT_EQ(mime_type_for(name), mime) << name;
}

TEST(SiteRootTest, NeedsAnIndexAndSaysHowToBuildTheFrontEnd) {
  test::TempDir dir;
  EXPECT_FALSE(open_site_root(dir.path() / "missing"));
  EXPECT_FALSE(open_site_root(dir.path()));
  write_file(dir.path() / "index.html", "x");
  EXPECT_EQ(open_site_root(dir.path())->dir, fs::canonical(dir.path()));

  std::ostringstream err;
  print_frontend_missing(err);
  const std::string text = err.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_TRUE(text.starts_with("未找到前端构建产物：webui/dist/index.html\n"));
  EXPECT_NE(text.find("开发模式可设置环境变量 WEXMOOR_WEBVIEW_DEV_SERVER_URL="), std::string::npos);
}

TEST(PercentDecodeTest, DecodesOnceAndRefusesBrokenEscapes) {
  EXPECT_EQ(percent_decode("%E6%97%A5%2F%25"), "日/%");
  EXPECT_EQ(percent_decode("plain+text"), "plain+text");
  EXPECT_FALSE(percent_decode("%"));
  EXPECT_FALSE(percent_decode("%4"));
  EXPECT_FALSE(percent_decode("%g0"));
}

}  // namespace
}  // namespace qa
