#include "ark_standin/answer.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "core/crypto.h"
#include "core/text.h"

namespace qa::ark {
namespace {

constexpr std::string_view kPngDataUrl = "data:image/png;base64,";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kTokensPerImage = 256;
// The stand-in's own framing, which a summary of screen texts leaves out.
constexpr std::string_view kAnswerHead = "收到 ";
constexpr std::string_view kImageHead = "截图 ";
// Longer lines are instructions of a prompt rather than text read on a screen.
constexpr std::size_t kLongestScreenLine = 60;
constexpr std::size_t kSummaryLines = 5;

std::uint32_t big_endian(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

ImageInfo read_png(const std::string& url, const std::string& where) {
  if (url.rfind(kPngDataUrl, 0) != 0)
    throw BadRequest(where + " must be a data:image/png;base64, URL");
  auto bytes = base64_decode_strict(std::string_view(url).substr(kPngDataUrl.size()));
  if (!bytes) throw BadRequest(where + " holds invalid base64");
  // Signature, then the IHDR chunk: length 13, type, width, height.
  std::string_view b = *bytes;
  if (b.size() < 24 || b.substr(0, 8) != kPngSignature || big_endian(b, 8) != 13 ||
      b.substr(12, 4) != "IHDR")
    throw BadRequest(where + " is not a PNG image");
  ImageInfo info{big_endian(b, 16), big_endian(b, 20), b.size(), sha256_hex(b), std::move(*bytes)};
  if (info.width == 0 || info.height == 0) throw BadRequest(where + " has an empty PNG size");
  return info;
}

void read_item(const Json& item, const std::string& where, ReadRequest& out) {
  if (!item.is_object()) throw BadRequest(where + " must be an object");
  std::string type = string_at(item, "type");
  if (type == "input_text") {
    const Json* text = find_member(item, "text");
    if (!text || !text->is_string()) throw BadRequest(where + ".text must be a string");
    ++out.text_items;
    out.text_chars += utf8_length(text->get_ref<const std::string&>());
    out.texts.push_back(text->get<std::string>());
  } else if (type == "input_image") {
    const Json* url = find_member(item, "image_url");
    if (!url || !url->is_string()) throw BadRequest(where + ".image_url must be a string");
    out.images.push_back(read_png(url->get<std::string>(), where + ".image_url"));
  } else {
    throw BadRequest(where + ".type must be input_text or input_image");
  }
}

std::string random_id(const char* prefix) { return prefix + hex_lower(random_bytes(12)); }

}  // namespace

const std::vector<std::string>& accepted_models() {
  static const std::vector<std::string> models = {
      "doubao-seed-2-0-lite-260215", "doubao-seed-2-0-mini-260215", "doubao-seed-2-0-pro-260215",
      "doubao-seed-1-6-flash-250828"};
  return models;
}

ReadRequest read_request(const Json& body) {
  if (!body.is_object()) throw BadRequest("the body must be a JSON object");
  ReadRequest out;
  out.model = string_at(body, "model");
  const auto& models = accepted_models();
  if (std::find(models.begin(), models.end(), out.model) == models.end())
    throw BadRequest("model must be one of the available models");
  const Json* thinking = find_member(body, "thinking");
  if (!thinking || !thinking->is_object() || string_at(*thinking, "type") != "disabled")
    throw BadRequest("thinking must be {\"type\": \"disabled\"}");
  const Json* input = find_member(body, "input");
  if (!input || !input->is_array() || input->empty())
    throw BadRequest("input must be a non-empty list of messages");
  for (std::size_t m = 0; m < input->size(); ++m) {
    const Json& message = (*input)[m];
    std::string where = "input[" + std::to_string(m) + "]";
    std::string role = message.is_object() ? string_at(message, "role") : "";
    if (role != "user" && role != "system" && role != "assistant")
      throw BadRequest(where + ".role must be user, system or assistant");
    const Json* content = find_member(message, "content");
    if (!content || !content->is_array() || content->empty())
      throw BadRequest(where + ".content must be a non-empty list");
    for (std::size_t i = 0; i < content->size(); ++i)
      read_item((*content)[i], where + ".content[" + std::to_string(i) + "]", out);
  }
  return out;
}

std::vector<std::pair<std::string, std::size_t>> most_frequent_lines(
    const std::vector<std::string>& texts, std::size_t n) {
  std::vector<std::pair<std::string, std::size_t>> counted;  // in first-seen order
  std::map<std::string, std::size_t, std::less<>> index;
  for (const std::string& text : texts) {
    for (const std::string& raw : split(text, '\n')) {
      std::string line = trim(raw);
      const std::size_t length = utf8_length(line);
      if (length < 2 || length > kLongestScreenLine || line.starts_with(kAnswerHead) ||
          line.starts_with(kImageHead))
        continue;
      auto [it, added] = index.try_emplace(line, counted.size());
      if (added) counted.emplace_back(std::move(line), 0);
      ++counted[it->second].second;
    }
  }
  std::stable_sort(counted.begin(), counted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (counted.size() > n) counted.resize(n);
  return counted;
}

std::vector<std::string> answer_blocks(const ReadRequest& r, const ScreenTextReader& read_text) {
  std::vector<std::string> blocks;
  std::string head = std::string(kAnswerHead) + std::to_string(r.text_items) + " 段文字，共 " +
                     std::to_string(r.text_chars) + " 个字符";
  if (!r.images.empty()) head += "，" + std::to_string(r.images.size()) + " 张截图";
  head += "。";
  if (r.images.empty()) {
    const auto lines = most_frequent_lines(r.texts, kSummaryLines);
    if (!lines.empty()) {
      head += "出现最多的内容：";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) head += "；";
        head += lines[i].first;
        if (lines[i].second > 1) head += "（" + std::to_string(lines[i].second) + " 次）";
      }
      head += "。";
    }
  }
  blocks.push_back(head);
  for (std::size_t i = 0; i < r.images.size(); ++i) {
    const ImageInfo& img = r.images[i];
    const std::string name = std::string(kImageHead) + std::to_string(i + 1);
    const std::string size = std::to_string(img.width) + "x" + std::to_string(img.height);
    if (auto lines = read_text ? read_text(img.png) : std::nullopt) {
      std::string block = name + "（" + size + "）上的文字：";
      for (const std::string& line : *lines) block += "\n" + line;
      blocks.push_back(block);
    } else {
      blocks.push_back(name + "：" + size + "，PNG " + std::to_string(img.bytes) +
                       " 字节，内容指纹 " + img.sha256.substr(0, 16) + "。");
    }
  }
  return blocks;
}

Json response_object(const ReadRequest& r, const std::vector<std::string>& blocks,
                     bool reasoning_only) {
  Json output = Json::array();
  output.push_back(
      {{"id", random_id("rs_")},
       {"type", "reasoning"},
       {"summary", Json::array({{{"type", "summary_text"}, {"text", "（思考过程，不属于答案）"}}})},
       {"status", "completed"}});
  std::size_t answer_chars = 0;
  if (!reasoning_only) {
    Json content = Json::array();
    for (const auto& text : blocks) {
      content.push_back({{"type", "output_text"}, {"text", text}, {"annotations", Json::array()}});
      answer_chars += utf8_length(text);
    }
    output.push_back({{"id", random_id("msg_")},
                      {"type", "message"},
                      {"role", "assistant"},
                      {"status", "completed"},
                      {"content", content}});
  }
  auto input_tokens = static_cast<long long>(r.text_chars + kTokensPerImage * r.images.size());
  auto output_tokens = static_cast<long long>(answer_chars);
  return {{"id", random_id("resp_")},
          {"object", "response"},
          {"created_at", static_cast<long long>(std::time(nullptr))},
          {"model", r.model},
          {"status", "completed"},
          {"output", output},
          {"usage",
           {{"input_tokens", input_tokens},
            {"output_tokens", output_tokens},
            {"total_tokens", input_tokens + output_tokens}}}};
}

}  // namespace qa::ark
