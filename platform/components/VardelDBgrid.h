#pragma once
// TVardelDBgrid: the data grid of the maker's screens.
//
// Rows are the records of the data source's dataset, numbered as RecNo counts them (from 1).
// The grid reads only the rows it shows, [TopRow, TopRow + RowsShown()), each through the
// dataset's ViewRecord, so calculated fields are computed for those rows alone; what it read
// stays cached until the rows change (a scroll keeps it, a post or re-open drops it). Its
// current row is the dataset's: a move of the dataset scrolls the grid to keep the record in
// view, and a row the user picks moves the dataset.
//
// For the widget set's peer: VisibleRowCount, TopRow/SetTopRow, RowsShown, Row, Columns with
// their titles and widths, CellText(recNo, col), CellColor(recNo, col). The peer reports the
// user through UserSelectRow, UserDblClickRow and UserEditCell.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/DB.h"
#include "vcl/Controls.h"

class TVardelDBgrid;
class TColumn;

class TDBGridColumns {
public:
  explicit TDBGridColumns(TVardelDBgrid* grid) : FGrid(grid) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  TColumn* Items(int i) const;  // EListError when out of range
  TColumn& operator[](int i) const { return *Items(i); }
  // A column of the grid's own; the first one replaces the columns made from the fields.
  TColumn* Add();
  void Clear();
  // Columns made from the dataset's fields, because none was added.
  bool DefaultColumns() const { return FDefault; }

private:
  friend class TVardelDBgrid;
  TVardelDBgrid* FGrid;
  std::vector<std::unique_ptr<TColumn>> FItems;
  bool FDefault = true;
  void BuildDefault(TDataSet* ds);
};

class TColumn {
public:
  explicit TColumn(TVardelDBgrid* grid) : FGrid(grid) {}
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string v);
  // The field of the grid's dataset, or nullptr (closed, or no such field).
  TField* Field() const;
  // The caption of the column: the one set, else the field's display label, else the name.
  std::string Title() const;
  void SetTitle(std::string v);
  // The grid's colour until one is set.
  TColor Color() const;
  void SetColor(TColor v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  // Until one is set, as wide as the title and the field's display width need.
  int Width() const;
  void SetWidth(int v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

private:
  TVardelDBgrid* FGrid;
  std::string FFieldName;
  std::string FTitle;
  bool FHasTitle = false;
  TColor FColor = clWindow;
  bool FHasColor = false;
  bool FReadOnly = false;
  bool FVisible = true;
  int FWidth = 64;
  bool FHasWidth = false;
  TAlignment FAlignment = taLeftJustify;
};

enum TDBGridOption : uint32_t {
  dgEditing = 1 << 0, dgAlwaysShowEditor = 1 << 1, dgTitles = 1 << 2, dgIndicator = 1 << 3,
  dgColumnResize = 1 << 4, dgColLines = 1 << 5, dgRowLines = 1 << 6, dgTabs = 1 << 7,
  dgRowSelect = 1 << 8, dgAlwaysShowSelection = 1 << 9, dgConfirmDelete = 1 << 10,
  dgCancelOnExit = 1 << 11, dgMultiSelect = 1 << 12
};
using TDBGridOptions = uint32_t;

class TVardelDBgrid : public TCustomControl {
public:
  explicit TVardelDBgrid(TComponent* AOwner);
  ~TVardelDBgrid() override;

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const { return FLink.DataSet(); }
  TDBGridColumns& Columns() { return FColumns; }
  const TDBGridColumns& Columns() const { return FColumns; }

  TDBGridOptions Options() const { return FOptions; }
  void SetOptions(TDBGridOptions v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Off: the rows alternate ColorFilaA and ColorFilaB (odd rows A) and the current row shows
  // ColorFoco; on, rows take the column's colour and the current one the highlight.
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool v);
  TColor ColorFilaA() const { return FColorFilaA; }
  void SetColorFilaA(TColor v);
  TColor ColorFilaB() const { return FColorFilaB; }
  void SetColorFilaB(TColor v);
  TColor ColorFoco() const { return FColorFoco; }
  void SetColorFoco(TColor v);
  int DefaultRowHeight() const { return FRowHeight; }
  void SetDefaultRowHeight(int v);

  // Rows that fit under the titles in the grid's height.
  int VisibleRowCount() const;
  // Record number of the first row shown; 0 while the dataset is closed or empty.
  int TopRow() const;
  // Scrolls the view without moving the dataset; kept within the records.
  void SetTopRow(int recNo);
  // Rows shown now: VisibleRowCount, fewer at the end of the records.
  int RowsShown() const;
  // The current row (the dataset's RecNo); 0 when there is none.
  int Row() const;
  // The text of a shown row's cell; col counts Columns(). EInvalidOperation for a row that is
  // not shown, a column out of range gives EListError.
  std::string CellText(int recNo, int col);
  TColor CellColor(int recNo, int col) const;
  // How many rows were read from the dataset (calculated fields computed) so far.
  int RowsRead() const { return FRowsRead; }

  // ---- playing the user ----
  // Clicks row recNo: the dataset moves there.
  bool UserSelectRow(int recNo);
  // Double-clicks row recNo: moves there, then OnDblClick.
  bool UserDblClickRow(int recNo);
  // Types text into a cell of row recNo and leaves it: the value reaches the column's field,
  // when the grid allows editing (dgEditing, not read-only) and neither the column nor the
  // field is read-only. Answers false when the cell could not be edited.
  bool UserEditCell(int recNo, int col, std::string_view text);

protected:
  bool TakesFocusOnClick() const override { return true; }
  void BoundsChanged(bool resized) override;
  // Esc outside a cell's editor cancels the record being edited or inserted.
  void HandleKey(char32_t key) override;

private:
  friend class TColumn;
  friend class TDBGridColumns;
  class TGridDataLink : public TDataLink {
  public:
    explicit TGridDataLink(TVardelDBgrid* g) : FGrid(g) {}

  protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;

  private:
    TVardelDBgrid* FGrid;
  };

  TGridDataLink FLink;
  TDBGridColumns FColumns;
  TDBGridOptions FOptions;
  bool FReadOnly = false;
  bool FDefaultDrawing = true;
  TColor FColorFilaA = clWindow;
  TColor FColorFilaB = clWindow;
  TColor FColorFoco = clHighlight;
  int FRowHeight = 18;
  int FTopRow = 1;
  int FRowsRead = 0;
  // Texts of shown rows other than the current one, by record number.
  std::unordered_map<int, std::vector<std::string>> FCache;

  int RecordCount() const;
  void ScrollToCurrent();
  void ClampTop();
  void DataChanged(bool rowsChanged);
  void ColumnsChanged();
  bool Shown(int recNo) const;
  std::vector<std::string> ReadRow();
  bool CellEditable(int col) const;
};
