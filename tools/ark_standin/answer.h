#pragma once
// What the Ark stand-in reads from a Responses request and the answer it makes of it.
// The answer depends only on the request, so tests can predict it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ark_standin/screen_text.h"
#include "core/json.h"

namespace qa::ark {

// The request does not have the shape the service accepts.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ImageInfo {
  std::uint32_t width = 0, height = 0;  // from the PNG header
  std::size_t bytes = 0;                // decoded PNG size
  std::string sha256;                   // of the decoded PNG, lower-case hex
  std::string png;                      // the decoded PNG
};

struct ReadRequest {
  std::string model;
  std::size_t text_items = 0;
  std::size_t text_chars = 0;      // code points over every input_text item
  std::vector<std::string> texts;  // every input_text item, in order
  std::vector<ImageInfo> images;
};

// The report model and every model that captures may use.
const std::vector<std::string>& accepted_models();

// Throws BadRequest naming the first offending member.
ReadRequest read_request(const Json& body);

// The answer's output_text blocks: a line on the text (for a request without images
// also its most frequent lines), then one per image: the text read on it, or its size
// and fingerprint when none could be read.
std::vector<std::string> answer_blocks(const ReadRequest& request,
                                       const ScreenTextReader& read_text);

// The lines that occur most often over texts, most frequent first (ties: the first
// seen), at most n. Blank lines, long sentences (instructions rather than screen
// text) and the stand-in's own framing lines do not count.
std::vector<std::pair<std::string, std::size_t>> most_frequent_lines(
    const std::vector<std::string>& texts, std::size_t n);

// A Responses object: a reasoning item, then (unless reasoning_only) an assistant
// message holding the blocks; usage and model.
Json response_object(const ReadRequest& request, const std::vector<std::string>& blocks,
                     bool reasoning_only);

}  // namespace qa::ark
