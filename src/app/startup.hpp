// The program's start-up around its event loop: resolve the interface language and install `_`,
// open the credential store, then hand over to the toolkit; turn an unhandled failure into a
// report on standard error and exit status 1.
#pragma once

#include <filesystem>
#include <functional>

namespace lingwell {

// Runs start-up, then `run_app` (which creates the application object and runs its event loop
// until the main window has closed). Returns 0 after `run_app` returns, 1 after any failure
// (the failure text is written to standard error). The catalogs are read from `locale_dir`,
// by default the `locale` folder beside the executable.
int run_startup(int argc, char** argv, const std::function<void()>& run_app);
int run_startup(int argc, char** argv, const std::filesystem::path& locale_dir,
                const std::function<void()>& run_app);

}  // namespace lingwell
