/*
 * Keeps the state behind a data grid: its columns, the window of records in view, cell texts and
 * colours, and the user's row and cell actions. The data link passes dataset events to
 * DataChanged, which drops cached rows when their contents may have changed, scrolls the current
 * record into view and asks for a repaint. CellText reads a row on first request and keeps it in
 * FCache, except for the current record. Record numbers start at 1, and ClampTop keeps FTopRow in
 * range.
 */
#include "components/VardelDBgrid.h"

#include <algorithm>

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

// ---- columns ------------------------------------------------------------------------------

TColumn* TDBGridColumns::Items(int i) const {
  if (i < 0 || i >= Count()) throw EListError("Índice de columna fuera de rango (" + IntToStr(i) + ")");
  return FItems[i].get();
}

TColumn* TDBGridColumns::Add() {
  // The first explicit column discards the automatic ones, so pointers to those become invalid.
  // Later calls leave earlier columns at their addresses, as the list holds unique_ptrs.
  if (FDefault) {
    FItems.clear();
    FDefault = false;
  }
  FItems.push_back(std::make_unique<TColumn>(FGrid));
  FGrid->ColumnsChanged();
  return FItems.back().get();
}

void TDBGridColumns::Clear() {
  FItems.clear();
  FDefault = true;
  BuildDefault(FGrid->DataSet());
  FGrid->ColumnsChanged();
}

void TDBGridColumns::BuildDefault(TDataSet* ds) {
  // Dataset events do not undo columns made with Add. In default mode a rebuild replaces the
  // column objects, and pointers taken before it dangle.
  if (!FDefault) return;
  FItems.clear();
  if (!ds || !ds->Active()) return;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField* f = ds->Fields(i);
    if (!f->Visible()) continue;
    auto c = std::make_unique<TColumn>(FGrid);
    c->SetFieldName(f->FieldName());
    FItems.push_back(std::move(c));
  }
}

void TColumn::SetFieldName(std::string v) {
  FFieldName = std::move(v);
  FGrid->ColumnsChanged();
}

TField* TColumn::Field() const {
  TDataSet* ds = FGrid->DataSet();
  if (!ds || FFieldName.empty()) return nullptr;
  // Looked up by name on every call, so no field pointer is kept that could outlive the dataset's
  // fields.
  return ds->FindField(FFieldName);
}

std::string TColumn::Title() const {
  // A title once set wins even when it is empty.
  if (FHasTitle) return FTitle;
  if (TField* f = Field()) return f->DisplayLabel();
  return FFieldName;
}

void TColumn::SetTitle(std::string v) {
  FTitle = std::move(v);
  FHasTitle = true;
  FGrid->Invalidate();
}

TColor TColumn::Color() const { return FHasColor ? FColor : FGrid->Color(); }

void TColumn::SetColor(TColor v) {
  FColor = v;
  FHasColor = true;
  FGrid->Invalidate();
}

void TColumn::SetReadOnly(bool v) { FReadOnly = v; }

void TColumn::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  FGrid->Invalidate();
}

void TColumn::SetWidth(int v) {
  FWidth = std::max(0, v);
  FHasWidth = true;
  FGrid->Invalidate();
}

namespace {
// Characters a field's values take on screen, as the classic display widths count them.
int AnchoCampo(const TField* f) {
  switch (f->DataType()) {
    case TFieldType::ftString: return std::max(1, f->Size());
    case TFieldType::ftSmallint: return 6;
    case TFieldType::ftInteger: return 11;
    case TFieldType::ftFloat: return 10;
    case TFieldType::ftDateTime: return static_cast<int>(FormatSettings.ShortDateFormat.size()) + 9;
    case TFieldType::ftBoolean: return 5;
    default: return 10;
  }
}
}  // namespace

int TColumn::Width() const {
  if (FHasWidth) return FWidth;
  TField* f = Field();
  if (!f) return FWidth;
  TWidgetSet& ws = Application->WidgetSet();
  const int digito = std::max(1, ws.TextExtent(FGrid->Font(), "0").cx);
  const int titulo = ws.TextExtent(FGrid->Font(), Title()).cx;
  // The cell's and the title's margins on either side.
  return std::max(AnchoCampo(f) * digito, titulo) + 10;
}

void TColumn::SetAlignment(TAlignment v) {
  FAlignment = v;
  FGrid->Invalidate();
}

// ---- the data link --------------------------------------------------------------------------

void TVardelDBgrid::TGridDataLink::ActiveChanged() {
  FGrid->FColumns.BuildDefault(DataSet());
  // The top returns to the first row before DataChanged, which moves it on if the current record
  // lies below the first screenful.
  FGrid->FTopRow = 1;
  FGrid->DataChanged(true);
}

void TVardelDBgrid::TGridDataLink::DataSetChanged() { FGrid->DataChanged(true); }

// A move leaves the rows as they are: what was read stays good.
void TVardelDBgrid::TGridDataLink::DataSetScrolled(int) { FGrid->DataChanged(false); }

void TVardelDBgrid::TGridDataLink::LayoutChanged() {
  FGrid->FColumns.BuildDefault(DataSet());
  FGrid->DataChanged(true);
}

// Only the current record changed, and it is never cached.
void TVardelDBgrid::TGridDataLink::RecordChanged(TField*) { FGrid->Invalidate(); }

// ---- the grid ---------------------------------------------------------------------------

TVardelDBgrid::TVardelDBgrid(TComponent* AOwner)
    : TCustomControl(AOwner), FLink(this), FColumns(this),
      FOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
               dgConfirmDelete | dgCancelOnExit) {
  SetBounds(0, 0, 320, 120);
  SetTabStop(true);
}

// Detaching here lets any notification it causes find the grid's members still alive.
TVardelDBgrid::~TVardelDBgrid() { FLink.SetDataSource(nullptr); }

void TVardelDBgrid::SetDataSource(TDataSource* ds) {
  FLink.SetDataSource(ds);
  FColumns.BuildDefault(DataSet());
  DataChanged(true);
}

void TVardelDBgrid::SetOptions(TDBGridOptions v) {
  if (v == FOptions) return;
  FOptions = v;
  ClampTop();
  Invalidate();
}

void TVardelDBgrid::SetReadOnly(bool v) { FReadOnly = v; }

void TVardelDBgrid::SetDefaultDrawing(bool v) {
  FDefaultDrawing = v;
  Invalidate();
}

void TVardelDBgrid::SetColorFilaA(TColor v) {
  FColorFilaA = v;
  Invalidate();
}

void TVardelDBgrid::SetColorFilaB(TColor v) {
  FColorFilaB = v;
  Invalidate();
}

void TVardelDBgrid::SetColorFoco(TColor v) {
  FColorFoco = v;
  Invalidate();
}

void TVardelDBgrid::SetDefaultRowHeight(int v) {
  FRowHeight = std::max(1, v);
  ClampTop();
  Invalidate();
}

int TVardelDBgrid::RecordCount() const {
  TDataSet* ds = DataSet();
  return FLink.Active() && ds ? ds->RecordCount() : 0;
}

int TVardelDBgrid::VisibleRowCount() const {
  // The title takes one row height and a partial row does not count: 120 high with rows of 17
  // gives (120 - 17) / 17 = 6. SetDefaultRowHeight keeps the divisor at 1 or more.
  const int h = ClientHeight() - ((FOptions & dgTitles) ? FRowHeight : 0);
  return std::max(0, h / FRowHeight);
}

int TVardelDBgrid::TopRow() const { return RecordCount() > 0 ? FTopRow : 0; }

int TVardelDBgrid::RowsShown() const {
  const int n = RecordCount();
  if (n == 0) return 0;
  return std::min(VisibleRowCount(), n - FTopRow + 1);
}

int TVardelDBgrid::Row() const {
  TDataSet* ds = DataSet();
  return FLink.Active() && ds && RecordCount() > 0 ? ds->RecNo() : 0;
}

void TVardelDBgrid::SetTopRow(int recNo) {
  FTopRow = recNo;
  ClampTop();
  Invalidate();
}

// As many rows as fit stay filled: the top never runs past the last screenful.
void TVardelDBgrid::ClampTop() {
  const int n = RecordCount();
  // With 100 records and 6 visible the last top is 95, showing 95 to 100; with 3 records it is 1.
  // The outer max also keeps the bounds of std::clamp in order.
  const int last = std::max(1, n - std::max(1, VisibleRowCount()) + 1);
  FTopRow = std::clamp(FTopRow, 1, last);
}

void TVardelDBgrid::ScrollToCurrent() {
  const int cur = Row();
  const int vis = std::max(1, VisibleRowCount());
  if (cur > 0) {
    // Moves no further than needed: with top 5 and 6 rows visible, record 20 gives top 15 and
    // becomes the last row, while record 3 gives top 3.
    if (cur < FTopRow) FTopRow = cur;
    else if (cur >= FTopRow + vis) FTopRow = cur - vis + 1;
  }
  ClampTop();
}

void TVardelDBgrid::DataChanged(bool rowsChanged) {
  if (rowsChanged) FCache.clear();
  ScrollToCurrent();
  Invalidate();
}

void TVardelDBgrid::ColumnsChanged() {
  // Cached rows are indexed by column position, so after a column change they could give wrong
  // cells or be read past their end.
  FCache.clear();
  Invalidate();
}

void TVardelDBgrid::BoundsChanged(bool resized) {
  TCustomControl::BoundsChanged(resized);
  if (resized) ScrollToCurrent();
}

void TVardelDBgrid::HandleKey(char32_t key) {
  TDataSet* ds = DataSet();
  if (key != 27 || !ds || !FLink.Active()) return;
  if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert) ds->Cancel();
}

// On an empty grid TopRow and RowsShown are both 0, so even record 0 is not shown.
bool TVardelDBgrid::Shown(int recNo) const { return recNo >= TopRow() && recNo < TopRow() + RowsShown(); }

std::vector<std::string> TVardelDBgrid::ReadRow() {
  std::vector<std::string> texts;
  texts.reserve(FColumns.Count());
  for (int i = 0; i < FColumns.Count(); ++i) {
    TField* f = FColumns[i].Field();
    texts.push_back(f ? f->DisplayText() : std::string());
  }
  return texts;
}

std::string TVardelDBgrid::CellText(int recNo, int col) {
  TColumn* column = FColumns.Items(col);
  if (!Shown(recNo)) throw EInvalidOperation("La fila " + IntToStr(recNo) + " no está a la vista en la rejilla");
  // The current record is the dataset's own buffer: reading it computes nothing.
  if (recNo == Row()) {
    TField* f = column->Field();
    return f ? f->DisplayText() : std::string();
  }
  auto it = FCache.find(recNo);
  if (it == FCache.end()) {
    std::vector<std::string> texts;
    // The whole row is read at once, so its other cells come from the cache. It is stored after
    // ViewRecord returns, so an exception leaves no half-filled entry.
    DataSet()->ViewRecord(recNo, [&] { texts = ReadRow(); });
    ++FRowsRead;
    it = FCache.emplace(recNo, std::move(texts)).first;
  }
  return it->second[col];
}

TColor TVardelDBgrid::CellColor(int recNo, int col) const {
  const TColumn* column = FColumns.Items(col);
  if (recNo > 0 && recNo == Row()) return FDefaultDrawing ? clHighlight : FColorFoco;
  // A column whose colour differs from the grid's keeps it; the others alternate by record number,
  // starting with FColorFilaA at record 1.
  if (FDefaultDrawing || column->Color() != Color()) return column->Color();
  return recNo % 2 == 1 ? FColorFilaA : FColorFilaB;
}

bool TVardelDBgrid::CellEditable(int col) const {
  const TColumn& c = FColumns[col];
  TField* f = c.Field();
  return (FOptions & dgEditing) && !FReadOnly && !c.ReadOnly() && f && f->FieldKind() == TFieldKind::fkData &&
         !f->ReadOnly() && f->DataSet()->CanModify();
}

bool TVardelDBgrid::UserSelectRow(int recNo) {
  return UserAction([&] {
    DoUserClick();
    // Fetched after DoUserClick, so a change of dataset made there is respected.
    TDataSet* ds = DataSet();
    if (!ds || !FLink.Active()) return;
    if (recNo != ds->RecNo()) ds->SetRecNo(recNo);
  });
}

bool TVardelDBgrid::UserDblClickRow(int recNo) {
  return UserAction([&] {
    DoUserClick();
    TDataSet* ds = DataSet();
    // The move comes first, so the double-click handler finds the clicked row current.
    if (ds && FLink.Active() && recNo != ds->RecNo()) ds->SetRecNo(recNo);
    DoUserDblClick();
  });
}

bool TVardelDBgrid::UserEditCell(int recNo, int col, std::string_view text) {
  bool written = false;
  const bool ran = UserAction([&] {
    DoUserClick();
    TDataSet* ds = DataSet();
    if (!ds || !FLink.Active()) return;
    if (recNo != ds->RecNo()) ds->SetRecNo(recNo);
    if (!CellEditable(col)) return;
    TField* f = FColumns[col].Field();
    f->Coerce(Variant(text));  // text the field cannot take starts no edit
    // A record already in edit or insert is written to directly. Otherwise an edit starts only if
    // the data source has AutoEdit; without it the call returns false. The change is not posted
    // here.
    if (ds->State() == TDataSetState::dsBrowse) {
      if (!DataSource()->AutoEdit()) return;
      ds->Edit();
    }
    f->SetAsString(text);
    written = true;
  });
  return ran && written;
}
