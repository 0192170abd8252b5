#pragma once
// Counts the bitmaps that the test program's own code makes with
// CreateCompatibleBitmap and has not deleted, as Windows counts GDI objects; and
// the image lists it makes and has not destroyed.
//
// Under Wine 8, GetGuiResources is a stub (it answers 0), and DeleteObject of a
// bitmap still selected into a DC succeeds and deletes it later, when the DC lets
// go of it, where Windows refuses and the bitmap stays for the life of the
// process. So the counter watches the program's calls through its import table
// (the window's code is linked into the test program) and refuses such a deletion
// as Windows does. One counter at a time, on one thread.

#include "platform/windows_api.h"

#include <commctrl.h>

#include <cstring>
#include <set>

namespace win32test {

// The test program's import table, whose slots the counters below redirect.
class ImportTable {
 public:
  // The slot of `function` imported from `module` by the test program, or nullptr.
  static void** Slot(const char* module, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
      if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), module) != 0) continue;
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
          return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
    return nullptr;
  }

  template <class Fn>
  static void Patch(const char* module, const char* function, Fn counted, Fn& original) {
    void** slot = Slot(module, function);
    if (!slot) return;
    original = reinterpret_cast<Fn>(*slot);
    Write(slot, reinterpret_cast<void*>(counted));
  }

  template <class Fn>
  static void Restore(const char* module, const char* function, Fn original) {
    if (void** slot = Slot(module, function); slot && original) Write(slot, reinterpret_cast<void*>(original));
  }

 private:
  static void Write(void** slot, void* value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
  }
};

class BitmapCounter {
 public:
  BitmapCounter() {
    current_ = this;
    Patch("CreateCompatibleBitmap", &CountedCreateCompatibleBitmap, createBitmap_);
    Patch("CreateCompatibleDC", &CountedCreateCompatibleDC, createDc_);
    Patch("DeleteDC", &CountedDeleteDC, deleteDc_);
    Patch("DeleteObject", &CountedDeleteObject, deleteObject_);
  }
  ~BitmapCounter() {
    Restore("CreateCompatibleBitmap", createBitmap_);
    Restore("CreateCompatibleDC", createDc_);
    Restore("DeleteDC", deleteDc_);
    Restore("DeleteObject", deleteObject_);
    current_ = nullptr;
  }
  BitmapCounter(const BitmapCounter&) = delete;
  BitmapCounter& operator=(const BitmapCounter&) = delete;

  // Bitmaps made while counting and not deleted since.
  int Live() const { return static_cast<int>(bitmaps_.size()); }
  // Whether every call could be watched (the program imports all four).
  bool Watching() const { return createBitmap_ && createDc_ && deleteDc_ && deleteObject_; }

 private:
  using CreateBitmapFn = HBITMAP(WINAPI*)(HDC, int, int);
  using CreateDcFn = HDC(WINAPI*)(HDC);
  using DeleteDcFn = BOOL(WINAPI*)(HDC);
  using DeleteObjectFn = BOOL(WINAPI*)(HGDIOBJ);

  static HBITMAP WINAPI CountedCreateCompatibleBitmap(HDC dc, int width, int height) {
    HBITMAP bitmap = current_->createBitmap_(dc, width, height);
    if (bitmap) current_->bitmaps_.insert(bitmap);
    return bitmap;
  }
  static HDC WINAPI CountedCreateCompatibleDC(HDC dc) {
    HDC made = current_->createDc_(dc);
    if (made) current_->dcs_.insert(made);
    return made;
  }
  static BOOL WINAPI CountedDeleteDC(HDC dc) {
    current_->dcs_.erase(dc);
    return current_->deleteDc_(dc);
  }
  // Windows refuses to delete an object selected into a DC.
  static BOOL WINAPI CountedDeleteObject(HGDIOBJ object) {
    for (HDC dc : current_->dcs_)
      if (GetCurrentObject(dc, OBJ_BITMAP) == object) return FALSE;
    if (!current_->deleteObject_(object)) return FALSE;
    current_->bitmaps_.erase(static_cast<HBITMAP>(object));
    return TRUE;
  }

  template <class Fn>
  static void Patch(const char* function, Fn counted, Fn& original) {
    ImportTable::Patch("gdi32.dll", function, counted, original);
  }
  template <class Fn>
  static void Restore(const char* function, Fn original) {
    ImportTable::Restore("gdi32.dll", function, original);
  }

  static inline BitmapCounter* current_ = nullptr;
  CreateBitmapFn createBitmap_ = nullptr;
  CreateDcFn createDc_ = nullptr;
  DeleteDcFn deleteDc_ = nullptr;
  DeleteObjectFn deleteObject_ = nullptr;
  std::set<HBITMAP> bitmaps_;
  std::set<HDC> dcs_;
};

// Counts the image lists the test program's own code makes with ImageList_Create
// and has not destroyed. One counter at a time, on one thread.
class ImageListCounter {
 public:
  ImageListCounter() {
    current_ = this;
    ImportTable::Patch("comctl32.dll", "ImageList_Create", &CountedCreate, create_);
    ImportTable::Patch("comctl32.dll", "ImageList_Destroy", &CountedDestroy, destroy_);
  }
  ~ImageListCounter() {
    ImportTable::Restore("comctl32.dll", "ImageList_Create", create_);
    ImportTable::Restore("comctl32.dll", "ImageList_Destroy", destroy_);
    current_ = nullptr;
  }
  ImageListCounter(const ImageListCounter&) = delete;
  ImageListCounter& operator=(const ImageListCounter&) = delete;

  int Made() const { return made_; }
  // Image lists made while counting and not destroyed since.
  int Live() const { return static_cast<int>(lists_.size()); }
  bool Watching() const { return create_ && destroy_; }

 private:
  using CreateFn = HIMAGELIST(WINAPI*)(int, int, UINT, int, int);
  using DestroyFn = BOOL(WINAPI*)(HIMAGELIST);

  static HIMAGELIST WINAPI CountedCreate(int width, int height, UINT flags, int initial, int grow) {
    HIMAGELIST list = current_->create_(width, height, flags, initial, grow);
    if (list) {
      current_->lists_.insert(list);
      ++current_->made_;
    }
    return list;
  }
  static BOOL WINAPI CountedDestroy(HIMAGELIST list) {
    current_->lists_.erase(list);
    return current_->destroy_(list);
  }

  static inline ImageListCounter* current_ = nullptr;
  CreateFn create_ = nullptr;
  DestroyFn destroy_ = nullptr;
  std::set<HIMAGELIST> lists_;
  int made_ = 0;
};

}  // namespace win32test
