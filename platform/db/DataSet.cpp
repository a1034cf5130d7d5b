#include "db/DataSet.h"

#include <algorithm>

#include "db/DataSource.h"

namespace {

const char* const kClosed = "No se puede realizar esta operación en un conjunto de datos cerrado";
const char* const kOpen = "No se puede realizar esta operación en un conjunto de datos abierto";
const char* const kNotEditing = "El conjunto de datos no está en modo de edición o inserción";
const char* const kNotBrowsing = "El conjunto de datos no está en modo de consulta";
const char* const kEmpty = "No se puede realizar esta operación en un conjunto de datos vacío";
const char* const kReadOnly = "No se puede modificar un conjunto de datos de solo lectura";
const char* const kCalculating = "No se puede realizar esta operación mientras se calculan los campos";

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string name = Trim(names.substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    start = end + 1;
  }
  return out;
}

// Restores a value when the scope ends, whatever way it ends.
template <class T>
class TRestore {
public:
  TRestore(T& ref, T value) : FRef(ref), FSaved(ref) { ref = value; }
  ~TRestore() { FRef = FSaved; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FRef;
  T FSaved;
};

}  // namespace

const char* DataSetStateName(TDataSetState s) {
  switch (s) {
    case TDataSetState::dsInactive: return "inactive";
    case TDataSetState::dsBrowse: return "browse";
    case TDataSetState::dsEdit: return "edit";
    case TDataSetState::dsInsert: return "insert";
  }
  return "?";
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  FDestroyingSelf = true;
  if (Active()) DoClose();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  // Fields go with their dataset, whoever owns them.
  while (!FFields.empty()) {
    TField* f = FFields.back();
    FFields.pop_back();
    f->FDataSet = nullptr;
    delete f;
  }
}

// ---- checks and events ----------------------------------------------------------------------

bool TDataSet::TearingDown() const {
  if (FDestroyingSelf) return true;
  for (const TComponent* c = Owner(); c; c = c->Owner())
    if (c->Destroying()) return true;
  return false;
}

void TDataSet::Fire(const TDataSetNotifyEvent& e) {
  // Handlers of an owner being freed may reach components already gone.
  if (e && !TearingDown()) e(this);
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(kClosed, this);
}

void TDataSet::CheckNotCalculating() const {
  if (FCalculating) DatabaseError(kCalculating, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(kReadOnly, this);
}

void TDataSet::CheckBrowseState() const {
  CheckActive();
  CheckNotCalculating();
  if (FState != TDataSetState::dsBrowse) DatabaseError(kNotBrowsing, this);
}

void TDataSet::SetState(TDataSetState s) {
  if (FState == s) return;
  FState = s;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::DataEvent(TDataEvent ev, TField* field, int info) {
  if (FDisableCount > 0) return;
  const auto sources = FDataSources;
  for (TDataSource* ds : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end()) ds->DataEvent(ev, field, info);
}

void TDataSet::AddDataSource(TDataSource* ds) {
  if (std::find(FDataSources.begin(), FDataSources.end(), ds) == FDataSources.end()) FDataSources.push_back(ds);
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), ds), FDataSources.end());
}

void TDataSet::DisableControls() {
  if (FDisableCount++ == 0) FDisableState = FState;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState);
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive)
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- fields ---------------------------------------------------------------------------------

TField* TDataSet::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) DatabaseError("Índice de campo fuera de rango: " + IntToStr(i), this);
  return FFields[i];
}

TField* TDataSet::FindField(std::string_view name) const {
  for (TField* f : FFields)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) DatabaseError("Campo '" + std::string(name) + "' no encontrado", this);
  return f;
}

TDataSet::TFieldRefs TDataSet::FieldList(std::string_view names) const {
  TFieldRefs out;
  for (const std::string& n : SplitNames(names)) out.push_back(FieldByName(n));
  if (out.empty()) DatabaseError("No se indicó ningún campo", this);
  return out;
}

void TDataSet::AddField(TField* f) {
  if (Active()) DatabaseError(kOpen, this);
  if (!f->FieldName().empty() && FindField(f->FieldName()))
    DatabaseError("Nombre de campo duplicado '" + f->FieldName() + "'", this);
  FFields.push_back(f);
  f->FDataSet = this;
}

void TDataSet::RemoveField(TField* f, bool destroying) {
  if (Active() && !destroying) DatabaseError(kOpen, this);
  FFields.erase(std::remove(FFields.begin(), FFields.end(), f), FFields.end());
  f->FDataSet = nullptr;
  f->FSlot = -1;
  // The rows cannot keep a column whose field is gone.
  if (Active()) {
    FDataFields.erase(std::remove(FDataFields.begin(), FDataFields.end(), f), FDataFields.end());
    FCalcFields.erase(std::remove(FCalcFields.begin(), FCalcFields.end(), f), FCalcFields.end());
    DoClose();
  }
}

void TDataSet::MoveField(TField* f, int index) {
  auto it = std::find(FFields.begin(), FFields.end(), f);
  if (it == FFields.end()) return;
  FFields.erase(it);
  index = std::clamp(index, 0, FieldCount());
  FFields.insert(FFields.begin() + index, f);
  if (Active()) DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::CreateDefaultFields(const std::vector<TFieldDef>& columns) {
  for (const TFieldDef& c : columns) {
    TField* f = CreateField(c.DataType, this);
    std::string name = c.Name;
    for (int n = 1; FindField(name); ++n) name = c.Name + "_" + IntToStr(n);
    f->FFieldName = name;
    if (f->DataType() == TFieldType::ftString) f->FSize = c.Size;
    f->FRequired = c.Required;
    AddField(f);
  }
  FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields() {
  auto fields = std::move(FFields);
  FFields.clear();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    (*it)->FDataSet = nullptr;
    delete *it;
  }
  FDefaultFields = false;
}

std::vector<std::vector<Variant>> TDataSet::MapRows(const std::vector<TFieldDef>& columns,
                                                    const std::vector<std::vector<Variant>>& rows,
                                                    const TFieldRefs& fields) const {
  std::vector<int> column(fields.size(), -1);
  for (size_t i = 0; i < fields.size(); ++i) {
    for (size_t c = 0; c < columns.size(); ++c)
      if (SameText(columns[c].Name, fields[i]->FieldName())) {
        column[i] = static_cast<int>(c);
        break;
      }
    if (column[i] < 0) DatabaseError("Campo '" + fields[i]->FieldName() + "' no encontrado", this);
  }
  std::vector<std::vector<Variant>> out;
  out.reserve(rows.size());
  const Variant null = Variant::Null();
  for (const auto& row : rows) {
    std::vector<Variant> values(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto c = static_cast<size_t>(column[i]);
      values[i] = fields[i]->Coerce(c < row.size() ? row[c] : null);
    }
    out.push_back(std::move(values));
  }
  return out;
}

void TDataSet::ReplaceRows(std::vector<std::vector<Variant>>&& rows) {
  FRows.clear();
  FRows.reserve(rows.size());
  for (auto& r : rows) FRows.push_back(TRow{FNextRowId++, std::move(r)});
}

const Variant& TDataSet::FieldValue(const TField* f) const {
  CheckActive();
  const TRecordBuffer& b = *FActive;
  if (f->FSlot < 0) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", this);
  return f->FFieldKind == TFieldKind::fkData ? b.Data[f->FSlot] : b.Calc[f->FSlot];
}

bool TDataSet::FieldCanModify(const TField* f) const {
  if (!Active() || f->FSlot < 0) return false;
  if (f->FFieldKind != TFieldKind::fkData) return FCalculating && FActive == FCalcBuffer;
  return !FCalculating && IsEditing(FState) && FActive == &FCurrent && !f->ReadOnly();
}

void TDataSet::SetFieldValue(TField* f, const Variant& v) {
  CheckActive();
  if (f->FSlot < 0) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", this);
  if (f->FFieldKind != TFieldKind::fkData) {
    // Calculated values belong to OnCalcFields; anything else would be overwritten anyway.
    if (!FCalculating || FActive != FCalcBuffer)
      DatabaseError("El campo '" + f->DisplayName() + "' no se puede modificar", this);
    FCalcBuffer->Calc[f->FSlot] = f->Coerce(v);
    return;
  }
  if (FCalculating) DatabaseError(kCalculating, this);
  if (!IsEditing(FState) || FActive != &FCurrent) DatabaseError(kNotEditing, this);
  if (f->ReadOnly()) DatabaseError("El campo '" + f->DisplayName() + "' no se puede modificar", this);
  Variant stored = f->Coerce(v);  // a conversion error leaves the record as it was
  FCurrent.Data[f->FSlot] = std::move(stored);
  FModified = true;
  if (FAutoCalcFields) {
    try {
      CalculateFields(FCurrent);
    } catch (...) {
      DataEvent(TDataEvent::deFieldChange, f);
      throw;
    }
  }
  DataEvent(TDataEvent::deFieldChange, f);
  if (f->OnChange) f->OnChange(f);
}

Variant TDataSet::FieldOldValue(const TField* f) const {
  const Variant& cur = FieldValue(f);
  if (f->FFieldKind == TFieldKind::fkData && FActive == &FCurrent) {
    if (FState == TDataSetState::dsInsert) return Variant::Null();
    if (FState == TDataSetState::dsEdit) {
      const Variant& old = FRows[FCurRow].Values[f->FSlot];
      return old.IsEmptyOrNull() ? Variant::Null() : old;
    }
  }
  return cur.IsEmptyOrNull() ? Variant::Null() : cur;
}

// ---- records --------------------------------------------------------------------------------

void TDataSet::BlankBuffer(TRecordBuffer& buf) const {
  buf.Data.assign(FDataFields.size(), Variant::Null());
  buf.Calc.assign(FCalcFields.size(), Variant::Null());
}

void TDataSet::LoadRow(int row, TRecordBuffer& buf) {
  buf.Data = FRows[row].Values;
  buf.Calc.assign(FCalcFields.size(), Variant::Null());
  CalculateFields(buf);
}

void TDataSet::CalculateFields(TRecordBuffer& buf) {
  if (FCalcFields.empty() || FCalculating) return;
  for (Variant& v : buf.Calc) v = Variant::Null();
  TRestore<bool> calculating(FCalculating, true);
  TRestore<const TRecordBuffer*> active(FActive, &buf);
  TRestore<TRecordBuffer*> target(FCalcBuffer, &buf);
  for (TField* f : FCalcFields)
    if (f->FFieldKind == TFieldKind::fkLookup) buf.Calc[f->FSlot] = f->Coerce(LookupValue(f));
  Fire(OnCalcFields);
}

Variant TDataSet::LookupValue(TField* f) {
  TDataSet* source = f->FLookupDataSet;
  if (!source || !source->Active() || f->FKeyFields.empty()) return Variant::Null();
  const TFieldRefs keys = FieldList(f->FKeyFields);
  std::vector<Variant> values;
  for (TField* k : keys) {
    Variant v = k->Value();
    if (v.IsNull()) return Variant::Null();
    values.push_back(std::move(v));
  }
  return source->Lookup(f->FLookupKeyFields, values.size() == 1 ? values[0] : Variant(std::move(values)),
                        f->FLookupResultField);
}

void TDataSet::ShowCurrent(TDataEvent ev, int info) {
  // The controls hear about the move even when the calculation fails.
  try {
    if (FCurRow >= 0) LoadRow(FCurRow, FCurrent);
    else BlankBuffer(FCurrent);
  } catch (...) {
    DataEvent(ev, nullptr, info);
    throw;
  }
  DataEvent(ev, nullptr, info);
}

void TDataSet::SetPosition(int row) {
  FCurRow = row;
  FBof = FEof = FRows.empty();
}

Variant TDataSet::RowFieldValue(int row, TField* f) {
  if (f->FFieldKind == TFieldKind::fkData) return FRows[row].Values[f->FSlot];
  if (row == FCurRow && FState == TDataSetState::dsBrowse) return FCurrent.Calc[f->FSlot];
  TRecordBuffer tmp;
  LoadRow(row, tmp);
  return tmp.Calc[f->FSlot];
}

bool TDataSet::RowMatches(int row, const TFieldRefs& fields, const std::vector<Variant>& keys, TLocateOptions options) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const Variant v = RowFieldValue(row, fields[i]);
    const Variant& key = keys[i];
    if (key.IsEmptyOrNull()) {
      if (!v.IsEmptyOrNull()) return false;
      continue;
    }
    if (v.IsEmptyOrNull()) return false;
    if (fields[i]->DataType() == TFieldType::ftString) {
      std::string a = v.AsString();
      const std::string b = key.AsString();
      if (options & loPartialKey) {
        if (a.size() < b.size()) return false;
        a.resize(b.size());
      }
      const int cmp = (options & loCaseInsensitive) ? CompareText(a, b) : CompareStr(a, b);
      if (cmp != 0) return false;
    } else if (v != key) {
      return false;
    }
  }
  return true;
}

int TDataSet::FindRow(const TFieldRefs& fields, const Variant& keyValues, TLocateOptions options) {
  std::vector<Variant> keys;
  if (fields.size() == 1) {
    keys.push_back(keyValues.IsArray() && keyValues.ArrayLength() == 1 ? keyValues[0] : keyValues);
  } else {
    if (!keyValues.IsArray() || keyValues.ArrayLength() != static_cast<int>(fields.size()))
      DatabaseError("Se esperaban " + IntToStr(static_cast<int64_t>(fields.size())) + " valores de búsqueda", this);
    for (int i = 0; i < keyValues.ArrayLength(); ++i) keys.push_back(keyValues[i]);
  }
  // Keys take the field's type once, so rows compare by value.
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].IsEmptyOrNull()) keys[i] = Variant::Null();
    else if (fields[i]->DataType() == TFieldType::ftString) keys[i] = Variant(keys[i].AsString());
    else keys[i] = fields[i]->Coerce(keys[i]);
  }
  for (int r = 0; r < RowCount(); ++r)
    if (RowMatches(r, fields, keys, options)) return r;
  return -1;
}

// ---- open and close -------------------------------------------------------------------------

void TDataSet::SetActive(bool v) {
  if (v == Active()) return;
  if (v) DoOpen();
  else {
    CheckNotCalculating();
    DoClose();
  }
}

void TDataSet::DoOpen() {
  Fire(BeforeOpen);
  std::vector<TFieldDef> columns;
  std::vector<std::vector<Variant>> rows;
  InternalFetch(columns, rows);
  const bool made = FFields.empty();
  if (made) CreateDefaultFields(columns);
  TFieldRefs data, calc;
  for (TField* f : FFields) (f->FFieldKind == TFieldKind::fkData ? data : calc).push_back(f);
  std::vector<std::vector<Variant>> stored;
  try {
    stored = MapRows(columns, rows, data);
  } catch (...) {
    if (made) DestroyDefaultFields();
    throw;
  }
  for (size_t i = 0; i < data.size(); ++i) data[i]->FSlot = static_cast<int>(i);
  for (size_t i = 0; i < calc.size(); ++i) calc[i]->FSlot = static_cast<int>(i);
  FDataFields = std::move(data);
  FCalcFields = std::move(calc);
  FFieldDefs = std::move(columns);
  ReplaceRows(std::move(stored));
  FState = TDataSetState::dsBrowse;
  FModified = false;
  FInsertRow = -1;
  SetPosition(FRows.empty() ? -1 : 0);
  FBof = true;
  try {
    if (FCurRow >= 0) LoadRow(FCurRow, FCurrent);
    else BlankBuffer(FCurrent);
  } catch (...) {
    DataEvent(TDataEvent::deUpdateState);
    throw;
  }
  DataEvent(TDataEvent::deUpdateState);
  Fire(AfterOpen);
  if (Active() && RecordCount() > 0) Fire(AfterScroll);
}

void TDataSet::DoClose() {
  Fire(BeforeClose);
  FState = TDataSetState::dsInactive;
  FModified = false;
  FRows.clear();
  FInsertRow = FRowBeforeInsert = -1;
  SetPosition(-1);
  FCurrent = TRecordBuffer{};
  FActive = &FCurrent;
  DataEvent(TDataEvent::deUpdateState);
  InternalClose();
  for (TField* f : FFields) f->FSlot = -1;
  FDataFields.clear();
  FCalcFields.clear();
  if (FDefaultFields) DestroyDefaultFields();
  Fire(AfterClose);
}

// ---- navigation -----------------------------------------------------------------------------

bool TDataSet::Eof() const {
  CheckActive();
  return FState != TDataSetState::dsInsert && FEof;
}

bool TDataSet::Bof() const {
  CheckActive();
  return FState != TDataSetState::dsInsert && FBof;
}

int TDataSet::RecNo() const {
  CheckActive();
  return (FState == TDataSetState::dsInsert ? FInsertRow : FCurRow) + 1;
}

int TDataSet::RecordCount() const {
  CheckActive();
  return RowCount() + (FState == TDataSetState::dsInsert ? 1 : 0);
}

void TDataSet::First() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  SetPosition(FRows.empty() ? -1 : 0);
  FBof = true;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  Fire(BeforeScroll);
  SetPosition(RowCount() - 1);
  FEof = true;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  if (!((distance > 0 && !FEof) || (distance < 0 && !FBof))) return 0;
  FBof = FEof = false;
  int target = FCurRow + distance;
  if (target > RowCount() - 1) {
    target = RowCount() - 1;
    FEof = true;
  }
  if (target < 0) {
    target = 0;
    FBof = true;
  }
  const int moved = target - FCurRow;
  FCurRow = target;
  if (moved != 0) ShowCurrent(TDataEvent::deDataSetScroll, moved);
  else DataEvent(TDataEvent::deDataSetScroll, nullptr, 0);
  Fire(AfterScroll);
  return moved;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  if (recNo < 1 || recNo > RowCount()) DatabaseError("Registro " + IntToStr(recNo) + " fuera de rango", this);
  Fire(BeforeScroll);
  FCurRow = recNo - 1;
  FBof = FEof = false;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const TFieldRefs fields = FieldList(keyFields);
  Fire(BeforeScroll);
  const int row = FindRow(fields, keyValues, options);
  if (row < 0) return false;
  FCurRow = row;
  FBof = FEof = false;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
  return true;
}

Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  CheckActive();
  const TFieldRefs keys = FieldList(keyFields);
  const TFieldRefs results = FieldList(resultFields);
  const int row = FindRow(keys, keyValues, 0);
  if (row < 0) return Variant::Null();
  std::vector<Variant> values;
  for (TField* f : results) {
    Variant v = RowFieldValue(row, f);
    values.push_back(v.IsEmptyOrNull() ? Variant::Null() : std::move(v));
  }
  return values.size() == 1 ? values[0] : Variant(std::move(values));
}

void TDataSet::ViewRecord(int recNo, const std::function<void()>& fn) {
  CheckActive();
  if (recNo < 1 || recNo > RecordCount()) DatabaseError("Registro " + IntToStr(recNo) + " fuera de rango", this);
  const int index = recNo - 1;
  TRecordBuffer tmp;
  const TRecordBuffer* buf = &tmp;
  if (FState == TDataSetState::dsInsert) {
    if (index == FInsertRow) buf = &FCurrent;
    else LoadRow(index < FInsertRow ? index : index - 1, tmp);
  } else if (index == FCurRow) {
    buf = &FCurrent;
  } else {
    LoadRow(index, tmp);
  }
  TRestore<const TRecordBuffer*> active(FActive, buf);
  fn();
}

// ---- editing --------------------------------------------------------------------------------

void TDataSet::UpdateRecord() {
  CheckActive();
  if (!IsEditing(FState)) DatabaseError(kNotEditing, this);
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  CheckNotCalculating();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditing(FState)) {
    UpdateRecord();
    if (FModified) PostUpdated();
    else Cancel();
  }
}

void TDataSet::Insert() { BeginInsert(false); }
void TDataSet::Append() { BeginInsert(true); }

void TDataSet::BeginInsert(bool append) {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  FRowBeforeInsert = FCurRow;
  FInsertRow = (append || FCurRow < 0) ? RowCount() : FCurRow;
  BlankBuffer(FCurrent);
  SetState(TDataSetState::dsInsert);
  try {
    Fire(OnNewRecord);
  } catch (...) {
    // No half-made record stays behind.
    FInsertRow = -1;
    SetState(TDataSetState::dsBrowse);
    SetPosition(FRowBeforeInsert);
    FBof = FEof = FRows.empty();
    ShowCurrent(TDataEvent::deDataSetChange);
    throw;
  }
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Edit() {
  CheckActive();
  CheckNotCalculating();
  if (IsEditing(FState)) return;
  if (FRows.empty()) DatabaseError("No se puede editar un conjunto de datos vacío", this);
  CheckCanModify();
  Fire(BeforeEdit);
  CalculateFields(FCurrent);
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  CheckActive();
  CheckNotCalculating();
  UpdateRecord();  // raises outside insert or edit
  PostUpdated();
}

void TDataSet::PostUpdated() {
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforePost);
  for (TField* f : FDataFields)
    if (f->Required() && !f->ReadOnly() && FCurrent.Data[f->FSlot].IsEmptyOrNull())
      DatabaseError("El campo '" + f->DisplayName() + "' debe tener un valor");
  if (FState == TDataSetState::dsInsert) {
    const int row = FInsertRow;
    FRows.insert(FRows.begin() + row, TRow{FNextRowId++, FCurrent.Data});
    try {
      RowInserted(row, FRows[row].Values);
    } catch (...) {
      FRows.erase(FRows.begin() + row);
      throw;
    }
    FInsertRow = -1;
    FCurRow = row;
  } else {
    const int row = FCurRow;
    std::vector<Variant> old = FRows[row].Values;
    FRows[row].Values = FCurrent.Data;
    try {
      RowModified(row, old, FRows[row].Values);
    } catch (...) {
      FRows[row].Values = std::move(old);
      throw;
    }
  }
  SetState(TDataSetState::dsBrowse);
  FBof = FEof = false;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  CheckActive();
  CheckNotCalculating();
  if (!IsEditing(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeCancel);
  if (FState == TDataSetState::dsInsert) {
    FInsertRow = -1;
    FCurRow = FRowBeforeInsert;
  }
  if (FCurRow >= 0) FCurrent.Data = FRows[FCurRow].Values;
  else BlankBuffer(FCurrent);
  SetState(TDataSetState::dsBrowse);
  FBof = FEof = FRows.empty();
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  CheckNotCalculating();
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (FRows.empty()) DatabaseError(kEmpty, this);
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeDelete);
  const int row = FCurRow;
  RowDeleted(row, FRows[row].Values);  // the row is still there: throwing keeps it
  FRows.erase(FRows.begin() + row);
  if (FState == TDataSetState::dsEdit) SetState(TDataSetState::dsBrowse);
  SetPosition(FRows.empty() ? -1 : std::min(row, RowCount() - 1));
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckNotCalculating();
  Fire(BeforeRefresh);
  CheckBrowseMode();
  TFieldRefs keys;
  for (TField* f : FDataFields)
    if (f->ProviderFlags() & pfInKey) keys.push_back(f);
  const int oldRow = FCurRow;
  std::vector<Variant> keyValues;
  if (oldRow >= 0)
    for (TField* k : keys) keyValues.push_back(FRows[oldRow].Values[k->FSlot]);
  std::vector<TFieldDef> columns;
  std::vector<std::vector<Variant>> rows;
  InternalFetch(columns, rows);
  auto stored = MapRows(columns, rows, FDataFields);  // a failure keeps the rows we had
  FFieldDefs = std::move(columns);
  ReplaceRows(std::move(stored));
  int row = -1;
  if (!FRows.empty()) {
    if (!keys.empty() && oldRow >= 0) {
      for (int r = 0; r < RowCount() && row < 0; ++r) {
        bool same = true;
        for (size_t k = 0; k < keys.size() && same; ++k) same = FRows[r].Values[keys[k]->FSlot] == keyValues[k];
        if (same) row = r;
      }
    }
    if (row < 0) row = std::clamp(oldRow, 0, RowCount() - 1);
  }
  SetPosition(row);
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterRefresh);
}

// ---- rows for subclasses --------------------------------------------------------------------

void TDataSet::RowInserted(int, const std::vector<Variant>&) {}
void TDataSet::RowModified(int, const std::vector<Variant>&, const std::vector<Variant>&) {}
void TDataSet::RowDeleted(int, const std::vector<Variant>&) {}

const std::vector<Variant>& TDataSet::RowValues(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  return FRows[row].Values;
}

uint64_t TDataSet::RowId(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  return FRows[row].Id;
}

int TDataSet::FindRowById(uint64_t id) const {
  for (int r = 0; r < RowCount(); ++r)
    if (FRows[r].Id == id) return r;
  return -1;
}

void TDataSet::SetRowValues(int row, std::vector<Variant> values) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  FRows[row].Values = std::move(values);
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::InsertRow(int row, std::vector<Variant> values) {
  CheckBrowseState();
  if (row < 0 || row > RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  FRows.insert(FRows.begin() + row, TRow{FNextRowId++, std::move(values)});
  if (FCurRow < 0) SetPosition(0);
  else if (FCurRow >= row) ++FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::RemoveRow(int row) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  FRows.erase(FRows.begin() + row);
  if (FRows.empty()) SetPosition(-1);
  else if (FCurRow > row || FCurRow >= RowCount()) --FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}
