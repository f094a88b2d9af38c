// The translation screen of the current language: every distinct enabled text with its
// translation, catalog comments and warnings, a filter with state keywords, and the edit command.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <wx/stattext.h>

#include "catalogs/catalogs.hpp"
#include "catalogs/plural_forms.hpp"
#include "scanner/scanner.hpp"
#include "text/unicode.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/filter_keywords.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// Shows the distinct enabled texts of the findings with their translations in the current
// language, and writes edits back to that language. visible_translation_rows builds the rows
// afresh from the findings, the language and the filter; populate_translations stores them in
// translation_rows, where the list's callback reads its cells. An edit goes the other way:
// selected_english_text turns the selected row into its English text, on_edit_translation stores
// the dialog's values under that text, and a refill shows the result. The language is looked up by
// its code each time, since it can be renamed or deleted.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

// Maps each singular to one plural text. When a singular occurs with several plurals the first one
// wins: ("file", "files") followed by ("file", "documents") keeps "files".
OrderedMap<std::string> plural_texts_by_singular(const std::vector<StringFinding>& findings) {
    OrderedMap<std::string> out;
    for (auto& [singular, plural] : catalogs::unique_plural_pairs(findings))
        if (!out.contains(singular)) out.insert_or_assign(singular, plural);
    return out;
}

// The forms to show or edit for one text, at least `count` of them. A stored plural list comes
// first; without one, the plain translation serves as the first form, so "Datei" with a count of 2
// gives "Datei" and an empty form.
std::vector<std::string> stored_forms(const Language& language, const std::string& english, std::size_t count) {
    std::vector<std::string> forms;
    if (const auto* list = language.plural_translations.find(english))
        forms = *list;
    else if (const std::string* found = language.translations.find(english))
        forms.push_back(*found);
    // Fills up with empty forms but never cuts: two stored forms with a count of 3 become three,
    // four with a count of 2 stay four, so an edit still gets the extra ones.
    forms.resize(std::max(count, forms.size()));
    return forms;
}

// At least 1, so that stored_forms returns a form for callers that take front(). The limit is
// applied before the cast, which would turn a negative count into a huge one.
std::size_t plural_form_count(std::string_view code) {
    return static_cast<std::size_t>(std::max(catalogs::plural_forms_count(code), 1));
}

// Builds the screen for the current language, or goes to the languages screen when there is none
// to show.
void LingwellFrame::show_translation_screen() {
    const Language* language =
        state->current_language_code ? state->languages.find(*state->current_language_code) : nullptr;
    if (language == nullptr) {
        // The current language is gone (renamed or deleted since it was opened).
        show_languages_screen();
        return;
    }
    clear();
    auto* title = new wxStaticText(panel, wxID_ANY,
                                   wx(fill_placeholder(lingwell::_("Translations for {name}"), "{name}", language->name)));
    translation_filter_box = new FilterBox(panel, tr("Filter: text, warning, untranslated, translated"));
    set_name(translation_filter_box, tr("Filter translations"));

    // Emptied before the new list exists, so its callback finds no rows of an earlier screen; a
    // row past the end gives an empty cell.
    translation_rows.clear();
    translation_list = new VirtualList(
        panel, {{tr("English"), 360}, {tr("Translation"), 360}, {tr("Context"), 220}, {tr("Warnings"), 240}},
        [this](std::size_t row, std::size_t column) {
            if (row >= translation_rows.size()) return wxString();
            const TranslationRow& r = translation_rows[row];
            switch (column) {
                case 0: return wx(r.text);
                case 1: return wx(r.translation);
                case 2: return wx(r.context);
                default: return wx(join(r.warnings, "; "));
            }
        },
        false);
    set_name(translation_list, tr("Translations"));
    // The four columns fit the window; the warnings, last, get all the width that is left.
    translation_list->fit_columns_to_width();

    translation_filter_box->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { populate_translations(); });
    // Activating a row runs the same handler as the "Edit translation" button below.
    translation_list->Bind(EVT_VLIST_ACTIVATED, &LingwellFrame::on_edit_translation, this);

    static const CommandButton<LingwellFrame> commands[] = {
        {N_("Edit translation"), &LingwellFrame::on_edit_translation},
        {N_("Translate using AI"), &LingwellFrame::on_ai_translate},
        {N_("AI settings"), &LingwellFrame::on_ai_settings},
        {N_("Save"), &LingwellFrame::on_save_project},
    };
    // The refill and the way back are handed over as member functions; this method does not fill
    // the list itself.
    lay_out_list_screen(title, translation_filter_box, translation_list, commands,
                        &LingwellFrame::populate_translations, &LingwellFrame::show_languages_screen);
}

// Builds every row from the present state and keeps those that pass the filter, without touching
// the list. Without a current language the texts still appear, with empty translations.
std::vector<LingwellFrame::TranslationRow> LingwellFrame::visible_translation_rows() {
    std::vector<TranslationRow> out;
    const Language* language =
        state->current_language_code ? state->languages.find(*state->current_language_code) : nullptr;
    std::string query;
    // Lower case and without outer spaces, to match the lowered text searched below.
    if (translation_filter_box != nullptr)
        query = text::lower(text::strip(utf8(translation_filter_box->GetValue())));
    const OrderedMap<std::vector<std::string>> comments = catalogs::comments_by_string(state->findings);
    const OrderedMap<std::string> plurals = plural_texts_by_singular(state->findings);
    // The 2 is only a filler: the plural branch, the one place that uses the count, needs a
    // language.
    const std::size_t form_count = language != nullptr ? plural_form_count(language->code) : 2;
    const FilterKeyword keyword = filter_keyword(query);
    for (const std::string& english : catalogs::unique_enabled_strings(state->findings)) {
        TranslationRow row;
        row.text = english;
        std::string first;  // the translation, or the first plural form
        // A text with a plural shows all its forms in one cell, such as "Datei | Dateien". Only
        // the first form is validated against the English text.
        if (language != nullptr && plurals.contains(english)) {
            const std::vector<std::string> forms = stored_forms(*language, english, form_count);
            first = forms.front();
            row.translation = join(forms, " | ");
            row.warnings = scanner::validate_translation(row.text, first);
            // Looks at the forms the language needs and not at extra stored ones. The range is
            // valid because stored_forms returns at least form_count entries; "Datei" with an
            // empty second form gets the warning.
            if (std::any_of(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(form_count),
                            [](const std::string& form) { return form.empty(); }))
                row.warnings.push_back(lingwell::_("plural forms missing"));
        } else {
            if (language != nullptr)
                if (const std::string* found = language->translations.find(english)) first = *found;
            row.translation = first;
            row.warnings = scanner::validate_translation(row.text, row.translation);
        }
        if (const auto* found = comments.find(english)) row.context = join(*found, " | ");

        bool keep = true;
        // A keyword replaces the text search. The two translation states go by the first form
        // alone, so a plural with only that form filled counts as translated, while one of nothing
        // but spaces counts as untranslated.
        if (keyword == FilterKeyword::untranslated) {
            keep = text::strip(first).empty();
        } else if (keyword == FilterKeyword::translated) {
            keep = !text::strip(first).empty();
        } else if (keyword == FilterKeyword::warnings) {
            keep = !row.warnings.empty();
        } else if (!query.empty()) {
            // A plain query may match in any of the four columns; an empty one keeps every row.
            const std::string haystack =
                row.text + " " + row.translation + " " + row.context + " " + join(row.warnings, " ");
            keep = text::lower(haystack).find(query) != std::string::npos;
        }
        if (keep) out.push_back(std::move(row));
    }
    return out;
}

// The texts in row order, so an index here is the list's row as long as the findings, the language
// and the filter are those of the last fill.
std::vector<std::string> LingwellFrame::visible_translation_strings() {
    std::vector<std::string> out;
    for (TranslationRow& row : visible_translation_rows()) out.push_back(std::move(row.text));
    return out;
}

// Refills the list after a filter change or an edit. It does nothing before the list is made.
void LingwellFrame::populate_translations() {
    if (translation_list == nullptr) return;
    std::vector<TranslationRow> rows = visible_translation_rows();
    // The same texts in the same rows (an edit the filter keeps): only the changed rows are
    // told, so the list keeps its rows and a screen reader its place in them.
    const bool same_texts = rows.size() == translation_rows.size() && translation_list->row_count() == rows.size() &&
                            std::equal(rows.begin(), rows.end(), translation_rows.begin(),
                                       [](const TranslationRow& a, const TranslationRow& b) { return a.text == b.text; });
    if (same_texts) {
        // Old and new rows are compared here, before the move below overwrites the old ones. A new
        // translation in the third row alone gives 2.
        std::vector<std::size_t> changed;
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].translation != translation_rows[row].translation ||
                rows[row].warnings != translation_rows[row].warnings || rows[row].context != translation_rows[row].context)
                changed.push_back(row);
        translation_rows = std::move(rows);
        translation_list->rows_changed(changed);
    } else {
        // The rows go in before the count, so the list finds a text for each row it asks about.
        translation_rows = std::move(rows);
        translation_list->set_row_count(translation_rows.size());
    }
}

std::optional<std::string> LingwellFrame::selected_english_text() {
    if (translation_list == nullptr) return std::nullopt;
    const std::vector<std::size_t> rows = translation_list->selected_rows();
    if (rows.empty()) return std::nullopt;
    // The rows are computed anew rather than read from translation_rows, so the selected row is
    // checked against their present number.
    std::vector<std::string> visible = visible_translation_strings();
    if (rows.front() >= visible.size()) return std::nullopt;
    return visible[rows.front()];
}

void LingwellFrame::on_edit_translation(wxCommandEvent&) {
    const std::optional<std::string> english = selected_english_text();
    if (!english || english->empty()) return;
    // There is a selected row, or no English text would have been returned. It is read before the
    // dialog and the refill, which can change the rows.
    const std::size_t edited_row = translation_list->selected_rows().front();
    const std::string code = state->current_language_code.value_or(std::string());
    Language* language = state->languages.find(code);
    if (language == nullptr) return;
    // plural_text points into this map, which has to live until the forms are stored at the end.
    const OrderedMap<std::string> plurals = plural_texts_by_singular(state->findings);
    const std::string* plural_text = plurals.find(*english);
    int result = wxID_CANCEL;
    std::vector<std::string> values;
    if (plural_text != nullptr) {
        const std::size_t count = plural_form_count(code);
        EditTranslationDialog dialog(this, *english, *plural_text, stored_forms(*language, *english, count), count);
        result = dialog.ShowModal();
        values = dialog.values();
    } else {
        const std::string* current = language->translations.find(*english);
        EditTranslationDialog dialog(this, *english, current != nullptr ? *current : std::string());
        result = dialog.ShowModal();
        values = dialog.values();
    }
    if (result != wxID_OK) return;
    // Events are still handled while a modal dialog is open, so the language is looked up again
    // instead of trusting the earlier pointer.
    language = state->languages.find(code);
    if (language == nullptr) return;
    // The first form is the singular translation too: the AI run and the filters read it there.
    language->translations.insert_or_assign(*english, values.front());
    // The whole list is stored as well, since stored_forms reads it in preference to the single
    // translation.
    if (plural_text != nullptr) language->plural_translations.insert_or_assign(*english, values);
    populate_translations();
    // The edited row stays the user's place, with the keyboard focus on it; when the filter
    // dropped it, the row that took its place.
    std::size_t place = edited_row;
    // Texts are distinct, so the first match is the edited one. With the filter on untranslated
    // texts, translating row 3 of 10 removes it; no match is found, and place stays 3, where the
    // next text has moved up.
    for (std::size_t row = 0; row < translation_rows.size(); ++row)
        if (translation_rows[row].text == *english) {
            place = row;
            break;
        }
    if (!translation_rows.empty()) translation_list->focus_row(place);
}

}  // namespace lingwell::ui
