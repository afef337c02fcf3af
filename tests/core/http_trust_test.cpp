// Which certificates an HTTPS call trusts: the configured bundle, else the system's
// store, never a file or folder of the machine that built the program.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <filesystem>
#include <string>

#include "core/http.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"

namespace qa {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Timeout kTimeout = test::scaled(10s);

std::string utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

TEST(HttpTrust, TlsLibrariesNameNoFileOrFolderOfTheBuildMachine) {
#if defined(_WIN32)
  // Under Wine such a path would even work, through drive Z:, and hide a missing store.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  EXPECT_EQ(info->cainfo, nullptr) << info->cainfo;
  EXPECT_EQ(info->capath, nullptr) << info->capath;
  EXPECT_THAT(info->ssl_version, ::testing::StartsWith("OpenSSL"));
  // OpenSSL's own folders (configuration file, engines, providers) are Windows ones.
  for (int which : {OPENSSL_DIR, OPENSSL_ENGINES_DIR, OPENSSL_MODULES_DIR}) {
    EXPECT_THAT(OpenSSL_version(which), ::testing::HasSubstr("\"C:/Program Files/"));
  }
#else
  GTEST_SKIP() << "the distribution's libcurl, whose CA store is the system's";
#endif
}

class HttpTrustTest : public ::testing::Test {
 protected:
  test::ScriptedServer server_;
  HttpSession session_;
};

TEST_F(HttpTrustTest, TheTestCaIsTrustedOnlyThroughTheBundle) {
  {
    test::ScopedEnv none("WEXMOOR_CA_BUNDLE", std::nullopt);
    EXPECT_FALSE(session_.get(server_.url("/a"), {}, kTimeout).transport_ok());
  }
  test::TempDir tmp;
  const fs::path dir = tmp.path() / u8"证书";
  fs::create_directories(dir);
  fs::copy_file(fs::path(test::test_tls_files().ca_cert), dir / "ca.pem");
  test::ScopedEnv bundle("WEXMOOR_CA_BUNDLE", utf8(dir / "ca.pem"));
  server_.push(test::Response::json(200, "{}"));
  const HttpResponse r = session_.get(server_.url("/b"), {}, kTimeout);
  EXPECT_TRUE(r.transport_ok()) << r.error;
  EXPECT_EQ(server_.request_count(), 1u);
}

}  // namespace
}  // namespace qa
