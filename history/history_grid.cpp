#include "history/history_grid.h"

#include <algorithm>
#include <string>

namespace history {

const std::array<ColumnInfo, kColumnCount>& Columns() {
  static const std::array<ColumnInfo, kColumnCount> columns = {{
      {u"No.", 50},
      {u"プロジェクト名", 300},
      {u"作成年月日", 150},
      {u"project情報", 300},
      {u"保存先フォルダ", 300},
      {u"LOT番号", 100},
      {u"保存回数", 80},
      {u"状態", 200},
  }};
  return columns;
}

namespace {

constexpr uint32_t kEmptyRow = 0xFFFFFFFF;  // a row of empty cells, stored nowhere
constexpr uint32_t kOwnBlock = 0x80000000;  // a row too long for a chunk: the index of its own block
constexpr int kChunkBits = 16;
constexpr size_t kChunkUnits = size_t{1} << kChunkBits;  // 128 KiB
constexpr int kRowsPerBlock = 16;                       // rows that share a revision mark
constexpr char16_t kLongLength = 0x8000;                // a length of two units

// Row 0 (the headers) is a block of its own, the other rows share blocks.
size_t BlockOf(int row) { return row == 0 ? 0 : 1 + static_cast<size_t>(row - 1) / kRowsPerBlock; }
int FirstRowOf(size_t block) { return block == 0 ? 0 : 1 + static_cast<int>(block - 1) * kRowsPerBlock; }

size_t EncodedSize(TextView text) { return (text.size() < kLongLength ? 1 : 2) + text.size() + 1; }

void AppendEncoded(TextView text, std::u16string& out) {
  if (text.size() < kLongLength) {
    out.push_back(static_cast<char16_t>(text.size()));
  } else {
    out.push_back(static_cast<char16_t>(kLongLength | (text.size() >> 16)));
    out.push_back(static_cast<char16_t>(text.size() & 0xFFFF));
  }
  out.append(text);
  out.push_back(u'\0');
}

// The cell at `at`; moves `at` to the next cell.
TextView NextCell(const char16_t*& at) {
  size_t length = *at++;
  if (length & kLongLength) length = (length & ~size_t{kLongLength}) << 16 | *at++;
  const TextView text(at, length);
  at += length + 1;
  return text;
}

// The row's encoding, in a buffer reused from call to call.
const std::u16string& Encoded(const std::array<TextView, kColumnCount>& cells) {
  thread_local std::u16string encoded;
  encoded.clear();
  for (TextView cell : cells) AppendEncoded(cell, encoded);
  return encoded;
}

}  // namespace

// The cells' texts, row by row: a row is its eight cells one after another, each as
// its length (one unit, or two from 0x8000 on), its text and a zero unit. Rows are
// added in chunks that never move, so a text handed out stays where it is; the row
// added last in the last chunk may be rewritten where it stands. A row longer than a
// chunk gets a block of its own.
class HistoryGrid::Arena {
 public:
  uint32_t Add(std::u16string_view row) {
    if (row.size() > kChunkUnits) {
      own_.emplace_back(new char16_t[row.size()]);
      std::copy(row.begin(), row.end(), own_.back().get());
      return kOwnBlock | static_cast<uint32_t>(own_.size() - 1);
    }
    if (chunks_.empty() || used_ + row.size() > kChunkUnits) {
      chunks_.emplace_back(new char16_t[kChunkUnits]);  // left uninitialised: untouched pages cost nothing
      used_ = 0;
    }
    const uint32_t ref = static_cast<uint32_t>((chunks_.size() - 1) << kChunkBits | used_);
    std::copy(row.begin(), row.end(), chunks_.back().get() + used_);
    used_ += row.size();
    return ref;
  }

  // Rewrites the row added last where it stands, when it is `ref` and the new
  // encoding fits in its chunk.
  bool Rewrite(uint32_t ref, size_t oldSize, std::u16string_view row) {
    if (ref & kOwnBlock || (ref >> kChunkBits) != chunks_.size() - 1) return false;
    const size_t at = ref & (kChunkUnits - 1);
    if (at + oldSize != used_ || at + row.size() > kChunkUnits) return false;
    std::copy(row.begin(), row.end(), chunks_.back().get() + at);
    used_ = at + row.size();
    return true;
  }

  char16_t* Row(uint32_t ref) const {
    if (ref & kOwnBlock) return own_[ref & ~kOwnBlock].get();
    return chunks_[ref >> kChunkBits].get() + (ref & (kChunkUnits - 1));
  }

 private:
  std::vector<std::unique_ptr<char16_t[]>> chunks_;
  size_t used_ = 0;  // units used in the last chunk
  std::vector<std::unique_ptr<char16_t[]>> own_;
};

HistoryGrid::HistoryGrid() : arena_(std::make_unique<Arena>()) { SetRowCount(kInitialRowCount); }

HistoryGrid::~HistoryGrid() = default;

void HistoryGrid::SetRowCount(int rows) {
  if (rows < 2) rows = 2;
  const bool halved = static_cast<size_t>(rows) * 2 <= rows_.size();
  rows_.resize(static_cast<size_t>(rows), kEmptyRow);
  cleared_.resize(static_cast<size_t>(rows), false);
  blockRevision_.resize(BlockOf(rows - 1) + 1, 0);
  if (halved) Compact();
  ++revision_;
}

TextView HistoryGrid::Cell(int col, int row) const {
  if (col < 0 || col >= kColumnCount || row < 0 || row >= RowCount()) return u"";
  const uint32_t ref = rows_[static_cast<size_t>(row)];
  if (ref == kEmptyRow || (col > 0 && cleared_[static_cast<size_t>(row)])) return u"";
  const char16_t* at = arena_->Row(ref);
  for (int skipped = 0; skipped < col; ++skipped) NextCell(at);
  return NextCell(at);
}

void HistoryGrid::SetCell(int col, int row, TextView value) {
  if (col < 0 || col >= kColumnCount || row < 0 || row >= RowCount()) return;
  std::array<TextView, kColumnCount> cells;
  for (int c = 0; c < kColumnCount; ++c) cells[static_cast<size_t>(c)] = Cell(c, row);
  TextView& cell = cells[static_cast<size_t>(col)];
  if (rows_[static_cast<size_t>(row)] != kEmptyRow && cell.size() == value.size()) {
    std::char_traits<char16_t>::move(const_cast<char16_t*>(cell.data()), value.data(), value.size());
  } else {
    cell = value;
    StoreRow(row, cells);
  }
  MarkWritten(row);
}

// The row's cells are encoded afresh (copying them out of the arena first), then
// written where the row stands when it was added last, else added anew; the old
// encoding stays unused until Clear.
void HistoryGrid::StoreRow(int row, const std::array<TextView, kColumnCount>& cells) {
  uint32_t& ref = rows_[static_cast<size_t>(row)];
  if (std::all_of(cells.begin(), cells.end(), [](TextView cell) { return cell.empty(); })) {
    ref = kEmptyRow;
    return;
  }
  cleared_[static_cast<size_t>(row)] = false;
  const std::u16string& encoded = Encoded(cells);
  if (ref != kEmptyRow) {
    const char16_t* at = arena_->Row(ref);
    size_t oldSize = 0;
    for (int c = 0; c < kColumnCount; ++c) oldSize += EncodedSize(NextCell(at));
    if (arena_->Rewrite(ref, oldSize, encoded)) return;
  }
  ref = arena_->Add(encoded);
}

void HistoryGrid::MarkWritten(int row) { blockRevision_[BlockOf(row)] = ++revision_; }

// Only marks the rows: their cells from column 1 on read as empty from now on,
// and their storage goes when the grid is next made smaller.
void HistoryGrid::Clear() {
  for (size_t row = 1; row < rows_.size(); ++row) cleared_[row] = rows_[row] != kEmptyRow;
  ++revision_;
  std::fill(blockRevision_.begin(), blockRevision_.end(), revision_);
}

// The rows as they read move to a fresh arena; what cleared or dropped rows and
// rewritten cells left behind goes.
void HistoryGrid::Compact() {
  auto fresh = std::make_unique<Arena>();
  std::vector<uint32_t> refs(rows_.size(), kEmptyRow);
  std::array<TextView, kColumnCount> cells;
  for (int row = 0; row < RowCount(); ++row) {
    for (int c = 0; c < kColumnCount; ++c) cells[static_cast<size_t>(c)] = Cell(c, row);
    if (std::any_of(cells.begin(), cells.end(), [](TextView cell) { return !cell.empty(); }))
      refs[static_cast<size_t>(row)] = fresh->Add(Encoded(cells));
  }
  arena_ = std::move(fresh);
  rows_ = std::move(refs);
  std::fill(cleared_.begin(), cleared_.end(), false);
}

RowRange HistoryGrid::RowsWrittenSince(uint64_t revision) const {
  RowRange range;
  for (size_t block = 0; block < blockRevision_.size(); ++block) {
    if (blockRevision_[block] <= revision) continue;
    if (range.empty()) range.first = FirstRowOf(block);
    range.last = std::min(FirstRowOf(block + 1), RowCount()) - 1;
  }
  return range;
}

RowColour ColourForStatus(TextView status) {
  RowColour colour = RowColour::Normal;
  if (status == StatusNoDestination)
    colour = RowColour::NoDestination;
  else if (status == StatusNoSerialFolder)
    colour = RowColour::NoSerialFolder;
  else if (status == StatusNoSerialInfo || status == StatusSerialInfoUnreadable)
    colour = RowColour::NoSerialInfo;
  else if (status == StatusRecordCutShort)
    colour = RowColour::NoDestination;
  if (status == StatusNoSerialFiles) colour = RowColour::NoSerialFiles;
  return colour;
}

Rgb ColourRgb(RowColour colour) {
  switch (colour) {
    case RowColour::NoDestination: return {255, 0, 0};
    case RowColour::NoSerialFolder: return {255, 151, 0};
    case RowColour::NoSerialInfo: return {160, 160, 0};
    case RowColour::NoSerialFiles: return {255, 204, 0};
    case RowColour::Normal: break;
  }
  return {-1, -1, -1};
}

bool CellTakesStatusColour(int col, int row) { return col >= 1 && row >= 1; }

}  // namespace history
