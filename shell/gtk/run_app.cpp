/*
 * Runs the app on the GTK backend, returning its error on failure and otherwise exiting with
 * status 0.
 */
#include <cstdlib>

#include "shell/builder.hpp"
#include "shell/gtk/backend.hpp"

namespace shell {

Error run_app(AppBuilder builder, AppContext context) {
  auto ran = run_app_on(gtk::make_gtk_backend(), std::move(builder), std::move(context));
  if (!ran) return ran.error();
  std::exit(0);
}

}  // namespace shell
