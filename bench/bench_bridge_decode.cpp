// The fallback path's native decoding: a script message carrying 1 MiB as a JSON array of numbers.
#include <benchmark/benchmark.h>

#include <random>

#include "shell/bridge.hpp"

namespace {

std::string message_of(std::size_t size) {
  std::mt19937 random(7);
  std::string text = R"({"command":"plugin:ocr|recognize","key":"0123456789abcdefghij",)"
                     R"("headers":{"x-width":"512","x-height":"512"},"kind":"bytes","body":[)";
  for (std::size_t i = 0; i < size; ++i) {
    if (i) text += ',';
    text += std::to_string(random() % 256);
  }
  return text + "]}";
}

void BM_DecodeByteArrayMessage(benchmark::State& state) {
  auto text = message_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto call = shell::parse_message(text);
    if (!call) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeByteArrayMessage)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DecodeWithJsonDom(benchmark::State& state) {
  auto text = message_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    auto bytes = value["body"].get<std::vector<std::uint8_t>>();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DecodeWithJsonDom)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
