// The engine under the page recogniser: Tesseract and Leptonica, built as a library of its own
// that the program loads at its first recognition, so that starting the program does not load
// them. The page is composited over white into grey, straightened with Leptonica's skew search,
// read with automatic layout, and each text line comes back as one observation whose word boxes
// are mapped back onto the page as it was given.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "packages/ocr/desk/src/tesseract_recognizer.hpp"
#include "packages/ocr/desk/src/vision.hpp"

namespace ocr {

using PageReading = std::expected<std::vector<TextObservation>, std::string>;

// The engine library's file name, found on the program's library path.
inline constexpr const char* ENGINE_LIBRARY = "libdesk_ocr_engine.so";
// The name under which it exports desk_ocr_read_page.
inline constexpr const char* ENGINE_READ_PAGE = "desk_ocr_read_page";

// Runs Tesseract's OpenMP work on the calling thread alone, so that concurrent recognitions on a
// pool of threads do not each start a team of helper threads.
[[gnu::visibility("default")]] void limit_openmp_to_calling_thread();

}  // namespace ocr

// Reads a page with the calling thread's own engine, made on first use and kept for the thread's
// life.
extern "C" [[gnu::visibility("default")]] ocr::PageReading desk_ocr_read_page(
    const ocr::TesseractSettings& settings, ocr::PageImage page);
