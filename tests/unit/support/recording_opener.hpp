// A stand-in for xdg-open: a script in a temporary folder that appends each call's argument count
// and arguments to a log, registered as the opener extension's program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace testing_support {

class RecordingOpener {
 public:
  RecordingOpener();
  ~RecordingOpener();
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  // Registers the script as the program of the opener extension on `app`.
  void install(const shell::ShellApp& app) const;
  const std::filesystem::path& program() const { return program_; }
  // The calls so far, one "argc:arg1" line each.
  std::vector<std::string> calls() const;
  // Waits (a few seconds at most) until at least `count` calls are logged; the programs run
  // detached, so their lines come a little later.
  std::vector<std::string> wait_for_calls(std::size_t count) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path program_;
  std::filesystem::path log_;
};

}  // namespace testing_support
