// The toolkit's stock buttons in the interface language: the OK/Cancel row of a dialog and the
// buttons of a message box, as GTK draws them, under the German interface and the English one.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/msgdlg.h>

#include "app/i18n.hpp"
#include "dialog_fixture.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"
#include "ui/toolkit_language.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// The program's compiled catalogs, with wxWidgets' own beside them as the build puts it.
const char* const LOCALE_DIR = LINGWELL_BINARY_DIR "/src/ui/locale";

// The texts of the labels inside `widget`, as drawn (mnemonic marks removed), in order.
void collect_labels(GtkWidget* widget, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(widget)) out.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next) collect_labels(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

std::string button_text(wxWindow* button) {
    std::vector<std::string> labels;
    collect_labels(button->GetHandle(), labels);
    return labels.empty() ? std::string() : labels.front();
}

// Shows a Yes/No message box and returns its buttons' texts, sorted, read while it is open.
std::vector<std::string> message_box_buttons() {
    struct Reader {
        std::vector<std::string> buttons;
        int attempts = 0;
    } reader;
    g_timeout_add(50, [](gpointer data) -> gboolean {
        auto* r = static_cast<Reader*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* box = nullptr;
        for (GList* w = windows; w != nullptr; w = w->next)
            if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) box = GTK_WIDGET(w->data);
        g_list_free(windows);
        if (box == nullptr && ++r->attempts < 100) return G_SOURCE_CONTINUE;
        if (box == nullptr) return G_SOURCE_REMOVE;
        // GTK 3 deprecates the action area, but a message box still keeps its buttons there.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(box));
        G_GNUC_END_IGNORE_DEPRECATIONS
        collect_labels(area, r->buttons);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
        return G_SOURCE_REMOVE;
    }, &reader);
    wxMessageDialog box(nullptr, wxString::FromUTF8("Delete it?"), wxString::FromUTF8("Question"), wxYES_NO);
    EXPECT_EQ(box.ShowModal(), wxID_NO);
    std::sort(reader.buttons.begin(), reader.buttons.end());
    return reader.buttons;
}

class toolkit_language : public DialogTest {
protected:
    void TearDown() override {
        drop_toolkit_catalog();
        reset_translation();
        DialogTest::TearDown();
    }
};

TEST_F(toolkit_language, StockButtonsFollowTheInterfaceLanguage) {
    struct Case {
        const char* name;
        std::optional<std::string> language;  // none: the English interface
        bool catalog_loaded;
        std::string ok, cancel;
        std::vector<std::string> yes_no;  // sorted
    };
    const Case cases[] = {
        {"German", "de", true, "OK", "Abbrechen", {"Ja", "Nein"}},
        {"no catalog for it", "xx", false, "OK", "Cancel", {"No", "Yes"}},
        {"English", std::nullopt, false, "OK", "Cancel", {"No", "Yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.language)
            install_translation_from(LOCALE_DIR, std::vector<std::string>{*c.language});
        else
            reset_translation();
        EXPECT_EQ(use_toolkit_catalog(LOCALE_DIR), c.catalog_loaded);
        {
            EditTranslationDialog dialog(parent, "Hello", "");
            EXPECT_EQ(button_text(dialog.FindWindow(wxID_OK)), c.ok);
            EXPECT_EQ(button_text(dialog.FindWindow(wxID_CANCEL)), c.cancel);
        }
        EXPECT_EQ(message_box_buttons(), c.yes_no);
        drop_toolkit_catalog();
    }
}

}  // namespace
}  // namespace lingwell::ui
