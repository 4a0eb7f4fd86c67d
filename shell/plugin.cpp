/*
 * Holds the one-shot answer to a page's command, plus the accessors and replies that handlers use
 * on a CommandRequest. Replies go through the request's shared Answerer, which lets only the first
 * answer through and rejects the call itself if dropped unanswered.
 */
#include "shell/plugin.hpp"

#include <utility>

namespace shell {

Answerer::~Answerer() {
  if (!answered_.load()) {
    answer({false, "the command ended without an answer"});
  }
}

bool Answerer::answer(CommandReply reply) {
  // exchange checks and sets the flag in one step, so of two racing threads only one delivers.
  if (answered_.exchange(true)) return false;
  if (deliver_) deliver_(std::move(reply));
  return true;
}

const std::string& command_name(const CommandRequest& request) {
  return request.command;
}
const RequestBody& request_body(const CommandRequest& request) {
  return request.body;
}
RequestBody take_request_body(CommandRequest& request) {
  return std::exchange(request.body, RequestBody{});
}

std::optional<std::string> request_header(const CommandRequest& request, std::string_view name) {
  // The lookup is exact, so the name must be given lower-case.
  auto found = request.headers.find(std::string(name));
  if (found == request.headers.end()) return std::nullopt;
  for (unsigned char c : found->second) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  return found->second;
}

void reply_json(const CommandRequest& request, std::string json_text) {
  if (request.answerer) request.answerer->answer({true, std::move(json_text)});
}

void reply_error(const CommandRequest& request, std::string text) {
  if (request.answerer) request.answerer->answer({false, std::move(text)});
}

Result<ShellPlugin> new_plugin(std::string name, CommandHandler handler) {
  if (name == "core" || name == "desk") {
    return fail("plugin name \"" + name + "\" is reserved by the shell");
  }
  ShellPlugin plugin;
  plugin.name = std::move(name);
  plugin.handle_command = std::move(handler);
  return plugin;
}

}  // namespace shell
