// A language catalog of the output folder that the user edited after Lingwell wrote it (the
// catalog editor opens these files) is not rewritten from the review cache without a word:
// Apply and Save first offer to import its translations into the project.
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <wx/msgdlg.h>

#include "catalogs/catalogs.hpp"
#include "model/catalog_stamps.hpp"
#include "platform/environment.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// The PO catalog of each language that a write into `output_dir` replaces, with its code.
std::vector<std::pair<std::string, std::filesystem::path>> language_catalogs(const ProjectState& state,
                                                                             const std::filesystem::path& output_dir) {
    std::vector<std::pair<std::string, std::filesystem::path>> out;
    for (const auto& [code, language] : state.languages) {
        try {
            out.emplace_back(code, output_dir / "locale" / platform::path_from_utf8(catalogs::language_folder_name(code)) /
                                       "LC_MESSAGES" / "messages.po");
        } catch (const std::exception&) {
            // A code that names no folder has no catalog to lose.
        }
    }
    return out;
}

}  // namespace

bool LingwellFrame::settle_edited_catalogs(const std::filesystem::path& output_dir) {
    const CatalogStamps stamps = CatalogStamps::load(*state);
    std::vector<std::pair<std::string, std::filesystem::path>> edited;
    for (auto& [code, po] : language_catalogs(*state, output_dir))
        if (stamps.changed_since_written(po)) edited.emplace_back(code, po);
    if (edited.empty()) return true;

    std::string files;
    for (const auto& [code, po] : edited) files += "\n" + platform::path_to_utf8(po);
    wxMessageDialog question(
        this,
        wx(fill_placeholder(lingwell::_("These catalogs were changed since Lingwell last wrote them (in the catalog "
                                        "editor or by hand), and writing the project now rewrites them from its "
                                        "translations:{files}\n\n"
                                        "Import: take their translations into the project first, then write them.\n"
                                        "Overwrite: write them from the project; the changes in the files are lost.\n"
                                        "Cancel: write nothing."),
                            "{files}", files)),
        tr("Catalogs changed since they were written"), wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_WARNING);
    question.SetYesNoCancelLabels(tr("Import"), tr("Overwrite"), tr("Cancel"));
    const int answer = question.ShowModal();
    if (answer == wxID_NO) return true;
    if (answer != wxID_YES) return false;
    // Every file is read before any is taken, so a catalog that cannot be read changes nothing.
    std::vector<catalogs::POImport> imports;
    for (const auto& [code, po] : edited) {
        try {
            imports.push_back(catalogs::parse_po_import(po));
        } catch (const std::exception& e) {
            wxMessageBox(wx(e.what()), tr("Import failed"), wxOK | wxICON_ERROR);
            return false;
        }
    }
    for (std::size_t i = 0; i < edited.size(); ++i)
        if (Language* language = state->languages.find(edited[i].first)) catalogs::merge_po_import(*language, imports[i]);
    return true;
}

void record_written_catalogs(const ProjectState& state, const std::filesystem::path& output_dir) noexcept {
    try {
        CatalogStamps stamps = CatalogStamps::load(state);
        for (const auto& [code, po] : language_catalogs(state, output_dir)) stamps.record(po);
        stamps.save(state);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
}

}  // namespace lingwell::ui
