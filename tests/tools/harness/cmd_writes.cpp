// Harness commands that write as the window's commands write, for a project whose review cache
// is saved in the application-data folder: `apply-root ROOT` (Apply), `save-root ROOT` (Save's
// catalog compile), `restore-root ROOT` (Restore) and `save-po FILE.po TEXT_FILE` (the catalog
// editor's "Save and compile .mo"). Tests run them under fault injection and kill them midway.
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include "catalogs/catalogs.hpp"
#include "harness.hpp"
#include "model/project_state.hpp"
#include "output/files.hpp"
#include "output/output.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "text/error.hpp"

namespace {

using lingwell::platform::path_from_utf8;

// The project of folder ROOT as the window loads it from its review cache. A test build takes
// the clock of the backup names from LINGWELL_TEST_CLOCK (seconds since 1970) when it is set, so
// runs that follow each other within one second get backups of their own.
lingwell::ProjectState loaded(const std::string& root) {
#ifdef LINGWELL_TEST_SEAMS
    if (const auto clock = lingwell::platform::get_env("LINGWELL_TEST_CLOCK")) {
        const std::time_t now = static_cast<std::time_t>(std::stoll(*clock));
        lingwell::output::set_clock_for_testing([now] { return now; });
    }
#endif
    lingwell::ProjectState state;
    if (!state.load_for_root(path_from_utf8(root), false)) throw lingwell::Error("no review cache for " + root);
    return state;
}

bool usage(const harness::Args& args, std::size_t count, const char* text) {
    if (args.size() == count) return false;
    std::cerr << "usage: " << text << "\n";
    return true;
}

harness::Registration apply_root("apply-root", "ROOT", [](const harness::Args& args) {
    if (usage(args, 1, "apply-root ROOT")) return 2;
    lingwell::ProjectState state = loaded(args[0]);
    std::cout << lingwell::platform::path_to_utf8(lingwell::output::write_generated_project(state)) << "\n";
    return 0;
});

harness::Registration save_root("save-root", "ROOT", [](const harness::Args& args) {
    if (usage(args, 1, "save-root ROOT")) return 2;
    lingwell::ProjectState state = loaded(args[0]);
    state.save();
    for (const auto& mo : lingwell::catalogs::compile_project_catalogs(state))
        std::cout << lingwell::platform::path_to_utf8(mo) << "\n";
    return 0;
});

harness::Registration restore_root("restore-root", "ROOT", [](const harness::Args& args) {
    if (usage(args, 1, "restore-root ROOT")) return 2;
    const auto used = lingwell::output::restore_latest_backup(loaded(args[0]));
    std::cout << (used ? lingwell::platform::path_to_utf8(*used) : std::string("none")) << "\n";
    return 0;
});

harness::Registration save_po("save-po", "FILE.po TEXT_FILE", [](const harness::Args& args) {
    if (usage(args, 2, "save-po FILE.po TEXT_FILE")) return 2;
    const auto po = path_from_utf8(args[0]);
    lingwell::catalogs::write_po_text(po, lingwell::platform::read_file(path_from_utf8(args[1])));
    std::cout << lingwell::platform::path_to_utf8(lingwell::catalogs::compile_po_file(po)) << "\n";
    return 0;
});

}  // namespace
