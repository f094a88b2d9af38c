// The languages screen's commands: add, open, rename and delete a language, its pop-up menu,
// and the import of a PO file's translations into the selected language.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "catalogs/catalogs.hpp"
#include "platform/environment.hpp"
#include "text/unicode.hpp"
#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/chooser_folder.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// Why `code` may not name a language of `languages` other than `except`, or "": it must be a
// usable catalog folder name that no other language's catalog folder already has (pt-BR and
// pt_BR share one).
std::string code_refusal(const OrderedMap<Language>& languages, const std::string& code, const Language* except) {
    if (!is_valid_language_code(code))
        return lingwell::_("The language code must be one folder name made of letters, digits, \"_\", \"@\", \".\" and "
                           "\"-\", such as de or pt_BR.");
    const std::string folder = catalogs::language_folder_name(code);
    for (const auto& [key, language] : languages) {
        if (&language == except) continue;
        std::string other;
        try {
            other = catalogs::language_folder_name(language.code);
        } catch (const std::exception&) {
            other = language.code;
        }
        if (other == folder || language.code == code)
            return fill_placeholder(lingwell::_("The project already has a language with the code {code}."), "{code}",
                                    language.code);
    }
    return {};
}

// The same check, telling the user why not.
bool code_is_free(const OrderedMap<Language>& languages, const std::string& code, const Language* except) {
    const std::string refusal = code_refusal(languages, code, except);
    if (refusal.empty()) return true;
    wxMessageBox(wx(refusal), tr("Language"), wxOK | wxICON_ERROR);
    return false;
}

}  // namespace

void LingwellFrame::on_add_language(wxCommandEvent&) {
    std::pair<std::string, std::string> values;
    int result = wxID_CANCEL;
    {
        AddLanguageDialog dialog(this);
        dialog.code_refusal = [this](const std::string& code) { return code_refusal(state->languages, code, nullptr); };
        result = dialog.ShowModal();
        values = dialog.values();
    }
    if (result != wxID_OK) return;
    const auto& [code, name] = values;
    if (code.empty() || name.empty()) return;
    if (!code_is_free(state->languages, code, nullptr)) return;
    state->languages.insert_or_assign(code, Language{code, name, {}});
    state->current_language_code = code;
    populate_languages();
    show_language_row(code);
}

// After an edit the language's row is the selected and focused one.
void LingwellFrame::show_language_row(const std::string& code) {
    if (lang_list == nullptr) return;
    const auto at = std::find(language_rows.begin(), language_rows.end(), code);
    if (at != language_rows.end()) lang_list->select_row(static_cast<std::size_t>(at - language_rows.begin()));
}

void LingwellFrame::on_open_language(wxCommandEvent&) {
    Language* language = selected_language();
    if (language == nullptr) return;
    state->current_language_code = language->code;
    show_translation_screen();
}

void LingwellFrame::on_rename_language(wxCommandEvent&) {
    Language* language = selected_language();
    if (language == nullptr) return;
    std::pair<std::string, std::string> values;
    int result = wxID_CANCEL;
    {
        AddLanguageDialog dialog(this, language->code, language->name);
        const std::string renamed = language->code;
        dialog.code_refusal = [this, renamed](const std::string& code) {
            return code_refusal(state->languages, code, state->languages.find(renamed));
        };
        result = dialog.ShowModal();
        values = dialog.values();
    }
    if (result != wxID_OK) return;
    const auto& [code, name] = values;
    if (!code_is_free(state->languages, code, language)) return;
    const std::string old_code = language->code;
    language->code = code;
    language->name = name;
    if (code != old_code) {
        // Re-entered under the new code, so it moves to the end of the order.
        Language moved = std::move(*language);
        state->languages.erase(old_code);
        state->languages.insert_or_assign(code, std::move(moved));
    }
    populate_languages();
    show_language_row(code);
}

void LingwellFrame::on_delete_language(wxCommandEvent&) {
    Language* language = selected_language();
    if (language == nullptr) return;
    // No is the default: Enter must not delete a language's translations.
    const wxString question = tr("Delete this language?") + wx("\n\n" + language->code + ": " + language->name);
    if (wxMessageBox(question, tr("Confirm"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES) return;
    const std::vector<std::size_t> place = lang_list->selected_rows();
    state->languages.erase(language->code);
    populate_languages();
    if (!place.empty()) lang_list->select_row(place.front());
}

void LingwellFrame::on_import_po(wxCommandEvent&) {
    Language* language = selected_language();
    if (language == nullptr) {
        wxMessageBox(tr("Select a language first."), tr("No language"), wxOK | wxICON_INFORMATION);
        return;
    }
    const std::string code = language->code;
    wxString chosen;
    {
        wxFileDialog chooser(this, tr("Import .po file"), chooser_start_folder(), wxString(),
                             tr("PO files (*.po)|*.po|All files (*.*)|*.*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        accept_typed_paths(&chooser);
        if (chooser.ShowModal() != wxID_OK) return;
        remember_chooser_folder(chooser.GetPath(), false);
        chosen = chooser.GetPath();
    }
    catalogs::POImport imported;
    try {
        imported = catalogs::parse_po_import(platform::path_from_utf8(utf8(chosen)));
    } catch (const std::exception& e) {
        // Unreadable, or not UTF-8: the language is left as it was.
        wxMessageBox(wx(e.what()), tr("Import failed"), wxOK | wxICON_ERROR);
        return;
    }
    // The chooser ran a modal loop; look the language up again.
    language = state->languages.find(code);
    if (language == nullptr) return;
    // Entries the file leaves untranslated would empty translations the language has: they
    // are not taken, nor counted. Plural entries bring all their forms. A file made for a
    // larger or older program translates texts this project lacks: they are kept with the
    // language, but the count is of the project's texts that received a translation.
    std::unordered_set<std::string> project_texts;
    for (const StringFinding& finding : state->findings) project_texts.insert(finding.text);
    const std::vector<std::string> texts = catalogs::po_import_taken_texts(imported);
    const std::size_t taken = static_cast<std::size_t>(std::count_if(
        texts.begin(), texts.end(), [&](const std::string& english) { return project_texts.count(english) > 0; }));
    const std::size_t others = texts.size() - taken;
    catalogs::merge_po_import(*language, imported);
    try {
        // Keeping another window's cache drops the import with the rest of this window's work;
        // after Cancel it stays in the window, unsaved.
        if (save_review_cache() == CacheSave::Reloaded) {
            show_languages_screen();
            return;
        }
    } catch (const std::exception& e) {
        // The imported translations stay in the window, unsaved; Save can try again.
        wxMessageBox(wx(fill_placeholder(lingwell::_("Imported {value} translations, but the project was not saved:"),
                                         "{value}", std::to_string(taken)) +
                        "\n" + e.what()),
                     tr("Save failed"), wxOK | wxICON_ERROR);
        return;
    }
    std::string message = fill_placeholder(lingwell::_("Imported {value} translations."), "{value}", std::to_string(taken));
    if (others > 0)
        message += "\n\n" + fill_placeholder(lingwell::_("Translations kept for texts this project does not have: {count}."),
                                              "{count}", std::to_string(others));
    wxMessageBox(wx(message), tr("Imported"), wxOK | wxICON_INFORMATION);
}

void LingwellFrame::on_language_context(wxCommandEvent& event) {
    wxMenu menu;
    struct Item {
        wxString label;
        void (LingwellFrame::*action)(wxCommandEvent&);
    };
    const Item items[] = {
        {tr("Open"), &LingwellFrame::on_open_language},
        {tr("Rename"), &LingwellFrame::on_rename_language},
        {tr("Delete"), &LingwellFrame::on_delete_language},
    };
    void (LingwellFrame::*chosen)(wxCommandEvent&) = nullptr;
    for (const Item& item : items) {
        const int id = menu.Append(wxID_ANY, item.label)->GetId();
        menu.Bind(wxEVT_MENU, [&chosen, action = item.action](wxCommandEvent&) { chosen = action; }, id);
    }
    // As in the findings list: the command runs after the pop-up's own loop has ended, so the
    // dialog it opens gets the keyboard.
    PopupMenu(&menu, lang_list->menu_position(event, this));
    if (chosen != nullptr) {
        wxCommandEvent command(wxEVT_MENU);
        (this->*chosen)(command);
    }
}

}  // namespace lingwell::ui
