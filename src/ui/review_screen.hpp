// The review screen's findings list: its nine columns and the cell texts of a finding, and the
// ids with which its buttons for other screens' commands reach the main window.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <wx/defs.h>

#include "model/records.hpp"

namespace lingwell::ui {

struct FindingColumn {
    const char* title;  // shown untranslated
    int width;
};

inline constexpr std::array<FindingColumn, 9> FINDING_COLUMNS = {{
    {"Use", 55},
    {"Confidence", 90},
    {"File", 180},
    {"Line", 60},
    {"English", 300},
    {"Replacement", 300},
    {"Context", 170},
    {"Why", 180},
    {"Warnings", 220},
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
