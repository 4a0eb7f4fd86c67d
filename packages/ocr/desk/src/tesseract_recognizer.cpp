#include "packages/ocr/desk/src/tesseract_recognizer.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <utility>
#include <vector>

#include "packages/ocr/desk/src/tesseract_engine.hpp"

namespace ocr {

namespace {

using ReadPage = decltype(&desk_ocr_read_page);

// The folders the program's own library path names, in order: its run path with $ORIGIN filled
// in, then the system's. The engine is looked up here rather than by handing dlopen its bare name,
// because dlopen searches the run path of the library that calls it, and the sanitizers call it
// from their own library.
std::vector<std::filesystem::path> program_library_folders() {
  void* program = ::dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (program == nullptr || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
  std::vector<std::max_align_t> buffer(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
  *info = size;
  if (::dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 ||
      ::dlinfo(program, RTLD_DI_SERINFO, info) != 0) {
    return {};
  }
  std::vector<std::filesystem::path> folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

void* open_engine_library() {
  for (auto& folder : program_library_folders()) {
    auto file = folder / ENGINE_LIBRARY;
    if (::access(file.c_str(), R_OK) == 0) return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return ::dlopen(ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);  // not found: the loader says why
}

// The engine library, loaded once for the process on the first page read and never unloaded.
std::expected<ReadPage, std::string> loaded_engine() {
  static const auto engine = []() -> std::expected<ReadPage, std::string> {
    void* library = open_engine_library();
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
