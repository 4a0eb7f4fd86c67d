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

// The reading the admission makes first, of the same message: it checks every byte but keeps none.
void BM_ReadByteArrayMessageHead(benchmark::State& state) {
  auto text = message_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto head = shell::read_message_head(text);
    if (!head) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadByteArrayMessageHead)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A JSON body of small objects, which the head skips and a JSON tree builds.
std::string objects_message(std::size_t size) {
  std::string text = R"({"command":"plugin:ocr|recognize","kind":"json","body":[{})";
  while (text.size() < size) text += ",{}";
  return text + "]}";
}

void BM_ReadObjectsMessageHead(benchmark::State& state) {
  auto text = objects_message(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(shell::read_message_head(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadObjectsMessageHead)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// Hostile forms of the same size, which no page script writes: the body given again and again
// (each one short), and a byte array the quick reader leaves to the general reader.
std::string repeated_bodies(std::size_t size) {
  std::string text = R"({"command":"plugin:ocr|recognize","kind":"bytes")";
  while (text.size() < size) text += R"(,"body":[0,1,2])";
  return text + "}";
}

std::string escaped_message(std::size_t size) {
  auto text = message_of(size / 4);
  text.replace(text.find("x-width"), 7, "x-\\u0077idth");
  return text;
}

void BM_DecodeRepeatedBodies(benchmark::State& state) {
  auto text = repeated_bodies(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(shell::parse_message(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeRepeatedBodies)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_DecodeThroughTheGeneralReader(benchmark::State& state) {
  auto text = escaped_message(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto call = shell::parse_message(text);
    if (!call) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecodeThroughTheGeneralReader)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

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
