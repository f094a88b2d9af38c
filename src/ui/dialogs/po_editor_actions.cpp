// POEditorDialog's actions: editing an entry, the AI settings and the AI run over the empty
// entries, the two save actions, and the texts and path the caller writes afterwards.
#include <algorithm>
#include <unordered_map>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "ai/ai.hpp"
#include "text/unicode.hpp"
#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// The most texts sent in one request. The window handles events only between requests, so a larger
// batch also means a longer time without response.
constexpr std::size_t AI_BATCH_SIZE = 25;

// In a PO file the entry with an empty msgid is the header. The context and plural are tested too,
// so an entry that has either is not mistaken for it.
bool is_header_like(const catalogs::POEditorEntry& entry) {
    return entry.msgid.empty() && entry.msgid_plural.empty() && entry.msgctxt.empty();
}

// What the parser keeps of a block of obsolete lines: at most its other comments.
bool is_obsolete_remnant(const catalogs::POEditorEntry& entry) {
    // Such a remnant has an empty msgid like the header, so it must be told apart wherever the
    // header is looked for or entries are written.
    return entry.obsolete && is_header_like(entry) && entry.msgstr.empty();
}

// A missing key and a value that is not a string both give an empty string.
std::string setting_text(const Settings& settings, const std::string& key) {
    const json::Value* value = settings.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

// A template's header made fit for a language catalog: the charset is UTF-8 (the file is written
// so), the language is `code`, and a placeholder plural rule is left out, since a compiled
// catalog carrying it makes Python's gettext fail.
std::string language_catalog_header(std::string_view header, std::string_view code) {
    // Works line by line: split, rewrite or drop the fields concerned, add those that are missing,
    // then join. Other fields keep their text and their order.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string_view::npos) end = header.size();
        lines.emplace_back(header.substr(start, end - start));
        // Steps over the line feed; a header that ends in one therefore yields no extra empty
        // line.
        start = end + 1;
    }
    bool has_content_type = false;
    bool has_language = false;
    std::vector<std::string> out;
    for (std::string& line : lines) {
        // Without a colon the whole line becomes the key, so each branch below also asks for a
        // colon. A line reading just "language" is thus kept as it is.
        const std::string key = text::lower(text::strip(line.substr(0, line.find(':'))));
        if (line.find(':') != std::string::npos && key == "content-type") {
            has_content_type = true;
            const std::size_t at = text::lower(line).find("charset=");
            if (at == std::string::npos) {
                line += "; charset=UTF-8";
            } else {
                std::size_t value_end = line.find(';', at);
                if (value_end == std::string::npos) value_end = line.size();
                // The 8 is the length of "charset=". In "Content-Type: text/plain;
                // charset=CHARSET" the match is at 26, so the 7 characters from 34 are replaced.
                // Stopping at the next semicolon keeps parameters that follow.
                line.replace(at + 8, value_end - (at + 8), "UTF-8");
            }
        } else if (line.find(':') != std::string::npos && key == "language") {
            has_language = true;
            line = "Language: " + std::string(code);
        } else if (line.find(':') != std::string::npos && key == "plural-forms" &&
                   (line.find("INTEGER") != std::string::npos || line.find("EXPRESSION") != std::string::npos)) {
            // Only a rule still holding INTEGER or EXPRESSION is dropped; a real one, such as
            // "nplurals=2; plural=(n != 1);", falls through and is kept.
            continue;
        }
        out.push_back(std::move(line));
    }
    // Both fields are inserted at the front, so when both are missing Content-Type ends up above
    // Language. An empty header gives exactly these two lines.
    if (!has_language) out.insert(out.begin(), "Language: " + std::string(code));
    if (!has_content_type) out.insert(out.begin(), "Content-Type: text/plain; charset=UTF-8");
    std::string text;
    for (const std::string& line : out) {
        if (line.empty()) continue;
        text += line;
        text += '\n';
    }
    return text;
}

// The busy cursor for the length of a scope (it is shown while requests block the window).
class BusyCursor {
public:
    BusyCursor() { wxBeginBusyCursor(); }
    ~BusyCursor() { end(); }
    // May be called early, before a message box is shown, and again by the destructor: on_ makes
    // sure the cursor is released once only, and wxIsBusy() that there is one to release.
    void end() {
        if (on_ && wxIsBusy()) wxEndBusyCursor();
        on_ = false;
    }

private:
    bool on_ = true;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

std::string POEditorDialog::value() const {
    // Works on copies: a template's header is adapted in the returned text only, and `entries`
    // keeps the original for pot_value().
    std::vector<catalogs::POEditorEntry> out;
    out.reserve(entries.size() + 1);
    if (is_pot) {
        // The header po_entries_to_text writes is the first header-like entry with text, else
        // the first header-like one.
        std::size_t header = entries.size();
        // entries.size() stands for "not found" and also ends the loop at the first match. The
        // second loop runs only if this one found no header with text.
        for (std::size_t i = 0; i < entries.size() && header == entries.size(); ++i)
            if (is_header_like(entries[i]) && !is_obsolete_remnant(entries[i]) && !entries[i].msgstr.empty())
                header = i;
        for (std::size_t i = 0; i < entries.size() && header == entries.size(); ++i)
            if (is_header_like(entries[i]) && !is_obsolete_remnant(entries[i])) header = i;
        // A template without a header gets one in front, so the catalog still declares its charset
        // and language.
        if (header == entries.size())
            out.push_back(catalogs::POEditorEntry{"", language_catalog_header("", target_code())});
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (is_obsolete_remnant(entries[i])) continue;
            out.push_back(entries[i]);
            // Only the chosen header is rewritten; a further header-like entry is copied
            // unchanged.
            if (i == header) out.back().msgstr = language_catalog_header(entries[i].msgstr, target_code());
        }
    } else {
        for (const catalogs::POEditorEntry& entry : entries)
            if (!is_obsolete_remnant(entry)) out.push_back(entry);
    }
    std::string text = catalogs::po_entries_to_text(out);
    // The remnants skipped above are not written as entries; the kept obsolete blocks follow the
    // serialized text verbatim, each set off by a line feed before it.
    for (const std::string& block : obsolete_blocks_) {
        text += '\n';
        text += block;
        text += '\n';
    }
    return text;
}

// The entries as a template: messages, comments and contexts stay, translations are emptied.
// Obsolete blocks are not appended here, unlike in value().
std::string POEditorDialog::pot_value() const {
    std::vector<catalogs::POEditorEntry> out;
    out.reserve(entries.size());
    for (const catalogs::POEditorEntry& entry : entries) {
        if (is_obsolete_remnant(entry)) continue;
        // The number of plural forms is kept, so three filled forms become three empty ones; an
        // entry with none gets two.
        std::vector<std::string> empty_forms(entry.plural_values.empty() ? 2 : entry.plural_values.size());
        // The header is the template's metadata, not a translation: it stays.
        std::string msgstr = is_header_like(entry) ? entry.msgstr : std::string();
        out.push_back(catalogs::POEditorEntry{entry.msgid, std::move(msgstr), entry.comments, entry.msgid_plural,
                                              std::move(empty_forms), entry.obsolete, entry.msgctxt});
    }
    return catalogs::po_entries_to_text(out);
}

// The catalog goes below a "locale" folder beside the edited file, or into that folder if the file
// already lies in one. Nothing is created here, and an unusable language code throws before any
// path is built.
std::filesystem::path POEditorDialog::target_po_path() const {
    const std::string code = target_code();
    if (!is_valid_language_code(code))
        throw Error(
            fill_placeholder(lingwell::_("The language code {code} cannot name a catalog folder."), "{code}", code));
    const std::filesystem::path base = path.parent_path();
    // Through u8string the code is read as UTF-8 on every platform; a plain std::string would be
    // read in the native narrow encoding, which on Windows may differ.
    const std::filesystem::path folder = std::filesystem::path(std::u8string(code.begin(), code.end()));
    // For code de, "app/locale/messages.pot" gives "app/locale/de/LC_MESSAGES/messages.po", and
    // "app/messages.pot" gives the same path.
    if (base.filename() == "locale") return base / folder / "LC_MESSAGES" / "messages.po";
    return base / "locale" / folder / "LC_MESSAGES" / "messages.po";
}

// ---------------------------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------------------------

void POEditorDialog::on_edit_translation(wxCommandEvent&) {
    catalogs::POEditorEntry* entry = selected_entry();
    if (entry == nullptr) return;
    const std::size_t index = static_cast<std::size_t>(entry - entries.data());
    const std::size_t row = translation_list->selected_rows().front();
    POEntryEditDialog dialog(this, *entry, is_pot);
    if (dialog.ShowModal() != wxID_OK) return;
    dialog.apply_to(*entry);
    // When the filter keeps the same entries, only the edited row is told, so the list keeps
    // its rows and a screen reader its place in them.
    if (visible_entries() == visible_indexes)
        translation_list->rows_changed({row});
    else
        populate();
    // The edited entry stays the user's place, with the keyboard focus on it; when the filter
    // dropped it, the entry that took its place.
    const auto at = std::find(visible_indexes.begin(), visible_indexes.end(), index);
    if (!visible_indexes.empty())
        translation_list->focus_row(at != visible_indexes.end() ? static_cast<std::size_t>(at - visible_indexes.begin())
                                                                 : row);
    show_entry_warnings();
}

// ---------------------------------------------------------------------------------------------
// AI settings and the AI run
// ---------------------------------------------------------------------------------------------

void POEditorDialog::on_ai_settings(wxCommandEvent& evt) {
    // The cast gives null when the parent offers no AI settings, and the command then has no
    // effect.
    if (auto* provider = dynamic_cast<AISettingsProvider*>(parent_frame)) provider->on_ai_settings(evt);
}

// Returns the settings for a run, or nothing if the user cancels or saving fails. A parent that
// offers AI settings decides alone; the rest is for an editor opened without one.
std::optional<Settings> POEditorDialog::ensure_ai_settings() {
    if (auto* provider = dynamic_cast<AISettingsProvider*>(parent_frame)) return provider->ensure_ai_settings();

    Settings settings = load_settings();
    const bool has_provider = settings.contains("ai_provider");
    const std::string provider = has_provider ? setting_text(settings, "ai_provider") : std::string("OpenAI");
    // The dialog is skipped only when a provider has been saved and has a key. The fallback name
    // above merely preselects a provider, so even an existing key for it does not start a run
    // unasked.
    if (has_provider && !provider.empty() && !get_api_key(provider).empty()) return settings;

    // The key is added to a copy for the dialog only, so that save_settings() below does not write
    // it out with the settings.
    Settings input = settings;
    input["api_key"] = json::Value(get_api_key(provider));
    AISettingsDialog dialog(this, input);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    const AISettingsValues chosen = dialog.values();
    settings["ai_provider"] = json::Value(chosen.provider);
    settings["model"] = json::Value(chosen.model);
    try {
        save_settings(settings);
    } catch (const std::exception& failure) {
        // Without saved settings the run does not start; the user learns why.
        wxMessageBox(wx(failure.what()), tr("AI settings were not saved"), wxOK | wxICON_ERROR);
        return std::nullopt;
    }
    // Comes after the settings are saved, so a failed save stores no key either. An empty key box
    // leaves the stored key alone, and a refused key is reported without stopping the run.
    if (!chosen.api_key.empty() && !set_api_key(chosen.provider, chosen.api_key)) report_api_key_not_stored();
    return settings;
}

void POEditorDialog::on_ai_translate(wxCommandEvent&) {
    // The window stays usable between batches; a second click then must not start a second run.
    if (ai_running_) return;
    ai_running_ = true;
    // Clears the flag on every way out, including the early returns and exceptions; otherwise one
    // cancelled run would block all later ones.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{ai_running_};

    std::optional<Settings> settings;
    try {
        settings = ensure_ai_settings();
    } catch (const std::exception& failure) {
        // The parent's operation lets a failed save of settings.json through; the user learns of it.
        wxMessageBox(wx(failure.what()), tr("AI settings were not saved"), wxOK | wxICON_ERROR);
        return;
    }
    // No message here: the user cancelled, or has already been told why saving failed.
    if (!settings || settings->empty()) return;

    // Leaves out the header (empty msgid) and plural entries. A translation of white space alone
    // counts as empty.
    auto is_empty_singular = [](const catalogs::POEditorEntry& entry) {
        return !entry.msgid.empty() && entry.msgid_plural.empty() && text::strip(entry.msgstr).empty();
    };
    // Each distinct text is sent once; its translation fills every entry that carries it.
    std::vector<std::string> sources;
    // Maps a text to the indexes of its entries; two entries "Open" with different contexts share
    // one slot. `sources` keeps the order of the file, which the map does not.
    std::unordered_map<std::string, std::vector<std::size_t>> entries_of;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!is_empty_singular(entries[i])) continue;
        auto [slot, fresh] = entries_of.try_emplace(entries[i].msgid);
        if (fresh) sources.push_back(entries[i].msgid);
        slot->second.push_back(i);
    }
    if (sources.empty()) {
        wxMessageBox(tr("There are no empty singular translations in this PO file."), tr("Nothing to translate"),
                     wxOK | wxICON_INFORMATION);
        return;
    }

    const Language language = current_language();
    // Remembered because IsModal() being false later means "closed" only if the dialog was modal
    // at the start.
    const bool shown_modally = IsModal();
    AITranslateResult total{{}};
    std::size_t translated_count = 0;
    {
        BusyCursor busy;
        try {
            // 60 texts go out as batches of 25, 25 and 10; std::min keeps the last one within the
            // list.
            for (std::size_t start = 0; start < sources.size(); start += AI_BATCH_SIZE) {
                const std::vector<std::string> batch(
                    sources.begin() + static_cast<std::ptrdiff_t>(start),
                    sources.begin() + static_cast<std::ptrdiff_t>(std::min(start + AI_BATCH_SIZE, sources.size())));
                const AITranslateResult result = translate_with_ai(*settings, batch, language);
                total.add(result);
                for (const std::string& source : batch) {
                    const std::string* translation = result.translations.find(source);
                    // A text the answer leaves out stays empty, and a later run picks it up again.
                    if (translation == nullptr || translation->empty()) continue;
                    for (std::size_t index : entries_of[source]) {
                        catalogs::POEditorEntry& entry = entries[index];
                        // An entry the user has edited meanwhile keeps the user's text.
                        if (entry.msgid != source || !is_empty_singular(entry)) continue;
                        // Changes the entry in memory only; nothing reaches the disk until the
                        // caller saves.
                        entry.msgstr = *translation;
                        ++translated_count;
                    }
                }
                // Lets the window repaint and take input between requests. With true, a call made
                // while another yield is active returns quietly instead of raising an assertion.
                wxTheApp->Yield(true);
                // Closed meanwhile (a save or Cancel): the rest of the run is not wanted.
                if (shown_modally && !IsModal()) break;
            }
        } catch (const std::exception& failure) {
            // The busy cursor must go before the message box, which waits for the user.
            busy.end();
            wxMessageBox(wx(failure.what()), tr("AI translation failed"), wxOK | wxICON_ERROR);
        }
    }
    // Also reached after a failure or an early close: batches already finished keep their
    // translations, and the count below includes them.
    populate();
    if (translated_count != 0) {
        std::string message =
            fill_placeholder(lingwell::_("Translated {translated_count} string(s).\nAI usage: {value}"),
                             "{translated_count}", std::to_string(translated_count));
        // Filled last, so the summary's own text is not searched for the other placeholder.
        message = fill_placeholder(message, "{value}", total.summary());
        wxMessageBox(wx(message), tr("AI translation complete"), wxOK | wxICON_INFORMATION);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------------

void POEditorDialog::on_save_pot(wxCommandEvent&) {
    // Set before EndModal(), because the caller reads it once ShowModal() has returned; this
    // dialog writes no file itself.
    action = "save_pot";
    EndModal(wxID_OK);
}

void POEditorDialog::on_save_po(wxCommandEvent&) {
    if (is_pot) {
        // A template has no language of its own, so one is asked for first; a language catalog
        // goes straight to saving.
        const std::string code(text::strip(utf8(language_code_box->GetValue())));
        const std::string name(text::strip(utf8(language_name_box->GetValue())));
        // The language dialog takes only a code that can name a catalog folder.
        AddLanguageDialog dialog(this, code.empty() ? std::string_view("tr") : std::string_view(code),
                                 name.empty() ? std::string_view("Turkish") : std::string_view(name));
        if (dialog.ShowModal() != wxID_OK) return;
        const auto [chosen_code, chosen_name] = dialog.values();
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        language_code_box->ChangeValue(wx(chosen_code));
        language_name_box->ChangeValue(wx(chosen_name));
        // Tests target_code(), the value that the path and header are built from, rather than the
        // dialog's answer. On failure the editor stays open with the boxes filled in, ready for
        // correction.
        if (!is_valid_language_code(target_code())) {
            wxMessageBox(tr("The language code must be one folder name made of letters, digits, \"_\", \"@\", \".\" "
                            "and \"-\", such as de or pt_BR."),
                         tr("Language"), wxOK | wxICON_ERROR);
            return;
        }
    }
    action = "save_po";
    EndModal(wxID_OK);
}

}  // namespace lingwell::ui
