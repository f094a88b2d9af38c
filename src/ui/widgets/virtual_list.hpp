// The program's list of many rows: a native list (wxDataViewCtrl, a GtkTreeView on GTK, so a
// screen reader reads it row by row) whose cells are asked for on demand, with the selection,
// focus, activation and context-menu behaviour of a report list. Rows are plain indexes; the
// owner maps them to its data.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <wx/dataview.h>
#include <wx/event.h>

namespace lingwell::ui {

// Sent by VirtualList only for what the user does; nothing the program sets through the
// list's own calls is reported.
wxDECLARE_EVENT(EVT_VLIST_SELECTION_CHANGED, wxCommandEvent);  // a row was selected or deselected
wxDECLARE_EVENT(EVT_VLIST_FOCUSED, wxCommandEvent);            // GetInt(): the newly focused row
wxDECLARE_EVENT(EVT_VLIST_ACTIVATED, wxCommandEvent);          // GetInt(): the row (Enter, double click)
wxDECLARE_EVENT(EVT_VLIST_CONTEXT_MENU, wxCommandEvent);       // right click, Menu key, Shift+F10

class VirtualList : public wxDataViewCtrl {
public:
    struct Column {
        wxString title;
        int width;
    };
    // The text of one cell; called on the user-interface thread for the rows on screen only.
    using CellText = std::function<wxString(std::size_t row, std::size_t column)>;

    VirtualList(wxWindow* parent, const std::vector<Column>& columns, CellText cell_text, bool multiple = true);
    ~VirtualList() override;

    // Sets the number of rows; every row is read anew and selection and focus are cleared.
    void set_row_count(std::size_t count);
    // The same rows, of which only `rows` show something new (a screen reader is told of those);
    // selection and focus are cleared.
    void rows_changed(const std::vector<std::size_t>& rows);
    std::size_t row_count() const;
    // Redraws the rows on screen after their data changed in place.
    void refresh_rows();

    // Selected rows in ascending order.
    std::vector<std::size_t> selected_rows() const;
    // Replaces the selection; rows out of range are ignored.
    void set_selected_rows(const std::vector<std::size_t>& rows);
    // The row that has the keyboard focus (the list's cursor), if any.
    std::optional<std::size_t> focused_row() const;
    // Puts the focus on `row` without changing the selection and scrolls it into view.
    void set_focused_row(std::size_t row);
    void ensure_row_visible(std::size_t row);
    // The user's place after an edit or delete: `row` (the last row when beyond the end)
    // becomes the only selected row and gets the focus; nothing is reported.
    void select_row(std::size_t row);
    // The same, and the keyboard focus goes to the list on that row, so a screen reader reads
    // the row (now, or when the window is active again after a dialog closed).
    void focus_row(std::size_t row);

    // From now on the columns share the list's width: narrowed alike when the widths asked for
    // do not fit, the last one taking whatever is left.
    void fit_columns_to_width();

    // Where a pop-up menu for this context-menu event opens, in `shown_in`'s coordinates: at the
    // focused row when the keyboard asked for it (Menu key, Shift+F10), else wxDefaultPosition
    // (the pointer).
    wxPoint menu_position(const wxCommandEvent& event, const wxWindow* shown_in) const;

private:
    static constexpr long KEYBOARD_MENU = 1;  // extra long of a context-menu event from a key

    class Model;

    void on_selection(wxDataViewEvent& event);
    void on_activated(wxDataViewEvent& event);
    void on_item_context_menu(wxDataViewEvent& event);
    void on_key(wxKeyEvent& event);
    void send(const wxEventType& type, int row, long extra = 0);
    void select_focused_row_if_none();
    void keep_headers_out_of_tab_order();
    void share_width();
    void cursor_moved();
    void announce_focused_row();
#ifdef __WXGTK__
    static void on_cursor_changed(void* tree_view, void* self);
#endif

    Model* model_ = nullptr;  // owned through the control's reference
    int silent_ = 0;          // > 0 while the program itself changes selection or focus
    std::optional<std::size_t> last_cursor_;
    bool announce_row_on_focus_ = false;
    std::vector<int> asked_widths_;

    struct Silence {
        explicit Silence(VirtualList& list) : list_(list) { ++list_.silent_; }
        ~Silence() { --list_.silent_; }
        VirtualList& list_;
    };
};

}  // namespace lingwell::ui
