// The Save command of the languages and translation screens: the review cache, then the
// compiled catalogs of the generated output.
#include <exception>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "catalogs/catalogs.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

void LingwellFrame::on_save_project(wxCommandEvent&) {
    try {
        // Asked before the catalogs: keeping the other window's cache makes their question moot.
        if (const CacheSave settled = settle_cache_conflict(); settled != CacheSave::Saved) {
            if (settled == CacheSave::Reloaded) show_languages_screen();
            return;
        }
        if (state->last_output_dir && !settle_edited_catalogs(*state->last_output_dir)) return;
        switch (save_review_cache()) {
        case CacheSave::Saved:
            break;
        case CacheSave::Reloaded:
            // The window now shows the other window's project; nothing of this one is written.
            show_languages_screen();
            return;
        case CacheSave::Cancelled:
            return;
        }
        std::vector<catalogs::CatalogProblem> left_out;
        const std::size_t count = catalogs::compile_project_catalogs(*state, &left_out).size();
        if (count != 0) record_written_catalogs(*state, *state->last_output_dir);
        if (count != 0) {
            std::string message = fill_placeholder(lingwell::_("Project saved and compiled {value} language catalog(s)."),
                                                   "{value}", std::to_string(count));
            // The catalogs pass msgfmt --check because these were written untranslated: say so.
            message += catalogs::left_out_note(left_out);
            wxMessageBox(wx(message), tr("Saved"), wxOK | (left_out.empty() ? wxICON_INFORMATION : wxICON_WARNING));
        } else {
            wxMessageBox(tr("Project saved. Apply generated output once to create the locale folder before compiling "
                            ".mo files."),
                         tr("Saved"), wxOK | wxICON_INFORMATION);
        }
    } catch (const std::exception& e) {
        wxMessageBox(wx(e.what()), tr("Save failed"), wxOK | wxICON_ERROR);
    }
}

}  // namespace lingwell::ui
