// The "ocr" extension: pages send a page image and receive the words recognised on it.
#pragma once

#include "shell/plugin.hpp"

namespace ocr {

// The command handler: takes exactly "recognize".
bool ocr_invoke_handler(shell::CommandRequest request);
// The extension, named "ocr", with only its command handler.
shell::ShellPlugin ocr_plugin();

}  // namespace ocr
