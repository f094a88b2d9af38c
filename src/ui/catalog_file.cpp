// Opening a PO or POT file in the catalog editor and writing what it hands back: the template
// over the opened file, or the language catalog and its compiled MO beside it.
#include <filesystem>
#include <string>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "catalogs/catalogs.hpp"
#include "text/error.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/chooser_folder.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// The bytes pass through a u8string because a path built from a plain std::string is read in the
// platform's narrow encoding, which on Windows would garble names such as "ä.po".
std::filesystem::path path_of(const wxString& text) {
    const std::string bytes = utf8(text);
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

// Reverse of path_of: copies the UTF-8 bytes into a plain string so that the path can be filled
// into a message.
std::string text_of(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Works on the chosen file alone and leaves the project state untouched; cancelling either dialog
// returns before anything is written.
void LingwellFrame::on_edit_po_file(wxCommandEvent&) {
    // Declared outside the block so that the path outlives the chooser, which is destroyed before
    // the editor opens.
    std::filesystem::path po_path;
    {
        wxFileDialog chooser(this, tr("Open .po or .pot file"), chooser_start_folder(), wxString(),
                             tr("PO/POT files (*.po;*.pot)|*.po;*.pot|PO files (*.po)|*.po|POT files (*.pot)|*.pot|"
                                "All files (*.*)|*.*"),
                             wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        accept_typed_paths(&chooser);
        if (chooser.ShowModal() != wxID_OK) return;
        remember_chooser_folder(chooser.GetPath(), false);
        po_path = path_of(chooser.GetPath());
    }

    std::string text;
    try {
        text = catalogs::read_po_text(po_path);
        // A byte-order mark would hide the first line's keyword or comment from the editor.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    } catch (const std::exception& failure) {
        wxMessageBox(wx(failure.what()), tr("Could not open catalog file"), wxOK | wxICON_ERROR);
        return;
    }

    POEditorDialog editor(this, po_path, text);
    // Covers the modal run as well as the writes, so a failure in either ends in the message box
    // below.
    try {
        if (editor.ShowModal() != wxID_OK) return;
        if (editor.action == "save_pot") {
            catalogs::write_po_text(po_path, editor.pot_value());
            wxMessageBox(wx(fill_placeholder(lingwell::_("Saved POT template:\n{path}"), "{path}", text_of(po_path))),
                         tr("Saved"), wxOK | wxICON_INFORMATION);
        } else if (editor.action == "save_po") {
            // With is_pot set, the catalog goes to the path the editor gives and the opened
            // template stays as it was; otherwise the opened file is overwritten.
            const std::filesystem::path target_path = editor.is_pot ? editor.target_po_path() : po_path;
            // A bare name such as "de.po" has an empty parent path, which leaves no folder to
            // create.
            if (target_path.has_parent_path()) std::filesystem::create_directories(target_path.parent_path());
            catalogs::write_po_text(target_path, editor.value());
            // Comes after the write because the compiler gets only the path and needs the new text
            // on disk.
            const std::filesystem::path mo_path = catalogs::compile_po_file(target_path);
            wxMessageBox(
                wx(fill_placeholder(lingwell::_("Saved and compiled:\n{mo_path}"), "{mo_path}", text_of(mo_path))),
                tr("Compiled"), wxOK | wxICON_INFORMATION);
        }
    } catch (const std::exception& failure) {
        wxMessageBox(wx(failure.what()), tr("Save or compile failed"), wxOK | wxICON_ERROR);
    }
}

}  // namespace lingwell::ui
