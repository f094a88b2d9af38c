// Which findings the review list shows and in which order: the Show and Confidence filters,
// the free-text query and the five sort modes, as plain functions over the project's findings.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/i18n.hpp"
#include "model/records.hpp"

namespace lingwell::ui {

inline constexpr std::array<std::string_view, 3> ENABLED_FILTER_LABELS = {N_("All"), N_("Enabled"), N_("Disabled")};
inline constexpr std::array<std::string_view, 4> CONFIDENCE_LABELS = {N_("All"), N_("High"), N_("Medium"), N_("Low")};
inline constexpr std::array<std::string_view, 5> SORT_MODE_LABELS = {
    N_("File order"), N_("Confidence high to low"), N_("Confidence low to high"), N_("Text A to Z"), N_("File A to Z")};

// "High" 3, "Medium" 2, "Low" 1, anything else 0.
int confidence_order(std::string_view confidence);

// The view settings the filter reads (the window's three members, untranslated).
struct FindingView {
    std::string_view enabled_filter = "All";
    std::string_view confidence_filter = "All";
    std::string_view sort_mode = "File order";
};

// Whether `finding` passes the two filters and `query` (already stripped of white space).
bool finding_matches_filter(const StringFinding& finding, std::string_view query, const FindingView& view);

// The findings that pass, in the order of the sort mode (stable; texts by code point).
std::vector<StringFinding*> visible_findings(std::vector<StringFinding>& findings, std::string_view filter_text,
                                             const FindingView& view);

}  // namespace lingwell::ui
