// Recognition figures: the command's whole time against Tesseract's own, throughput of concurrent
// recognitions, and the peak memory of one large page. Pages are rendered at start with
// ImageMagick's convert.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <tesseract/baseapi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "packages/ocr/desk/src/lib.hpp"
#include "packages/ocr/desk/src/tesseract_engine.hpp"
#include "packages/ocr/desk/src/tesseract_recognizer.hpp"
#include "shell/runtime.hpp"
#include "shell/shell_state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Raw pixels, 4 bytes per pixel, row after row, so rgba always holds width * height * 4 bytes once
// render returns.
struct Page {
  Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

const char* const kSentence = "The quick brown fox jumps over the lazy dog while the band plays on";

// Runs convert to draw on a white canvas and reads its raw 8-bit RGBA output from a pipe into a
// buffer of exactly width * height * 4 bytes (400 x 100 gives 160000). A short read or a nonzero
// exit throws. The drawing text goes to the shell as it is, so callers wrap their text in single
// quotes.
Page render(std::uint32_t width, std::uint32_t height, const std::string& drawing) {
  auto command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                 " xc:white -font DejaVu-Sans -fill black " + drawing + " -depth 8 rgba:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("convert did not start");
  Page page{Bytes(std::size_t{width} * height * 4), width, height};
  auto read = std::fread(page.rgba.data(), 1, page.rgba.size(), pipe);
  if (pclose(pipe) != 0 || read != page.rgba.size()) throw std::runtime_error("convert failed");
  return page;
}

std::string lines(int count, int x, int first_baseline, int step, int pointsize) {
  std::string drawing = "-pointsize " + std::to_string(pointsize);
  for (int i = 0; i < count; ++i) {
    drawing += " -annotate +" + std::to_string(x) + "+" +
               std::to_string(first_baseline + i * step) + " 'Line " + std::to_string(i + 1) +
               ": " + kSentence + "'";
  }
  return drawing;
}

// Renders every page once, on the first call, through a static local, and returns the same map
// afterwards. main calls it before any measurement, so rendering time counts in no figure, and the
// forked children inherit the pages.
const std::map<std::string, Page>& pages() {
  static const std::map<std::string, Page> rendered = [] {
    std::map<std::string, Page> out;
    out["line"] = render(400, 100, "-pointsize 22 -annotate +12+58 'Recognise this short line'");
    // A screen: a dark title bar with light text, a side list and a body of smaller text.
    out["screen"] =
        render(1280, 832,
               "-fill '#1f2937' -draw 'rectangle 0,0 1280,56' -fill white -pointsize 22 "
               "-annotate +24+37 'Merva Lune  Documents  Shared  Settings' -fill '#111827' " +
                   lines(14, 24, 110, 48, 16) + " " + lines(18, 420, 110, 38, 15));
    // Forty lines with baselines from 100 to 100 + 39 * 40 = 1660, inside the 1754-pixel height.
    out["page"] = render(1240, 1754, lines(40, 80, 100, 40, 20));
    std::string big;
    // Three columns at x = 60, 1410 and 2760, each of 110 lines with baselines from 80 to 80 + 109
    // * 36 = 4004, so the text fills the 4096-square page.
    for (int column = 0; column < 3; ++column)
      big += lines(110, 60 + column * 1350, 80, 36, 18) + " ";
    out["big"] = render(4096, 4096, big);
    return out;
  }();
  return rendered;
}

// An application as far as the command needs one: its runtime.
shell::ShellApp command_app(unsigned workers, unsigned blocking_threads) {
  // A state that holds only a runtime with the given numbers of worker and blocking threads.
  auto state = std::make_shared<shell::ShellState>();
  state->runtime = std::make_unique<shell::Runtime>(workers, blocking_threads);
  return shell::ShellApp(state);
}

// The pixels go as the body and the dimensions as x-width and x-height headers. The answerer
// fulfils the shared promise, so the reply can arrive on any thread after the handler has
// returned.
shell::CommandRequest page_request(const shell::ShellApp& app, const Page& page,
                                   std::shared_ptr<std::promise<shell::CommandReply>> replied) {
  return {.app = app,
          .command = "recognize",
          .body = page.rgba,
          .headers = {{"x-width", std::to_string(page.width)},
                      {"x-height", std::to_string(page.height)}},
          .window_label = "main",
          .webview_label = "main",
          .grants = {},
          .answerer = std::make_shared<shell::Answerer>(
              [replied](shell::CommandReply reply) { replied->set_value(std::move(reply)); })};
}

// Sends the command for `page` and waits for its answer.
shell::CommandReply run_command(const shell::ShellApp& app, const Page& page) {
  // Blocks until the answerer has run. A reply that is not ok throws with its text.
  auto replied = std::make_shared<std::promise<shell::CommandReply>>();
  auto answer = replied->get_future();
  ocr::ocr_invoke_handler(page_request(app, page, replied));
  auto reply = answer.get();
  if (!reply.ok) throw std::runtime_error(reply.text);
  return reply;
}

// Tesseract alone, set up the way the command sets it up (model, automatic layout).
std::unique_ptr<tesseract::TessBaseAPI> bare_engine() {
  // Sending debug_file to /dev/null silences Tesseract's debug output. A nonzero Init means the
  // eng model could not be loaded from that fixed tessdata path.
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  api->SetVariable("debug_file", "/dev/null");
  if (api->Init("/usr/share/tesseract-ocr/5/tessdata", "eng", tesseract::OEM_LSTM_ONLY) != 0) {
    throw std::runtime_error("no eng model");
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return api;
}

void bare_recognition(tesseract::TessBaseAPI& api, const Page& page) {
  // Four bytes per pixel and a stride of width * 4, matching Page's layout.
  api.SetImage(page.rgba.data(), static_cast<int>(page.width), static_cast<int>(page.height), 4,
               static_cast<int>(page.width * 4));
  api.Recognize(nullptr);
  // The iterator is taken and kept so the recognition's results are not optimised away. Clear
  // drops the image and results, so the next call starts from an empty engine.
  std::unique_ptr<tesseract::ResultIterator> words(api.GetIterator());
  benchmark::DoNotOptimize(words.get());
  api.Clear();
}

// --- (a) the command against the engine ----------------------------------------------------

void BM_Command(benchmark::State& state, std::string name) {
  // One worker and one blocking thread, so every timed call goes to the same pool thread.
  const auto& page = pages().at(name);
  auto app = command_app(1, 1);
  run_command(app, page);  // the pool thread's engine is made here
  std::size_t words = 0;
  for (auto _ : state) {
    // The reply text is a JSON array, and its size is reported as the words counter of the last
    // iteration.
    words = nlohmann::json::parse(run_command(app, page).text).size();
  }
  state.counters["words"] = static_cast<double>(words);
}

// On its own thread, so that the OpenMP setting is the one each variant asks for.
void BM_Tesseract(benchmark::State& state, std::string name, bool openmp_limited) {
  // The engine is built and warmed outside the timing. Each iteration starts a new thread and
  // applies the limit again there, so thread creation and join are inside each measured time for
  // both variants.
  const auto& page = pages().at(name);
  std::unique_ptr<tesseract::TessBaseAPI> api;
  std::thread([&] {
    if (openmp_limited) ocr::limit_openmp_to_calling_thread();
    api = bare_engine();
    bare_recognition(*api, page);
  }).join();
  for (auto _ : state) {
    std::thread([&] {
      if (openmp_limited) ocr::limit_openmp_to_calling_thread();
      bare_recognition(*api, page);
    }).join();
  }
}

// --- (b) concurrent recognitions -----------------------------------------------------------

void BM_CommandConcurrent(benchmark::State& state) {
  // Each iteration sends `calls` requests without waiting and only then collects every answer, so
  // the figure is the wall time for the whole batch. Items processed is iterations * calls.
  const auto calls = static_cast<int>(state.range(0));
  const auto& page = pages().at("screen");
  auto app = command_app(2, 8);
  {  // every pool thread makes its engine first
    std::vector<std::thread> warm;
    // Eight concurrent calls, matching the eight blocking threads of this app.
    for (int i = 0; i < 8; ++i) warm.emplace_back([&] { run_command(app, page); });
    for (auto& thread : warm) thread.join();
  }
  for (auto _ : state) {
    std::vector<std::future<shell::CommandReply>> answers;
    for (int i = 0; i < calls; ++i) {
      auto replied = std::make_shared<std::promise<shell::CommandReply>>();
      answers.push_back(replied->get_future());
      ocr::ocr_invoke_handler(page_request(app, page, replied));
    }
    for (auto& answer : answers) answer.get();
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// The same with Tesseract alone on plain threads, OpenMP as the library starts it or limited.
void BM_TesseractConcurrent(benchmark::State& state, bool openmp_limited) {
  // One engine per concurrent call, built before the timing. Each thread takes its index by value
  // and uses only engines[i], so no two threads share an engine.
  const auto calls = static_cast<int>(state.range(0));
  const auto& page = pages().at("screen");
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines(calls);
  for (auto& engine : engines) engine = bare_engine();
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < calls; ++i) {
      threads.emplace_back([&, i] {
        if (openmp_limited) ocr::limit_openmp_to_calling_thread();
        bare_recognition(*engines[i], page);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// --- (c) peak memory -----------------------------------------------------------------------

long status_kib(const char* field) {
  // Returns the number after the field name on the first line that starts with it. std::stol skips
  // the leading spaces and stops at " kB", so "VmRSS:   51200 kB" gives 51200. Returns -1 when no
  // line matches.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  }
  return -1;
}

// malloc_trim hands freed heap back to the system first. Writing 5 to clear_refs then resets
// VmHWM, the peak resident size, to the current resident size.
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs `work` in a child process once `prepare` is done there; the peak resident memory above
// what the child held when `work` began, in MiB.
template <class Prepare, class Work>
double child_peak_mib(Prepare prepare, Work work) {
  // Each measurement runs in a fresh fork, so its peak includes neither the other measurements nor
  // the benchmarks. The child sends one double back through the pipe. The result is -1 when the
  // pipe cannot be made or nothing is read. For example, a VmHWM of 612000 kB against 100000 kB
  // before gives 500 MiB.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // Work done by prepare (engine loading, for instance) counts in `before`, not in the peak.
    auto context = prepare();
    reset_peak();
    const long before = status_kib("VmRSS:");
    work(context);
    const double peak = (status_kib("VmHWM:") - before) / 1024.0;
    (void)!write(pipe_ends[1], &peak, sizeof peak);
    // _exit ends the child without running the parent's exit-time cleanup on its copy of the
    // state.
    _exit(0);
  }
  close(pipe_ends[1]);
  double peak = -1;
  (void)!read(pipe_ends[0], &peak, sizeof peak);
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return peak;
}

void report_peak_memory() {
  const auto& big = pages().at("big");
  // Keeps byte i * 4, the first channel of each pixel, giving one byte per pixel.
  Page grey{Bytes(std::size_t{big.width} * big.height), big.width, big.height};
  for (std::size_t i = 0; i < grey.rgba.size(); ++i) grey.rgba[i] = big.rgba[i * 4];

  auto engine_rgba = child_peak_mib(
      [] {
        ocr::limit_openmp_to_calling_thread();
        return bare_engine();
      },
      [&](auto& api) { bare_recognition(*api, big); });
  auto engine_grey = child_peak_mib(
      [] {
        ocr::limit_openmp_to_calling_thread();
        return bare_engine();
      },
      [&](auto& api) {
        // One byte per pixel and a stride equal to the width.
        api->SetImage(grey.rgba.data(), static_cast<int>(grey.width), static_cast<int>(grey.height),
                      1, static_cast<int>(grey.width));
        api->Recognize(nullptr);
        api->Clear();
      });
  auto command = child_peak_mib(
      [&] {
        auto app = command_app(1, 1);
        run_command(app, pages().at("line"));  // the engine is made before the count starts
        return app;
      },
      [&](auto& app) { run_command(app, big); });
  // The last figure divides the command's peak by the RGBA engine's peak.
  std::printf(
      "peak memory of one 4096 x 4096 recognition (MiB above the process before it):\n"
      "  Tesseract alone, RGBA input: %.0f\n"
      "  Tesseract alone, grey input: %.0f\n"
      "  the command (request body, grey, straightening, Tesseract, reply): %.0f (%.2f x the RGBA "
      "figure)\n\n",
      engine_rgba, engine_grey, command, command / engine_rgba);
}

// Three pages under three names each, then the concurrent cases. Real time is used because the
// work runs on other threads, where the main thread's CPU time would miss it. MinTime(3) runs each
// case for at least three seconds.
void register_benchmarks() {
  for (std::string name : {"line", "screen", "page"}) {
    benchmark::RegisterBenchmark(("command/" + name).c_str(), BM_Command, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RegisterBenchmark(("tesseract_alone_openmp_limited/" + name).c_str(), BM_Tesseract,
                                 name, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RegisterBenchmark(("tesseract_alone_openmp_default/" + name).c_str(), BM_Tesseract,
                                 name, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
  }
  benchmark::RegisterBenchmark("command_concurrent_screens", BM_CommandConcurrent)
      ->Arg(1)
      ->Arg(8)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(3);
  benchmark::RegisterBenchmark("tesseract_concurrent_screens_openmp_default",
                               BM_TesseractConcurrent, false)
      ->Arg(1)
      ->Arg(2)
      ->Arg(8)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(3);
  benchmark::RegisterBenchmark("tesseract_concurrent_screens_openmp_limited",
                               BM_TesseractConcurrent, true)
      ->Arg(1)
      ->Arg(8)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Rendering happens before the peak-memory children are forked and before any benchmark is
  // registered.
  pages();
  report_peak_memory();
  register_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
