// The Ark stand-in as a real process: answers made from the request, the key and shape
// checks, and each fault mode.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>

#include "backend/platform/posix_process_runner.h"
#endif

#include <sstream>
#include <thread>

#include "core/crypto.h"
#include "core/files.h"
#include "core/http.h"
#include "core/json.h"
#include "core/text.h"
#include "support/eventually.h"
#include "support/scripted_server.h"
#include "support/standin_process.h"
#include "support/time_scale.h"

namespace qa::test {
namespace {

const auto kTimeout = test::scaled(std::chrono::seconds(20));
// Beyond the stand-in's own limit for one reading, which then answers without the text.
const auto kOcrTimeout = test::scaled(std::chrono::seconds(90));

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Signature and header chunk are all the stand-in reads; the rest only varies the bytes.
std::string png(std::uint32_t width, std::uint32_t height, const std::string& rest = "IDAT") {
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) +
         std::string("\x08\x02\x00\x00\x00", 5) + be32(0) + rest;
}

std::string data_url(const std::string& bytes) {
  return "data:image/png;base64," + base64_encode(bytes);
}

Json text_item(const std::string& text) { return {{"type", "input_text"}, {"text", text}}; }
Json image_item(const std::string& bytes) {
  return {{"type", "input_image"}, {"image_url", data_url(bytes)}};
}

Json body(const std::vector<Json>& items,
          const std::string& model = "doubao-seed-2-0-mini-260215") {
  Json content = Json::array();
  for (const auto& item : items) content.push_back(item);
  return {{"model", model},
          {"thinking", {{"type", "disabled"}}},
          {"input", Json::array({{{"role", "user"}, {"content", content}}})}};
}

std::vector<std::string> answer_texts(const Json& response) {
  std::vector<std::string> texts;
  for (const auto& item : response["output"])
    if (item["type"] == "message")
      for (const auto& block : item["content"])
        if (block["type"] == "output_text") texts.push_back(block["text"]);
  return texts;
}

class ArkStandinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standins_ = new Standins();
    standins_->export_environment();
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(standins_->ark().stop(), 0);
    delete standins_;
  }

  HttpResponse send(const Json& b, const std::string& fault = "",
                    const std::string& key = standins_->ark_api_key()) {
    std::vector<std::string> headers = {"Authorization: Bearer " + key};
    if (!fault.empty()) headers.push_back("X-Standin-Fault: " + fault);
    return http_post_once(standins_->ark_endpoint(), dump_compact(b), headers, kTimeout);
  }

  static Standins* standins_;
};
Standins* ArkStandinTest::standins_ = nullptr;

TEST_F(ArkStandinTest, DescribesEachImageByItsSizeAndBytes) {
  std::string first = png(1920, 1080, "pixels-one");
  std::string second = png(2560, 1440, "pixels-two");
  HttpResponse r = send(body({text_item("看看我在做什么"), text_item("第 1/2 张截图"),
                              image_item(first), text_item("第 2/2 张截图"), image_item(second)}));
  ASSERT_EQ(r.status, 200) << r.error << r.body;
  Json resp = Json::parse(r.body);
  EXPECT_EQ(resp["model"], "doubao-seed-2-0-mini-260215");
  ASSERT_GE(resp["output"].size(), 2u);
  EXPECT_EQ(resp["output"][0]["type"], "reasoning");
  EXPECT_EQ(resp["output"][1]["role"], "assistant");
  auto texts = answer_texts(resp);
  ASSERT_EQ(texts.size(), 3u);
  std::size_t chars = utf8_length("看看我在做什么") + 2 * utf8_length("第 1/2 张截图");
  EXPECT_NE(texts[0].find("3 段文字，共 " + std::to_string(chars) + " 个字符"), std::string::npos)
      << texts[0];
  EXPECT_NE(texts[0].find("2 张截图"), std::string::npos);
  EXPECT_NE(texts[1].find("1920x1080"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find(std::to_string(first.size()) + " 字节"), std::string::npos);
  EXPECT_NE(texts[1].find(sha256_hex(first).substr(0, 16)), std::string::npos);
  EXPECT_NE(texts[2].find("2560x1440"), std::string::npos);
  const Json& usage = resp["usage"];
  EXPECT_GT(usage["input_tokens"].get<long long>(), 0);
  EXPECT_GT(usage["output_tokens"].get<long long>(), 0);
  EXPECT_EQ(usage["total_tokens"].get<long long>(),
            usage["input_tokens"].get<long long>() + usage["output_tokens"].get<long long>());

  // The same pixels get the same description, other pixels another one.
  auto again = answer_texts(Json::parse(send(body({image_item(first)})).body));
  auto other = answer_texts(Json::parse(send(body({image_item(png(1920, 1080, "x"))})).body));
  EXPECT_EQ(again.at(1).substr(again.at(1).find("：")), texts[1].substr(texts[1].find("：")));
  EXPECT_NE(other.at(1), again.at(1));
}

TEST_F(ArkStandinTest, AnswersTheReportRequestWithTheLengthOfItsText) {
  Json b = {{"model", "doubao-seed-2-0-pro-260215"},
            {"thinking", {{"type", "disabled"}}},
            {"input", Json::array({{{"role", "system"}, {"content", {text_item("系统提示")}}},
                                   {{"role", "user"}, {"content", {text_item("记录abc")}}}})}};
  HttpResponse r = send(b);
  ASSERT_EQ(r.status, 200) << r.body;
  auto texts = answer_texts(Json::parse(r.body));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("2 段文字，共 9 个字符"), std::string::npos) << texts[0];
}

TEST_F(ArkStandinTest, SummarisesTheMostFrequentLinesOfATextRequest) {
  auto summary_of = [&](const std::vector<std::string>& records) {
    std::vector<Json> items;
    for (const auto& r : records) items.push_back(text_item(r));
    items.push_back(text_item("今天我都干了些啥呀？你给我简单总结一下。"));
    HttpResponse r = send(body(items));
    EXPECT_EQ(r.status, 200) << r.body;
    auto texts = answer_texts(Json::parse(r.body));
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? std::string() : texts[0];
  };
  const std::string day = summary_of({
      "截图 1（1920x1080）上的文字：\n季度预算表\nQuarterly Budget Review",
      "截图 1（1920x1080）上的文字：\n季度预算表\n邮件：周会纪要",
      "截图 1（1920x1080）上的文字：\n季度预算表\nQuarterly Budget Review",
  });
  EXPECT_NE(
      day.find(
          "出现最多的内容：季度预算表（3 次）；Quarterly Budget Review（2 次）；邮件：周会纪要"),
      std::string::npos)
      << day;
  EXPECT_EQ(day.find("上的文字"), std::string::npos) << day;  // the stand-in's own framing
  const std::string other = summary_of({"截图 1（1920x1080）上的文字：\n终端：make test"});
  EXPECT_NE(other.find("终端：make test"), std::string::npos) << other;
  EXPECT_EQ(other.find("季度预算表"), std::string::npos);
}

// ImageMagick draws the screenshot and tesseract reads it: Linux programs.
#ifdef _WIN32
constexpr const char* kNoDrawing = "needs ImageMagick's convert and tesseract (Linux programs)";
bool tesseract_installed() { return false; }
std::string rendered_screenshot(const TempDir&) { return ""; }
#else
constexpr const char* kNoDrawing = nullptr;

// What the OCR engine needs: the program and both language packs.
bool tesseract_installed() {
  PosixProcessRunner runner;
  const ProcessOutput langs =
      runner.run("tesseract", {"--list-langs"}, test::scaled(std::chrono::seconds(20)));
  const std::string all = langs.out + langs.err;
  return langs.started && langs.exit_code == 0 && all.find("chi_sim") != std::string::npos &&
         all.find("eng") != std::string::npos;
}

// A white screenshot with one Chinese and one English line on it.
std::string rendered_screenshot(const TempDir& dir) {
  const std::string out = (dir.path() / "screen.png").string();
  PosixProcessRunner runner;
  const ProcessOutput r =
      runner.run("convert",
                 {"-size", "1000x260", "xc:white", "-font", "Noto-Sans-CJK-SC", "-pointsize", "48",
                  "-fill", "black", "-annotate", "+40+90", "项目周报 第三季度", "-annotate",
                  "+40+200", "Quarterly Budget Review", "png:" + out},
                 test::scaled(std::chrono::seconds(60)));
  EXPECT_TRUE(r.started && r.exit_code == 0) << r.err << " (scripts/install-deps: imagemagick)";
  return read_file(out).value_or("");
}
#endif

TEST_F(ArkStandinTest, ReadsTheTextOnAScreenshot) {
  if (kNoDrawing != nullptr) GTEST_SKIP() << kNoDrawing;
  TempDir dir;
  const std::string shot = rendered_screenshot(dir);
  ASSERT_FALSE(shot.empty());
  // Reading the image takes seconds of CPU: on a busy machine many times that.
  std::vector<std::string> headers = {"Authorization: Bearer " + standins_->ark_api_key()};
  HttpResponse r = http_post_once(
      standins_->ark_endpoint(),
      dump_compact(body({text_item("描述屏幕"), text_item("第 1/1 张截图"), image_item(shot)})),
      headers, kOcrTimeout);
  ASSERT_EQ(r.status, 200) << r.body;
  auto texts = answer_texts(Json::parse(r.body));
  ASSERT_EQ(texts.size(), 2u);
  if (!tesseract_installed()) {
    EXPECT_NE(texts[1].find(sha256_hex(shot).substr(0, 16)), std::string::npos) << texts[1];
    GTEST_SKIP() << "tesseract with chi_sim and eng is not installed: the fallback answer";
  }
  EXPECT_TRUE(texts[1].starts_with("截图 1（1000x260）上的文字：\n")) << texts[1];
  EXPECT_NE(texts[1].find("项目周报"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("第三季度"), std::string::npos) << texts[1];
  EXPECT_NE(texts[1].find("Quarterly Budget Review"), std::string::npos) << texts[1];
}

TEST(ArkStandinOcr, WithoutAReaderTheAnswerIsTheImagesSizeAndFingerprint) {
  if (kNoDrawing != nullptr) GTEST_SKIP() << kNoDrawing;
  TempDir dir;
  const std::string shot = rendered_screenshot(dir);
  StandinProcess ark(
      standin_program("ark_standin"),
      {"--port", "0", "--cert-dir", dir.path().string(), "--api-key", "k", "--ocr", "none"});
  ScopedEnv ca("WEXMOOR_CA_BUNDLE", (dir.path() / "ca.pem").string());
  HttpResponse r = http_post_once(ark.url(), dump_compact(body({image_item(shot)})),
                                  {"Authorization: Bearer k"}, kTimeout);
  ASSERT_EQ(r.status, 200) << r.error << r.body;
  auto texts = answer_texts(Json::parse(r.body));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "截图 1：1000x260，PNG " + std::to_string(shot.size()) + " 字节，内容指纹 " +
                          sha256_hex(shot).substr(0, 16) + "。");
  EXPECT_EQ(ark.stop(), 0);
}

#ifndef _WIN32
// An OCR program that records its process and thread limit, then never ends.
TEST(ArkStandinOcr, AStopEndsTheReadingInProgressAndTheEngineRunsOnOneThread) {
  TempDir dir;
  const auto seen = dir.path() / "ocr.seen";
  const auto ocr = dir.path() / "slow_ocr";
  write_file(ocr, "#!/bin/sh\necho \"$$ $OMP_THREAD_LIMIT\" > '" + seen.string() + ".part'\nmv '" +
                      seen.string() + ".part' '" + seen.string() + "'\nexec sleep 600\n");
  std::filesystem::permissions(ocr, std::filesystem::perms::owner_all);
  StandinProcess ark(
      standin_program("ark_standin"),
      {"--port", "0", "--cert-dir", dir.path().string(), "--api-key", "k", "--ocr", ocr.string()});
  ScopedEnv ca("WEXMOOR_CA_BUNDLE", (dir.path() / "ca.pem").string());
  const std::string whole_png = png(4, 4, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
  std::thread caller([&] {
    http_post_once(ark.url(), dump_compact(body({image_item(whole_png)})),
                   {"Authorization: Bearer k"}, kTimeout);
  });
  const bool started = eventually([&] { return std::filesystem::exists(seen); });
  EXPECT_EQ(ark.stop(), 0);  // not killed after the grace time
  caller.join();
  ASSERT_TRUE(started);
  std::istringstream facts(read_file(seen).value_or(""));
  pid_t pid = 0;
  std::string threads;
  facts >> pid >> threads;
  EXPECT_EQ(threads, "1");
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);  // gone, and waited for
}
#endif

TEST_F(ArkStandinTest, RefusesAWrongKey) {
  for (const std::string key : {"wrong", ""}) {
    HttpResponse r = send(body({text_item("hi")}), "", key);
    EXPECT_EQ(r.status, 401);
    auto e = parse_json(r.body);
    ASSERT_TRUE(e);
    EXPECT_TRUE((*e)["error"]["message"].is_string());
    EXPECT_EQ(r.body.find(standins_->ark_api_key()), std::string::npos);
  }
}

TEST_F(ArkStandinTest, RefusesBodiesOfTheWrongShape) {
  Json thinking_on = body({text_item("hi")});
  thinking_on["thinking"]["type"] = "enabled";
  Json no_input = body({text_item("hi")});
  no_input.erase("input");
  const std::pair<const char*, Json> cases[] = {
      {"unknown model", body({text_item("hi")}, "gpt-4")},
      {"thinking on", thinking_on},
      {"no input", no_input},
      {"empty content", body({})},
      {"unknown item", body({Json{{"type", "input_audio"}}})},
      {"jpeg", body({Json{{"type", "input_image"}, {"image_url", "data:image/jpeg;base64,AAAA"}}})},
      {"bad base64",
       body({Json{{"type", "input_image"}, {"image_url", "data:image/png;base64,@@"}}})},
      {"not a png", body({image_item("GIF89a and more bytes than a header")})},
  };
  for (const auto& [what, b] : cases) {
    SCOPED_TRACE(what);
    HttpResponse r = send(b);
    EXPECT_EQ(r.status, 400);
    auto e = parse_json(r.body);
    ASSERT_TRUE(e) << r.body;
    EXPECT_FALSE((*e)["error"].value("message", "").empty());
  }
  std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  for (const std::string& garbage : {std::string("{not json"), deep}) {
    HttpResponse r =
        http_post_once(standins_->ark_endpoint(), garbage,
                       {"Authorization: Bearer " + standins_->ark_api_key()}, kTimeout);
    EXPECT_EQ(r.status, 400);
  }
}

TEST_F(ArkStandinTest, PlaysEachFaultAskedForInTheHeader) {
  Json b = body({text_item("hi")});

  HttpResponse limited = send(b, "429");
  EXPECT_EQ(limited.status, 429);
  EXPECT_TRUE(Json::parse(limited.body)["error"]["message"].is_string());

  HttpResponse gateway = send(b, "502");
  EXPECT_EQ(gateway.status, 502);
  EXPECT_FALSE(parse_json(gateway.body));
  EXPECT_NE(gateway.body.find("<html>"), std::string::npos);

  HttpResponse reasoning = send(b, "reasoning-only");
  ASSERT_EQ(reasoning.status, 200);
  Json only = Json::parse(reasoning.body);
  ASSERT_EQ(only["output"].size(), 1u);
  EXPECT_EQ(only["output"][0]["type"], "reasoning");
  EXPECT_TRUE(answer_texts(only).empty());

  HttpResponse not_json = send(b, "non-json");
  EXPECT_EQ(not_json.status, 200);
  EXPECT_FALSE(parse_json(not_json.body));

  HttpResponse empty = send(b, "empty");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");

  // Held back: a caller that gives up sooner gets nothing; a patient one the answer.
  const std::vector<std::string> delayed = {"Authorization: Bearer " + standins_->ark_api_key(),
                                            "X-Standin-Fault: delay:2000"};
  HttpResponse impatient = http_post_once(standins_->ark_endpoint(), dump_compact(b), delayed,
                                          std::chrono::milliseconds(200));
  EXPECT_EQ(impatient.status, 0);
  HttpResponse slow = send(b, "delay:300");
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(answer_texts(Json::parse(slow.body)).size(), 1u);

  EXPECT_EQ(send(b, "teapot").status, 400);
}

TEST(ArkStandinRunFault, AppliesToEveryRequestUnlessTheHeaderNamesAnother) {
  StandinOptions options;
  options.ark_api_key = "run-key";
  options.ark_fault = "429";
  Standins s(options);
  auto call = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> headers = {"Authorization: Bearer run-key"};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return http_post_once(s.ark_endpoint(), dump_compact(body({text_item("hi")})), headers,
                          kTimeout);
  };
  s.export_environment();
  EXPECT_EQ(call({}).status, 429);
  EXPECT_EQ(call({}).status, 429);
  EXPECT_EQ(call({"X-Standin-Fault: none"}).status, 200);
}

TEST(ArkStandinStart, RefusesAnUnknownFaultMode) {
  TempDir dir;
  EXPECT_THROW(StandinProcess(standin_program("ark_standin"),
                              {"--port", "0", "--cert-dir", dir.path().string(), "--api-key", "k",
                               "--fault", "sometimes"}),
               std::runtime_error);
}

}  // namespace
}  // namespace qa::test
