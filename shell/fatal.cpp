#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/error.hpp"

namespace shell {

namespace {
thread_local std::string fatal_epilogue;
}

void set_fatal_epilogue(std::string_view line) {
  fatal_epilogue = line;
}

void fatal(std::string_view text, std::source_location where) {
  std::string line = "fatal error at ";
  line += where.file_name();
  line += ':';
  line += std::to_string(where.line());
  line += ": ";
  line += text;
  line += '\n';
  if (!fatal_epilogue.empty()) line += fatal_epilogue + '\n';
  // One write, so the report is not interleaved with other threads' output.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  std::_Exit(101);
}

}  // namespace shell
