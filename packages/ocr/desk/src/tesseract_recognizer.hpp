// The page recogniser on Tesseract. Tesseract comes in with the engine library
// (tesseract_engine.hpp), which the recogniser loads when it first reads a page.
#pragma once

#include <string>

#include "packages/ocr/desk/src/vision.hpp"

namespace ocr {

struct TesseractSettings {
  std::string data_dir = "/usr/share/tesseract-ocr/5/tessdata";
  std::string language = "eng";
  bool operator==(const TesseractSettings&) const = default;
};

// Reads pages with the calling thread's own engine, made on first use and kept for the thread's
// life. Call it from a few long-lived threads (the blocking pool). The first page read loads the
// engine library; when it cannot be loaded, every page read fails with the loader's text.
PageRecognizer tesseract_recognizer(TesseractSettings settings = {});

}  // namespace ocr
