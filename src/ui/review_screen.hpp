// The review screen's findings list: its nine columns and the cell texts of a finding, and the
// ids with which its buttons for other screens' commands reach the main window.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <wx/defs.h>

#include "app/i18n.hpp"
#include "model/records.hpp"

namespace lingwell::ui {

struct FindingColumn {
    const char* title;  // translated when the list is made
    int width;
};

inline constexpr std::array<FindingColumn, 9> FINDING_COLUMNS = {{
    {N_("Use"), 55},
    {N_("Confidence"), 90},
    {N_("File"), 180},
    {N_("Line"), 60},
    {N_("English"), 300},
    {N_("Replacement"), 300},
    {N_("Context"), 170},
    {N_("Why"), 180},
    {N_("Warnings"), 220},
}};

// The text of one cell, shown as stored (data, never translated).
std::string finding_cell(const StringFinding& finding, std::size_t column);

// "Rescan source", "Preview diff", "Apply generated output" and "Languages" carry these ids;
// their clicks travel on to the main window, where the commands of those screens bind them
// (Bind(wxEVT_BUTTON, handler, this, id)).
enum ReviewCommandId : int {
    ID_REVIEW_RESCAN_SOURCE = wxID_HIGHEST + 1100,
    ID_REVIEW_PREVIEW_DIFF,
    ID_REVIEW_APPLY_OUTPUT,
    ID_REVIEW_LANGUAGES,
};

}  // namespace lingwell::ui
