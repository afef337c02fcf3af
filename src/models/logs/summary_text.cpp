#include "models/logs/summary_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/text.h"

namespace qa {
namespace {

// Each step replaces the left-to-right, non-overlapping matches of one pattern. A
// matcher looks at one position and gives where its match ends and what replaces it.
struct Match {
  std::size_t end;
  std::string_view replacement;
};
using Matcher = std::function<std::optional<Match>(std::string_view s, std::size_t at)>;

// The patterns start with ASCII characters, which never occur inside a multi-byte
// UTF-8 sequence, so scanning byte by byte keeps every other character whole.
std::string replace_matches(std::string_view s, const Matcher& match) {
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  while (at < s.size()) {
    if (auto m = match(s, at)) {
      out.append(m->replacement);
      at = m->end;
    } else {
      out.push_back(s[at++]);
    }
  }
  return out;
}

// open, then the shortest stretch up to close; the stretch may not hold `banned`
// (none when 0). keep: replace the match by the stretch, else drop it.
Matcher delimited(std::string_view open, std::string_view close, char banned, bool keep) {
  return [=](std::string_view s, std::size_t at) -> std::optional<Match> {
    if (s.substr(at, open.size()) != open) return std::nullopt;
    const std::size_t from = at + open.size();
    std::size_t to = s.find(close, from);
    if (to == std::string_view::npos) return std::nullopt;
    if (banned != 0) {
      std::size_t bad = s.find(banned, from);
      if (bad < to) return std::nullopt;
    }
    std::string_view inner = s.substr(from, to - from);
    return Match{to + close.size(), keep ? inner : std::string_view{}};
  };
}

// The code point at s[at] and its length in bytes; an invalid sequence counts as a
// one-byte non-character.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t len = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 0;
  if (len == 0 || at + len > s.size()) return {0xFFFFFFFF, 1};
  char32_t cp = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c >> 6) != 0x2) return {0xFFFFFFFF, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, len};
}

// One to six "#" directly followed by white space, with all of that white space.
std::optional<Match> heading_mark(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && s[end] == '#' && end - at <= 6) ++end;
  const std::size_t hashes = end - at;
  if (hashes == 0 || hashes > 6) return std::nullopt;
  const std::size_t marks_end = end;
  while (end < s.size()) {
    auto [cp, len] = code_point_at(s, end);
    if (!is_unicode_space(cp)) break;
    end += len;
  }
  if (end == marks_end) return std::nullopt;
  return Match{end, {}};
}

// The next c at or after a position, for positions that only grow (as a scan's do):
// each answer is found from where the last one was, so one scan costs one pass over
// the text however many "[" lack their "]".
class NextOf {
 public:
  explicit NextOf(char c) : c_(c) {}
  std::size_t find(std::string_view s, std::size_t from) {
    if (!known_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = s.find(c_, from);
      known_ = true;
    }
    return found_;
  }

 private:
  char c_;
  bool known_ = false;
  std::size_t found_ = 0;
};

// "[" text "](" target ")", both non-empty: the text. One matcher per scanned text.
Matcher link() {
  auto brackets = std::make_shared<NextOf>(']');
  auto parens = std::make_shared<NextOf>(')');
  return [brackets, parens](std::string_view s, std::size_t at) -> std::optional<Match> {
    if (s[at] != '[') return std::nullopt;
    std::size_t close = brackets->find(s, at + 1);
    if (close == std::string_view::npos || close == at + 1) return std::nullopt;
    if (s.substr(close, 2) != "](") return std::nullopt;
    std::size_t end = parens->find(s, close + 2);
    if (end == std::string_view::npos || end == close + 2) return std::nullopt;
    return Match{end + 1, s.substr(at + 1, close - at - 1)};
  };
}

std::optional<Match> blank_lines(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && s[end] == '\n') ++end;
  if (end - at < 2) return std::nullopt;
  return Match{end, "\n"};
}

}  // namespace

std::string clean_summary_text(std::string_view text) {
  const Matcher steps[] = {
      delimited("```", "```", 0, false),
      delimited("`", "`", 0, true),
      heading_mark,
      delimited("**", "**", '*', true),
      delimited("*", "*", '*', true),
      link(),
      blank_lines,
  };
  std::string out(text);
  for (const auto& step : steps) out = replace_matches(out, step);
  return trim(out);
}

}  // namespace qa
