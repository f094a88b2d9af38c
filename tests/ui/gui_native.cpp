// The part of the GUI tests' helpers that reads or drives the native toolkit: GTK on Linux, the
// Windows API on Windows. The tests themselves only see the functions of gui_test.hpp and
// frame_fixture.hpp.
#include <map>
#include <memory>
#include <utility>

#include <wx/dataview.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/toplevel.h>

#include "frame_fixture.hpp"
#include "gui_test.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#endif

namespace lingwell::ui::test {

#ifdef __WXGTK__

// True only when wx, the window's activation and GTK's own focus widget agree. A wx control can be
// built from several GTK widgets, so focus on a descendant of its handle counts as well.
bool has_focus(wxWindow* window) {
    if (window == nullptr || wxWindow::FindFocus() != window) return false;
    GtkWidget* widget = window->GetHandle();
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // For a widget that sits in no window, gtk_widget_get_toplevel returns the topmost widget it
    // finds, not null, hence the type check before the cast.
    if (!GTK_IS_WINDOW(top) || !gtk_window_is_active(GTK_WINDOW(top))) return false;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
    return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

void repeat_in_native_loops(std::chrono::milliseconds interval, std::function<bool()> tick) {
    // The heap copy belongs to the GLib source: its destroy notify deletes it once the tick
    // returns false and the source is removed.
    auto* owned = new std::function<bool()>(std::move(tick));
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()),
                       [](gpointer data) -> gboolean {
                           return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
                       },
                       owned, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

std::vector<std::string> shown_popup_labels() {
    std::vector<std::string> labels;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it != nullptr; it = it->next) {
        // GTK shows a menu inside a pop-up toplevel of its own, so menus are found among the
        // toplevels and not below the frame.
        GtkWidget* window = GTK_WIDGET(it->data);
        if (!gtk_widget_get_visible(window) || gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP)
            continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child == nullptr || !GTK_IS_MENU(child)) continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = items; item != nullptr; item = item->next)
            if (GTK_IS_MENU_ITEM(item->data)) labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
        g_list_free(items);
    }
    // Only the list is the caller's to free; the windows in it stay GTK's.
    g_list_free(windows);
    return labels;
}

int accept_in_chooser(wxDialog* dialog, const std::string& path) {
    wxWeakRef<wxDialog> ref(dialog);
    // Queued before the hook returns, so it runs inside the chooser's own modal loop. The weak
    // reference turns null if the dialog is destroyed first.
    wxTheApp->CallAfter([ref, path] {
        if (!wait_until([&] { return ref && ref->IsShown(); })) return;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(ref->GetHandle());
        gtk_file_chooser_set_filename(chooser, path.c_str());
        // GTK applies the file name asynchronously, so the path is read back until it matches.
        // After three seconds the chooser is accepted anyway.
        wait_until([&] {
            gchar* now = gtk_file_chooser_get_filename(chooser);
            const bool set = now != nullptr && path == now;
            g_free(now);
            return set;
        }, std::chrono::milliseconds(3000));
        if (ref) gtk_dialog_response(GTK_DIALOG(ref->GetHandle()), GTK_RESPONSE_ACCEPT);
    });
    return wxID_NONE;
}

#endif  // __WXGTK__

#ifdef __WXMSW__

bool has_focus(wxWindow* window) {
    // The generic list takes focus on its rows window, which holds it for the whole list.
    if (window == nullptr) return false;
    wxWindow* const now = wxWindow::FindFocus();
    auto* list = dynamic_cast<wxDataViewCtrl*>(window);
    if (now != window && (list == nullptr || now != list->GetMainWindow())) return false;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    if (top == nullptr || !top->IsActive()) return false;
    const HWND own = window->GetHWND();
    const HWND focus = ::GetFocus();
    // A native control may hold the focus in a child window of its own, such as the edit field of
    // a combo box.
    return focus != nullptr && (focus == own || ::IsChild(own, focus));
}

namespace {

// The ticks by timer id: a thread timer's procedure gets no pointer of its own.
std::map<UINT_PTR, std::function<bool()>>& ticks() {
    static std::map<UINT_PTR, std::function<bool()>> map;
    return map;
}

void CALLBACK on_tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = ticks().find(id);
    // KillTimer does not remove a WM_TIMER already in the queue, so a tick can arrive for an id
    // that is gone.
    if (it == ticks().end()) return;
    // The tick may start a nested loop in which this timer fires again: it is held off meanwhile.
    std::function<bool()> tick = std::move(it->second);
    ticks().erase(it);
    ::KillTimer(nullptr, id);
    // True asks for another round: a fresh timer and map entry, 20 ms from now. False lets the
    // function end with this call.
    if (tick()) repeat_in_native_loops(std::chrono::milliseconds(20), std::move(tick));
}

std::string utf8_of(const wchar_t* text) { return utf8(wxString(text)); }

}  // namespace

void repeat_in_native_loops(std::chrono::milliseconds interval, std::function<bool()> tick) {
    // Without a window, SetTimer ignores the id passed in and returns a new one, which is the key
    // that on_tick looks up.
    const UINT_PTR id = ::SetTimer(nullptr, 0, static_cast<UINT>(interval.count()), on_tick);
    if (id == 0) {
        ADD_FAILURE() << "no timer";
        return;
    }
    // Storing after SetTimer is early enough: on_tick runs only when this thread dispatches
    // messages.
    ticks()[id] = std::move(tick);
}

std::vector<std::string> shown_popup_labels() {
    std::vector<std::string> labels;
    // A pop-up menu is a window of the system's menu class, which hands out its menu on request.
    const HWND window = ::FindWindowW(L"#32768", nullptr);
    if (window == nullptr || !::IsWindowVisible(window)) return labels;
    const auto menu = reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0));
    if (menu == nullptr) return labels;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        if (::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION) == 0) continue;  // a separator
        std::wstring label(text);
        // The text after a tab is the shortcut: "Save\tCtrl+S" becomes "Save".
        if (const auto tab = label.find(L'\t'); tab != std::wstring::npos) label.resize(tab);
        std::wstring plain;
        for (std::size_t at = 0; at < label.size(); ++at) {
            // Skips the marker and keeps the character after it: "&Open" gives "Open", "A && B"
            // gives "A & B". A lone "&" at the end stays.
            if (label[at] == L'&' && at + 1 < label.size()) ++at;  // a mnemonic marker; "&&" is one "&"
            plain += label[at];
        }
        labels.push_back(utf8_of(plain.c_str()));
    }
    return labels;
}

int accept_in_chooser(wxDialog* dialog, const std::string& path) {
    if (auto* dir = dynamic_cast<wxDirDialog*>(dialog)) {
        dir->SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    }
    if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
        file->SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    }
    // Any other dialog fails the test, and the cancel answer keeps it from opening and blocking
    // the run.
    ADD_FAILURE() << "not a chooser: " << utf8(dialog->GetTitle());
    return wxID_CANCEL;
}

#endif  // __WXMSW__

}  // namespace lingwell::ui::test
