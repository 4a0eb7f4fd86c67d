// The process entry.
#include "src/app_main.hpp"
#include "src/process_entry.hpp"

int main() {
  tamrok_desktop::prepare_process();
  tamrok_desktop::app_main();
}
