#pragma once
// TDataSet: the engine every dataset shares. Rows are held in memory, packed; a subclass supplies them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldTypes.h"
#include "db/Fields.h"
#include "rtl/Variants.h"
#include "vcl/Component.h"

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
const char* DataSetStateName(TDataSetState s);

// What a dataset tells its data sources (and they their data links).
enum class TDataEvent {
  deFieldChange,      // a field of the current record changed (the field is given)
  deRecordChange,     // the current record changed as a whole
  deDataSetChange,    // the current record or the rows changed (open, insert, post, cancel...)
  deDataSetScroll,    // moved by MoveBy/Next/Prior (the distance is given)
  deLayoutChange,     // fields were added, removed or reordered
  deUpdateRecord,     // controls are to write what they hold (before a post)
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // the dataset is about to leave the record (before a move or post)
};

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// One column as a fetch answers it.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;  // characters, for text
  bool Required = false;
};

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;

// Rows packed one after another in chunks of an arena: per value a tag byte, then its payload
// (a varint, 8 bytes, or a length and the bytes). Chunks never move, so a row's bytes stay where
// they are; a changed row is packed anew, and the bytes it leaves behind are reclaimed once they
// outweigh the live ones.
struct TPackedRow {
  uint64_t Id;
  const char* Data;  // its values in the arena
};
struct TPackedRows {
  std::vector<TPackedRow> Rows;
  std::vector<std::unique_ptr<char[]>> Chunks;
  size_t ChunkSize = 0, ChunkUsed = 0;  // of the last chunk
  size_t Bytes = 0;    // packed bytes written
  size_t Columns = 0;  // values per row
  size_t Waste = 0;    // packed bytes no row points at
  const char* Append(std::string_view packed);
};

// Takes a fetch's rows as they are stepped and packs each one at once, in the stored form of
// the dataset's fields, so the rows are never held twice. The fetch gives the columns, then for
// every row one value per column in column order, then EndRow.
class TFetchWriter {
public:
  void SetColumns(std::vector<TFieldDef> columns);
  void Put(const Variant& v);
  void PutText(std::string_view text);  // a text value, packed without a copy of its own
  void PutNull();
  void PutInteger(int64_t v);
  void PutFloat(double v);
  void PutDateTime(TDateTime v);
  void EndRow();

private:
  friend class TDataSet;
  TFetchWriter(TDataSet& ds, bool opening) : FDataSet(ds), FOpening(opening) {}
  void Finish();
  // The packed value of the next column's field goes here; nullptr when no field reads it.
  std::string* NextOut(int& slot);
  // Fields of these classes store values of their own type as they come.
  enum TKind : uint8_t { wkOther, wkText, wkSmallint, wkInteger, wkLargeint, wkFloat, wkDateTime };

  TDataSet& FDataSet;
  bool FOpening;
  bool FMadeFields = false;
  bool FHasColumns = false;
  std::vector<TFieldDef> FColumns;
  std::vector<int> FSlotOfColumn;      // -1: a column no field reads
  std::vector<TField*> FFields;        // data fields in stored order
  std::vector<TKind> FKinds;           // per slot
  std::vector<int> FTextSize;          // per slot: a text field's width
  std::vector<std::string> FScratch;   // per slot: the packed value of the row being read
  std::vector<bool> FFilled;
  bool FDirect = false;  // columns and slots in the same order: values packed straight into the row
  std::string FRow;
  size_t FColumn = 0;
  TPackedRows FStore;
};

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  // ---- state ------------------------------------------------------------------------
  TDataSetState State() const { return FState; }
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void SetActive(bool v);
  // An error of OnCalcFields on the first record leaves the dataset open on it and propagates
  // (AfterOpen does not run); an error of the fetch leaves it closed.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // Whether the record in view was changed since the insert or edit began.
  bool Modified() const { return FModified; }
  // A dataset that refuses Insert, Edit and Delete answers false.
  virtual bool CanModify() const { return true; }

  // ---- fields -----------------------------------------------------------------------
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int i) const;
  TField* FindField(std::string_view name) const;  // case-insensitive; nullptr when absent
  TField* FieldByName(std::string_view name) const;  // EDatabaseError naming field and dataset
  // Columns of the last fetch.
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }
  // True while the fields were made from the fetch (no fields declared); they go at Close.
  bool DefaultFields() const { return FDefaultFields; }
  // The data fields in the order of the stored rows' values (while open).
  int DataFieldCount() const { return static_cast<int>(FDataFields.size()); }
  TField* DataFields(int i) const { return FDataFields.at(i); }

  // ---- navigation -------------------------------------------------------------------
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);  // answers how many records it moved
  bool Eof() const;
  bool Bof() const;
  // 1-based position of the record in view; 0 when empty. A record being inserted counts.
  int RecNo() const;
  void SetRecNo(int recNo);
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  // keyFields "A;B"; keyValues a single value or, for several fields, a variant array.
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options = 0);
  // The result fields ("A;B": a variant array) of the first row matching, null when none.
  // Neither moves nor fires events.
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields);
  // Runs fn while the fields read row recNo (1-based, as RecNo counts), its calculated fields
  // computed for it. The current record stays; no scroll events. For grids and reports.
  void ViewRecord(int recNo, const std::function<void()>& fn);

  // ---- editing ----------------------------------------------------------------------
  void Insert();  // the new record goes before the current one
  void Append();  // the new record goes after the last one
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Has the data-aware controls write what they hold into the record.
  void UpdateRecord();
  // Leaves insert or edit: posts a modified record, cancels one that was not.
  void CheckBrowseMode();

  // ---- controls ---------------------------------------------------------------------
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  // OnCalcFields is running: no data field can be written now.
  bool Calculating() const { return FCalculating; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool v) { FAutoCalcFields = v; }

  // ---- events -----------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord;
  // Runs for datasets with calculated or lookup fields, after those were emptied and the lookups
  // resolved; the fields read the record being computed and only calculated fields take values.
  TDataSetNotifyEvent OnCalcFields;

protected:
  // ---- extension points for subclasses ----------------------------------------------
  // Supplies the columns and the rows for Open and Refresh, row by row. The default asks
  // InternalFetch for them all at once.
  virtual void InternalFetchRows(TFetchWriter& out);
  // Supplies the columns and the rows (values in column order) for Open and Refresh.
  virtual void InternalFetch(std::vector<TFieldDef>& columns, std::vector<std::vector<Variant>>& rows);
  // After the rows were dropped by Close.
  virtual void InternalClose() {}
  // A posted insert was stored as row `row`; throwing refuses it (the record stays in insert).
  virtual void RowInserted(int row, const std::vector<Variant>& newValues);
  // A posted edit was stored in row `row`; throwing refuses it (the record stays in edit).
  virtual void RowModified(int row, const std::vector<Variant>& oldValues, const std::vector<Variant>& newValues);
  // Row `row` is about to be deleted (it is still stored); throwing refuses the delete.
  virtual void RowDeleted(int row, const std::vector<Variant>& oldValues);

  // Stored rows, values in DataFields order. The changes below need browse state; they re-read
  // the record in view and tell the controls, without firing dataset events.
  int RowCount() const { return static_cast<int>(FStore.Rows.size()); }
  std::vector<Variant> RowValues(int row) const;
  // An identity that stays with a row while others are inserted or deleted around it.
  uint64_t RowId(int row) const;
  int FindRowById(uint64_t id) const;  // -1 when gone
  // Index of the row in view; -1 when none (empty, or inserting).
  int CurrentRow() const { return FState == TDataSetState::dsInsert ? -1 : FCurRow; }
  void SetRowValues(int row, std::vector<Variant> values);  // e.g. back to the values before a refused change
  void InsertRow(int row, std::vector<Variant> values);     // e.g. a refused delete comes back
  void RemoveRow(int row);                                  // e.g. a cancelled insert goes

private:
  friend class TField;
  friend class TDataSource;
  friend class TFetchWriter;
  struct TRecordBuffer {
    std::vector<Variant> Data;  // data fields, in FDataFields order
    std::vector<Variant> Calc;  // calculated and lookup fields, in FCalcFields order
  };
  using TRow = TPackedRow;
  using TRowStore = TPackedRows;
  // Rows by the values of some data fields, for exact matches: (hash of the values, row),
  // sorted. Built on first use, kept in step with every change of the rows.
  struct TKeyIndex {
    std::vector<int> Slots;
    std::vector<std::pair<uint64_t, int>> Entries;
  };
  using TFieldRefs = std::vector<TField*>;

  // fields
  void AddField(TField* f);
  void RemoveField(TField* f, bool destroying);
  void MoveField(TField* f, int index);
  const Variant& FieldValue(const TField* f) const;
  void SetFieldValue(TField* f, const Variant& v);
  Variant FieldOldValue(const TField* f) const;
  bool FieldCanModify(const TField* f) const;
  bool CalcWritable(const TField* f) const;
  TFieldRefs FieldList(std::string_view names) const;  // "A;B", EDatabaseError for unknown names
  void CreateDefaultFields(const std::vector<TFieldDef>& columns);
  void DestroyDefaultFields();
  void ParkDefaultFields();

  // packed rows
  const char* PackRow(const std::vector<Variant>& values);  // appends to the arena
  void UnpackRow(int row, std::vector<Variant>& out) const;
  Variant StoredValue(int row, int slot) const;
  size_t PackedSize(const char* data) const;
  void Repoint(int row, const char* data);  // the row's old bytes become waste
  void AddRow(int row, const char* data);
  void DropRow(int row);
  void CompactRows();
  void ReleaseRows();  // frees the arena now

  // the current record, read from its row field by field as the fields are read
  void LoadCurrent(int row);
  void MaterializeCurrent();  // every value read, before the row's bytes may go
  void ReadCurrentSlot(int slot);

  // indexes
  TKeyIndex* IndexFor(const TFieldRefs& fields, TLocateOptions options);
  uint64_t RowHash(const char* data, const std::vector<int>& slots) const;
  void IndexInsert(int row);
  void IndexRemove(int row);
  void IndexChange(int row, const char* oldData);

  // records
  void BlankBuffer(TRecordBuffer& buf) const;
  void LoadRow(int row, TRecordBuffer& buf);  // data values and calculated fields
  void CalculateFields(TRecordBuffer& buf);
  Variant LookupValue(TField* f);
  void ShowCurrent(TDataEvent ev, int info = 0);  // read the current row into view, then tell
  void SetPosition(int row);
  int FindRow(const TFieldRefs& fields, const Variant& keyValues, TLocateOptions options);
  bool RowMatches(int row, const TFieldRefs& fields, const std::vector<Variant>& keys,
                  const std::vector<std::string>& texts, TLocateOptions options);
  Variant RowFieldValue(int row, TField* f);

  // operations
  void DoOpen();
  void DoClose();
  void ReplaceRows(TRowStore&& store);
  void BeginInsert(bool append);
  void PostUpdated();  // Post once the controls have written their values
  void SetState(TDataSetState s);
  void Fire(const TDataSetNotifyEvent& e);
  void CheckActive() const;
  void CheckNotCalculating() const;
  void CheckCanModify() const;
  void CheckBrowseState() const;
  bool TearingDown() const;

  // data sources
  void AddDataSource(TDataSource* ds);
  void RemoveDataSource(TDataSource* ds);
  void DataEvent(TDataEvent ev, TField* field = nullptr, int info = 0);

  TDataSetState FState = TDataSetState::dsInactive;
  TFieldRefs FFields;      // in Index order
  TFieldRefs FDataFields;  // stored columns, while open
  TFieldRefs FCalcFields;  // calculated and lookup, while open
  std::vector<TFieldDef> FFieldDefs;
  bool FDefaultFields = false;
  TRowStore FStore;
  std::string FPackBuf;  // a row being packed
  uint64_t FNextRowId = 1;
  int FCurRow = -1;
  bool FBof = true, FEof = true;
  TRecordBuffer FCurrent;
  // While the current record is read lazily: its row's bytes, which values were read, and
  // where each value starts, as far as known.
  mutable const char* FLazyData = nullptr;
  mutable std::vector<uint8_t> FLazyRead;
  mutable std::vector<uint32_t> FLazyStart;
  mutable size_t FLazyKnown = 0;
  std::vector<TKeyIndex> FIndexes;
  std::vector<TField*> FParkedFields;  // fields made by the last fetch, kept for the same columns
  const TRecordBuffer* FActive = &FCurrent;  // what the fields read
  TRecordBuffer* FCalcBuffer = nullptr;      // the record OnCalcFields is computing
  bool FCalculating = false;
  int FInsertRow = -1;       // where a record being inserted goes
  int FRowBeforeInsert = -1;  // the row in view before Insert/Append, for Cancel
  bool FModified = false;
  bool FAutoCalcFields = true;
  bool FDestroyingSelf = false;
  int FDisableCount = 0;
  TDataSetState FDisableState = TDataSetState::dsInactive;
  std::vector<TDataSource*> FDataSources;
};
