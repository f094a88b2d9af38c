// The languages screen: the project's target languages in the order they entered the project,
// under a filter box, with the buttons of the language commands.
#include <string>
#include <vector>

#include <wx/stattext.h>

#include "text/unicode.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Builds the screen around `language_rows`, the codes of the rows on show. The list holds no text
// of its own: it asks the callback for each cell, which looks the row's code up in the project
// state. Typing in the filter refills the codes through `populate_languages`, and the commands
// turn the selected row back into a language through `selected_language`.
void LingwellFrame::show_languages_screen() {
    clear();
    auto* title = new wxStaticText(panel, wxID_ANY, tr("Languages"));
    lang_filter_box = new FilterBox(panel, tr("Filter languages"));
    set_name(lang_filter_box, tr("Filter languages"));

    language_rows.clear();
    lang_list = new VirtualList(
        panel, {{tr("Code"), 120}, {tr("Name"), 300}},
        [this](std::size_t row, std::size_t column) {
            // A language can leave the state before the rows are refilled, as in
            // `on_delete_language`, which erases first; such a row draws blank until then.
            if (row >= language_rows.size()) return wxString();
            const Language* language = state->languages.find(language_rows[row]);
            if (language == nullptr) return wxString();
            return wx(column == 0 ? language->code : language->name);
        },
        false);
    set_name(lang_list, tr("Languages"));

    lang_filter_box->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { populate_languages(); });
    lang_list->Bind(EVT_VLIST_CONTEXT_MENU, &LingwellFrame::on_language_context, this);
    lang_list->Bind(EVT_VLIST_ACTIVATED, &LingwellFrame::on_open_language, this);

    // Rename and Delete have no button here; the list's pop-up menu offers them.
    static const CommandButton<LingwellFrame> commands[] = {
        {N_("Add language"), &LingwellFrame::on_add_language},
        {N_("Open language"), &LingwellFrame::on_open_language},
        {N_("Import .po"), &LingwellFrame::on_import_po},
        {N_("Save"), &LingwellFrame::on_save_project},
    };
    lay_out_list_screen(title, lang_filter_box, lang_list, commands, &LingwellFrame::populate_languages,
                        &LingwellFrame::show_review_screen);
}

std::vector<Language*> LingwellFrame::visible_languages() {
    std::string query;
    // Trimmed and lowercased, so " PT " becomes "pt" and finds the code pt_BR as well as the name
    // Egyptian.
    if (lang_filter_box != nullptr) query = text::lower(text::strip(utf8(lang_filter_box->GetValue())));
    // The pointers lead into `state->languages`; use them before an entry is erased or the state
    // is replaced.
    std::vector<Language*> out;
    for (auto& [code, language] : state->languages) {
        if (query.empty() || text::lower(language.code).find(query) != std::string::npos ||
            text::lower(language.name).find(query) != std::string::npos)
            out.push_back(&language);
    }
    return out;
}

void LingwellFrame::populate_languages() {
    if (lang_list == nullptr) return;
    language_rows.clear();
    // Codes rather than pointers are kept, so a row outlives changes to the map.
    for (const Language* language : visible_languages()) language_rows.push_back(language->code);
    lang_list->set_row_count(language_rows.size());
}

Language* LingwellFrame::selected_language() {
    if (lang_list == nullptr) return nullptr;
    const std::vector<std::size_t> rows = lang_list->selected_rows();
    if (rows.empty()) return nullptr;
    // The row number comes from the last fill, but the list of languages is computed afresh. The
    // two agree only while `populate_languages` follows every change of the languages or the
    // filter; otherwise the number could name another language.
    std::vector<Language*> visible = visible_languages();
    return rows.front() < visible.size() ? visible[rows.front()] : nullptr;
}

}  // namespace lingwell::ui
