#include "backend/runtime/identity.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/crypto.h"
#include "core/files.h"
#include "support/temp_dir.h"

namespace qa {
namespace {

namespace fs = std::filesystem;

bool lower_hex(const std::string& s, std::size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

Paths paths_in(const fs::path& data, const fs::path& legacy) {
  Paths p;
  p.DATA_DIR = data;
  p.LEGACY_DATA_DIR = legacy;
  p.USER_CONFIG_FILE = data / "user_config.json";
  p.DEVICE_ID_FILE = data / ".device_id";
  p.DEVICE_SEED_FILE = data / ".device_seed";
  return p;
}

class IdentityTest : public ::testing::Test {
 protected:
  IdentityTest() : paths(paths_in(tmp.path() / "data", tmp.path() / "legacy")) {
    fs::create_directories(paths.DATA_DIR);
  }
  std::string contents(const fs::path& p) { return read_file(p).value_or("<missing>"); }

  test::TempDir tmp;
  Paths paths;
  MachineFacts machine{"4d:5e", "host-1", "Linux"};
};

TEST(MacAddressText, TakesTheLowSixteenBits) {
  EXPECT_EQ(mac_address_text(0x001A2B3C4D5Eull), "4d:5e");
  EXPECT_EQ(mac_address_text(0x000000000001ull), "00:01");
  EXPECT_EQ(mac_address_text(0xFFFFFFFF0A00ull), "0a:00");
  EXPECT_EQ(mac_address_text(0), std::nullopt);
}

TEST(MachineFactsTest, HostAnswersAreStable) {
  const MachineFacts a = host_machine_facts();
  EXPECT_EQ(a.mac_address, get_mac_address());
  EXPECT_FALSE(a.hostname.empty());
#ifdef _WIN32
  EXPECT_EQ(a.device_type, "Windows");
#else
  EXPECT_EQ(a.device_type, "Linux");
#endif
  if (a.mac_address) {
    ASSERT_EQ(a.mac_address->size(), 5u);
    EXPECT_EQ((*a.mac_address)[2], ':');
    EXPECT_TRUE(lower_hex(a.mac_address->substr(0, 2) + a.mac_address->substr(3), 4));
  }
  EXPECT_EQ(get_device_type(PlatformKind::windows), "Windows");
  EXPECT_EQ(get_device_type(PlatformKind::macos), "macOS");
  EXPECT_EQ(get_device_type(PlatformKind::other), "Linux");
}

TEST_F(IdentityTest, FirstCallMakesSeedAndIdentifierThenOnlyReads) {
  const std::string id = get_device_id(paths, machine);
  const std::string seed = contents(paths.DEVICE_SEED_FILE);
  EXPECT_TRUE(lower_hex(seed, 32));
  EXPECT_TRUE(lower_hex(id, 32));
  EXPECT_EQ(id, sha256_hex("4d:5e:host-1:" + seed).substr(0, 32));
  EXPECT_EQ(contents(paths.DEVICE_ID_FILE), id);

  fs::remove(paths.DEVICE_SEED_FILE);  // not read while the identifier exists
  EXPECT_EQ(get_device_id(paths, MachineFacts{"ff:ff", "other", "Linux"}), id);
  EXPECT_FALSE(fs::exists(paths.DEVICE_SEED_FILE));
}

TEST_F(IdentityTest, LostIdentifierIsDerivedAgainFromTheKeptSeed) {
  const std::string id = get_device_id(paths, machine);
  fs::remove(paths.DEVICE_ID_FILE);
  EXPECT_EQ(get_device_id(paths, machine), id);
  fs::remove(paths.DEVICE_ID_FILE);
  EXPECT_NE(get_device_id(paths, MachineFacts{"4d:5f", "host-1", "Linux"}), id);
}

TEST_F(IdentityTest, NoHardwareAddressStartsTheInputWithColon) {
  write_file(paths.DEVICE_SEED_FILE, "  0123456789abcdef0123456789abcdef\n");
  MachineFacts bare{std::nullopt, "host-1", "Linux"};
  EXPECT_EQ(get_device_id(paths, bare),
            sha256_hex(":host-1:0123456789abcdef0123456789abcdef").substr(0, 32));
}

TEST_F(IdentityTest, StoredIdentifierIsTrimmedAndOtherwiseUnchanged) {
  for (const auto& [stored, expected] : {std::pair<std::string, std::string>{"abc\n", "abc"},
                                         {" DEV-42_from-cloud \r\n", "DEV-42_from-cloud"}}) {
    write_file(paths.DEVICE_ID_FILE, stored);
    EXPECT_EQ(get_device_id(paths, machine), expected);
  }
}

TEST_F(IdentityTest, DamagedIdentifierFileEndsStartWithItsName) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"blank", [](const fs::path& p) { write_file(p, " \n\t"); }},
      {"nul", [](const fs::path& p) { write_file(p, std::string("abc\0def", 7)); }},
      {"junk bytes", [](const fs::path& p) { write_file(p, "\xff\xfe\x01junk"); }},
      {"huge", [](const fs::path& p) { write_file(p, std::string(50u << 20, 'a')); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(paths.DEVICE_ID_FILE);
    c.damage(paths.DEVICE_ID_FILE);
    try {
      get_device_id(paths, machine);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(paths.DEVICE_ID_FILE.string()), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(paths.DEVICE_SEED_FILE));
}

TEST_F(IdentityTest, UnwritableDataFolderIsAnError) {
  Paths missing = paths_in(tmp.path() / "no" / "such", tmp.path() / "legacy");
  EXPECT_THROW(get_device_id(missing, machine), std::exception);
}

TEST_F(IdentityTest, LegacyCopyFillsOnlyWhatIsMissing) {
  fs::create_directories(paths.LEGACY_DATA_DIR);
  write_file(paths.LEGACY_DATA_DIR / "user_config.json", R"({"phone": "old"})");
  write_file(paths.LEGACY_DATA_DIR / ".device_id", "legacy-id");
  write_file(paths.LEGACY_DATA_DIR / ".device_seed", "legacy-seed");
  write_file(paths.USER_CONFIG_FILE, R"({"phone": "new"})");
  init_cloud_paths(paths);
  EXPECT_EQ(contents(paths.USER_CONFIG_FILE), R"({"phone": "new"})");
  EXPECT_EQ(contents(paths.DEVICE_ID_FILE), "legacy-id");
  EXPECT_EQ(contents(paths.DEVICE_SEED_FILE), "legacy-seed");
  EXPECT_EQ(contents(paths.LEGACY_DATA_DIR / "user_config.json"), R"({"phone": "old"})");
  EXPECT_EQ(contents(paths.LEGACY_DATA_DIR / ".device_id"), "legacy-id");
}

TEST_F(IdentityTest, LegacyCopySkipsFoldersAndTheDataFolderItself) {
  fs::create_directories(paths.LEGACY_DATA_DIR / ".device_id");  // not a regular file
  init_cloud_paths(paths);
  EXPECT_FALSE(fs::exists(paths.DEVICE_ID_FILE));
  // Legacy folder equal to the data folder: nothing to do, nothing fails.
  write_file(paths.DEVICE_ID_FILE, "x");
  init_cloud_paths(paths_in(paths.DATA_DIR, paths.DATA_DIR));
  EXPECT_EQ(contents(paths.DEVICE_ID_FILE), "x");
  // No legacy folder at all.
  init_cloud_paths(paths_in(paths.DATA_DIR, tmp.path() / "absent"));
}

TEST_F(IdentityTest, SessionFileRoundTripInItsExactForm) {
  Json config = Json::object();
  config["phone"] = "13800000000";
  config["name"] = "张三";
  config["position"] = nullptr;
  config["department"] = nullptr;
  save_user_config(paths.USER_CONFIG_FILE, config);
  EXPECT_EQ(contents(paths.USER_CONFIG_FILE),
            "{\n  \"phone\": \"13800000000\",\n  \"name\": \"张三\",\n  \"position\": null,\n"
            "  \"department\": null\n}");
  EXPECT_EQ(load_user_config(paths.USER_CONFIG_FILE), config);
}

TEST_F(IdentityTest, DamagedSessionFileReadsAsEmpty) {
  for (const char* text : {"[1, 2]", "{not json", "", "\"text\""}) {
    write_file(paths.USER_CONFIG_FILE, text);
    EXPECT_EQ(load_user_config(paths.USER_CONFIG_FILE), Json::object()) << text;
  }
  fs::remove(paths.USER_CONFIG_FILE);
  EXPECT_EQ(load_user_config(paths.USER_CONFIG_FILE), Json::object());
}

TEST_F(IdentityTest, SessionWriteFailureReachesTheCaller) {
  EXPECT_THROW(save_user_config(tmp.path() / "none" / "user_config.json", Json::object()),
               std::exception);
}

}  // namespace
}  // namespace qa
