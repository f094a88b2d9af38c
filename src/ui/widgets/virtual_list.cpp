// VirtualList: the data-view control over a virtual model that asks its owner for each cell,
// and the translation of the native list's signals into the few events the program uses.
#include "ui/widgets/virtual_list.hpp"

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace lingwell::ui {

wxDEFINE_EVENT(EVT_VLIST_SELECTION_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_FOCUSED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_ACTIVATED, wxCommandEvent);
wxDEFINE_EVENT(EVT_VLIST_CONTEXT_MENU, wxCommandEvent);

class VirtualList::Model : public wxDataViewVirtualListModel {
public:
    explicit Model(CellText cell_text) : cell_text_(std::move(cell_text)) {}

    void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
        value = cell_text_(row, column);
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
    for (std::size_t i = 0; i < columns.size(); ++i)
        AppendTextColumn(columns[i].title, static_cast<unsigned>(i), wxDATAVIEW_CELL_INERT, columns[i].width,
                         wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);

    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &VirtualList::on_selection, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &VirtualList::on_activated, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &VirtualList::on_item_context_menu, this);
    Bind(wxEVT_CHAR_HOOK, &VirtualList::on_key, this);
    // The native list's own context-menu request would come twice (with the item event above).
    Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
#ifdef __WXGTK__
    g_signal_connect(GtkGetTreeView(), "cursor-changed", G_CALLBACK(&VirtualList::on_cursor_changed), this);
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

void VirtualList::ensure_row_visible(std::size_t row) {
    if (row >= row_count()) return;
    EnsureVisible(model_->GetItem(static_cast<unsigned>(row)));
}

void VirtualList::send(const wxEventType& type, int row) {
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    event.SetInt(row);
    ProcessWindowEvent(event);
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
        send(EVT_VLIST_CONTEXT_MENU, row ? static_cast<int>(*row) : -1);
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
