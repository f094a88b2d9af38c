// The lingwell executable: the core's start-up around the toolkit's event loop. Exit status 0
// after the main window has closed, 1 (with the failure text on standard error) after an
// unhandled failure.
#include "app/startup.hpp"
#include "platform/arguments.hpp"
#include "platform/https_client.hpp"
#include "ui/app.hpp"

int main(int argc, char** argv) {
    // libcurl's global set-up is not thread-safe on every build: do it before any thread exists.
    lingwell::platform::https_global_init();
    lingwell::platform::Utf8Arguments args(argc, argv);
    return lingwell::run_startup(args.argc(), args.argv(), [&args] { lingwell::ui::run_app(args.argc(), args.argv()); });
}
