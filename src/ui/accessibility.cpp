// set_name: the toolkit's window name alone is not what a screen reader reads on GTK (it reads
// the ATK object of the focused widget) nor on Windows (MSAA asks the window's accessible), so
// the name is given to those as well.
#include "ui/accessibility.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY
#include <wx/access.h>
#include <wx/dataview.h>
#endif

namespace lingwell::ui {

#ifdef __WXGTK__
namespace {

void name_widget(GtkWidget* widget, const char* name) {
    if (widget == nullptr) return;
    if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name);
}

// Names every button inside `widget` (itself included).
void name_buttons(GtkWidget* widget, gpointer name) {
    if (GTK_IS_BUTTON(widget)) name_widget(widget, static_cast<const char*>(name));
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), name_buttons, name);
}

void on_set_focus_child(GtkContainer*, GtkWidget* child, gpointer name) {
    if (child != nullptr) name_buttons(child, name);
}

void free_name(gpointer name, GClosure*) { g_free(name); }

// A drop-down list takes focus on an inner toggle button, which GTK creates when it styles the
// list and which a screen reader announces on its own: it gets the name too, now and whenever
// focus enters it. A later name replaces the earlier one.
void name_inner_focus_widgets(GtkWidget* combo, const char* name) {
    gtk_container_forall(GTK_CONTAINER(combo), name_buttons, const_cast<char*>(name));
    static const char* const key = "lingwell-name-handler";
    if (gpointer old = g_object_get_data(G_OBJECT(combo), key))
        g_signal_handler_disconnect(combo, static_cast<gulong>(reinterpret_cast<guintptr>(old)));
    const gulong handler = g_signal_connect_data(combo, "set-focus-child", G_CALLBACK(on_set_focus_child),
                                                 g_strdup(name), free_name, GConnectFlags(0));
    g_object_set_data(G_OBJECT(combo), key, reinterpret_cast<gpointer>(static_cast<guintptr>(handler)));
}

// The GTK widgets a screen reader meets for `window`: the widget itself (or, when it is a
// scrolled window, the view inside it), the widget that takes focus, the entry of an editable
// combo box and the inner button of a drop-down list.
void name_gtk_widgets(wxWindow* window, const char* name) {
    GtkWidget* outer = window->GetHandle();
    if (window->IsTopLevel()) {
        // The window itself; its client area is no control of its own.
        name_widget(outer, name);
        return;
    }
    GtkWidget* focus = window->GetConnectWidget();
    if (outer != nullptr && GTK_IS_SCROLLED_WINDOW(outer)) {
        name_widget(gtk_bin_get_child(GTK_BIN(outer)), name);
    } else {
        name_widget(outer, name);
        if (outer != nullptr && GTK_IS_COMBO_BOX(outer)) {
            if (gtk_combo_box_get_has_entry(GTK_COMBO_BOX(outer)))
                name_widget(gtk_bin_get_child(GTK_BIN(outer)), name);
            else
                name_inner_focus_widgets(outer, name);
        }
    }
    if (focus != outer) name_widget(focus, name);
}

void no_focus_on_buttons(GtkWidget* widget, gpointer) {
    if (GTK_IS_BUTTON(widget)) gtk_widget_set_can_focus(widget, FALSE);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), no_focus_on_buttons, nullptr);
}

gboolean on_message_box_mapped(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (GTK_IS_MESSAGE_DIALOG(widget))
        if (const char* caption = gtk_window_get_title(GTK_WINDOW(widget)); caption != nullptr && *caption != '\0')
            name_widget(widget, caption);
    return TRUE;  // stay installed
}

}  // namespace
#endif

void keep_drop_down_button_out_of_tab_order(wxWindow* combo) {
#ifdef __WXGTK__
    if (combo == nullptr || combo->GetHandle() == nullptr || !GTK_IS_COMBO_BOX(combo->GetHandle())) return;
    GtkWidget* outer = combo->GetHandle();
    GtkWidget* entry = gtk_combo_box_get_has_entry(GTK_COMBO_BOX(outer)) ? gtk_bin_get_child(GTK_BIN(outer)) : nullptr;
    // Every button of the combo box (its internal children too), never the text field.
    gtk_container_forall(GTK_CONTAINER(outer), [](GtkWidget* w, gpointer text) {
        if (w != text) no_focus_on_buttons(w, nullptr);
    }, entry);
#else
    (void)combo;
#endif
}

void name_message_boxes_after_their_captions() {
#ifdef __WXGTK__
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_message_box_mapped, nullptr, nullptr);
#endif
}

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY
namespace {

class NamedAccessible : public wxWindowAccessible {
public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxWindowAccessible(window), name_(name) {}
    wxAccStatus GetName(int childId, wxString* name) override {
        if (childId != wxACC_SELF) return wxWindowAccessible::GetName(childId, name);
        *name = name_;
        return wxACC_OK;
    }

private:
    wxString name_;
};

}  // namespace
#endif

void set_name(wxWindow* widget, const wxString& name) {
    if (widget == nullptr) return;
    widget->SetName(name);
#ifdef __WXGTK__
    const wxScopedCharBuffer utf8 = name.utf8_str();
    name_gtk_widgets(widget, utf8.data());
    wxWindow* inner = widget->GetMainWindowOfCompositeControl();
    if (inner != nullptr && inner != widget) {
        inner->SetName(name);
        name_gtk_widgets(inner, utf8.data());
    }
#endif
#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY
    // A list's own accessible answers with the window name and gives its rows as children; a
    // plain one in its place would hide every row from a screen reader.
    if (dynamic_cast<wxDataViewCtrl*>(widget) == nullptr) widget->SetAccessible(new NamedAccessible(widget, name));
#endif
}

}  // namespace lingwell::ui
