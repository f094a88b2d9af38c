// A scan leaves out the sources it cannot read as Python text; the user is told which, and why,
// so that no file is left untranslated without a word.
#include "ui/scan_report.hpp"

#include <wx/msgdlg.h>

#include "app/i18n.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

std::string skipped_files_text(const std::vector<scanner::SkippedFile>& skipped) {
    if (skipped.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < skipped.size() && i < SKIPPED_SHOWN; ++i)
        list += "\n" + fill_in_one_pass(lingwell::_("{path}: {reason}"),
                                        {{"{path}", skipped[i].path}, {"{reason}", skipped[i].reason}});
    if (skipped.size() > SKIPPED_SHOWN)
        list += "\n" + fill_placeholder(lingwell::_("... and {count} more."), "{count}",
                                        std::to_string(skipped.size() - SKIPPED_SHOWN));
    return fill_in_one_pass(lingwell::_("{count} file(s) could not be read as Python source text and were left out of "
                                        "the scan. The generated project holds them unchanged.\n{files}"),
                            {{"{count}", std::to_string(skipped.size())}, {"{files}", list}});
}

void show_skipped_files(const std::vector<scanner::SkippedFile>& skipped) {
    const std::string text = skipped_files_text(skipped);
    if (text.empty()) return;
    wxMessageBox(wx(text), tr("Files left out"), wxOK | wxICON_INFORMATION);
}

}  // namespace lingwell::ui
