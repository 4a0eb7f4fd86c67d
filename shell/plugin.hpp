// Extensions of the window shell and the commands pages send them over the command bridge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/access.hpp"
#include "shell/app.hpp"

namespace shell {

using Json = nlohmann::json;

// Raw bytes (a typed array or ArrayBuffer sent by the page), or any other payload as JSON.
using RequestBody = std::variant<std::vector<std::uint8_t>, Json>;

struct CommandReply {
  bool ok = false;
  std::string text;  // ok: the reply's JSON text; otherwise the error text
};

// The one answer to one page call. Answers once; an answerer dropped unanswered rejects the call.
class Answerer {
 public:
  explicit Answerer(std::function<void(CommandReply)> deliver) : deliver_(std::move(deliver)) {}
  ~Answerer();
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
  // False when the call was already answered.
  bool answer(CommandReply reply);
  bool answered() const { return answered_.load(); }

 private:
  std::function<void(CommandReply)> deliver_;
  std::atomic<bool> answered_{false};
};

struct CommandRequest {
  ShellApp app;
  std::string command;  // without the "plugin:<extension>|" prefix
  RequestBody body;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string window_label;
  std::string webview_label;
  std::vector<tamrok_desktop::CommandGrant> grants;
  std::shared_ptr<Answerer> answerer;
};

const std::string& command_name(const CommandRequest& request);
const RequestBody& request_body(const CommandRequest& request);
// Moves the body out of the request, leaving it empty bytes.
RequestBody take_request_body(CommandRequest& request);
// The header's value, or nothing when it is absent or holds a byte that is neither visible
// ASCII (0x20-0x7E) nor a tab.
std::optional<std::string> request_header(const CommandRequest& request, std::string_view name);
void reply_json(const CommandRequest& request, std::string json_text);
void reply_error(const CommandRequest& request, std::string text);

using CommandHandler = std::function<bool(CommandRequest)>;
using PluginInit = std::function<Result<>(const ShellApp&, const Json& config)>;
using WindowHook = std::function<void(const ShellApp&, const std::string& label)>;
using AppHook = std::function<void(const ShellApp&)>;

struct ShellPlugin {
  std::string name;
  PluginInit initialize;                  // with the extension's plugin configuration (or null)
  std::vector<std::string> page_scripts;  // run in every page's top frame before its scripts
  CommandHandler handle_command;          // offered every admitted command for this extension
  WindowHook on_window_created;           // the window exists, not yet shown
  WindowHook on_window_closing;           // before the window goes away
  AppHook on_exit;                        // the event loop has ended
};

// Fails for the shell's reserved namespace names ("core" and "desk").
Result<ShellPlugin> new_plugin(std::string name, CommandHandler handler);

}  // namespace shell
