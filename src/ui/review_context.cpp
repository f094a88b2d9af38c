// The source context view: the finding's line with the lines around it, from the source text
// the project state holds, in a read-only box of a small dialog.
#include <algorithm>
#include <string>

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "text/unicode.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Cuts a few lines of the project's stored source text around a finding into a numbered plain-text
// excerpt and shows it in a modal dialog. The command takes the selected finding, asks for the
// excerpt with a radius of one, and puts the result in a read-only box. When the state has no text
// for the file, or an empty one, the excerpt is a message saying so.
std::string LingwellFrame::source_context_for_finding(const StringFinding& finding, int radius) const {
    const std::string* source = state->files.find(finding.file_path);
    if (source == nullptr || source->empty())
        return fill_placeholder(lingwell::_("Source text is not available for {file_path}."), "{file_path}",
                                finding.file_path);
    const std::vector<std::string_view> lines = text::splitlines(*source);
    const std::int64_t n = static_cast<std::int64_t>(lines.size());
    const std::int64_t line = std::max<std::int64_t>(1, std::min<std::int64_t>(finding.line, n));
    const std::int64_t start = std::max<std::int64_t>(1, line - radius);
    const std::int64_t end = std::min<std::int64_t>(n, line + radius);
    const std::size_t width = std::to_string(end).size();
    std::string out;
    for (std::int64_t number = start; number <= end; ++number) {
        if (number > start) out += '\n';
        out += number == line ? '>' : ' ';
        out += ' ';
        const std::string digits = std::to_string(number);
        out.append(width - std::min(width, digits.size()), ' ');
        out += digits;
        out += ": ";
        out.append(lines[static_cast<std::size_t>(number - 1)]);
    }
    return out;
}

void LingwellFrame::on_view_source_context(wxCommandEvent&) {
    StringFinding* finding = selected_finding();
    if (finding == nullptr) {
        wxMessageBox(tr("Select a string first."), tr("No selection"), wxOK | wxICON_INFORMATION);
        return;
    }
    // Radius 1 must agree with the label below, which promises one line above and one below.
    const std::string context = source_context_for_finding(*finding, 1);
    const std::string title = fill_in_one_pass(lingwell::_("Source context: {file_path}:{line}"),
                                               {{"{file_path}", finding->file_path},
                                                {"{line}", std::to_string(finding->line)}});

    wxDialog dialog(this, wxID_ANY, wx(title), wxDefaultPosition, wxSize(900, 320));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // The dialog lives on the stack and deletes its child windows and sizers when it goes, so none
    // of them is deleted here.
    auto* inner_panel = new wxPanel(&dialog);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner_panel->SetSizer(inner);
    inner->Add(new wxStaticText(inner_panel, wxID_ANY, tr("Line above, selected line, and line below:")), 0,
               wxALL | wxEXPAND, 8);
    // Without wrapping, each source line keeps to one row and its number stays at the start.
    auto* box = new wxTextCtrl(inner_panel, wxID_ANY, wx(context), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    set_name(box, tr("Source context"));
    inner->Add(box, 1, wxALL | wxEXPAND, 8);
    outer->Add(inner_panel, 1, wxEXPAND, 0);
    if (wxSizer* buttons = dialog.CreateButtonSizer(wxOK)) outer->Add(buttons, 0, wxALL | wxEXPAND, 8);
    dialog.SetSizer(outer);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

}  // namespace lingwell::ui
