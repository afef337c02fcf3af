#pragma once
// The text on a screenshot, read with the Tesseract OCR engine's command-line program
// (Chinese and English), so that the stand-in can describe what was on screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/event.h"

namespace qa::ark {

// The lines read from a PNG, in reading order; nullopt when no text could be read (no
// reader, a failed run, an empty result).
using ScreenTextReader = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

// Runs `program FILE stdout -l chi_sim+eng`; program "none" reads nothing. A run still
// going when stopping is set ends at once. The engine runs on one thread
// (OMP_THREAD_LIMIT=1): its OpenMP threads cost more than they give, and on a busy
// machine far more.
ScreenTextReader tesseract_reader(std::string program, std::shared_ptr<const Event> stopping);

// OCR output made into lines worth showing: trimmed, blanks and one-character noise
// dropped, blanks between two Chinese characters (an artefact of the engine) removed.
std::vector<std::string> clean_ocr_lines(const std::string& output);

}  // namespace qa::ark
