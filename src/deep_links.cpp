#include "src/deep_links.hpp"

namespace tamrok_desktop {

bool is_valid_token(std::string_view) { return false; }
void handle_deep_links(const shell::ShellApp&, const boost::urls::url&,
                       const std::vector<std::string>&, const std::vector<boost::urls::url>&) {}
shell::EventListener deep_link_listener(shell::ShellApp, boost::urls::url, std::vector<std::string>) {
  return [](const shell::Event&) {};
}

}  // namespace tamrok_desktop
