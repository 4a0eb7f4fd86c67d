// The page recogniser on Tesseract: the page is composited over white into grey, straightened with
// Leptonica's skew search, read with automatic layout, and each text line comes back as one
// observation whose word boxes are mapped back onto the page as it was given.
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
// life. Call it from a few long-lived threads (the blocking pool).
PageRecognizer tesseract_recognizer(TesseractSettings settings = {});

// Runs Tesseract's OpenMP work on the calling thread alone, so that concurrent recognitions on a
// pool of threads do not each start a team of helper threads.
void limit_openmp_to_calling_thread();

}  // namespace ocr
