// The program's entry function: wires the application together and runs it.
#pragma once

namespace tamrok_desktop {

[[noreturn]] void app_main();

}  // namespace tamrok_desktop
