// The message that names the sources a scan left out, shown once a load or rescan has ended.
#pragma once

#include <string>
#include <vector>

#include "scanner/scanner.hpp"

namespace lingwell::ui {

// The text that lists `skipped` (each path with its reason, the first SKIPPED_SHOWN of them,
// then how many more), in the interface language; empty when nothing was left out.
std::string skipped_files_text(const std::vector<scanner::SkippedFile>& skipped);

// Shows that text in an information box, when there is one.
void show_skipped_files(const std::vector<scanner::SkippedFile>& skipped);

inline constexpr std::size_t SKIPPED_SHOWN = 25;

}  // namespace lingwell::ui
