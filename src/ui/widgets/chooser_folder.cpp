/*
 * Keeps the folder of the user's last choice in memory, and on GTK switches off inline completion
 * in a chooser's entries. remember_chooser_folder stores the folder and chooser_start_folder hands
 * it back while it still exists. accept_typed_paths only hooks the window's focus signal; an entry
 * is dealt with when it first gets the focus.
 */
#include "ui/widgets/chooser_folder.hpp"

#include <wx/filename.h>
#include <wx/utils.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace lingwell::ui {

namespace {

#ifdef __WXGTK__
// The location box turns its inline completion on again whenever a folder has loaded.
void keep_inline_completion_off(GtkEntryCompletion* completion, GParamSpec*, gpointer) {
    // Switching it off notifies again; that second call finds it off and ends.
    if (gtk_entry_completion_get_inline_completion(completion))
        gtk_entry_completion_set_inline_completion(completion, FALSE);
}

void on_focus_widget(GtkWindow*, GtkWidget* widget, gpointer) {
    if (widget == nullptr || !GTK_IS_ENTRY(widget)) return;
    GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(widget));
    // The mark keeps a refocused entry from getting a second handler.
    if (completion == nullptr || g_object_get_data(G_OBJECT(completion), "lingwell-no-inline") != nullptr) return;
    g_object_set_data(G_OBJECT(completion), "lingwell-no-inline", completion);
    g_signal_connect(completion, "notify::inline-completion", G_CALLBACK(keep_inline_completion_off), nullptr);
    // The signal reports later changes only, so the present state is handled here.
    keep_inline_completion_off(completion, nullptr, nullptr);
}
#endif

wxString& last_folder() {
    static wxString folder;  // this run only, on the interface thread
    return folder;
}

}  // namespace

wxString chooser_start_folder() {
    if (!last_folder().empty() && wxFileName::DirExists(last_folder())) return last_folder();
    return wxGetHomeDir();
}

void accept_typed_paths(wxWindow* chooser) {
#ifdef __WXGTK__
    if (chooser == nullptr || chooser->GetHandle() == nullptr || !GTK_IS_WINDOW(chooser->GetHandle())) return;
    g_signal_connect(chooser->GetHandle(), "set-focus", G_CALLBACK(on_focus_widget), nullptr);
#else
    (void)chooser;
#endif
}

void remember_chooser_folder(const wxString& chosen, bool is_folder) {
    if (chosen.empty()) return;
    last_folder() = is_folder ? chosen : wxFileName(chosen).GetPath();
}

}  // namespace lingwell::ui
