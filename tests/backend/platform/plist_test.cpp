#include "backend/platform/plist.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qa {
namespace {

TEST(Plist, XmlRoundTripKeepsOrderAndEscapesText) {
  Json v = Json::object();
  v["Zeta"] = "a < b & c > d \"q\" 日报";
  v["Alpha"] = Json::array({"x", true, false, 42, Json::array()});
  v["Empty"] = Json::object();
  const std::string xml = write_plist_xml(v);
  EXPECT_NE(xml.find("<string>a &lt; b &amp; c &gt; d \"q\" 日报</string>"), std::string::npos);
  EXPECT_EQ(parse_plist(xml), v);
}

// Found by fuzzing: a tiny real was written but not read back.
TEST(Plist, RealsOfEveryMagnitudeReadBack) {
  for (double r :
       {4.9e-324, 1.355424811795e-312, 2.2250738585072014e-308, -0.0, 1.7976931348623157e308}) {
    const Json v = Json::object({{"R", r}});
    EXPECT_EQ(parse_plist(write_plist_xml(v)), v) << r;
  }
  for (const char* bad : {"<plist><real>1e999</real></plist>", "<plist><real>nan</real></plist>",
                          "<plist><real></real></plist>", "<plist><real>1.5x</real></plist>"})
    EXPECT_FALSE(parse_plist(bad)) << bad;
}

TEST(Plist, WriterRefusesWhatPlistCannotHold) {
  EXPECT_THROW(write_plist_xml(Json::object({{"k", std::string("a\x01")}})), std::invalid_argument);
  EXPECT_THROW(write_plist_xml(Json::object({{"k", nullptr}})), std::invalid_argument);
  // Found by fuzzing: a binary plist's NaN was written as <real>null</real>.
  EXPECT_THROW(write_plist_xml(Json(std::nan(""))), std::invalid_argument);
  EXPECT_THROW(write_plist_xml(Json::array({HUGE_VAL})), std::invalid_argument);
}

TEST(Plist, ReadsHandWrittenXml) {
  const char* xml = R"(<?xml version="1.0"?>
<!-- made by hand -->
<plist version="1.0"><dict>
  <key>Label</key><string>a&#x41;&#66;&apos;</string>
  <key>Empty</key><string/>
  <key>N</key><integer> -7 </integer>
  <key>R</key><real>2.5</real>
  <key>D</key><data>aGk=</data>
</dict></plist>)";
  Json expected = {{"Label", "aAB'"}, {"Empty", ""}, {"N", -7}, {"R", 2.5}, {"D", "hi"}};
  EXPECT_EQ(parse_plist(xml), expected);
}

TEST(Plist, RejectsDamagedInput) {
  for (const char* bad :
       {"", "not xml", "<plist><dict><key>a</key></dict></plist>", "<plist><string>x</plist>",
        "<plist><integer>x1</integer></plist>", "<plist><string>&bogus;</string></plist>",
        "<plist><true/></plist>trailing", "bplist00short"}) {
    EXPECT_FALSE(parse_plist(bad).has_value()) << bad;
  }
}

// bplist00 for {"Label": "ab", "ProgramArguments": ["x"], "RunAtLoad": true} with a
// UTF-16 string, built by hand from the format's layout.
std::string binary_sample() {
  std::string b = "bplist00";
  std::vector<std::size_t> offsets;
  auto add = [&](std::string obj) {
    offsets.push_back(b.size());
    b += obj;
  };
  // 0: dict of 3 pairs: keys 1,2,3 values 4,5,7
  add(std::string("\xD3\x01\x02\x03\x04\x05\x07", 7));
  add("\x55Label");
  add(std::string("\x5F\x10\x10ProgramArguments", 19));
  add("\x59RunAtLoad");
  add(std::string("\x62\x00\x61\x65\xE5", 5));  // "a" + U+65E5 (日)
  add(std::string("\xA1\x06", 2));
  add("\x51x");
  add(std::string("\x09", 1));
  const std::size_t table = b.size();
  for (auto o : offsets) b += static_cast<char>(o);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // ref size
  trailer[15] = static_cast<char>(offsets.size());
  trailer[23] = 0;  // top object
  trailer[31] = static_cast<char>(table);
  return b + trailer;
}

TEST(Plist, ReadsBinaryFormat) {
  Json expected = {{"Label", "a日"}, {"ProgramArguments", {"x"}}, {"RunAtLoad", true}};
  EXPECT_EQ(parse_plist(binary_sample()), expected);
  std::string broken = binary_sample();
  broken[broken.size() - 1] = '\x7f';  // offset table outside the file
  EXPECT_FALSE(parse_plist(broken).has_value());
}

}  // namespace
}  // namespace qa
