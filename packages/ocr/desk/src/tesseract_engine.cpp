#include "packages/ocr/desk/src/tesseract_engine.hpp"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "packages/ocr/desk/src/unicode_text.hpp"

namespace ocr {

namespace {

// Skew search: ±kSweepDegrees in 1° steps, then a binary search down to 0.01°. Angles below
// kMinSkewDegrees, or found with less than kMinSkewConfidence, are left alone.
constexpr float kSweepDegrees = 30.0f;
constexpr float kMinSkewDegrees = 0.1f;
constexpr float kMinSkewConfidence = 3.0f;
constexpr std::uint32_t kMinSkewSide = 32;  // pages thinner than this are not searched

// A line breaks into two observations at a gap wider than this many row heights.
constexpr double kGapRowHeights = 2.0;

struct PixFree {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

// Leptonica and Tesseract both write diagnostics to standard error unless told otherwise; both
// settings are process-wide.
void silence_diagnostics(tesseract::TessBaseAPI& api) {
  static std::once_flag once;
  std::call_once(once, [&] {
    setMsgSeverity(L_SEVERITY_NONE);
    api.SetVariable("debug_file", "/dev/null");
  });
}

// --- the thread's engine -------------------------------------------------------------------

struct Engine {
  TesseractSettings settings;
  std::unique_ptr<tesseract::TessBaseAPI> api;
};

std::expected<tesseract::TessBaseAPI*, std::string> thread_engine(
    const TesseractSettings& settings) {
  thread_local Engine engine;
  if (engine.api && engine.settings == settings) return engine.api.get();

  engine.api.reset();
  limit_openmp_to_calling_thread();
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  silence_diagnostics(*api);
  if (api->Init(settings.data_dir.c_str(), settings.language.c_str(), tesseract::OEM_LSTM_ONLY) !=
      0) {
    return std::unexpected("text recognition model \"" + settings.language + "\" not found in " +
                           settings.data_dir);
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  engine = {settings, std::move(api)};
  return engine.api.get();
}

// --- pixels --------------------------------------------------------------------------------

// The page over a white background, as 8-bit luma, in one pass.
PixPtr grey_over_white(const PageImage& page) {
  PixPtr grey(pixCreate(static_cast<int>(page.width), static_cast<int>(page.height), 8));
  if (!grey)
    throw std::runtime_error("no memory for a " + std::to_string(page.width) + " \u00d7 " +
                             std::to_string(page.height) + " grey page");
  l_uint32* rows = pixGetData(grey.get());
  const auto words_per_row = static_cast<std::size_t>(pixGetWpl(grey.get()));
  const std::uint8_t* pixel = page.bytes.data();
  for (std::uint32_t y = 0; y < page.height; ++y) {
    l_uint32* row = rows + y * words_per_row;
    for (std::uint32_t x = 0; x < page.width; ++x, pixel += 4) {
      const unsigned luma = (77u * pixel[0] + 150u * pixel[1] + 29u * pixel[2]) >> 8;
      const unsigned alpha = pixel[3];
      const unsigned value = (luma * alpha + 255u * (255u - alpha) + 127u) / 255u;
      SET_DATA_BYTE(row, x, value);
    }
  }
  return grey;
}

// How a straightened page maps back onto the page as given: a rotation about `centre` of the
// white-bordered page, then the border taken off.
struct Straightening {
  double cos = 1;
  double sin = 0;
  double centre_x = 0;
  double centre_y = 0;
  double border_x = 0;
  double border_y = 0;

  // A point of the straightened page, in page pixels.
  std::pair<double, double> to_page(double x, double y) const {
    const double dx = x - centre_x;
    const double dy = y - centre_y;
    return {centre_x + dx * cos + dy * sin - border_x, centre_y - dx * sin + dy * cos - border_y};
  }
};

// The skew angle of the page's text in degrees, or 0 when there is none worth undoing.
float find_skew(Pix* grey) {
  const auto width = pixGetWidth(grey);
  const auto height = pixGetHeight(grey);
  if (static_cast<std::uint32_t>(std::min(width, height)) < kMinSkewSide) return 0;
  PixPtr binary(pixThresholdToBinary(grey, 128));
  if (!binary) return 0;
  l_float32 ink = 0;
  if (pixForegroundFraction(binary.get(), &ink) == 0 && ink > 0.5f) {
    pixInvert(binary.get(), binary.get());  // light text on a dark background
  }
  // The sweep finds the angle on a reduced page; the search refines it at full size, where a
  // single line of text still scores high enough to be trusted.
  const int side = std::min(width, height);
  const int sweep_reduction = side >= 400 ? 4 : side >= 100 ? 2 : 1;
  const int search_reduction = 1;
  l_float32 angle = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, sweep_reduction,
                                search_reduction, kSweepDegrees, 1.0f, 0.01f) != 0) {
    return 0;
  }
  if (std::abs(angle) < kMinSkewDegrees || confidence < kMinSkewConfidence) return 0;
  return angle;
}

// The page turned so that its text runs level, with the way back.
std::pair<PixPtr, Straightening> straighten(PixPtr grey) {
  const float degrees = find_skew(grey.get());
  if (degrees == 0) return {std::move(grey), Straightening{}};

  const double radians = degrees * std::numbers::pi / 180;
  const double width = pixGetWidth(grey.get());
  const double height = pixGetHeight(grey.get());
  const double c = std::abs(std::cos(radians));
  const double s = std::abs(std::sin(radians));
  // A white border large enough that no corner of the page is cut off when it turns.
  const int border_x = static_cast<int>(std::ceil((width * c + height * s - width) / 2)) + 1;
  const int border_y = static_cast<int>(std::ceil((width * s + height * c - height) / 2)) + 1;
  PixPtr bordered(pixAddBorderGeneral(grey.get(), border_x, border_x, border_y, border_y, 255));
  if (!bordered) return {std::move(grey), Straightening{}};
  grey.reset();
  PixPtr turned(pixRotateAMGray(bordered.get(), static_cast<l_float32>(radians), 255));
  if (!turned)
    return {std::move(bordered), Straightening{1, 0, 0, 0, double(border_x), double(border_y)}};
  Straightening way_back{std::cos(radians),
                         std::sin(radians),
                         static_cast<double>(pixGetWidth(bordered.get()) / 2),
                         static_cast<double>(pixGetHeight(bordered.get()) / 2),
                         static_cast<double>(border_x),
                         static_cast<double>(border_y)};
  return {std::move(turned), way_back};
}

// --- lines and words -----------------------------------------------------------------------

struct LineWord {
  std::string text;
  double left = 0;  // straightened page pixels
  double right = 0;
  std::size_t start = 0;  // UTF-16 offset in the observation's text
  std::size_t length = 0;
};

// A text line's geometry on the straightened page: its baseline, and how far the row reaches
// above (ascent) and below (descent) it.
struct LineShape {
  double base_x = 0;
  double base_y = 0;
  double dir_x = 1;
  double dir_y = 0;
  double ascent = 0;
  double descent = 0;
};

// Everything a candidate needs to place its words on the page.
struct ObservationGeometry {
  LineShape line;
  std::vector<LineWord> words;
  Straightening way_back;
  double page_width = 1;
  double page_height = 1;

  NormalizedPoint normalised(double x, double y) const {
    auto [page_x, page_y] = way_back.to_page(x, y);
    return {page_x / page_width, 1 - page_y / page_height};
  }

  // The corners of the text between two positions along the baseline (straightened x).
  WordCorners corners(double left, double right) const {
    const double along_left = (left - line.base_x) / line.dir_x;
    const double along_right = (right - line.base_x) / line.dir_x;
    // The normal points down the page (y grows downward).
    const double normal_x = -line.dir_y;
    const double normal_y = line.dir_x;
    auto at = [&](double along, double off) {
      return normalised(line.base_x + line.dir_x * along + normal_x * off,
                        line.base_y + line.dir_y * along + normal_y * off);
    };
    return {at(along_left, -line.ascent), at(along_right, -line.ascent),
            at(along_left, line.descent)};
  }

  // The corners of a range of the observation's text: the words it covers, cut in proportion to
  // the code units where the range starts or ends inside a word.
  std::optional<WordCorners> range_corners(const WordRange& range) const {
    const std::size_t begin = range.start;
    const std::size_t end = range.start + range.length;
    const LineWord* first = nullptr;
    const LineWord* last = nullptr;
    for (const auto& word : words) {
      if (word.start + word.length <= begin || word.start >= end) continue;
      if (!first) first = &word;
      last = &word;
    }
    if (!first || range.length == 0) return std::nullopt;
    auto position = [](const LineWord& word, std::size_t offset) {
      const double share =
          std::clamp((static_cast<double>(offset) - static_cast<double>(word.start)) /
                         static_cast<double>(std::max<std::size_t>(word.length, 1)),
                     0.0, 1.0);
      return word.left + (word.right - word.left) * share;
    };
    return corners(position(*first, begin), position(*last, end));
  }
};

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

LineShape line_shape(const tesseract::ResultIterator& it) {
  int left = 0, top = 0, right = 0, bottom = 0;
  it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
  LineShape shape;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 > x1) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    shape = {double(x1), double(y1), (x2 - x1) / length, (y2 - y1) / length, 0, 0};
  } else {
    shape = {double(left), double(bottom), 1, 0, 0, 0};
  }
  float row_height = 0, descenders = 0, ascenders = 0;
  it.RowAttributes(&row_height, &descenders, &ascenders);
  if (row_height > 0) {
    shape.ascent = row_height;
    shape.descent = std::max(0.0f, -descenders);
  } else {
    shape.ascent = std::max(1.0, shape.base_y - top);
    shape.descent = std::max(0.0, bottom - shape.base_y);
  }
  return shape;
}

std::string owned_text(char* text) {
  std::unique_ptr<char[]> owner(text);
  return text ? std::string(text) : std::string();
}

// Makes observations of one line's words, splitting it where a gap is too wide to be one line.
void add_line(std::vector<TextObservation>& observations, std::vector<LineWord> words,
              const LineShape& shape, float confidence, const Straightening& way_back,
              const PageImage& page) {
  std::size_t first = 0;
  while (first < words.size()) {
    std::size_t end = first + 1;
    while (end < words.size() &&
           words[end].left - words[end - 1].right <= kGapRowHeights * shape.ascent) {
      ++end;
    }
    auto geometry = std::make_shared<ObservationGeometry>();
    geometry->line = shape;
    geometry->way_back = way_back;
    geometry->page_width = page.width;
    geometry->page_height = page.height;
    TextCandidate candidate;
    candidate.confidence = confidence;
    for (std::size_t i = first; i < end; ++i) {
      auto& word = words[i];
      if (i > first) candidate.text += ' ';
      word.start = utf16_length(candidate.text);
      word.length = utf16_length(word.text);
      candidate.text += word.text;
      geometry->words.push_back(std::move(word));
    }
    candidate.corners = [geometry](const WordRange& range) {
      return geometry->range_corners(range);
    };
    observations.emplace_back(std::move(candidate));
    first = end;
  }
}

std::vector<TextObservation> read_lines(tesseract::TessBaseAPI& api, const Straightening& way_back,
                                        const PageImage& page) {
  std::vector<TextObservation> observations;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return observations;

  std::vector<LineWord> words;
  LineShape shape;
  float confidence = 0;
  bool in_line = false;
  auto flush = [&] {
    if (in_line && !words.empty()) {
      add_line(observations, std::move(words), shape, confidence, way_back, page);
    }
    words.clear();
  };
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    if (!in_line || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      flush();
      in_line = true;
      shape = line_shape(*it);
      confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
    }
    auto text = owned_text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (is_blank(text)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
    words.push_back({std::move(text), double(left), double(right), 0, 0});
  } while (it->Next(tesseract::RIL_WORD));
  flush();
  return observations;
}

PageReading read_page(const TesseractSettings& settings, PageImage page) {
  auto api = thread_engine(settings);
  if (!api) return std::unexpected(std::move(api.error()));

  auto grey = grey_over_white(page);
  page.bytes = {};  // the grey copy is all that is read from here on
  auto [straight, way_back] = straighten(std::move(grey));

  struct ClearAfter {
    tesseract::TessBaseAPI* api;
    ~ClearAfter() { api->Clear(); }
  } clear_after{*api};
  (*api)->SetImage(straight.get());
  straight.reset();  // the engine holds its own reference
  if ((*api)->Recognize(nullptr) != 0)
    return std::unexpected(std::string("the page could not be read"));
  return read_lines(**api, way_back, page);
}

}  // namespace

void limit_openmp_to_calling_thread() {
  // Parallel regions beyond level 0 are inactive, so they run on the thread that meets them.
  omp_set_max_active_levels(0);
  omp_set_num_threads(1);
}

}  // namespace ocr

ocr::PageReading desk_ocr_read_page(const ocr::TesseractSettings& settings, ocr::PageImage page) {
  return ocr::read_page(settings, std::move(page));
}
