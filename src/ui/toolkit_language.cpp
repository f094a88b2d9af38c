// wxWidgets' catalog for the interface language, and GTK's button labels routed through it. On
// GTK, the OK/Cancel rows and the file choosers draw their buttons from GTK's stock items and
// the message boxes from GTK's own labels, which GTK translates by the process locale alone: a
// translate function for GTK's stock items and a relabelling of each message box as it is
// mapped give them the interface language.
#include "ui/toolkit_language.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <wx/translation.h>

#include "app/i18n.hpp"
#include "ui/wx_text.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace lingwell::ui {

namespace {

#ifdef __WXGTK__
// `label` with its mnemonic mark `from` turned into `to`. GTK marks a mnemonic with '_', wx
// with '&'; either doubles its mark for a plain one.
std::string swap_mnemonic(std::string_view label, char from, char to) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == from) {
            const bool doubled = i + 1 < label.size() && label[i + 1] == from;
            out += doubled ? from : to;
            if (doubled) ++i;
        } else if (label[i] == to) {
            out += std::string(2, to);
        } else {
            out += label[i];
        }
    }
    return out;
}

std::string without_mnemonic(std::string_view wx_label) {
    std::string out;
    for (std::size_t i = 0; i < wx_label.size(); ++i) {
        if (wx_label[i] == '&' && i + 1 < wx_label.size() && wx_label[i + 1] != '&') continue;
        out += wx_label[i];
    }
    return out;
}

// The label `label` (GTK's English text of a stock button) in the interface language, from the
// program's own catalog or wx's, or nothing when neither has it.
std::optional<std::string> toolkit_label(const char* label) {
    // The one stock label the choosers show that wx's catalog lacks: the program's own.
    if (std::string_view(label) == "_Open" && lingwell::_("_Open") != "_Open") return lingwell::_("_Open");
    const wxTranslations* translations = wxTranslations::Get();
    if (translations == nullptr) return std::nullopt;
    const std::string wx_label = swap_mnemonic(label, '_', '&');
    if (const wxString* found = translations->GetTranslatedString(wx(wx_label))) return swap_mnemonic(utf8(*found), '&', '_');
    if (const wxString* found = translations->GetTranslatedString(wx(without_mnemonic(wx_label))))
        return swap_mnemonic(utf8(*found), '&', '_');
    return std::nullopt;
}

gchar* translate_stock_label(const gchar* label, gpointer) {
    // GTK keeps the returned text without owning it: each distinct result lives on.
    static std::set<std::string> results;
    // Else what GTK itself does for its stock items.
    const std::string text = toolkit_label(label).value_or(g_dpgettext2("gtk30", "Stock label", label));
    return const_cast<gchar*>(results.insert(text).first->c_str());
}

// A message box with the standard buttons gets them from GTK's message dialog, which labels
// them itself rather than through the stock items; they are relabelled as it is mapped.
gboolean on_widget_mapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_MESSAGE_DIALOG(object)) return TRUE;
    struct Standard {
        GtkResponseType response;
        const char* label;
    };
    static constexpr Standard STANDARD[] = {{GTK_RESPONSE_YES, "_Yes"},
                                            {GTK_RESPONSE_NO, "_No"},
                                            {GTK_RESPONSE_OK, "_OK"},
                                            {GTK_RESPONSE_CANCEL, "_Cancel"},
                                            {GTK_RESPONSE_CLOSE, "_Close"}};
    for (const Standard& standard : STANDARD) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(object), standard.response);
        if (!GTK_IS_BUTTON(button)) continue;
        const gchar* shown = gtk_button_get_label(GTK_BUTTON(button));
        // Only GTK's own label: a label the program chose stays.
        if (shown == nullptr || std::string_view(shown) != g_dgettext("gtk30", standard.label)) continue;
        if (const std::optional<std::string> label = toolkit_label(standard.label))
            gtk_button_set_label(GTK_BUTTON(button), label->c_str());
    }
    return TRUE;
}

void route_gtk_stock_labels() {
    static bool routed = false;
    if (routed) return;
    routed = true;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    // The first look-up sets up GTK's stock table with its own translate function, which the
    // one set here then replaces.
    GtkStockItem item;
    gtk_stock_lookup("gtk-ok", &item);
    gtk_stock_set_translate_func("gtk30", translate_stock_label, nullptr, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_widget_mapped, nullptr, nullptr);
}
#endif

}  // namespace

bool use_toolkit_catalog(const std::filesystem::path& locale_dir) {
    const std::optional<std::string> language = lingwell::interface_language();
    if (!language) return false;
    const auto dir = locale_dir.u8string();
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wx(std::string_view(reinterpret_cast<const char*>(dir.data()), dir.size())));
    auto* translations = new wxTranslations();
    wxTranslations::Set(translations);  // owns it from here
    translations->SetLanguage(wx(*language));
    if (!translations->AddStdCatalog()) return false;
#ifdef __WXGTK__
    route_gtk_stock_labels();
#endif
    return true;
}

void drop_toolkit_catalog() { wxTranslations::Set(nullptr); }

}  // namespace lingwell::ui
