#include "db/DataSet.h"

#include <algorithm>
#include <cstring>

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

// ---- packed values ----------------------------------------------------------------------------
// Every variant kind keeps its own tag, so a value reads back exactly as it was stored.

enum TTag : uint8_t { tgEmpty, tgNull, tgFalse, tgTrue, tgInteger, tgDouble, tgText, tgDate, tgBlob, tgArray };

void PutVarint(std::string& out, uint64_t v) {
  char buf[10];
  size_t n = 0;
  while (v >= 0x80) {
    buf[n++] = static_cast<char>(v | 0x80);
    v >>= 7;
  }
  buf[n++] = static_cast<char>(v);
  out.append(buf, n);
}

uint64_t GetVarint(const char*& p) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<uint8_t>(*p++);
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
}

void PutDouble(std::string& out, double d) {
  char buf[sizeof d];
  std::memcpy(buf, &d, sizeof d);  // the bits, so -0.0 stays -0.0
  out.append(buf, sizeof d);
}

double GetDouble(const char*& p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  p += sizeof d;
  return d;
}

void PutBytes(std::string& out, TTag tag, const std::string& bytes) {
  out += static_cast<char>(tag);
  PutVarint(out, bytes.size());
  out += bytes;
}

void PackValue(std::string& out, const Variant& v) {
  switch (v.VarType()) {
    case TVarType::varEmpty: out += static_cast<char>(tgEmpty); return;
    case TVarType::varNull: out += static_cast<char>(tgNull); return;
    case TVarType::varBoolean: out += static_cast<char>(v.AsBoolean() ? tgTrue : tgFalse); return;
    case TVarType::varInteger: {
      // Zigzag, so small negative numbers stay short too.
      const int64_t n = v.AsInt64();
      out += static_cast<char>(tgInteger);
      PutVarint(out, (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63));
      return;
    }
    case TVarType::varDouble:
      out += static_cast<char>(tgDouble);
      PutDouble(out, v.AsFloat());
      return;
    case TVarType::varDate:
      out += static_cast<char>(tgDate);
      PutDouble(out, v.AsDateTime().Val);
      return;
    case TVarType::varString: PutBytes(out, tgText, v.AsString()); return;
    case TVarType::varBlob: PutBytes(out, tgBlob, v.AsString()); return;
    case TVarType::varArray:
      out += static_cast<char>(tgArray);
      PutVarint(out, static_cast<uint64_t>(v.ArrayLength()));
      for (int i = 0; i < v.ArrayLength(); ++i) PackValue(out, v[i]);
      return;
  }
}

Variant UnpackValue(const char*& p) {
  const auto tag = static_cast<TTag>(*p++);
  switch (tag) {
    case tgEmpty: return Variant();
    case tgNull: return Variant::Null();
    case tgFalse: return Variant(false);
    case tgTrue: return Variant(true);
    case tgInteger: {
      const uint64_t z = GetVarint(p);
      return Variant(static_cast<long long>((z >> 1) ^ (~(z & 1) + 1)));
    }
    case tgDouble: return Variant(GetDouble(p));
    case tgDate: return Variant(TDateTime(GetDouble(p)));
    case tgText:
    case tgBlob: {
      const size_t n = GetVarint(p);
      std::string bytes(p, n);
      p += n;
      return tag == tgText ? Variant(std::move(bytes)) : Variant(TBlob{std::move(bytes)});
    }
    case tgArray: {
      std::vector<Variant> items(GetVarint(p));
      for (Variant& item : items) item = UnpackValue(p);
      return Variant(std::move(items));
    }
  }
  return Variant();
}

void SkipValue(const char*& p) {
  switch (static_cast<TTag>(*p++)) {
    case tgEmpty:
    case tgNull:
    case tgFalse:
    case tgTrue: return;
    case tgInteger: GetVarint(p); return;
    case tgDouble:
    case tgDate: p += sizeof(double); return;
    case tgText:
    case tgBlob: {
      const size_t n = GetVarint(p);
      p += n;
      return;
    }
    case tgArray:
      for (uint64_t n = GetVarint(p); n > 0; --n) SkipValue(p);
      return;
  }
}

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

TDataSet::TRowStore TDataSet::PackRows(const std::vector<TFieldDef>& columns,
                                       std::vector<std::vector<Variant>> rows, const TFieldRefs& fields) const {
  std::vector<int> column(fields.size(), -1);
  for (size_t i = 0; i < fields.size(); ++i) {
    for (size_t c = 0; c < columns.size(); ++c)
      if (SameText(columns[c].Name, fields[i]->FieldName())) {
        column[i] = static_cast<int>(c);
        break;
      }
    if (column[i] < 0) DatabaseError("Campo '" + fields[i]->FieldName() + "' no encontrado", this);
  }
  TRowStore store;
  store.Columns = fields.size();
  store.Rows.reserve(rows.size());
  const Variant null = Variant::Null();
  for (auto& row : rows) {
    store.Rows.push_back(TRow{0, store.Arena.size()});
    for (size_t i = 0; i < fields.size(); ++i) {
      const auto c = static_cast<size_t>(column[i]);
      PackValue(store.Arena, fields[i]->Coerce(c < row.size() ? row[c] : null));
    }
    std::vector<Variant>().swap(row);  // the fetched copy goes as soon as it is packed
  }
  if (store.Arena.capacity() - store.Arena.size() > 4096) store.Arena.shrink_to_fit();  // spare room of doubling
  return store;
}

void TDataSet::ReplaceRows(TRowStore&& store) {
  ReleaseRows();
  FStore = std::move(store);
  for (TRow& r : FStore.Rows) r.Id = FNextRowId++;
}

// ---- packed rows ----------------------------------------------------------------------------

void TDataSet::ReleaseRows() {
  // Moved out, not assigned over: a string assigned a short one keeps its own buffer.
  TRowStore gone = std::move(FStore);
  FStore = TRowStore{};
}

size_t TDataSet::PackRow(const std::vector<Variant>& values) {
  const size_t offset = FStore.Arena.size();
  const Variant null = Variant::Null();
  for (size_t i = 0; i < FStore.Columns; ++i) PackValue(FStore.Arena, i < values.size() ? values[i] : null);
  return offset;
}

void TDataSet::UnpackRow(int row, std::vector<Variant>& out) const {
  const char* p = FStore.Arena.data() + FStore.Rows[row].Offset;
  out.resize(FStore.Columns);
  for (Variant& v : out) v = UnpackValue(p);
}

Variant TDataSet::StoredValue(int row, int slot) const {
  const char* p = FStore.Arena.data() + FStore.Rows[row].Offset;
  for (int i = 0; i < slot; ++i) SkipValue(p);
  return UnpackValue(p);
}

size_t TDataSet::PackedSize(size_t offset) const {
  const char* start = FStore.Arena.data() + offset;
  const char* p = start;
  for (size_t i = 0; i < FStore.Columns; ++i) SkipValue(p);
  return static_cast<size_t>(p - start);
}

void TDataSet::Repoint(int row, size_t offset) {
  FStore.Waste += PackedSize(FStore.Rows[row].Offset);
  FStore.Rows[row].Offset = offset;
}

void TDataSet::DropRow(int row) {
  FStore.Waste += PackedSize(FStore.Rows[row].Offset);
  FStore.Rows.erase(FStore.Rows.begin() + row);
}

void TDataSet::CompactRows() {
  if (FStore.Waste < 4096 || FStore.Waste < FStore.Arena.size() / 2) return;
  std::string arena;
  arena.reserve(FStore.Arena.size() - std::min(FStore.Waste, FStore.Arena.size()));
  for (TRow& r : FStore.Rows) {
    const size_t size = PackedSize(r.Offset);
    const size_t offset = arena.size();
    arena.append(FStore.Arena, r.Offset, size);
    r.Offset = offset;
  }
  FStore.Arena = std::move(arena);
  FStore.Waste = 0;
}

const Variant& TDataSet::FieldValue(const TField* f) const {
  CheckActive();
  const TRecordBuffer& b = *FActive;
  if (f->FSlot < 0) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", this);
  return f->FFieldKind == TFieldKind::fkData ? b.Data[f->FSlot] : b.Calc[f->FSlot];
}

bool TDataSet::FieldCanModify(const TField* f) const {
  if (!Active() || f->FSlot < 0) return false;
  if (f->FFieldKind != TFieldKind::fkData) return CalcWritable(f);
  return !FCalculating && IsEditing(FState) && FActive == &FCurrent && !f->ReadOnly();
}

// Calculated values belong to OnCalcFields, and to handlers on the record being edited or
// inserted; any other row would compute them afresh when read.
bool TDataSet::CalcWritable(const TField* f) const {
  if (FCalculating) return FActive == FCalcBuffer;
  return f->FFieldKind == TFieldKind::fkCalculated && IsEditing(FState) && FActive == &FCurrent;
}

void TDataSet::SetFieldValue(TField* f, const Variant& v) {
  CheckActive();
  if (f->FSlot < 0) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", this);
  if (f->FFieldKind != TFieldKind::fkData) {
    if (!CalcWritable(f)) DatabaseError("El campo '" + f->DisplayName() + "' no se puede modificar", this);
    if (FCalculating) {
      FCalcBuffer->Calc[f->FSlot] = f->Coerce(v);
      return;
    }
    // A handler's value on the record being typed shows until the next computing.
    FCurrent.Calc[f->FSlot] = f->Coerce(v);
    DataEvent(TDataEvent::deFieldChange, f);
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
      Variant old = StoredValue(FCurRow, f->FSlot);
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
  UnpackRow(row, buf.Data);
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
  FBof = FEof = FStore.Rows.empty();
}

Variant TDataSet::RowFieldValue(int row, TField* f) {
  if (f->FFieldKind == TFieldKind::fkData) return StoredValue(row, f->FSlot);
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
      const std::string a = v.AsString();
      const std::string b = key.AsString();
      if (options & loPartialKey) {
        if (!((options & loCaseInsensitive) ? StartsText(b, a) : a.starts_with(b))) return false;
      } else if (((options & loCaseInsensitive) ? CompareText(a, b) : CompareStr(a, b)) != 0) {
        return false;
      }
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
  TRowStore stored;
  try {
    stored = PackRows(columns, std::move(rows), data);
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
  SetPosition(RowCount() == 0 ? -1 : 0);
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
  ReleaseRows();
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
  SetPosition(RowCount() == 0 ? -1 : 0);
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
    FBof = FEof = RowCount() == 0;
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
  if (RowCount() == 0) DatabaseError("No se puede editar un conjunto de datos vacío", this);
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
    FStore.Rows.insert(FStore.Rows.begin() + row, TRow{FNextRowId++, PackRow(FCurrent.Data)});
    try {
      RowInserted(row, RowValues(row));
    } catch (...) {
      DropRow(row);
      throw;
    }
    FInsertRow = -1;
    FCurRow = row;
  } else {
    const int row = FCurRow;
    const std::vector<Variant> old = RowValues(row);
    const size_t oldOffset = FStore.Rows[row].Offset;
    FStore.Rows[row].Offset = PackRow(FCurrent.Data);
    try {
      RowModified(row, old, RowValues(row));
    } catch (...) {
      Repoint(row, oldOffset);  // the old bytes are still there
      throw;
    }
    FStore.Waste += PackedSize(oldOffset);
  }
  CompactRows();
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
  // Dropping a new record brings another into view: the scroll events run around it.
  const bool scrolls = FState == TDataSetState::dsInsert;
  if (scrolls) {
    Fire(BeforeScroll);
    FInsertRow = -1;
    FCurRow = FRowBeforeInsert;
  }
  if (FCurRow >= 0) UnpackRow(FCurRow, FCurrent.Data);
  else BlankBuffer(FCurrent);
  SetState(TDataSetState::dsBrowse);
  FBof = FEof = RowCount() == 0;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterCancel);
  if (scrolls) Fire(AfterScroll);
}

void TDataSet::Delete() {
  CheckActive();
  CheckNotCalculating();
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (RowCount() == 0) DatabaseError(kEmpty, this);
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeDelete);
  const int row = FCurRow;
  RowDeleted(row, RowValues(row));  // the row is still there: throwing keeps it
  DropRow(row);
  CompactRows();
  if (FState == TDataSetState::dsEdit) SetState(TDataSetState::dsBrowse);
  SetPosition(RowCount() == 0 ? -1 : std::min(row, RowCount() - 1));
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
    for (TField* k : keys) keyValues.push_back(StoredValue(oldRow, k->FSlot));
  std::vector<TFieldDef> columns;
  std::vector<std::vector<Variant>> rows;
  InternalFetch(columns, rows);
  TRowStore stored = PackRows(columns, std::move(rows), FDataFields);  // a failure keeps the rows we had
  FFieldDefs = std::move(columns);
  ReplaceRows(std::move(stored));
  int row = -1;
  if (RowCount() > 0) {
    if (!keys.empty() && oldRow >= 0) {
      for (int r = 0; r < RowCount() && row < 0; ++r) {
        bool same = true;
        for (size_t k = 0; k < keys.size() && same; ++k) same = StoredValue(r, keys[k]->FSlot) == keyValues[k];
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

std::vector<Variant> TDataSet::RowValues(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  std::vector<Variant> values;
  UnpackRow(row, values);
  return values;
}

uint64_t TDataSet::RowId(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  return FStore.Rows[row].Id;
}

int TDataSet::FindRowById(uint64_t id) const {
  for (int r = 0; r < RowCount(); ++r)
    if (FStore.Rows[r].Id == id) return r;
  return -1;
}

void TDataSet::SetRowValues(int row, std::vector<Variant> values) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  Repoint(row, PackRow(values));
  CompactRows();
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::InsertRow(int row, std::vector<Variant> values) {
  CheckBrowseState();
  if (row < 0 || row > RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  FStore.Rows.insert(FStore.Rows.begin() + row, TRow{FNextRowId++, PackRow(values)});
  if (FCurRow < 0) SetPosition(0);
  else if (FCurRow >= row) ++FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::RemoveRow(int row) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  DropRow(row);
  CompactRows();
  if (RowCount() == 0) SetPosition(-1);
  else if (FCurRow > row || FCurRow >= RowCount()) --FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}
