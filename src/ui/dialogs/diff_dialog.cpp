// DiffDialog: the diff in a read-only, unwrapped text box that scrolls both ways and that a
// screen reader can review line by line.
#include "ui/dialogs/diff_dialog.hpp"

#include <wx/button.h>
#include <wx/sizer.h>

#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

DiffDialog::DiffDialog(wxWindow*, std::string_view diff, bool confirm)
    : wxDialog(nullptr, wxID_ANY, tr("Diff preview"), wxDefaultPosition, wxSize(1000, 700)) {
    diff_box = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    set_name(diff_box, tr("Diff preview"));
    // A diff is code: its columns line up only in a fixed-width font.
    diff_box->SetFont(wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(diff_box, 1, wxALL | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* first = new wxButton(this, wxID_OK, confirm ? tr("Apply") : tr("OK"));
    set_name(first, first->GetLabel());
    row->Add(first, 0, wxALL, 6);
    if (confirm) {
        auto* cancel = new wxButton(this, wxID_CANCEL, tr("Cancel"));
        set_name(cancel, cancel->GetLabel());
        row->Add(cancel, 0, wxALL, 6);
    }
    box->Add(row, 0, wxALL | wxALIGN_RIGHT, 8);
    set_sizer_keeping_size(this, box);

    diff_box->SetValue(wx(diff));
    CallAfter([this] { safe_focus(); });
}

void DiffDialog::safe_focus() { diff_box->SetFocus(); }

}  // namespace lingwell::ui
