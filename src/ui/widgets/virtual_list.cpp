// VirtualList: the data-view control over a virtual model that asks its owner for each cell,
// and the translation of the native list's signals into the few events the program uses.
#include "ui/widgets/virtual_list.hpp"

#include <algorithm>

#include <wx/settings.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace lingwell::ui {

wxDEFINE_EVENT(EVT_VLIST_SELECTION_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_FOCUSED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_ACTIVATED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_CONTEXT_MENU, wxCommandEvent);

#ifndef __WXGTK__
namespace {

// Every tab replaced by the spaces up to the next stop, with stops every 8 characters as GTK
// lays them out for a cell.
wxString expand_tabs(const wxString& text) {
    constexpr std::size_t stop = 8;
    wxString out;
    std::size_t column = 0;
    for (const wxUniChar c : text) {
        if (c == '\t') {
            const std::size_t spaces = stop - column % stop;
            out.append(spaces, ' ');
            column += spaces;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

}  // namespace
#endif

class VirtualList::Model : public wxDataViewVirtualListModel {
public:
    explicit Model(CellText cell_text) : cell_text_(std::move(cell_text)) {}

    // A row is one line tall: a line feed inside a cell is shown as the \n a PO file uses,
    // rather than making the row taller with the other cells centred beside it.
    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        wxString text = cell_text_(row, column);
        if (text.Find('\n') != wxNOT_FOUND || text.Find('\r') != wxNOT_FOUND) {
            text.Replace(L"\r\n", L"\n");
            text.Replace(L"\r", L"\n");
            text.Replace(L"\n", L"\\n");
        }
#ifndef __WXGTK__
        // GTK's list draws a tab as the space up to the next tab stop; the generic list draws
        // the bare character as a box for a missing glyph, so the stops are laid out here.
        if (text.Find('\t') != wxNOT_FOUND) text = expand_tabs(text);
#endif
        value = text;
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    CellText cell_text_;
};

VirtualList::VirtualList(wxWindow* parent, const std::vector<Column>& columns, CellText cell_text, bool multiple)
    : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     (multiple ? wxDV_MULTIPLE : wxDV_SINGLE) | wxDV_ROW_LINES) {
    model_ = new Model(std::move(cell_text));
    AssociateModel(model_);
    model_->DecRef();  // the control holds the model now
    for (std::size_t i = 0; i < columns.size(); ++i) asked_widths_.push_back(columns[i].width);
    for (std::size_t i = 0; i < columns.size(); ++i)
        AppendTextColumn(columns[i].title, static_cast<unsigned>(i), wxDATAVIEW_CELL_INERT, columns[i].width,
                         wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);

    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &VirtualList::on_selection, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &VirtualList::on_activated, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &VirtualList::on_item_context_menu, this);
    Bind(wxEVT_CHAR_HOOK, &VirtualList::on_key, this);
    // Tabbing into a list with nothing selected would leave its cursor on a row that Down then
    // skips; the row under the cursor becomes the selection, as if the user had chosen it.
    GetMainWindow()->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        keep_headers_out_of_tab_order();
        CallAfter([this] {
            select_focused_row_if_none();
            if (announce_row_on_focus_) {
                announce_row_on_focus_ = false;
                announce_focused_row();
            }
        });
    });
    // The native list's own context-menu request would come twice (with the item event above).
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
#ifdef __WXGTK__
    g_signal_connect(GtkGetTreeView(), "cursor-changed", G_CALLBACK(&VirtualList::on_cursor_changed), this);
    // Shift+Tab from the rows goes to the previous control, not into the column headers. The
    // headers sort nothing, and a header that takes no clicks takes no focus either.
    keep_headers_out_of_tab_order();
#endif
}

VirtualList::~VirtualList() {
#ifdef __WXGTK__
    if (GtkWidget* view = GtkGetTreeView()) g_signal_handlers_disconnect_by_data(view, this);
#endif
}

void VirtualList::set_row_count(std::size_t count) {
    Silence silence(*this);
    UnselectAll();
    last_cursor_.reset();
    model_->Reset(static_cast<unsigned>(count));
}

void VirtualList::rows_changed(const std::vector<std::size_t>& rows) {
    // A reset rebuilds the native list's whole row tree (and its accessible rows), which costs
    // far more than a few changed rows; past a point the reset is the cheaper way.
    const std::size_t count = row_count();
    if (rows.size() > std::max<std::size_t>(64, count / 16)) {
        set_row_count(count);
        return;
    }
    Silence silence(*this);
    UnselectAll();
    last_cursor_.reset();
    for (std::size_t row : rows)
        if (row < count) model_->RowChanged(static_cast<unsigned>(row));
}

std::size_t VirtualList::row_count() const { return model_->GetCount(); }

void VirtualList::refresh_rows() { Refresh(); }

std::vector<std::size_t> VirtualList::selected_rows() const {
    wxDataViewItemArray items;
    GetSelections(items);
    std::vector<std::size_t> rows;
    rows.reserve(items.size());
    for (const wxDataViewItem& item : items)
        if (item.IsOk()) rows.push_back(model_->GetRow(item));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void VirtualList::set_selected_rows(const std::vector<std::size_t>& rows) {
    Silence silence(*this);
    wxDataViewItemArray items;
    const std::size_t count = row_count();
    for (std::size_t row : rows)
        if (row < count) items.push_back(model_->GetItem(static_cast<unsigned>(row)));
    SetSelections(items);
}

std::optional<std::size_t> VirtualList::focused_row() const {
    const wxDataViewItem item = GetCurrentItem();
    if (!item.IsOk()) return std::nullopt;
    const std::size_t row = model_->GetRow(item);
    if (row >= row_count()) return std::nullopt;
    return row;
}

void VirtualList::set_focused_row(std::size_t row) {
    if (row >= row_count()) return;
    Silence silence(*this);
    SetCurrentItem(model_->GetItem(static_cast<unsigned>(row)));
    last_cursor_ = row;
    ensure_row_visible(row);
}

void VirtualList::focus_row(std::size_t row) {
    select_row(row);
    if (HasFocus() || GetMainWindow()->HasFocus()) {
        announce_row_on_focus_ = false;
        announce_focused_row();
    } else {
        // The focus comes back once the dialog that was open has gone and the window is
        // active again; the row is announced then.
        announce_row_on_focus_ = true;
        SetFocus();
    }
}

void VirtualList::announce_focused_row() {
#ifdef __WXGTK__
    // The native list tells a screen reader of its focused cell only when its cursor moves: a
    // list that gets the focus back on the row it had would be read as the list alone, so
    // the cursor is set on that row once more.
    auto* view = GTK_TREE_VIEW(GtkGetTreeView());
    const std::optional<std::size_t> row = focused_row();
    if (!row || !gtk_widget_has_focus(GTK_WIDGET(view)) || gtk_tree_view_get_n_columns(view) == 0) return;
    Silence silence(*this);
    const std::vector<std::size_t> selected = selected_rows();
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(*row), -1);
    gtk_tree_view_set_cursor(view, path, gtk_tree_view_get_column(view, 0), FALSE);
    gtk_tree_path_free(path);
    set_selected_rows(selected);  // setting the cursor selects its row alone
#endif
}

void VirtualList::fit_columns_to_width() {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { share_width(); });
    });
    share_width();
}

void VirtualList::share_width() {
    const std::size_t count = std::min<std::size_t>(asked_widths_.size(), GetColumnCount());
    // Room for a vertical scroll bar, so that no horizontal one is needed.
    const int room = GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) - 4;
    if (count == 0 || room <= 0) return;
    long asked = 0;
    for (std::size_t i = 0; i < count; ++i) asked += asked_widths_[i];
    const double scale = asked > room ? static_cast<double>(room) / static_cast<double>(asked) : 1.0;
    int used = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const int width = std::max(40, static_cast<int>(asked_widths_[i] * scale));
        GetColumn(static_cast<unsigned>(i))->SetWidth(width);
        used += width;
    }
    GetColumn(static_cast<unsigned>(count - 1))->SetWidth(std::max(40, room - used));
}

void VirtualList::select_row(std::size_t row) {
    const std::size_t count = row_count();
    if (count == 0) return;
    row = std::min(row, count - 1);
    set_selected_rows({row});
    set_focused_row(row);
}

void VirtualList::ensure_row_visible(std::size_t row) {
    if (row >= row_count()) return;
    EnsureVisible(model_->GetItem(static_cast<unsigned>(row)));
}

void VirtualList::send(const wxEventType& type, int row, long extra) {
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(row);
    event.SetExtraLong(extra);
    ProcessWindowEvent(event);
}

void VirtualList::keep_headers_out_of_tab_order() {
#ifdef __WXGTK__
    GList* view_columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(GtkGetTreeView()));
    for (GList* c = view_columns; c != nullptr; c = c->next) {
        auto* column = GTK_TREE_VIEW_COLUMN(c->data);
        gtk_tree_view_column_set_clickable(column, FALSE);
        if (GtkWidget* header = gtk_tree_view_column_get_button(column)) gtk_widget_set_can_focus(header, FALSE);
    }
    g_list_free(view_columns);
#endif
}

void VirtualList::select_focused_row_if_none() {
    if (!HasFocus() && !GetMainWindow()->HasFocus()) return;
    if (row_count() == 0 || !selected_rows().empty()) return;
    const std::size_t row = focused_row().value_or(0);
    set_focused_row(row);
    set_selected_rows({row});
    send(EVT_VLIST_SELECTION_CHANGED, -1);
    last_cursor_.reset();
    cursor_moved();
}

wxPoint VirtualList::menu_position(const wxCommandEvent& event, const wxWindow* shown_in) const {
    if (event.GetExtraLong() != KEYBOARD_MENU) return wxDefaultPosition;
    wxPoint at = const_cast<VirtualList*>(this)->GetMainWindow()->GetScreenPosition();
    const std::optional<std::size_t> row = focused_row();
    if (row) {
        const wxRect rect = GetItemRect(model_->GetItem(static_cast<unsigned>(*row)));
        if (!rect.IsEmpty()) at += wxPoint(rect.x + std::min(rect.width / 4, 40), rect.y + rect.height / 2);
    }
    return shown_in->ScreenToClient(at);
}

void VirtualList::on_selection(wxDataViewEvent& event) {
    event.Skip();
    if (silent_ > 0) return;
    send(EVT_VLIST_SELECTION_CHANGED, -1);
    // A click moves the cursor and the selection together; report the focus as well when the
    // native list has not (yet) told us.
    cursor_moved();
}

void VirtualList::on_activated(wxDataViewEvent& event) {
    const wxDataViewItem item = event.GetItem();
    const int row = item.IsOk() ? static_cast<int>(model_->GetRow(item)) : -1;
    send(EVT_VLIST_ACTIVATED, row);
}

void VirtualList::on_item_context_menu(wxDataViewEvent& event) {
    const wxDataViewItem item = event.GetItem();
    send(EVT_VLIST_CONTEXT_MENU, item.IsOk() ? static_cast<int>(model_->GetRow(item)) : -1);
}

void VirtualList::on_key(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code == WXK_MENU || (code == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT)) {
        const std::optional<std::size_t> row = focused_row();
        send(EVT_VLIST_CONTEXT_MENU, row ? static_cast<int>(*row) : -1, KEYBOARD_MENU);
        return;
    }
    event.Skip();
}

void VirtualList::cursor_moved() {
    if (silent_ > 0) return;
    const std::optional<std::size_t> row = focused_row();
    if (!row || row == last_cursor_) return;
    last_cursor_ = row;
    send(EVT_VLIST_FOCUSED, static_cast<int>(*row));
}

#ifdef __WXGTK__
void VirtualList::on_cursor_changed(void*, void* self) { static_cast<VirtualList*>(self)->cursor_moved(); }
#endif

}  // namespace lingwell::ui
