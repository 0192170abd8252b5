#pragma once
// StringGrid1 for screen readers, through Microsoft Active Accessibility: the grid
// is a table (ROLE_SYSTEM_TABLE) whose children are its data rows, simple elements
// with child id = row (ROLE_SYSTEM_ROW). A row's name is the texts of its cells
// from the project name to the save count, its description its status text; its
// state says whether it is selected, focused or scrolled out of view. The grid
// itself answers as the system's standard object does (name from the window
// text, place, parent, focus), except for its role and children.
//
// Ownership: the grid creates the object on the first WM_GETOBJECT and holds one
// reference; clients may hold others and outlive the window. The grid calls
// Disconnect when its window is destroyed; every call after that fails with
// CO_E_OBJNOTCONNECTED. Calls come on the grid's thread only.

#include "platform/windows_api.h"

#include <oleacc.h>

#include <atomic>
#include <string>

#include "history/history_grid.h"

namespace win32 {

// What the accessible object asks of the grid. Rows are the grid's rows: row 0
// holds the headers, data rows start at 1.
class AccessibleRows {
 public:
  virtual int RowCount() const = 0;  // the header row included
  virtual int ColumnCount() const = 0;
  virtual std::wstring CellText(int col, int row) const = 0;
  virtual int CurrentRow() const = 0;
  virtual void SelectedRows(int& first, int& last) const = 0;  // the highlighted rows
  // The row's visible part in client coordinates; false when it is out of view.
  virtual bool RowBounds(int row, RECT& client) const = 0;
  virtual int DataRowAt(POINT client) const = 0;  // the data row under the point, or -1
  // Makes the row current as a click does (its owner may refuse); true when it is.
  virtual bool SelectRow(int row) = 0;

 protected:
  ~AccessibleRows() = default;
};

// The column whose text is a row's description; the columns before it (from 1)
// make its name.
inline constexpr int kAccessibleStatusColumn = history::ColStatus;

class GridAccessible final : public IAccessible {
 public:
  // One reference, the caller's.
  GridAccessible(HWND grid, AccessibleRows& rows);
  GridAccessible(const GridAccessible&) = delete;
  GridAccessible& operator=(const GridAccessible&) = delete;

  void Disconnect();

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: not offered (clients call IAccessible directly).
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

 private:
  ~GridAccessible();
  // The row a child id names (0 for the grid itself), or why there is none.
  HRESULT RowOf(const VARIANT& child, int& row) const;
  bool Connected() const { return rows_ != nullptr; }

  std::atomic<ULONG> references_{1};
  HWND grid_;
  AccessibleRows* rows_;
  IAccessible* standard_ = nullptr;  // the system's object for the grid's window
};

}  // namespace win32
