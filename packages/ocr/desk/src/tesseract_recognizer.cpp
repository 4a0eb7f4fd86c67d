#include "packages/ocr/desk/src/tesseract_recognizer.hpp"

#include <dlfcn.h>

#include <expected>
#include <utility>

#include "packages/ocr/desk/src/tesseract_engine.hpp"

namespace ocr {

namespace {

using ReadPage = decltype(&desk_ocr_read_page);

// The engine library, loaded once for the process on the first page read and never unloaded.
std::expected<ReadPage, std::string> loaded_engine() {
  static const auto engine = []() -> std::expected<ReadPage, std::string> {
    void* library = ::dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      return std::unexpected("text recognition is not available: " +
                             std::string(why ? why : ENGINE_LIBRARY));
    }
    auto* read_page = reinterpret_cast<ReadPage>(::dlsym(library, ENGINE_READ_PAGE));
    if (read_page == nullptr) {
      return std::unexpected(std::string("text recognition is not available: ") + ENGINE_LIBRARY +
                             " lacks " + ENGINE_READ_PAGE);
    }
    return read_page;
  }();
  return engine;
}

}  // namespace

PageRecognizer tesseract_recognizer(TesseractSettings settings) {
  return [settings = std::move(settings)](PageImage page) -> PageReading {
    auto read_page = loaded_engine();
    if (!read_page) return std::unexpected(read_page.error());
    return (*read_page)(settings, std::move(page));
  };
}

}  // namespace ocr
