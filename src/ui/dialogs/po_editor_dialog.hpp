// The catalog editor: a modal dialog over one PO or POT text that lists, filters, edits and
// AI-translates its entries and hands back the save action with the text to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "catalogs/catalogs.hpp"
#include "model/records.hpp"
#include "model/settings.hpp"

namespace lingwell::ui {

class VirtualList;

// The AI settings operations of a window that owns them (the main window). The editor asks its
// parent through this interface and falls back to its own copy when the parent lacks it.
class AISettingsProvider {
public:
    virtual ~AISettingsProvider() = default;
    // Shows the AI settings dialog and stores what the user confirms.
    virtual void on_ai_settings(wxCommandEvent& evt) = 0;
    // The settings to translate with (asking first when no provider or key is stored), or
    // nothing when the user cancelled.
    virtual std::optional<Settings> ensure_ai_settings() = 0;
};

class POEditorDialog : public wxDialog {
public:
    POEditorDialog(wxWindow* parent, const std::filesystem::path& path, const std::string& text);

    // --- List, filter and warnings ---
    void populate();
    std::vector<std::size_t> visible_entries() const;
    std::string entry_warning(const catalogs::POEditorEntry& entry) const;  // joined with "; "
    std::vector<std::string> entry_warnings(const catalogs::POEditorEntry& entry) const;
    // The entry of the selected row (the record itself), or nullptr.
    catalogs::POEditorEntry* selected_entry();
    // The language of the two boxes: code (else the guess, else "target"), name (else the code).
    Language current_language() const;

    // --- Results, read after the modal loop ---
    // The edited catalog; for a template, the language catalog made from it (header declaring
    // UTF-8 and the chosen language, without the template's placeholder plural rule).
    std::string value() const;
    // The template: every translation emptied, the header kept.
    std::string pot_value() const;
    // Where a template's language catalog goes. Throws lingwell::Error when the code is not one
    // catalog folder name.
    std::filesystem::path target_po_path() const;

    // --- Actions ---
    void on_edit_translation(wxCommandEvent& evt);
    void on_ai_translate(wxCommandEvent& evt);
    void on_ai_settings(wxCommandEvent& evt);
    void on_save_pot(wxCommandEvent& evt);
    void on_save_po(wxCommandEvent& evt);
    std::optional<Settings> ensure_ai_settings();

    // --- Fields, in the order the constructor sets them ---
    bool is_pot = false;
    std::string action = "save_po";
    std::filesystem::path path;
    std::vector<catalogs::POEditorEntry> entries;
    std::vector<std::size_t> visible_indexes;
    std::string language_code;
    std::string language_name;
    wxWindow* parent_frame = nullptr;
    wxTextCtrl* language_code_box = nullptr;
    wxTextCtrl* language_name_box = nullptr;
    wxTextCtrl* filter_box = nullptr;
    VirtualList* translation_list = nullptr;
    // The selected entry's warnings in full, one a line (empty with no entry selected).
    wxTextCtrl* entry_warnings_box = nullptr;

    // True while an AI run is going on (a second run is not started meanwhile).
    bool ai_running() const { return ai_running_; }
    // Whether closing without saving may go on: true when no entry changed since the editor
    // opened, else the user's answer to the question whether to discard the changes.
    bool confirm_discard();

private:
    wxString cell_text(std::size_t row, std::size_t column) const;
    void show_entry_warnings();
    void announce_rows(std::size_t from, std::uint64_t generation);
    // The code the language catalog is made for: code box, else the guess, else "target".
    std::string target_code() const;

    // Blocks made only of obsolete ("#~") lines and their comments, kept verbatim so that saving
    // a catalog keeps its history; the entry model has no place for them.
    std::vector<std::string> obsolete_blocks_;
    // The entries as the editor opened them: Cancel asks before it drops changes to them.
    std::vector<catalogs::POEditorEntry> opened_entries_;
    bool ai_running_ = false;
    std::uint64_t refill_generation_ = 0;
};

}  // namespace lingwell::ui
