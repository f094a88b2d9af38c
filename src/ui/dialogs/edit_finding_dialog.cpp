// EditFindingDialog. A new line moves the whole span (its end line by the same amount), since
// the output is spliced at the finding's span; a line below 1, or one that is no whole
// number, is not taken over.
#include "ui/dialogs/edit_finding_dialog.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "text/unicode.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// A decimal whole number with an optional sign, surrounded by white space at most.
std::optional<std::int64_t> parse_line(const std::string& typed) {
    // The view points into `typed`, which outlives it, so stripping copies nothing.
    std::string_view digits = text::strip(typed);
    if (!digits.empty() && digits.front() == '+') {
        // std::from_chars takes a minus but no plus, so the plus is dropped by hand. The sign
        // after it is checked here because "+-5" would otherwise be read as -5.
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // Both tests are needed: ec catches text with no leading number and values beyond 64 bits,
    // while ptr != end catches a number followed by something else, such as "12a" or "3.5".
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Stores a + b in `out` and returns true, or returns false and leaves `out` alone when the sum
// does not fit. The bound is moved to the other side (a > max - b), so the test itself cannot
// overflow, which would be undefined behaviour for signed integers.
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if ((b > 0 && a > max - b) || (b < 0 && a < min - b)) return false;
    out = a + b;
    return true;
}

// The counterpart of checked_add for a - b. Subtracting a negative b can only pass the maximum and
// a positive b only the minimum, so max + b and min + b stay in range.
bool checked_sub(std::int64_t a, std::int64_t b, std::int64_t& out) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    if ((b < 0 && a > max + b) || (b > 0 && a < min + b)) return false;
    out = a - b;
    return true;
}

}  // namespace

// Creates the controls with the finding's values, then names them, then lays them out. Creation
// order is also the tab order, which is why the later steps may use a different order on screen
// only if they correct it.
EditFindingDialog::EditFindingDialog(wxWindow* parent, const StringFinding& finding)
    : wxDialog(parent, wxID_ANY, tr("Edit string"), wxDefaultPosition, wxSize(820, 560)) {
    auto* box = new wxBoxSizer(wxVERTICAL);

    file_path = new wxTextCtrl(this, wxID_ANY, wx(finding.file_path));
    line = new wxTextCtrl(this, wxID_ANY, wx(std::to_string(finding.line)));
    text = new wxTextCtrl(this, wxID_ANY, wx(finding.text), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    replacement =
        new wxTextCtrl(this, wxID_ANY, wx(finding.replacement), wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    context = new wxTextCtrl(this, wxID_ANY, wx(finding.context));
    note = new wxTextCtrl(this, wxID_ANY, wx(finding.note));
    is_plural = new wxCheckBox(this, wxID_ANY, tr("Use ngettext plural form"));
    is_plural->SetValue(finding.is_plural);
    plural_text = new wxTextCtrl(this, wxID_ANY, wx(finding.plural_text));
    plural_replacement = new wxTextCtrl(this, wxID_ANY, wx(finding.plural_replacement), wxDefaultPosition,
                                        wxDefaultSize, wxTE_MULTILINE);

    // The minimum height enters the sizer's minimum size, so set_sizer_keeping_size enlarges the
    // dialog before these boxes shrink below two lines.
    for (wxTextCtrl* tall : {text, replacement, plural_replacement}) show_at_least_lines(tall, 2);

    set_name(file_path, tr("File path"));
    set_name(line, tr("Line"));
    set_name(text, tr("English string"));
    set_name(replacement, tr("Replacement code"));
    set_name(context, tr("Translator context"));
    set_name(note, tr("Translator note"));
    set_name(is_plural, tr("Use plural form"));
    set_name(plural_text, tr("Plural English string"));
    set_name(plural_replacement, tr("Plural replacement code"));

    struct Row {
        wxString label;
        wxWindow* control;
        int proportion;
    };
    // Rows appear in this order from top to bottom. Those with proportion 1 share the spare
    // height; those with 0 keep their natural height.
    const Row rows[] = {
        {tr("File path"), file_path, 0},
        {tr("Line"), line, 0},
        {tr("English string"), text, 1},
        {tr("Replacement code"), replacement, 1},
        {tr("Translator context"), context, 0},
        {tr("Translator note"), note, 0},
        {tr("Plural English string"), plural_text, 0},
        {tr("Plural replacement code"), plural_replacement, 1},
    };
    for (const Row& row : rows) {
        box->Add(new wxStaticText(this, wxID_ANY, row.label), 0, wxALL, 4);
        box->Add(row.control, row.proportion, wxALL | wxEXPAND, 4);
    }
    box->Add(is_plural, 0, wxALL, 4);
    // Drawn below the plural fields, so reached after them.
    is_plural->MoveAfterInTabOrder(plural_replacement);
    box->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    set_sizer_keeping_size(this, box);

    // Deferred until the event loop runs, so the string has the focus rather than the file path,
    // the first control in tab order.
    CallAfter([this] { text->SetFocus(); });
}

// Only the path is stripped; the texts are taken exactly as typed, since white space in them can
// matter. The plural fields are written even when the box is not ticked, so clearing it loses no
// text.
void EditFindingDialog::apply_to(StringFinding& finding) const {
    finding.file_path = std::string(text::strip(utf8(file_path->GetValue())));
    if (const auto new_line = parse_line(utf8(line->GetValue())); new_line && *new_line >= 1) {
        std::int64_t delta = 0;
        std::int64_t new_end = 0;
        if (checked_sub(*new_line, finding.line, delta) && checked_add(finding.end_line, delta, new_end)) {
            finding.line = *new_line;
            finding.end_line = new_end;
        }
    }
    finding.text = utf8(text->GetValue());
    finding.replacement = utf8(replacement->GetValue());
    finding.context = utf8(context->GetValue());
    finding.note = utf8(note->GetValue());
    finding.is_plural = is_plural->GetValue();
    finding.plural_text = utf8(plural_text->GetValue());
    finding.plural_replacement = utf8(plural_replacement->GetValue());
}

}  // namespace lingwell::ui
