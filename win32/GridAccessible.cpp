/*
 * Answers accessibility requests about a grid by presenting each data row as a child whose id is
 * its row index, with id 0 for the grid itself. Requests about a child pass through RowOf, which
 * checks the connection and the id; row data then comes from rows_, while most requests about the
 * grid go to the system's object in standard_. A multiple selection is handed out as a
 * RowEnumeration with its own copy of the ids. Clients may keep references after Disconnect has
 * dropped both pointers, so the connection is checked before rows_ is used.
 */
#include "GridAccessible.h"

#include <oleauto.h>

#include <algorithm>
#include <vector>

namespace win32 {

namespace {

constexpr wchar_t kNameSeparator[] = L"、";

// Treats `out` as uninitialized memory: VariantInit releases nothing, so a value already held
// there would be lost.
void PutChild(VARIANT* out, long childId) {
  VariantInit(out);
  out->vt = VT_I4;
  out->lVal = childId;
}

// A text answer: S_FALSE with no string when the text is empty.
HRESULT PutText(BSTR* out, const std::wstring& text) {
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The selected rows when there are several: an enumeration of their child ids.
class RowEnumeration final : public IEnumVARIANT {
 public:
  // Takes its own list of ids, so a later change of selection, or the end of the grid, does not
  // disturb an enumeration in progress. `next` lets Clone start at the same position.
  RowEnumeration(std::vector<long> rows, size_t next) : rows_(std::move(rows)), next_(next) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IEnumVARIANT)) {
      *object = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
    if (!out) return E_POINTER;
    ULONG done = 0;
    // Stops at the request or at the end of the list, whichever comes first. With three rows and
    // requests for two, the first call gives two and S_OK, the second gives one and S_FALSE.
    for (; done < count && next_ < rows_.size(); ++done) PutChild(out + done, rows_[next_++]);
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const size_t left = rows_.size() - next_;
    // Moves by no more than what is left, so next_ never passes the end. With five rows and next_
    // at 3, Skip(4) leaves it at 5 and returns S_FALSE.
    next_ += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
    if (!copy) return E_POINTER;
    *copy = new RowEnumeration(rows_, next_);
    return S_OK;
  }

 private:
  ~RowEnumeration() = default;
  // Starts at one: the creator's reference, which get_accSelection and Clone hand to their caller
  // without an AddRef.
  std::atomic<ULONG> references_{1};
  std::vector<long> rows_;
  size_t next_;
};

}  // namespace

GridAccessible::GridAccessible(HWND grid, AccessibleRows& rows) : grid_(grid), rows_(&rows) {
  // The result is not kept. Where standard_ is null, requests about the grid get a fallback code
  // instead of being forwarded.
  CreateStdAccessibleObject(grid, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard_));
}

GridAccessible::~GridAccessible() { Disconnect(); }

void GridAccessible::Disconnect() {
  // The rows are not owned, so the pointer is only cleared. Clearing standard_ after its release
  // lets the destructor call this again without releasing twice.
  rows_ = nullptr;
  if (standard_) standard_->Release();
  standard_ = nullptr;
}

HRESULT GridAccessible::RowOf(const VARIANT& child, int& row) const {
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  if (child.vt != VT_I4) return E_INVALIDARG;
  // Row 0 shares its number with CHILDID_SELF, so it stands for the grid. With a RowCount of 4 the
  // valid child ids are 1 to 3; 4 and -1 are refused. On failure `row` is left unchanged.
  if (child.lVal != CHILDID_SELF && (child.lVal < 1 || child.lVal >= rows_->RowCount())) return E_INVALIDARG;
  row = static_cast<int>(child.lVal);
  return S_OK;
}

// ---------------------------------------------------------------- IUnknown, IDispatch

HRESULT GridAccessible::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // One pointer serves all three interfaces, which also keeps COM's rule that asking for IUnknown
  // gives the same identity each time.
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
    *object = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG GridAccessible::AddRef() { return ++references_; }

ULONG GridAccessible::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT GridAccessible::GetTypeInfoCount(UINT* count) {
  // Zero means that no type information is offered, in line with the E_NOTIMPL from the other
  // IDispatch methods. Clients have to call the IAccessible methods directly.
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT GridAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT GridAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT GridAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// ---------------------------------------------------------------- the grid and its rows
// Every answer about a child first checks that the window is still there and the
// child is one of its rows; the grid itself (row 0) is mostly the standard object's.

HRESULT GridAccessible::get_accParent(IDispatch** parent) {
  if (!parent) return E_POINTER;
  *parent = nullptr;
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  return standard_ ? standard_->get_accParent(parent) : S_FALSE;
}

HRESULT GridAccessible::get_accChildCount(long* count) {
  if (!count) return E_POINTER;
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  *count = rows_->RowCount() - 1;
  return S_OK;
}

// Rows are simple elements: they have no object of their own.
HRESULT GridAccessible::get_accChild(VARIANT child, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  // S_FALSE with a null object tells the client to keep using this object together with the child
  // id.
  return row == 0 ? E_INVALIDARG : S_FALSE;
}

HRESULT GridAccessible::get_accName(VARIANT child, BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accName(child, name) : S_FALSE;
  std::wstring text;
  // The name leaves out column 0 and stops before the status column, which get_accDescription
  // reports. The smaller bound keeps the loop inside a grid that has fewer columns.
  const int last = std::min(kAccessibleStatusColumn, rows_->ColumnCount());
  for (int col = 1; col < last; ++col) {
    const std::wstring cell = rows_->CellText(col, row);
    // Empty cells are skipped together with their separator, so cells "A", "" and "B" read "A、B".
    // A row with no text at all yields S_FALSE and no string.
    if (cell.empty()) continue;
    if (!text.empty()) text += kNameSeparator;
    text += cell;
  }
  return PutText(name, text);
}

HRESULT GridAccessible::get_accValue(VARIANT child, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accValue(child, value) : S_FALSE;
  return S_FALSE;
}

HRESULT GridAccessible::get_accDescription(VARIANT child, BSTR* description) {
  if (!description) return E_POINTER;
  *description = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accDescription(child, description) : S_FALSE;
  // Without a status column there is nothing to describe, and CellText must not be asked for a
  // column that does not exist.
  if (kAccessibleStatusColumn >= rows_->ColumnCount()) return S_FALSE;
  return PutText(description, rows_->CellText(kAccessibleStatusColumn, row));
}

HRESULT GridAccessible::get_accRole(VARIANT child, VARIANT* role) {
  if (!role) return E_POINTER;
  VariantInit(role);
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  PutChild(role, row == 0 ? ROLE_SYSTEM_TABLE : ROLE_SYSTEM_ROW);
  return S_OK;
}

HRESULT GridAccessible::get_accState(VARIANT child, VARIANT* state) {
  if (!state) return E_POINTER;
  VariantInit(state);
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accState(child, state) : S_FALSE;
  int first = 0, last = 0;
  rows_->SelectedRows(first, last);
  RECT bounds;
  long flags = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
  // The selection is an inclusive range: with first 2 and last 4, rows 2, 3 and 4 are reported as
  // selected.
  if (row >= first && row <= last) flags |= STATE_SYSTEM_SELECTED;
  // GetFocus sees only the calling thread's focus, so this works only when the call runs on the
  // grid's own thread.
  if (row == rows_->CurrentRow() && GetFocus() == grid_) flags |= STATE_SYSTEM_FOCUSED;
  // The rectangle itself is not used here; a false result from RowBounds is what marks the row as
  // off screen.
  if (!rows_->RowBounds(row, bounds)) flags |= STATE_SYSTEM_OFFSCREEN;
  PutChild(state, flags);
  return S_OK;
}

HRESULT GridAccessible::get_accHelp(VARIANT child, BSTR* help) {
  if (!help) return E_POINTER;
  *help = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accHelp(child, help) : S_FALSE;
  return S_FALSE;
}

HRESULT GridAccessible::get_accHelpTopic(BSTR* file, VARIANT child, long* topic) {
  if (!file || !topic) return E_POINTER;
  *file = nullptr;
  *topic = -1;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accHelpTopic(file, child, topic) : S_FALSE;
  return S_FALSE;
}

HRESULT GridAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
  if (!shortcut) return E_POINTER;
  *shortcut = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accKeyboardShortcut(child, shortcut) : S_FALSE;
  return S_FALSE;
}

// The focused row is the current one, while the grid holds the keyboard focus.
HRESULT GridAccessible::get_accFocus(VARIANT* child) {
  if (!child) return E_POINTER;
  VariantInit(child);
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  if (GetFocus() != grid_) return S_FALSE;
  // With only row 0 present there is no data row to name, so the focus is reported on the grid
  // itself.
  PutChild(child, rows_->RowCount() > 1 ? rows_->CurrentRow() : CHILDID_SELF);
  return S_OK;
}

HRESULT GridAccessible::get_accSelection(VARIANT* children) {
  if (!children) return E_POINTER;
  VariantInit(children);
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  if (rows_->RowCount() <= 1) return S_FALSE;
  int first = 0, last = 0;
  rows_->SelectedRows(first, last);
  // A single row is returned as a plain id, and only a longer range needs an enumerator. A range
  // of 2 to 4 becomes an enumeration of the ids 2, 3 and 4.
  if (first == last) {
    PutChild(children, first);
    return S_OK;
  }
  std::vector<long> selected;
  for (int row = first; row <= last; ++row) selected.push_back(row);
  children->vt = VT_UNKNOWN;
  // The enumerator's first reference passes to the caller, who releases it by clearing the
  // variant.
  children->punkVal = new RowEnumeration(std::move(selected), 0);
  return S_OK;
}

HRESULT GridAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
  if (!action) return E_POINTER;
  *action = nullptr;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->get_accDefaultAction(child, action) : S_FALSE;
  return S_FALSE;
}

// A row takes the focus and the selection as a click gives them; adding rows to
// the selection one by one is not offered.
HRESULT GridAccessible::accSelect(long flags, VARIANT child) {
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->accSelect(flags, child) : E_NOTIMPL;
  // Any other flag is refused before anything changes, so an unsupported combination has no
  // partial effect.
  if (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) return E_INVALIDARG;
  // The focus moves before the selection is tried, so it stays on the grid even when SelectRow
  // fails and S_FALSE is returned.
  if (flags & SELFLAG_TAKEFOCUS) SetFocus(grid_);
  if ((flags & SELFLAG_TAKESELECTION) && !rows_->SelectRow(row)) return S_FALSE;
  return S_OK;
}

HRESULT GridAccessible::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
  if (!left || !top || !width || !height) return E_POINTER;
  *left = *top = *width = *height = 0;
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->accLocation(left, top, width, height, child) : S_FALSE;
  RECT bounds;
  if (!rows_->RowBounds(row, bounds)) return S_FALSE;
  // Row bounds are in client coordinates, but clients expect screen coordinates. The rectangle is
  // converted as two points, and the width and height are then taken from the converted corners.
  MapWindowPoints(grid_, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  *left = bounds.left;
  *top = bounds.top;
  *width = bounds.right - bounds.left;
  *height = bounds.bottom - bounds.top;
  return S_OK;
}

HRESULT GridAccessible::accNavigate(long direction, VARIANT start, VARIANT* end) {
  if (!end) return E_POINTER;
  VariantInit(end);
  int row = 0;
  if (const HRESULT checked = RowOf(start, row); checked != S_OK) return checked;
  const int rowCount = rows_->RowCount();
  // Stays -1 for directions a row does not support, such as left and right, and so ends in the
  // S_FALSE below.
  int target = -1;
  if (row == 0) {
    if (direction == NAVDIR_FIRSTCHILD) target = 1;
    else if (direction == NAVDIR_LASTCHILD) target = rowCount - 1;
    else return standard_ ? standard_->accNavigate(direction, start, end) : S_FALSE;
  } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
    target = row + 1;
  } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
    target = row - 1;
  }
  // Catches both ends of the list. With a rowCount of 4, going down from row 3 gives 4 and going
  // up from row 1 gives 0; neither is a sibling row. A grid without data rows also has no first or
  // last child.
  if (target < 1 || target >= rowCount) return S_FALSE;
  PutChild(end, target);
  return S_OK;
}

HRESULT GridAccessible::accHitTest(long x, long y, VARIANT* child) {
  if (!child) return E_POINTER;
  VariantInit(child);
  if (!Connected()) return CO_E_OBJNOTCONNECTED;
  POINT point{x, y};
  // The request comes in screen coordinates, while the client rectangle and DataRowAt work in the
  // grid's own.
  ScreenToClient(grid_, &point);
  RECT client;
  GetClientRect(grid_, &client);
  if (!PtInRect(&client, point)) return standard_ ? standard_->accHitTest(x, y, child) : S_FALSE;
  const int row = rows_->DataRowAt(point);
  // A point inside the grid but on no data row counts as a hit on the grid itself.
  PutChild(child, row > 0 ? row : CHILDID_SELF);
  return S_OK;
}

HRESULT GridAccessible::accDoDefaultAction(VARIANT child) {
  int row = 0;
  if (const HRESULT checked = RowOf(child, row); checked != S_OK) return checked;
  if (row == 0) return standard_ ? standard_->accDoDefaultAction(child) : DISP_E_MEMBERNOTFOUND;
  // Rows have no default action, which matches the S_FALSE from get_accDefaultAction.
  return DISP_E_MEMBERNOTFOUND;
}

// Names and values come from the grid's cells and can't be changed through this interface.
HRESULT GridAccessible::put_accName(VARIANT, BSTR) { return E_NOTIMPL; }

HRESULT GridAccessible::put_accValue(VARIANT, BSTR) { return E_NOTIMPL; }

}  // namespace win32
