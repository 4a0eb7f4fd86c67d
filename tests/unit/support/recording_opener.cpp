/*
 * Builds a disposable opener program: a temporary folder holding a shell script that appends
 * "argc:first-argument" to a log file. install registers the script as the opener program, and
 * calls or wait_for_calls read the log back. The folder and its contents are removed when the
 * object is destroyed.
 */
#include "support/recording_opener.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "shell/extensions/opener.hpp"

namespace testing_support {

RecordingOpener::RecordingOpener() {
  std::string pattern = (std::filesystem::temp_directory_path() / "opener-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern holds the real folder path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  program_ = dir_ / "open-recorder";
  log_ = dir_ / "calls.log";
  std::ofstream script(program_);
  script << "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$1\" >> '" << log_.string() << "'\n";
  script.close();
  ::chmod(program_.c_str(), 0700);
}

RecordingOpener::~RecordingOpener() {
  std::error_code ignored;
  // The error_code overload is used, so a failed removal is ignored rather than thrown from the
  // destructor.
  std::filesystem::remove_all(dir_, ignored);
}

void RecordingOpener::install(const shell::ShellApp& app) const {
  shell::manage_state<shell::Opener>(app, shell::Opener{program_.string()});
}

std::vector<std::string> RecordingOpener::calls() const {
  std::vector<std::string> lines;
  std::ifstream log(log_);
  // Before the first call the log file does not exist, the stream fails to open, and the result is
  // empty.
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingOpener::wait_for_calls(std::size_t count) const {
  // Polls every 10 ms for up to 10 seconds. It may return fewer than count lines, so callers must
  // check the size.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto lines = calls();
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = calls();
  }
  return lines;
}

}  // namespace testing_support
