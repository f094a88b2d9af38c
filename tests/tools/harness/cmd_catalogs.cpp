// Harness commands of the gettext catalogs: export a review cache's catalogs, compile a PO file,
// and pass a PO file through the catalog editor's entry model.
#include <iostream>
#include <string>

#include "catalogs/catalogs.hpp"
#include "harness.hpp"
#include "model/project_state.hpp"
#include "platform/atomic_file.hpp"
#include "text/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lingwell;

std::string path_text(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// Prints the files written, template first, then each language's PO and MO.
harness::Registration export_cmd("export", "CACHE.json OUTDIR", [](const harness::Args& a) {
    if (a.size() != 2) {
        std::cerr << "usage: export CACHE.json OUTDIR\n";
        return 2;
    }
    ProjectState state;
    state.load_cache_json(json::parse(platform::read_file(utf8_path(a[0]))));
    fs::path out = utf8_path(a[1]);
    catalogs::export_gettext_catalogs(out, state.languages,
                                      catalogs::unique_enabled_strings(state.findings),
                                      catalogs::unique_plural_pairs(state.findings), &state.findings);
    std::cout << path_text(out / "locale" / "messages.pot") << "\n";
    for (const auto& [key, lang] : state.languages) {
        fs::path folder = out / "locale" / utf8_path(catalogs::language_folder_name(lang.code)) / "LC_MESSAGES";
        std::cout << path_text(folder / "messages.po") << "\n" << path_text(folder / "messages.mo") << "\n";
    }
    return 0;
});

// Prints the MO path written.
harness::Registration compile_cmd("compile-po", "FILE.po [FILE.mo]", [](const harness::Args& a) {
    if (a.empty() || a.size() > 2) {
        std::cerr << "usage: compile-po FILE.po [FILE.mo]\n";
        return 2;
    }
    std::optional<fs::path> mo;
    if (a.size() == 2) mo = utf8_path(a[1]);
    std::cout << path_text(catalogs::compile_po_file(utf8_path(a[0]), mo)) << "\n";
    return 0;
});

// Prints the text the catalog editor would save for the file unchanged.
harness::Registration roundtrip_cmd("edit-roundtrip", "FILE.po", [](const harness::Args& a) {
    if (a.size() != 1) {
        std::cerr << "usage: edit-roundtrip FILE.po\n";
        return 2;
    }
    auto entries = catalogs::po_parse_editor_entries(catalogs::read_po_text(utf8_path(a[0])));
    std::cout << catalogs::po_entries_to_text(entries);
    return 0;
});

}  // namespace
