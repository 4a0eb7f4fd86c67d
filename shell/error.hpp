// Errors as values, and the one way the program stops on a fault it cannot go on from.
#pragma once

#include <expected>
#include <source_location>
#include <string>
#include <string_view>

namespace shell {

struct Error {
  std::string text;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected(Error{std::move(text)});
}

// Writes "fatal error at FILE:LINE: TEXT" to standard error and exits with status 101.
[[noreturn]] void fatal(std::string_view text,
                        std::source_location where = std::source_location::current());

// A line that a fatal stop on the calling thread writes after its report (empty: none).
void set_fatal_epilogue(std::string_view line);

}  // namespace shell
