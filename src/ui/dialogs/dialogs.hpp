// The dialogs of the main window and the catalog editor. Each is created, shown modally, read
// through values / value / apply_to (the diff dialog through its modal result) and destroyed by
// its caller; none saves anything itself.
#pragma once

#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/dialogs/diff_dialog.hpp"
#include "ui/dialogs/edit_finding_dialog.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"
#include "ui/dialogs/po_entry_edit_dialog.hpp"
