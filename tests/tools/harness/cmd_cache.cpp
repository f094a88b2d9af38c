// `cache-add-language ROOT (--folder|--file) CODE NAME [--wait-for FILE]`: what a second
// Lingwell window does to a project's review cache: load it, add a language, save. With
// --wait-for it prints "loaded" after the load and waits until FILE exists before it saves, so a
// test can let another process save in between. Exit status 3 (and the message on standard
// error) when the save is refused because the cache changed since the load.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "harness.hpp"
#include "model/project_state.hpp"

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

int add_language(const harness::Args& a) {
    if ((a.size() != 4 && a.size() != 6) || (a[1] != "--folder" && a[1] != "--file") ||
        (a.size() == 6 && a[4] != "--wait-for")) {
        std::cerr << "usage: cache-add-language ROOT (--folder|--file) CODE NAME [--wait-for FILE]\n";
        return 2;
    }
    lingwell::ProjectState state;
    if (!state.load_for_root(utf8_path(a[0]), a[1] == "--file")) state.remember_cache_on_disk();
    if (a.size() == 6) {
        std::cout << "loaded" << std::endl;
        while (!fs::exists(utf8_path(a[5]))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.languages.insert_or_assign(a[2], lingwell::Language{a[2], a[3], {}});
    try {
        state.save();
    } catch (const lingwell::CacheChangedError& e) {
        std::cerr << e.what() << "\n";
        return 3;
    }
    return 0;
}

const harness::Registration reg("cache-add-language", "ROOT (--folder|--file) CODE NAME [--wait-for FILE]",
                                add_language);

}  // namespace
