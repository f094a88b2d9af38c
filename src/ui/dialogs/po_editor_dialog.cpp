// POEditorDialog's window: construction and layout, the entry list (a virtual list, so a large
// catalog opens and filters at once), the filter, the warning text of an entry and the
// language the two boxes describe.
#include "ui/dialogs/po_editor_dialog.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "scanner/scanner.hpp"
#include "text/unicode.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/widgets/command_buttons.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/filter_keywords.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// In C++20 u8string() returns char8_t, so the bytes are copied into a plain string. The result is
// UTF-8 whatever the platform's own path encoding is.
std::string path_text(const std::filesystem::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// The separator goes between parts only, and empty parts keep their place: "a", "" and "b" joined
// with "|" give "a||b". An empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// The English plural decides, not the number of stored values, so a plural entry with no
// translations yet still counts as plural.
bool is_plural(const catalogs::POEditorEntry& entry) { return !entry.msgid_plural.empty(); }

// What the filter searches as the entry's translation: plural values one per line.
std::string translation_text(const catalogs::POEditorEntry& entry) {
    return is_plural(entry) ? join(entry.plural_values, "\n") : entry.msgstr;
}

// substr() clamps the length, so a text shorter than the prefix compares unequal and does not read
// past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A list cell shows one line: a line feed inside a message is shown as the \n a PO file uses.
wxString one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return wx(out);
}

// Blocks of `text` (separated by blank lines) that hold obsolete lines and nothing but comments.
std::vector<std::string> find_obsolete_blocks(std::string_view text) {
    std::vector<std::string> blocks;
    std::string block;
    bool has_obsolete = false;
    bool only_comments = true;
    // Closes the current block: keeps it if it qualifies, then resets the state for the next one.
    // Several blank lines in a row are harmless, since an empty block is not kept.
    auto finish = [&] {
        if (!block.empty() && has_obsolete && only_comments) blocks.push_back(block);
        block.clear();
        has_obsolete = false;
        only_comments = true;
    };
    std::size_t start = 0;
    // The bound includes text.size(), so the piece after a final line feed is handled as one last
    // empty line. After that, start is text.size() + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Files with CR LF line ends give the same blocks as files with LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = text::lstrip(line);
        if (text::strip(line).empty()) {
            finish();
        } else {
            // Lines are joined without a trailing line feed; value() adds the line feeds around
            // each block when it appends them to the saved text.
            if (!block.empty()) block += '\n';
            block += line;
            // "#~" must be tested before "#", which it also begins with. One line that is not a
            // comment, such as a live msgid, disqualifies the whole block.
            if (starts_with(trimmed, "#~"))
                has_obsolete = true;
            else if (!starts_with(trimmed, "#"))
                only_comments = false;
        }
        start = end + 1;
    }
    // The last block may end with the text itself, with no blank line after it to close it.
    finish();
    return blocks;
}

}  // namespace

// The base class is default-constructed and the window made by Create(), because the title depends
// on is_pot, which is worked out first. The controls are built next, and the list is filled once
// they all exist.
POEditorDialog::POEditorDialog(wxWindow* parent, const std::filesystem::path& path_, const std::string& text) {
    // The extension is compared in lower case, so "messages.POT" opens as a template too.
    is_pot = text::lower(path_text(path_.extension())) == ".pot";
    const std::string name = path_text(path_.filename());
    const std::string title = fill_placeholder(
        is_pot ? lingwell::_("Edit POT template - {name}") : lingwell::_("Edit PO file - {name}"), "{name}", name);
    Create(parent, wxID_ANY, wx(title), wxDefaultPosition, wxSize(1100, 760));

    action = "save_po";
    path = path_;
    entries = catalogs::po_parse_editor_entries(text);
    // A copy of the entries as parsed, which confirm_discard() compares with the current ones to
    // tell whether anything was changed.
    opened_entries_ = entries;
    visible_indexes.clear();
    std::tie(language_code, language_name) = catalogs::guess_language_from_po_path(path);
    // A template belongs to no language, so the guess from its path is replaced by a starting
    // value that the user can change in the boxes or when saving as a PO.
    if (is_pot) {
        language_code = "tr";
        language_name = "Turkish";
    }
    parent_frame = parent;
    // These blocks are taken from the raw text and kept apart from the entries. value() appends
    // them after the serialized entries, so obsolete translations survive a save.
    obsolete_blocks_ = find_obsolete_blocks(text);

    auto* box = new wxBoxSizer(wxVERTICAL);
    const std::string info = fill_placeholder(
        is_pot ? lingwell::_("Editing POT template {path}") : lingwell::_("Editing {path}"), "{path}", path_text(path));
    box->Add(new wxStaticText(this, wxID_ANY, wx(info)), 0, wxALL | wxEXPAND, 8);

    auto* language_row = new wxBoxSizer(wxHORIZONTAL);
    language_row->Add(new wxStaticText(this, wxID_ANY, tr("Language code:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The boxes are the live source of the language: current_language() and target_code() read
    // them on each call, while the language_code member stays as the fallback for an empty box.
    language_code_box = new wxTextCtrl(this, wxID_ANY, wx(language_code));
    set_name(language_code_box, tr("Language code"));
    language_row->Add(language_code_box, 0, wxALL, 5);
    language_row->Add(new wxStaticText(this, wxID_ANY, tr("Language name:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    language_name_box = new wxTextCtrl(this, wxID_ANY, wx(language_name));
    set_name(language_name_box, tr("Language name"));
    language_row->Add(language_name_box, 1, wxALL | wxEXPAND, 5);
    box->Add(language_row, 0, wxALL | wxEXPAND, 4);

    filter_box = new FilterBox(this, tr("Filter: text, warning, untranslated, translated"));
    set_name(filter_box, tr("Filter PO translations"));
    box->Add(filter_box, 0, wxALL | wxEXPAND, 8);

    // The list stores no text of its own: it asks cell_text() for each cell. The column order here
    // must match the cases of that switch.
    translation_list = new VirtualList(
        this, {{tr("Source"), 360}, {tr("Translation"), 360}, {tr("Comments"), 260}, {tr("Warnings"), 220}},
        [this](std::size_t row, std::size_t column) { return cell_text(row, column); }, /*multiple=*/false);
    set_name(translation_list, tr("PO translations"));
    box->Add(translation_list, 1, wxALL | wxEXPAND, 8);

    // A warning longer than its column is read here in full, from the keyboard too: the box
    // follows the selected entry and is the next Tab stop after the list.
    auto* warnings_label = new wxStaticText(this, wxID_ANY, tr("Warnings of the selected entry"));
    box->Add(warnings_label, 0, wxLEFT | wxRIGHT, 8);
    entry_warnings_box = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                        wxTE_MULTILINE | wxTE_READONLY);
    entry_warnings_box->SetMinSize(wxSize(-1, entry_warnings_box->GetCharHeight() * 3 + 12));
    set_name(entry_warnings_box, tr("Warnings of the selected entry"));
    box->Add(entry_warnings_box, 0, wxALL | wxEXPAND, 8);

    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    std::vector<CommandButton<POEditorDialog>> commands = {
        {N_("Edit entry"), &POEditorDialog::on_edit_translation},
        {N_("Translate empty using AI"), &POEditorDialog::on_ai_translate},
        {N_("AI settings"), &POEditorDialog::on_ai_settings},
    };
    // Both kinds of file share on_save_po(), which asks for the language first when the file is a
    // template. Only a template gets the extra button that saves the template itself.
    if (is_pot) {
        commands.push_back({N_("Save POT"), &POEditorDialog::on_save_pot});
        commands.push_back({N_("Save as language PO and compile"), &POEditorDialog::on_save_po});
    } else {
        commands.push_back({N_("Save and compile .mo"), &POEditorDialog::on_save_po});
    }
    add_command_buttons(this, button_row, this, commands);
    // The Cancel id also gives Escape and the close box the same meaning.
    add_button(this, button_row, wxID_CANCEL, "Cancel", [this](wxCommandEvent&) {
        // When the user chooses to keep editing, EndModal() is not called and the dialog stays
        // open with the changes intact.
        if (confirm_discard()) EndModal(wxID_CANCEL);
    });
    box->Add(button_row, 0, wxALL | wxALIGN_RIGHT, 4);

    // Each change of the filter text refills the list, which also clears the selection.
    filter_box->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { populate(); });
    translation_list->Bind(EVT_VLIST_ACTIVATED, &POEditorDialog::on_edit_translation, this);
    translation_list->Bind(EVT_VLIST_SELECTION_CHANGED, [this](wxCommandEvent& event) {
        event.Skip();
        show_entry_warnings();
    });

    SetSizer(box);
    // Needs the filter box, the list and the warnings box, since it reads the first and writes the
    // other two.
    populate();
    CallAfter([this] { filter_box->SetFocus(); });
}

bool POEditorDialog::confirm_discard() {
    // The comparison is by value, so an entry that was edited and then put back exactly as it was
    // does not raise the question.
    if (entries == opened_entries_) return true;
    // Escape is easily pressed: the changes go only on an explicit answer.
    wxMessageDialog question(this, tr("Discard the changes made to this catalog?"), tr("Unsaved changes"),
                             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    question.SetYesNoLabels(tr("Discard"), tr("Keep editing"));
    return question.ShowModal() == wxID_YES;
}

// Works out which entries pass the filter without changing the list, so on_edit_translation() can
// compare the result with visible_indexes and avoid a full refill. The result holds indexes into
// entries, in ascending order.
std::vector<std::size_t> POEditorDialog::visible_entries() const {
    const std::string query = text::lower(text::strip(utf8(filter_box->GetValue())));
    const FilterKeyword keyword = filter_keyword(query);
    const bool untranslated = keyword == FilterKeyword::untranslated;
    const bool translated = keyword == FilterKeyword::translated;
    const bool warnings = keyword == FilterKeyword::warnings;
    std::vector<std::size_t> result;
    result.reserve(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const catalogs::POEditorEntry& entry = entries[index];
        // An entry with an empty msgid, such as the catalog header, is never listed and so cannot
        // be selected for editing here.
        if (entry.msgid.empty()) continue;
        if (untranslated || translated) {
            // Plural values are joined by line feeds, which strip() removes, so an entry is blank
            // only when every form is. Forms "" and "x" count as translated.
            const bool blank = text::strip(translation_text(entry)).empty();
            // One comparison serves both keywords: "untranslated" needs blank to be true,
            // "translated" needs it to be false.
            if (untranslated != blank) continue;
        } else if (warnings) {
            if (entry_warning(entry).empty()) continue;
        } else if (!query.empty()) {
            // Both the query and this text are lower-cased, so the search ignores case. The
            // warning text is included, so an entry can be found by the wording of its warning.
            const std::string haystack =
                text::lower(entry.msgid + " " + entry.msgid_plural + " " + translation_text(entry) + " " +
                            entry_warning(entry) + " " + join(entry.comments, " "));
            if (haystack.find(query) == std::string::npos) continue;
        }
        result.push_back(index);
    }
    return result;
}

// visible_indexes must be replaced before the row count is set, because the list then reads its
// cells through cell_text(), which looks rows up there.
void POEditorDialog::populate() {
    visible_indexes = visible_entries();
    // Setting the count reads every row anew and leaves nothing selected.
    translation_list->set_row_count(visible_indexes.size());
    // Raising the generation makes slices still queued from an earlier refill stop at their first
    // check.
    announce_rows(0, ++refill_generation_);
    // With the selection gone, this empties the warnings box, which would otherwise keep the text
    // of the previous entry.
    show_entry_warnings();
}

// The box is empty when nothing is selected and says so in words when the selected entry has no
// warnings, so the two cases can be told apart.
void POEditorDialog::show_entry_warnings() {
    const catalogs::POEditorEntry* entry = selected_entry();
    std::string shown;
    if (entry != nullptr) {
        shown = join(entry_warnings(*entry), "\n");
        if (shown.empty()) shown = lingwell::_("No warnings.");
    }
    // ChangeValue() sets the text without sending a text event, unlike SetValue().
    entry_warnings_box->ChangeValue(wx(shown));
}

// GTK's accessible view of the list keeps the cells it has handed to a screen reader across a
// reset of the row count, so a refilled row would still be read with its old text. A change
// notice per row makes it take the new text: the first rows (those on screen) at once, the
// rest in slices when the loop is idle, so a large list still refills without a pause.
void POEditorDialog::announce_rows(std::size_t from, std::uint64_t generation) {
    if (generation != refill_generation_) return;  // refilled again meanwhile
    constexpr std::size_t SLICE = 2000;
    auto* model = static_cast<wxDataViewVirtualListModel*>(translation_list->GetModel());
    // With 4500 visible rows the calls cover rows 0 to 1999, 2000 to 3999 and 4000 to 4499, and
    // the last one queues nothing more.
    const std::size_t end = std::min(from + SLICE, visible_indexes.size());
    for (std::size_t row = from; row < end; ++row) model->RowChanged(static_cast<unsigned>(row));
    // The generation is passed on unchanged, not read again later, so that a refill in between is
    // noticed.
    if (end < visible_indexes.size()) CallAfter([this, end, generation] { announce_rows(end, generation); });
}

wxString POEditorDialog::cell_text(std::size_t row, std::size_t column) const {
    // The list may ask for a row that the current filter no longer has; it gets an empty cell
    // instead of an index out of range.
    if (row >= visible_indexes.size()) return {};
    const catalogs::POEditorEntry& entry = entries[visible_indexes[row]];
    switch (column) {
        case 0:
            return one_line(is_plural(entry) ? entry.msgid + " / " + entry.msgid_plural : entry.msgid);
        case 1:
            return one_line(is_plural(entry) ? join(entry.plural_values, " | ") : entry.msgstr);
        case 2: {
            std::vector<std::string> shown;
            // Only extracted comments (#.) and source references (#:) are shown, but the filter
            // searches all comments. A row can therefore match on a translator's comment that its
            // cell does not show.
            for (const std::string& line : entry.comments)
                if (starts_with(line, "#.") || starts_with(line, "#:")) shown.push_back(line);
            return one_line(join(shown, " | "));
        }
        case 3:
            return one_line(entry_warning(entry));
        default:
            return {};
    }
}

// Each warning is a separate string, so the caller chooses the layout: show_entry_warnings() puts
// one on a line, entry_warning() joins them for the cell and the filter.
std::vector<std::string> POEditorDialog::entry_warnings(const catalogs::POEditorEntry& entry) const {
    if (entry.msgid.empty()) return {};
    if (is_plural(entry)) {
        const bool any_value = std::any_of(entry.plural_values.begin(), entry.plural_values.end(),
                                           [](const std::string& v) { return !text::strip(v).empty(); });
        // A plural entry with no filled form gets this single warning and no further checks. Once
        // one form has text, all forms are validated, blank ones included.
        if (!any_value) return {lingwell::_("empty translation")};
        // The set also merges repeats: a warning that two forms share word for word is shown once.
        std::set<std::string> warnings;  // ordered by bytes, which is code-point order in UTF-8
        for (const std::string& value : entry.plural_values)
            for (std::string& warning : scanner::validate_translation(entry.msgid, value))
                warnings.insert(std::move(warning));
        return std::vector<std::string>(warnings.begin(), warnings.end());
    }
    return scanner::validate_translation(entry.msgid, entry.msgstr);
}

std::string POEditorDialog::entry_warning(const catalogs::POEditorEntry& entry) const {
    return join(entry_warnings(entry), "; ");
}

// Returns a pointer into entries, or null when nothing valid is selected. on_edit_translation()
// subtracts entries.data() from it to get the index, so it must not point to a copy, and it is
// valid only while entries is not resized.
catalogs::POEditorEntry* POEditorDialog::selected_entry() {
    const std::vector<std::size_t> rows = translation_list->selected_rows();
    if (rows.empty() || rows.front() >= visible_indexes.size()) return nullptr;
    // Two steps lead to the entry: the list row gives a position in visible_indexes, and that
    // gives the index in entries. With visible_indexes 4, 7 and 9, row 1 is entry 7.
    return &entries[visible_indexes[rows.front()]];
}

// The language for the AI run. An empty name box falls back to the code, so "de" with no name
// gives "de" for both, and neither field is ever empty.
Language POEditorDialog::current_language() const {
    std::string code(text::strip(utf8(language_code_box->GetValue())));
    if (code.empty()) code = language_code;
    if (code.empty()) code = "target";
    std::string name(text::strip(utf8(language_name_box->GetValue())));
    if (name.empty()) name = code;
    return Language{.code = code, .name = name};
}

// Follows the same fallbacks as the code in current_language(). The template's saved header and
// the catalog folder both take the code from here, so they agree.
std::string POEditorDialog::target_code() const {
    std::string code(text::strip(utf8(language_code_box->GetValue())));
    if (code.empty()) code = language_code;
    if (code.empty()) code = "target";
    return code;
}

}  // namespace lingwell::ui
