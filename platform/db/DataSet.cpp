/*
 * Keeps a table of records in memory and lets callers browse, search and edit it one record at a
 * time. A fetch streams values through TFetchWriter, which packs each row into bytes inside
 * FStore; FCurRow picks a row, and FCurrent holds its values, unpacked as fields ask for them.
 * Edits change FCurrent alone until PostUpdated packs it again and stores the new bytes. Field
 * reads go through FActive, which calculation and ViewRecord point elsewhere for a while. Moves
 * end in ShowCurrent, which reloads FCurrent and then tells the data sources. Searches use small
 * hash indexes that must follow each row insert, change and removal.
 */
#include "db/DataSet.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

#include "db/DataSource.h"

namespace {

const char* const kClosed = "No se puede realizar esta operación en un conjunto de datos cerrado";
const char* const kOpen = "No se puede realizar esta operación en un conjunto de datos abierto";
const char* const kNotEditing = "El conjunto de datos no está en modo de edición o inserción";
const char* const kNotBrowsing = "El conjunto de datos no está en modo de consulta";
const char* const kEmpty = "No se puede realizar esta operación en un conjunto de datos vacío";
const char* const kReadOnly = "No se puede modificar un conjunto de datos de solo lectura";
const char* const kCalculating = "No se puede realizar esta operación mientras se calculan los campos";

// In these two states FCurrent holds values that may differ from the stored row, so it must not be
// reloaded without posting or cancelling first.
bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// Cuts a list such as "A; B;;" at the semicolons, trims the pieces and drops the blank ones, which
// leaves {"A", "B"}. An empty list gives an empty result, which FieldList turns into an error.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string name = Trim(names.substr(start, end - start));
    if (!name.empty()) out.push_back(std::move(name));
    // Past the last name this becomes size + 1, which ends the loop. For "a;b" start runs 0, 2, 4,
    // and 4 is over the size of 3.
    start = end + 1;
  }
  return out;
}

// Restores a value when the scope ends, whatever way it ends.
template <class T>
class TRestore {
public:
  // FSaved is copied in the initializer list, before the body overwrites the target, so nested
  // restores unwind to the value each of them found.
  TRestore(T& ref, T value) : FRef(ref), FSaved(ref) { ref = value; }
  ~TRestore() { FRef = FSaved; }
  // A copy would write the saved value back a second time, perhaps after the target had moved on.
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FRef;
  T FSaved;
};

// ---- packed values ----------------------------------------------------------------------------
// Every variant kind keeps its own tag, so a value reads back exactly as it was stored.

enum TTag : uint8_t { tgEmpty, tgNull, tgFalse, tgTrue, tgInteger, tgDouble, tgText, tgDate, tgBlob, tgArray };

// Writes seven bits per byte, lowest group first, with the high bit set on all but the last byte.
// 300 becomes AC 02: the low seven bits 2C with the flag added, then 300 >> 7 = 2. Ten bytes are
// enough for 64 bits.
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

// Reads one number and leaves p just past it. No end is passed in, so p must stand on bytes that
// PutVarint wrote.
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
  // Packed values follow each other with no padding, so the double may sit at any address and has
  // to be copied out, not read through a cast pointer.
  std::memcpy(&d, p, sizeof d);
  p += sizeof d;
  return d;
}

// Layout is tag, length, bytes. The length in front lets SkipValue jump over the text without
// scanning it and lets the bytes contain zeros.
void PutBytes(std::string& out, TTag tag, std::string_view bytes) {
  out += static_cast<char>(tag);
  PutVarint(out, bytes.size());
  out += bytes;
}

// Writes a value that carries its own extent, so a row is just its values end to end with no table
// of offsets. Arrays nest by packing each item the same way. A tag added here also needs its case
// in UnpackValue, SkipValue and the hash and comparison functions.
void PackValue(std::string& out, const Variant& v) {
  switch (v.VarType()) {
    case TVarType::varEmpty: out += static_cast<char>(tgEmpty); return;
    case TVarType::varNull: out += static_cast<char>(tgNull); return;
    case TVarType::varBoolean: out += static_cast<char>(v.AsBoolean() ? tgTrue : tgFalse); return;
    case TVarType::varInteger: {
      // Zigzag, so small negative numbers stay short too.
      const int64_t n = v.AsInt64();
      out += static_cast<char>(tgInteger);
      // Maps 1 to 2, -1 to 1 and -2 to 3. The shift is done on the unsigned form, where moving the
      // sign bit out is well defined.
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

// Leaves p on the value that follows, which is why UnpackRow can call it once per column with the
// same pointer.
Variant UnpackValue(const char*& p) {
  const auto tag = static_cast<TTag>(*p++);
  switch (tag) {
    case tgEmpty: return Variant();
    case tgNull: return Variant::Null();
    case tgFalse: return Variant(false);
    case tgTrue: return Variant(true);
    case tgInteger: {
      const uint64_t z = GetVarint(p);
      // Undoes the zigzag: for 3 the half is 1 and the low bit gives a mask of all ones, so the
      // result is -2.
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

// Has to advance exactly as far as UnpackValue does for each tag. If the two disagreed, every
// later slot of the row would be read from the wrong byte.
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

// A text or blob value's bytes where they are packed.
std::string_view PackedBytes(const char* p) {
  // The view starts after the tag and length and points into the row's chunk, so it is good only
  // while that chunk lives.
  ++p;
  const size_t n = GetVarint(p);
  return {p, n};
}

// Searches treat an empty value and a null one as the same thing.
bool IsNullTag(char tag) { return tag == tgEmpty || tag == tgNull; }

// ---- hashing packed values: values that compare equal hash alike ------------------------------

uint64_t Mix(uint64_t x) {
  // Each step can be undone, so different inputs never give the same result; the shifts and
  // products spread a small difference over all the bits.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The result depends on order: folding A then B differs from B then A. RowHash and FindRow must
// therefore take the key fields in the same order.
uint64_t Combine(uint64_t h, uint64_t v) { return Mix(h * 31 + v); }

// All numbers are hashed as doubles, so the integer 5 and the double 5.0 land together. Large
// integers that round to the same double share a hash too, and RowMatches tells them apart
// afterwards.
uint64_t NumberHash(double d, uint64_t seed) {
  if (d == 0) d = 0;  // -0.0 equals 0.0
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return Mix(bits ^ seed);
}

uint64_t BytesHash(std::string_view s, uint64_t seed) {
  uint64_t h = 14695981039346656037ULL ^ seed;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
  return Mix(h);
}

// The seeds keep a date from hashing like the number with the same bits, and a text like the blob
// with the same bytes. Booleans and numbers share seed 0 because they are hashed as the same kind
// of value.
constexpr uint64_t kNullHash = 0x6e756c6cULL, kDateSeed = 0xda7e, kTextSeed = 0x7e47, kBlobSeed = 0xb10b;

// Hashes a stored value straight from its bytes. It must agree with VariantHash for equal values,
// since the index is built with this function and searched with the other.
uint64_t PackedHash(const char* p) {
  switch (static_cast<TTag>(*p)) {
    case tgEmpty:
    case tgNull: return kNullHash;
    case tgFalse: return NumberHash(0, 0);
    case tgTrue: return NumberHash(1, 0);
    case tgInteger: {
      ++p;
      const uint64_t z = GetVarint(p);
      return NumberHash(static_cast<double>(static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1))), 0);
    }
    case tgDouble: ++p; return NumberHash(GetDouble(p), 0);
    case tgDate: ++p; return NumberHash(GetDouble(p), kDateSeed);
    case tgText: return BytesHash(PackedBytes(p), kTextSeed);
    case tgBlob: return BytesHash(PackedBytes(p), kBlobSeed);
    // Arrays all share hash 0, which costs only extra comparisons: the hash narrows the candidates
    // and RowMatches decides.
    case tgArray: break;
  }
  return 0;
}

// The search key's side of PackedHash. A change to one without the other makes FindRow miss rows
// that are there, because an indexed search does not fall back to a scan.
uint64_t VariantHash(const Variant& v) {
  switch (v.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: return kNullHash;
    case TVarType::varBoolean:
    case TVarType::varInteger: return NumberHash(static_cast<double>(v.AsInt64()), 0);
    case TVarType::varDouble: return NumberHash(v.AsFloat(), 0);
    case TVarType::varDate: return NumberHash(v.AsDateTime().Val, kDateSeed);
    case TVarType::varString: return BytesHash(v.AsString(), kTextSeed);
    case TVarType::varBlob: return BytesHash(v.AsBlob().Bytes, kBlobSeed);
    case TVarType::varArray: break;
  }
  return 0;
}

// Whether a packed value equals a key of the field's own type, as Variant's == says.
bool PackedEquals(const char* p, const Variant& key, const std::string& keyText) {
  switch (static_cast<TTag>(*p)) {
    case tgInteger: {
      if (!key.IsNumeric()) return false;
      const char* q = p + 1;
      const uint64_t z = GetVarint(q);
      const auto n = static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1));
      // An integer and a double meet in long double. Where that type is wider than double,
      // 9007199254740993 stays different from 9007199254740992.0, which a comparison in double
      // would call equal.
      if (key.VarType() == TVarType::varDouble)
        return static_cast<long double>(n) == static_cast<long double>(key.AsFloat());
      return n == key.AsInt64();
    }
    case tgDouble: {
      if (!key.IsNumeric()) return false;
      const char* q = p + 1;
      const double d = GetDouble(q);
      if (key.VarType() == TVarType::varDouble) return d == key.AsFloat();
      return static_cast<long double>(d) == static_cast<long double>(key.AsInt64());
    }
    case tgDate: {
      if (key.VarType() != TVarType::varDate) return false;
      const char* q = p + 1;
      return GetDouble(q) == key.AsDateTime().Val;
    }
    case tgText: return key.VarType() == TVarType::varString && PackedBytes(p) == keyText;
    // Booleans, blobs and arrays are rare enough as keys to be unpacked and compared as variants.
    // Nulls are settled in RowMatches before this point.
    default: {
      const char* q = p;
      return UnpackValue(q) == key;
    }
  }
}

// Exact matches on a data field can use an index; text matched ignoring case or by its start
// is scanned.
bool Indexable(const TField* f, TLocateOptions options) {
  // Calculated and lookup fields have no packed bytes to hash. For types other than text the
  // locate options change nothing, so they can use an index whatever the options are.
  if (f->FieldKind() != TFieldKind::fkData) return false;
  return f->DataType() != TFieldType::ftString || !(options & (loCaseInsensitive | loPartialKey));
}

// Where a row's value for the slot starts.
const char* SlotStart(const char* data, int slot) {
  // Walks over the values in front, so the cost grows with the slot number; slot 0 is the start of
  // the row itself.
  const char* p = data;
  for (int i = 0; i < slot; ++i) SkipValue(p);
  return p;
}

constexpr int kIndexMinRows = 64;  // below it a scan is as quick as any index
// Building one more drops the index that was built first.
constexpr size_t kMaxIndexes = 4;
// Chunks start at the smaller size and double up to the larger one, so a small dataset stays small
// and a big one needs few allocations.
constexpr size_t kMinChunk = 1024, kMaxChunk = size_t(1) << 20;

}  // namespace

// Copies a packed row into the current chunk and returns its address. Chunks are never resized, so
// that address holds until the whole store is dropped, and the rows can keep plain pointers.
const char* TPackedRows::Append(std::string_view packed) {
  // A row never spans two chunks; when it does not fit, the tail of the old chunk stays unused.
  if (Chunks.empty() || ChunkSize - ChunkUsed < packed.size()) {
    // A row larger than the planned chunk gets one of its own size. A first row of 3000 bytes
    // makes a 3000-byte chunk, and the next chunk is then 6000.
    const size_t size = std::max(packed.size(), Chunks.empty() ? kMinChunk : std::min(kMaxChunk, ChunkSize * 2));
    Chunks.push_back(std::unique_ptr<char[]>(new char[size]));
    ChunkSize = size;
    ChunkUsed = 0;
  }
  char* at = Chunks.back().get() + ChunkUsed;
  // A row with no columns has no bytes to copy, yet it still gets a real address.
  if (!packed.empty()) std::memcpy(at, packed.data(), packed.size());
  ChunkUsed += packed.size();
  // Bytes only grows. Rows that are replaced or dropped are counted in Waste, and CompactRows
  // weighs one against the other.
  Bytes += packed.size();
  return at;
}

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
  // Set before DoClose so that Fire stays silent while the dataset closes.
  FDestroyingSelf = true;
  if (Active()) DoClose();
  // Comes after DoClose, which may itself have parked the default fields. The loop that follows
  // needs SetDataSet(nullptr) to take the source off FDataSources, or it would not end.
  for (TField* f : FParkedFields) delete f;
  FParkedFields.clear();
  while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
  // Fields go with their dataset, whoever owns them.
  while (!FFields.empty()) {
    // The field leaves the list and loses its dataset before it is deleted, so FFields never holds
    // a freed pointer.
    TField* f = FFields.back();
    FFields.pop_back();
    f->FDataSet = nullptr;
    delete f;
  }
}

// ---- checks and events ----------------------------------------------------------------------

bool TDataSet::TearingDown() const {
  // The dataset may be freed on its own or as part of any owner above it, so the whole chain of
  // owners is asked.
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

// While fields are calculated, FActive and FCalcBuffer point at the buffer being filled. Moving or
// editing then would change records under the calculation.
void TDataSet::CheckNotCalculating() const {
  if (FCalculating) DatabaseError(kCalculating, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(kReadOnly, this);
}

// Refuses outright when a record is being edited, whereas CheckBrowseMode posts or cancels it. The
// row methods for subclasses use this one.
void TDataSet::CheckBrowseState() const {
  CheckActive();
  CheckNotCalculating();
  if (FState != TDataSetState::dsBrowse) DatabaseError(kNotBrowsing, this);
}

void TDataSet::SetState(TDataSetState s) {
  // Setting the same state again tells nobody and leaves FModified alone. On a real change both
  // are updated before the event, so listeners read the new state.
  if (FState == s) return;
  FState = s;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::DataEvent(TDataEvent ev, TField* field, int info) {
  // Events sent while controls are disabled are dropped, not queued; EnableControls makes up for
  // them with a summary.
  if (FDisableCount > 0) return;
  // A listener may attach or detach sources while it is called. The loop runs over a copy and asks
  // before each call whether that source is still attached.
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
  // Calls nest. Only the outermost one records the state, which EnableControls compares with the
  // state at the end.
  if (FDisableCount++ == 0) FDisableState = FState;
}

void TDataSet::EnableControls() {
  // An unmatched call with the count at zero does nothing, and inner calls only count down.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState);
  // The data is announced as changed only if the dataset was open both before and after. One
  // opened or closed in between is covered by the state event.
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive)
    DataEvent(TDataEvent::deDataSetChange);
}

// ---- fields ---------------------------------------------------------------------------------

TField* TDataSet::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) DatabaseError("Índice de campo fuera de rango: " + IntToStr(i), this);
  return FFields[i];
}

// Compares without regard to case and returns the first match, or null when there is none;
// FieldByName raises instead.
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

// Raises on an unknown name and on a list without names, so callers can count on at least one
// field, in the order written.
TDataSet::TFieldRefs TDataSet::FieldList(std::string_view names) const {
  TFieldRefs out;
  for (const std::string& n : SplitNames(names)) out.push_back(FieldByName(n));
  if (out.empty()) DatabaseError("No se indicó ningún campo", this);
  return out;
}

void TDataSet::AddField(TField* f) {
  // Slots and the layout of the packed rows are fixed at opening, so a field cannot join an open
  // dataset. Unnamed fields skip the duplicate test.
  if (Active()) DatabaseError(kOpen, this);
  if (!f->FieldName().empty() && FindField(f->FieldName()))
    DatabaseError("Nombre de campo duplicado '" + f->FieldName() + "'", this);
  FFields.push_back(f);
  f->FDataSet = this;
}

void TDataSet::RemoveField(TField* f, bool destroying) {
  // An open dataset refuses to let a field go, except when the field is being destroyed and cannot
  // be kept.
  if (Active() && !destroying) DatabaseError(kOpen, this);
  // The field leaves the lists before DoClose runs, because DoClose fires events and then resets
  // or parks whatever is still in FFields.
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

// Changes the order of the list only. Slots and stored rows stay as they are, so an open dataset
// needs nothing more than a layout event.
void TDataSet::MoveField(TField* f, int index) {
  auto it = std::find(FFields.begin(), FFields.end(), f);
  if (it == FFields.end()) return;
  FFields.erase(it);
  // Counted after the removal, so the highest index is the end of the list: with three fields,
  // index 9 becomes 2 and the field goes last.
  index = std::clamp(index, 0, FieldCount());
  FFields.insert(FFields.begin() + index, f);
  if (Active()) DataEvent(TDataEvent::deLayoutChange);
}

// Fields made by an earlier fetch of the same columns, untouched since, serve again.
static bool PristineFor(const TField* f, const TFieldDef& c) {
  // A column of unknown type counts as text here. Any setting changed on the field since it was
  // made fails one of the tests below, and the field is not reused.
  const TFieldType type = c.DataType == TFieldType::ftUnknown ? TFieldType::ftString : c.DataType;
  if (f->DataType() != type || f->FieldName() != c.Name || f->Required() != c.Required) return false;
  if (type == TFieldType::ftString && f->Size() != c.Size) return false;
  if (f->FieldKind() != TFieldKind::fkData || !f->Name().empty() || f->Tag() != 0 || f->OnChange) return false;
  if (f->DisplayLabel() != f->FieldName() || !f->Visible() || f->ReadOnly()) return false;
  if (f->ProviderFlags() != DefaultProviderFlags || !f->KeyFields().empty() || f->LookupDataSet()) return false;
  if (auto* d = dynamic_cast<const TDateTimeField*>(f); d && !d->DisplayFormat().empty()) return false;
  return true;
}

void TDataSet::CreateDefaultFields(const std::vector<TFieldDef>& columns) {
  // Parked fields come back all together or not at all, and only when each fits the column at the
  // same position. On reuse the TField objects are the same ones, so pointers taken before the
  // close still work.
  bool reuse = FParkedFields.size() == columns.size() && !columns.empty();
  for (size_t i = 0; reuse && i < columns.size(); ++i) reuse = PristineFor(FParkedFields[i], columns[i]);
  if (reuse) {
    FFields = std::move(FParkedFields);
    FParkedFields.clear();
    for (TField* f : FFields) f->FDataSet = this;
    FDefaultFields = true;
    return;
  }
  for (TField* f : FParkedFields) delete f;
  FParkedFields.clear();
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
  // The list is emptied first, so nothing that runs while the fields are deleted can find them
  // through the dataset.
  auto fields = std::move(FFields);
  FFields.clear();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    (*it)->FDataSet = nullptr;
    delete *it;
  }
  FDefaultFields = false;
}

// Whatever was parked earlier is freed first, so at most one set waits at a time. Parked fields
// have no dataset until CreateDefaultFields takes them back or deletes them.
void TDataSet::ParkDefaultFields() {
  for (TField* f : FParkedFields) delete f;
  FParkedFields = std::move(FFields);
  FFields.clear();
  for (TField* f : FParkedFields) f->FDataSet = nullptr;
  FDefaultFields = false;
}

// ---- fetching -------------------------------------------------------------------------------

void TFetchWriter::SetColumns(std::vector<TFieldDef> columns) {
  // Must be called once per fetch, before the first value. It settles where each column goes, so
  // that the Put methods do no lookups by name.
  if (FHasColumns) DatabaseError("Las columnas de la consulta ya se indicaron", &FDataSet);
  FHasColumns = true;
  TDataSet& ds = FDataSet;
  // Opening may create the fields from the columns; FMadeFields then tells DoOpen what to remove
  // if the fetch fails. A refresh keeps the existing fields and their slots.
  if (FOpening) {
    if (ds.FFields.empty()) {
      ds.CreateDefaultFields(columns);
      FMadeFields = true;
    }
    for (TField* f : ds.FFields)
      if (f->FieldKind() == TFieldKind::fkData) FFields.push_back(f);
  } else {
    FFields = ds.FDataFields;
  }
  const size_t n = FFields.size();
  // Columns that no field wants stay at -1 and their values are dropped. With fields A, B and
  // columns B, A, C the result is {1, 0, -1}.
  FSlotOfColumn.assign(columns.size(), -1);
  FKinds.assign(n, wkOther);
  FTextSize.assign(n, 0);
  // Stays true only when the columns match the slots in number and order. Values can then be
  // appended straight to the row, without a scratch string per slot.
  FDirect = columns.size() == n;
  for (size_t i = 0; i < n; ++i) {
    TField* f = FFields[i];
    size_t c = 0;
    while (c < columns.size() && !SameText(columns[c].Name, f->FieldName())) ++c;
    // Each data field needs a column of its name, compared without case; a query lacking one fails
    // here, before any row is stored.
    if (c == columns.size()) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", &ds);
    FSlotOfColumn[c] = static_cast<int>(i);
    FDirect = FDirect && c == i;
    // Only the exact classes get a quick path. A class derived from one of them may convert in its
    // own way, so it stays wkOther and goes through Coerce.
    const std::type_info& t = typeid(*f);
    if (t == typeid(TStringField)) FKinds[i] = wkText;
    else if (t == typeid(TSmallintField)) FKinds[i] = wkSmallint;
    else if (t == typeid(TIntegerField)) FKinds[i] = wkInteger;
    else if (t == typeid(TLargeintField)) FKinds[i] = wkLargeint;
    else if (t == typeid(TFloatField)) FKinds[i] = wkFloat;
    else if (t == typeid(TDateTimeField)) FKinds[i] = wkDateTime;
    FTextSize[i] = f->Size();
  }
  FScratch.assign(n, std::string());
  FFilled.assign(n, false);
  FStore.Columns = n;
  FColumns = std::move(columns);
}

// Gives the string that receives the next column, or null if the value is to be dropped. Each Put
// method calls it exactly once, even for a dropped value, since it also counts the column.
std::string* TFetchWriter::NextOut(int& slot) {
  if (!FHasColumns) DatabaseError("La consulta no indicó sus columnas", &FDataSet);
  const size_t c = FColumn++;
  // Values beyond the announced columns are ignored.
  slot = c < FSlotOfColumn.size() ? FSlotOfColumn[c] : -1;
  if (slot < 0) return nullptr;
  if (FDirect) return &FRow;  // columns come in slot order
  std::string& out = FScratch[slot];
  out.clear();
  FFilled[slot] = true;
  return &out;
}

// The general path: the field converts the value to its own type before it is packed. The typed
// methods below skip that only where the stored bytes are already known.
void TFetchWriter::Put(const Variant& v) {
  int slot;
  if (std::string* out = NextOut(slot)) PackValue(*out, FFields[slot]->Coerce(v));
}

void TFetchWriter::PutText(std::string_view text) {
  int slot;
  std::string* out = NextOut(slot);
  if (!out) return;
  // Zero means no limit. With a width of 10, a text of 10 bytes is stored at once and one of 11
  // goes through Coerce.
  const int width = FTextSize[slot];
  // Text that fits its field is stored as it comes; only longer text needs cutting.
  if (FKinds[slot] == wkText && (width == 0 || (width > 0 && text.size() <= static_cast<size_t>(width)))) {
    // Empty text is stored as null, so a field filled with it counts as having no value in the
    // required check of PostUpdated.
    if (text.empty()) *out += static_cast<char>(tgNull);
    else PutBytes(*out, tgText, text);
  } else {
    PackValue(*out, FFields[slot]->Coerce(Variant(text)));
  }
}

void TFetchWriter::PutNull() {
  int slot;
  std::string* out = NextOut(slot);
  if (!out) return;
  if (FKinds[slot] != wkOther) *out += static_cast<char>(tgNull);
  else PackValue(*out, FFields[slot]->Coerce(Variant::Null()));
}

void TFetchWriter::PutInteger(int64_t v) {
  int slot;
  std::string* out = NextOut(slot);
  if (!out) return;
  const TKind kind = FKinds[slot];
  // The ranges are tested here because the quick path writes without asking the field: 40000 goes
  // directly into an integer field but not into a smallint one.
  const bool fits = kind == wkLargeint || (kind == wkInteger && v >= INT32_MIN && v <= INT32_MAX) ||
                    (kind == wkSmallint && v >= INT16_MIN && v <= INT16_MAX);
  if (fits) {
    *out += static_cast<char>(tgInteger);
    // The same encoding as in PackValue, which UnpackValue and SkipValue rely on.
    PutVarint(*out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  } else if (kind == wkFloat) {
    *out += static_cast<char>(tgDouble);
    PutDouble(*out, static_cast<double>(v));
  } else {
    PackValue(*out, FFields[slot]->Coerce(Variant(static_cast<long long>(v))));  // out of range raises
  }
}

void TFetchWriter::PutFloat(double v) {
  int slot;
  std::string* out = NextOut(slot);
  if (!out) return;
  if (FKinds[slot] == wkFloat) {
    *out += static_cast<char>(tgDouble);
    PutDouble(*out, v);
  } else {
    PackValue(*out, FFields[slot]->Coerce(Variant(v)));
  }
}

void TFetchWriter::PutDateTime(TDateTime v) {
  int slot;
  std::string* out = NextOut(slot);
  if (!out) return;
  if (FKinds[slot] == wkDateTime) {
    *out += static_cast<char>(tgDate);
    PutDouble(*out, v.Val);
  } else {
    PackValue(*out, FFields[slot]->Coerce(Variant(v)));
  }
}

void TFetchWriter::EndRow() {
  // Closes the row: fills what is missing, stores the bytes and clears the column count for the
  // next row.
  if (!FHasColumns) DatabaseError("La consulta no indicó sus columnas", &FDataSet);
  if (FDirect) {
    for (size_t c = FColumn; c < FScratch.size(); ++c) FRow += static_cast<char>(tgNull);  // a short row
  } else {
    FRow.clear();
    // Joins the scratch strings in slot order. If column B came before A, B waited in FScratch[1]
    // and A in FScratch[0], and the row is written A, B.
    for (size_t i = 0; i < FScratch.size(); ++i) {
      if (FFilled[i]) FRow += FScratch[i];
      else FRow += static_cast<char>(tgNull);  // a short row: the rest is null
      FFilled[i] = false;
    }
  }
  // The id stays 0 until ReplaceRows numbers the rows, so a fetch that fails uses up no ids.
  FStore.Rows.push_back(TPackedRow{0, FStore.Append(FRow)});
  FRow.clear();
  FColumn = 0;
}

void TFetchWriter::Finish() {
  // A fetch that announced no columns is taken to have none. If the dataset has data fields of its
  // own, SetColumns then raises because their columns are missing.
  if (!FHasColumns) SetColumns({});
}

// The plain way to fill a writer: takes the whole result from InternalFetch as variants, then
// packs it row by row.
void TDataSet::InternalFetchRows(TFetchWriter& out) {
  std::vector<TFieldDef> columns;
  std::vector<std::vector<Variant>> rows;
  InternalFetch(columns, rows);
  out.SetColumns(std::move(columns));
  for (auto& row : rows) {
    for (const Variant& v : row) out.Put(v);
    out.EndRow();
    std::vector<Variant>().swap(row);  // the fetched copy goes as soon as it is packed
  }
}

void TDataSet::InternalFetch(std::vector<TFieldDef>&, std::vector<std::vector<Variant>>&) {}

// Ids keep counting from one fetch to the next, so an id taken before a refresh matches no row
// after it.
void TDataSet::ReplaceRows(TRowStore&& store) {
  ReleaseRows();
  FStore = std::move(store);
  for (TRow& r : FStore.Rows) r.Id = FNextRowId++;
}

// ---- packed rows ----------------------------------------------------------------------------

void TDataSet::ReleaseRows() {
  // FCurrent may still have unread values that live in the chunks; they are read out before the
  // chunks are freed.
  MaterializeCurrent();
  // Entries name row numbers of the rows that are going away.
  FIndexes.clear();
  // Moved out, not assigned over, so the chunks go now.
  TRowStore gone = std::move(FStore);
  FStore = TRowStore{};
}

// Stores the bytes but makes no row: the returned pointer must still go to AddRow or Repoint.
// Missing values are packed as null and extra ones ignored.
const char* TDataSet::PackRow(const std::vector<Variant>& values) {
  FPackBuf.clear();
  const Variant null = Variant::Null();
  for (size_t i = 0; i < FStore.Columns; ++i) PackValue(FPackBuf, i < values.size() ? values[i] : null);
  return FStore.Append(FPackBuf);
}

void TDataSet::UnpackRow(int row, std::vector<Variant>& out) const {
  const char* p = FStore.Rows[row].Data;
  out.resize(FStore.Columns);
  for (Variant& v : out) v = UnpackValue(p);
}

// Reads what was last stored, not what is being typed into FCurrent.
Variant TDataSet::StoredValue(int row, int slot) const {
  const char* p = SlotStart(FStore.Rows[row].Data, slot);
  return UnpackValue(p);
}

// Row sizes are not kept anywhere, so the length is found by walking over the columns.
size_t TDataSet::PackedSize(const char* data) const {
  const char* p = data;
  for (size_t i = 0; i < FStore.Columns; ++i) SkipValue(p);
  return static_cast<size_t>(p - data);
}

// Gives a row new bytes. The old ones stay in their chunk and are counted as waste, which lets
// PostUpdated go back to them, and IndexChange needs them to work out the old hash.
void TDataSet::Repoint(int row, const char* data) {
  const char* old = FStore.Rows[row].Data;
  FStore.Waste += PackedSize(old);
  FStore.Rows[row].Data = data;
  IndexChange(row, old);
}

void TDataSet::AddRow(int row, const char* data) {
  // The row goes in first because IndexInsert reads its bytes through the row number.
  FStore.Rows.insert(FStore.Rows.begin() + row, TRow{FNextRowId++, data});
  IndexInsert(row);
}

void TDataSet::DropRow(int row) {
  // Runs while the row is still in place: the hash to look for comes from its bytes.
  IndexRemove(row);
  FStore.Waste += PackedSize(FStore.Rows[row].Data);
  FStore.Rows.erase(FStore.Rows.begin() + row);
}

void TDataSet::CompactRows() {
  // Copies only when at least 4096 bytes are dead and they are half or more of all the bytes. With
  // 5000 dead of 10000 it runs; with 3000 dead of 4000 it does not.
  if (FStore.Waste < 4096 || FStore.Waste < FStore.Bytes / 2) return;
  MaterializeCurrent();  // its row's bytes move
  TRowStore fresh;
  fresh.Columns = FStore.Columns;
  fresh.Rows = std::move(FStore.Rows);
  // Every Data pointer changes here, so none may be held across a call. The old chunks stay alive
  // until FStore is replaced below. Indexes hold hashes and row numbers, not addresses, and stay
  // valid.
  for (TRow& r : fresh.Rows) r.Data = fresh.Append({r.Data, PackedSize(r.Data)});
  FStore = std::move(fresh);
}

// ---- the current record, read lazily --------------------------------------------------------

void TDataSet::LoadCurrent(int row) {
  // Only notes where the row is; no value is unpacked. What FCurrent.Data holds from the previous
  // record is stale until FLazyRead marks the slot as read.
  FLazyData = FStore.Rows[row].Data;
  FCurrent.Data.resize(FStore.Columns);
  FLazyRead.assign(FStore.Columns, 0);
  FLazyStart.resize(FStore.Columns);
  // Counts the slots whose start is known. The first starts at offset 0, and the others are found
  // as they are needed.
  FLazyKnown = FStore.Columns ? 1 : 0;
  if (FLazyKnown) FLazyStart[0] = 0;
}

// Finds the slot's start from the last one known, remembering those it passes. Asking for slot 3
// first records the starts of 1, 2 and 3, and a later read of slot 2 goes straight there.
void TDataSet::ReadCurrentSlot(int slot) {
  const auto s = static_cast<size_t>(slot);
  while (FLazyKnown <= s) {
    const char* p = FLazyData + FLazyStart[FLazyKnown - 1];
    SkipValue(p);
    FLazyStart[FLazyKnown++] = static_cast<uint32_t>(p - FLazyData);
  }
  const char* p = FLazyData + FLazyStart[s];
  FCurrent.Data[s] = UnpackValue(p);
  FLazyRead[s] = 1;
  if (FLazyKnown == s + 1 && FLazyKnown < FLazyStart.size())  // read in order: the next starts here
    FLazyStart[FLazyKnown++] = static_cast<uint32_t>(p - FLazyData);
}

// Reads what has not been read yet and cuts the link to the packed bytes. Afterwards FCurrent
// stands by itself, which is needed before the bytes move or the record is edited.
void TDataSet::MaterializeCurrent() {
  if (!FLazyData) return;
  for (size_t s = 0; s < FLazyRead.size(); ++s)
    if (!FLazyRead[s]) ReadCurrentSlot(static_cast<int>(s));
  FLazyData = nullptr;
}

// ---- indexes --------------------------------------------------------------------------------

uint64_t TDataSet::RowHash(const char* data, const std::vector<int>& slots) const {
  uint64_t h = 0;
  // The order of slots must be that of the search fields, as Combine depends on it.
  for (int slot : slots) h = Combine(h, PackedHash(SlotStart(data, slot)));
  return h;
}

// Returns an index over those search fields that can be hashed, building it on first use, or null
// when the caller must scan. The pointer is good until the next call, which may add or drop an
// index.
TDataSet::TKeyIndex* TDataSet::IndexFor(const TFieldRefs& fields, TLocateOptions options) {
  std::vector<int> slots;
  for (TField* f : fields)
    if (Indexable(f, options)) slots.push_back(f->FSlot);
  // With a text field searched ignoring case and an integer field beside it, only the integer's
  // slot is indexed, and RowMatches checks the text.
  if (slots.empty()) return nullptr;
  for (TKeyIndex& idx : FIndexes)
    if (idx.Slots == slots) return &idx;
  // The limit applies to building: an index that exists is used even if rows have since been
  // removed.
  if (RowCount() < kIndexMinRows) return nullptr;
  TKeyIndex idx;
  idx.Slots = std::move(slots);
  idx.Entries.reserve(FStore.Rows.size());
  for (int r = 0; r < RowCount(); ++r) idx.Entries.emplace_back(RowHash(FStore.Rows[r].Data, idx.Slots), r);
  // Sorted by hash and then by row, so rows with the same hash come out in row order and the first
  // match is the same one a scan would find.
  std::sort(idx.Entries.begin(), idx.Entries.end());
  if (FIndexes.size() >= kMaxIndexes) FIndexes.erase(FIndexes.begin());
  FIndexes.push_back(std::move(idx));
  return &FIndexes.back();
}

void TDataSet::IndexInsert(int row) {
  for (TKeyIndex& idx : FIndexes) {
    // Rows at or after the new one move down by one before its entry is added. Raising them
    // together keeps the entries sorted: inserting at 2 turns rows 2 and 3 into 3 and 4.
    for (auto& e : idx.Entries)
      if (e.second >= row) ++e.second;
    const std::pair<uint64_t, int> entry{RowHash(FStore.Rows[row].Data, idx.Slots), row};
    idx.Entries.insert(std::lower_bound(idx.Entries.begin(), idx.Entries.end(), entry), entry);
  }
}

void TDataSet::IndexRemove(int row) {
  for (TKeyIndex& idx : FIndexes) {
    // The entry is looked up under the old row number, so it must be found before the later rows
    // are renumbered.
    const std::pair<uint64_t, int> entry{RowHash(FStore.Rows[row].Data, idx.Slots), row};
    auto it = std::lower_bound(idx.Entries.begin(), idx.Entries.end(), entry);
    if (it != idx.Entries.end() && *it == entry) idx.Entries.erase(it);
    for (auto& e : idx.Entries)
      if (e.second > row) --e.second;
  }
}

void TDataSet::IndexChange(int row, const char* oldData) {
  for (TKeyIndex& idx : FIndexes) {
    const std::pair<uint64_t, int> was{RowHash(oldData, idx.Slots), row};
    const std::pair<uint64_t, int> now{RowHash(FStore.Rows[row].Data, idx.Slots), row};
    // An edit that leaves the indexed columns alone needs no work. Otherwise the entry moves to
    // the place of its new hash, with the same row number.
    if (was == now) continue;
    auto it = std::lower_bound(idx.Entries.begin(), idx.Entries.end(), was);
    if (it != idx.Entries.end() && *it == was) idx.Entries.erase(it);
    idx.Entries.insert(std::lower_bound(idx.Entries.begin(), idx.Entries.end(), now), now);
  }
}

const Variant& TDataSet::FieldValue(const TField* f) const {
  CheckActive();
  // Usually FCurrent, but a temporary buffer inside ViewRecord or while another row is calculated.
  // That is how one TField can show any record.
  const TRecordBuffer& b = *FActive;
  if (f->FSlot < 0) DatabaseError("Campo '" + f->FieldName() + "' no encontrado", this);
  if (f->FFieldKind != TFieldKind::fkData) return b.Calc[f->FSlot];
  // Reading unpacks the value into FCurrent the first time. The record's meaning does not change,
  // so a const method may do it.
  if (FLazyData && &b == &FCurrent && !FLazyRead[f->FSlot]) const_cast<TDataSet*>(this)->ReadCurrentSlot(f->FSlot);
  return b.Data[f->FSlot];
}

// Answers without raising, by the same conditions that SetFieldValue enforces.
bool TDataSet::FieldCanModify(const TField* f) const {
  if (!Active() || f->FSlot < 0) return false;
  if (f->FFieldKind != TFieldKind::fkData) return CalcWritable(f);
  return !FCalculating && IsEditing(FState) && FActive == &FCurrent && !f->ReadOnly();
}

// Calculated values belong to OnCalcFields, and to handlers on the record being edited or
// inserted; any other row would compute them afresh when read.
bool TDataSet::CalcWritable(const TField* f) const {
  // The two differ when a calculation handler looks at another record through ViewRecord; that
  // record cannot be written.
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
    // FModified is left as it was, so a record in which only calculated values were set still
    // counts as untouched in CheckBrowseMode.
    DataEvent(TDataEvent::deFieldChange, f);
    return;
  }
  if (FCalculating) DatabaseError(kCalculating, this);
  if (!IsEditing(FState) || FActive != &FCurrent) DatabaseError(kNotEditing, this);
  if (f->ReadOnly()) DatabaseError("El campo '" + f->DisplayName() + "' no se puede modificar", this);
  Variant stored = f->Coerce(v);  // a conversion error leaves the record as it was
  FCurrent.Data[f->FSlot] = std::move(stored);
  FModified = true;
  // Recomputing clears the calculated values first, which also discards those a handler had set on
  // this record.
  if (FAutoCalcFields) {
    try {
      CalculateFields(FCurrent);
    } catch (...) {
      // The new value stays in the record when the calculation fails, so the controls are told
      // before the error goes on.
      DataEvent(TDataEvent::deFieldChange, f);
      throw;
    }
  }
  DataEvent(TDataEvent::deFieldChange, f);
  // Last, so that the handler finds calculated fields and controls up to date. It is not reached
  // if the calculation failed.
  if (f->OnChange) f->OnChange(f);
}

// While editing this is the value before the edit, and null for a record being inserted; otherwise
// it is the current value. An empty value is returned as null.
Variant TDataSet::FieldOldValue(const TField* f) const {
  const Variant& cur = FieldValue(f);
  if (f->FFieldKind == TFieldKind::fkData && FActive == &FCurrent) {
    if (FState == TDataSetState::dsInsert) return Variant::Null();
    if (FState == TDataSetState::dsEdit) {
      // The stored row keeps its old bytes until PostUpdated, so no separate copy of the original
      // is needed.
      Variant old = StoredValue(FCurRow, f->FSlot);
      return old.IsEmptyOrNull() ? Variant::Null() : old;
    }
  }
  return cur.IsEmptyOrNull() ? Variant::Null() : cur;
}

// ---- records --------------------------------------------------------------------------------

void TDataSet::BlankBuffer(TRecordBuffer& buf) const {
  // Otherwise the next field read would unpack the old row over the blank values.
  if (&buf == &FCurrent) FLazyData = nullptr;
  buf.Data.assign(FDataFields.size(), Variant::Null());
  buf.Calc.assign(FCalcFields.size(), Variant::Null());
}

void TDataSet::LoadRow(int row, TRecordBuffer& buf) {
  // The record in view reads its values as its fields are read; any other is read whole.
  if (&buf == &FCurrent) LoadCurrent(row);
  else UnpackRow(row, buf.Data);
  buf.Calc.assign(FCalcFields.size(), Variant::Null());
  // Runs for each record loaded, including the temporary ones used for viewing and searching.
  CalculateFields(buf);
}

void TDataSet::CalculateFields(TRecordBuffer& buf) {
  // With no calculated or lookup fields OnCalcFields does not fire. The second test stops a
  // handler that loads another row from starting a calculation inside the first.
  if (FCalcFields.empty() || FCalculating) return;
  for (Variant& v : buf.Calc) v = Variant::Null();
  // The three restores make field reads and writes go to this buffer, and put everything back even
  // when the handler raises.
  TRestore<bool> calculating(FCalculating, true);
  TRestore<const TRecordBuffer*> active(FActive, &buf);
  TRestore<TRecordBuffer*> target(FCalcBuffer, &buf);
  // Lookups are filled before the handler runs, so OnCalcFields can use their results.
  for (TField* f : FCalcFields)
    if (f->FFieldKind == TFieldKind::fkLookup) buf.Calc[f->FSlot] = f->Coerce(LookupValue(f));
  Fire(OnCalcFields);
}

Variant TDataSet::LookupValue(TField* f) {
  TDataSet* source = f->FLookupDataSet;
  // A lookup that is not set up, or whose source is closed, shows null and raises no error.
  if (!source || !source->Active() || f->FKeyFields.empty()) return Variant::Null();
  const TFieldRefs keys = FieldList(f->FKeyFields);
  std::vector<Variant> values;
  for (TField* k : keys) {
    Variant v = k->Value();
    // One null key part is enough for a null result; the source is not searched for a row with a
    // null key.
    if (v.IsNull()) return Variant::Null();
    values.push_back(std::move(v));
  }
  // One key goes as a plain value and several as an array, the two forms FindRow accepts. Lookup
  // leaves the source on its own record.
  return source->Lookup(f->FLookupKeyFields, values.size() == 1 ? values[0] : Variant(std::move(values)),
                        f->FLookupResultField);
}

// The common end of each move or change: loads the row FCurRow names, or a blank record when it is
// -1, then sends the event.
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
  // Both flags are true only when there are no rows. Callers that stop at an end set the matching
  // flag afterwards.
  FBof = FEof = FStore.Rows.empty();
}

Variant TDataSet::RowFieldValue(int row, TField* f) {
  if (f->FFieldKind == TFieldKind::fkData) return StoredValue(row, f->FSlot);
  // The record in view has its calculated values ready, but only in browse mode can they be taken
  // as those of the stored row. Any other row is loaded and calculated whole just for this value.
  if (row == FCurRow && FState == TDataSetState::dsBrowse) return FCurrent.Calc[f->FSlot];
  TRecordBuffer tmp;
  LoadRow(row, tmp);
  return tmp.Calc[f->FSlot];
}

// True when every field matches its key. Keys must have been converted by FindRow, and texts holds
// the text form of each.
bool TDataSet::RowMatches(int row, const TFieldRefs& fields, const std::vector<Variant>& keys,
                          const std::vector<std::string>& texts, TLocateOptions options) {
  const char* data = FStore.Rows[row].Data;
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* f = fields[i];
    const Variant& key = keys[i];
    const bool text = f->DataType() == TFieldType::ftString;
    if (f->FFieldKind != TFieldKind::fkData) {
      const Variant v = RowFieldValue(row, f);
      // A null key matches only a null value, and a null value only a null key.
      if (key.IsEmptyOrNull() || v.IsEmptyOrNull()) {
        if (key.IsEmptyOrNull() != v.IsEmptyOrNull()) return false;
        continue;
      }
      if (!text) {
        if (v != key) return false;
        continue;
      }
      const std::string a = v.AsString();
      // The key is the beginning to look for: "Mar" finds "Marta".
      if (options & loPartialKey) {
        if (!((options & loCaseInsensitive) ? StartsText(texts[i], a) : a.starts_with(texts[i]))) return false;
      } else if (((options & loCaseInsensitive) ? CompareText(a, texts[i]) : CompareStr(a, texts[i])) != 0) {
        return false;
      }
      continue;
    }
    // Data fields compare where they are packed: no value is made for a row that does not match.
    const char* p = SlotStart(data, f->FSlot);
    if (key.IsEmptyOrNull() || IsNullTag(*p)) {
      if (key.IsEmptyOrNull() != IsNullTag(*p)) return false;
      continue;
    }
    if (!text) {
      if (!PackedEquals(p, key, texts[i])) return false;
      continue;
    }
    std::string own;
    std::string_view a;
    if (*p == tgText) {
      a = PackedBytes(p);
    } else {
      // A value of a text field that was stored under another tag is turned into text first.
      const char* q = p;
      own = UnpackValue(q).AsString();
      a = own;
    }
    if (options & loPartialKey) {
      if (!((options & loCaseInsensitive) ? StartsText(texts[i], a) : a.starts_with(texts[i]))) return false;
    } else if (((options & loCaseInsensitive) ? CompareText(a, texts[i]) : CompareStr(a, texts[i])) != 0) {
      return false;
    }
  }
  return true;
}

// Returns the first matching row in row order, or -1. It moves nothing and looks at stored rows
// only.
int TDataSet::FindRow(const TFieldRefs& fields, const Variant& keyValues, TLocateOptions options) {
  std::vector<Variant> keys;
  if (fields.size() == 1) {
    // A single field accepts its key either bare or as an array of one.
    keys.push_back(keyValues.IsArray() && keyValues.ArrayLength() == 1 ? keyValues[0] : keyValues);
  } else {
    // Several fields need an array with one value for each: two fields with three values raise an
    // error.
    if (!keyValues.IsArray() || keyValues.ArrayLength() != static_cast<int>(fields.size()))
      DatabaseError("Se esperaban " + IntToStr(static_cast<int64_t>(fields.size())) + " valores de búsqueda", this);
    for (int i = 0; i < keyValues.ArrayLength(); ++i) keys.push_back(keyValues[i]);
  }
  // Keys take the field's type once, so rows compare by value.
  std::vector<std::string> texts(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].IsEmptyOrNull()) keys[i] = Variant::Null();
    else if (fields[i]->DataType() == TFieldType::ftString) keys[i] = Variant(keys[i].AsString());
    else keys[i] = fields[i]->Coerce(keys[i]);
    if (keys[i].VarType() == TVarType::varString) texts[i] = keys[i].AsString();
  }
  if (TKeyIndex* idx = IndexFor(fields, options)) {
    // The index answers the rows whose indexed values hash alike, in row order; the first
    // that matches every key is the one.
    uint64_t h = 0;
    for (size_t i = 0; i < fields.size(); ++i)
      if (Indexable(fields[i], options)) h = Combine(h, VariantHash(keys[i]));
    // No row number is lower than INT_MIN, so the search stops at the first entry with this hash.
    for (auto it = std::lower_bound(idx->Entries.begin(), idx->Entries.end(), std::pair<uint64_t, int>{h, INT_MIN});
         it != idx->Entries.end() && it->first == h; ++it)
      if (RowMatches(it->second, fields, keys, texts, options)) return it->second;
    // Final without a scan: rows equal to the key hash like the key, so none can be outside the
    // range just tried.
    return -1;
  }
  for (int r = 0; r < RowCount(); ++r)
    if (RowMatches(r, fields, keys, texts, options)) return r;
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

// Fetches first and changes the dataset's state only once all rows are in, so a failed fetch
// leaves it closed.
void TDataSet::DoOpen() {
  Fire(BeforeOpen);
  TFetchWriter w(*this, true);
  try {
    InternalFetchRows(w);
    w.Finish();
  } catch (...) {
    // Only fields this fetch created are removed; fields that were there before stay.
    if (w.FMadeFields) DestroyDefaultFields();
    throw;
  }
  TFieldRefs calc;
  for (TField* f : FFields)
    if (f->FFieldKind != TFieldKind::fkData) calc.push_back(f);
  TFieldRefs data = std::move(w.FFields);
  // Data fields and the other fields are numbered separately, each from 0. FSlot therefore indexes
  // Data for the first and Calc for the second, and the kind must be checked before it is used.
  for (size_t i = 0; i < data.size(); ++i) data[i]->FSlot = static_cast<int>(i);
  for (size_t i = 0; i < calc.size(); ++i) calc[i]->FSlot = static_cast<int>(i);
  FDataFields = std::move(data);
  FCalcFields = std::move(calc);
  FFieldDefs = std::move(w.FColumns);
  ReplaceRows(std::move(w.FStore));
  // Assigned directly, not through SetState, so that listeners hear of the opening only after the
  // first record is loaded.
  FState = TDataSetState::dsBrowse;
  FModified = false;
  FInsertRow = -1;
  SetPosition(RowCount() == 0 ? -1 : 0);
  // A dataset just opened stands on its first row and counts as being at the start; Eof is true as
  // well only when it is empty.
  FBof = true;
  try {
    if (FCurRow >= 0) LoadRow(FCurRow, FCurrent);
    else BlankBuffer(FCurrent);
  } catch (...) {
    // The dataset stays open when calculating the first record fails, so the controls still need
    // to be told.
    DataEvent(TDataEvent::deUpdateState);
    throw;
  }
  DataEvent(TDataEvent::deUpdateState);
  Fire(AfterOpen);
  // The AfterOpen handler may have closed the dataset again.
  if (Active() && RecordCount() > 0) Fire(AfterScroll);
}

// Drops a pending edit without posting or cancelling it. Unlike the navigation methods it does not
// go through CheckBrowseMode.
void TDataSet::DoClose() {
  Fire(BeforeClose);
  // Changed first, so that field reads made by anything called from here on raise the closed
  // error.
  FState = TDataSetState::dsInactive;
  FModified = false;
  ReleaseRows();
  FInsertRow = FRowBeforeInsert = -1;
  SetPosition(-1);
  FCurrent = TRecordBuffer{};
  FActive = &FCurrent;
  DataEvent(TDataEvent::deUpdateState);
  InternalClose();
  // A slot of -1 marks a field that has no place in any record. This comes before parking, which
  // empties FFields.
  for (TField* f : FFields) f->FSlot = -1;
  FDataFields.clear();
  FCalcFields.clear();
  // Kept aside, not freed: the next fetch of the same columns takes them back.
  if (FDefaultFields) ParkDefaultFields();
  Fire(AfterClose);
}

// ---- navigation -----------------------------------------------------------------------------

bool TDataSet::Eof() const {
  CheckActive();
  // Set by trying to move beyond the last row or by Last, not by merely standing on it. A record
  // being inserted is at neither end.
  return FState != TDataSetState::dsInsert && FEof;
}

bool TDataSet::Bof() const {
  CheckActive();
  return FState != TDataSetState::dsInsert && FBof;
}

int TDataSet::RecNo() const {
  CheckActive();
  // Counts from 1 and gives 0 when there are no rows. A new record reports the place it will take.
  return (FState == TDataSetState::dsInsert ? FInsertRow : FCurRow) + 1;
}

int TDataSet::RecordCount() const {
  CheckActive();
  // The record being inserted counts although it is not in the store yet, so RecNo never exceeds
  // this.
  return RowCount() + (FState == TDataSetState::dsInsert ? 1 : 0);
}

void TDataSet::First() {
  // Ends a pending edit before anything moves. An error while posting stops here, with the
  // position unchanged.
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

// Moves as far as it can and returns the rows really moved, negative when going back. On the
// fourth of five rows, MoveBy(4) stops at the fifth, sets FEof and returns 1.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  // A distance of zero, or a move towards an end already reached, does nothing. With no rows both
  // flags are set, so the code below always has a row to stand on.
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
  // A step past the end leaves the record alone but changes a flag, so the controls get the event
  // with a distance of 0.
  if (moved != 0) ShowCurrent(TDataEvent::deDataSetScroll, moved);
  else DataEvent(TDataEvent::deDataSetScroll, nullptr, 0);
  Fire(AfterScroll);
  return moved;
}

void TDataSet::SetRecNo(int recNo) {
  CheckBrowseMode();
  // Numbers start at 1. A bad one raises before BeforeScroll, but after a pending edit has been
  // posted.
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
  // The cursor, the flags and the record in view stay as they were when nothing matches.
  if (row < 0) return false;
  FCurRow = row;
  FBof = FEof = false;
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterScroll);
  return true;
}

// Searches without moving, so it also works in the middle of an edit, and sees stored values only.
// The match is exact. One result field gives a plain value and several an array; no match gives
// null.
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

// Runs fn with the fields showing another record, then puts the view back. The cursor stays put
// and no event tells of a move.
void TDataSet::ViewRecord(int recNo, const std::function<void()>& fn) {
  CheckActive();
  if (recNo < 1 || recNo > RecordCount()) DatabaseError("Registro " + IntToStr(recNo) + " fuera de rango", this);
  const int index = recNo - 1;
  TRecordBuffer tmp;
  const TRecordBuffer* buf = &tmp;
  if (FState == TDataSetState::dsInsert) {
    // The new record takes a number of its own and shifts those behind it. With FInsertRow at 2,
    // record 2 is row 1, record 3 is the new one and record 4 is row 2.
    if (index == FInsertRow) buf = &FCurrent;
    else LoadRow(index < FInsertRow ? index : index - 1, tmp);
  } else if (index == FCurRow) {
    buf = &FCurrent;
  } else {
    LoadRow(index, tmp);
  }
  // Set after the row is loaded and undone even if fn raises, so FActive cannot be left pointing
  // at tmp.
  TRestore<const TRecordBuffer*> active(FActive, buf);
  fn();
}

// ---- editing --------------------------------------------------------------------------------

void TDataSet::UpdateRecord() {
  CheckActive();
  if (!IsEditing(FState)) DatabaseError(kNotEditing, this);
  // Asks the controls to write what the user has typed into the fields, which may set FModified.
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  CheckNotCalculating();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditing(FState)) {
    UpdateRecord();
    // Tested after the controls have written their values. A record nobody changed is cancelled,
    // so an untouched insert leaves no row. PostUpdated is called instead of Post because the
    // controls were just asked.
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
  // Cancel returns to this row.
  FRowBeforeInsert = FCurRow;
  // The new record goes in front of the current one, or at the end when appending or when there
  // are no rows. The store is not touched until the record is posted.
  FInsertRow = (append || FCurRow < 0) ? RowCount() : FCurRow;
  BlankBuffer(FCurrent);
  // Entered before OnNewRecord, since the handler can only set field values in this state.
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
  // Default values set by OnNewRecord do not count as changes, so moving away from the record
  // still cancels it.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TDataSet::Edit() {
  CheckActive();
  CheckNotCalculating();
  // Also true while inserting: the new record simply goes on being edited.
  if (IsEditing(FState)) return;
  if (RowCount() == 0) DatabaseError("No se puede editar un conjunto de datos vacío", this);
  CheckCanModify();
  Fire(BeforeEdit);
  // A slot still unread would be unpacked from the old row at its next read and overwrite a value
  // just assigned.
  MaterializeCurrent();  // the record is edited whole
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

// Stores FCurrent, with the controls' values already in it. If a check or a hook raises, the
// dataset stays in edit or insert with the typed values kept.
void TDataSet::PostUpdated() {
  DataEvent(TDataEvent::deCheckBrowseMode);
  // Before the required check, so that the handler can still fill in missing values. Read-only
  // fields are exempt, as the user could not set them.
  Fire(BeforePost);
  for (TField* f : FDataFields)
    if (f->Required() && !f->ReadOnly() && FCurrent.Data[f->FSlot].IsEmptyOrNull())
      DatabaseError("El campo '" + f->DisplayName() + "' debe tener un valor");
  if (FState == TDataSetState::dsInsert) {
    const int row = FInsertRow;
    // The row is in the store before RowInserted is called and is taken out again if that raises.
    AddRow(row, PackRow(FCurrent.Data));
    try {
      RowInserted(row, FCurrent.Data);  // what was packed, as it reads back
    } catch (...) {
      DropRow(row);
      throw;
    }
    FInsertRow = -1;
    FCurRow = row;
  } else {
    const int row = FCurRow;
    const std::vector<Variant> old = RowValues(row);
    // Good for the way back only because CompactRows does not run until the hook has succeeded.
    const char* oldData = FStore.Rows[row].Data;
    Repoint(row, PackRow(FCurrent.Data));
    try {
      RowModified(row, old, FCurrent.Data);
    } catch (...) {
      Repoint(row, oldData);  // the old bytes are still there
      // Two Repoint calls have counted both versions as waste, but the old one is in use again.
      // With 40 old and 50 new bytes the sum is 90, and taking off 40 leaves the 50 that are dead.
      FStore.Waste -= PackedSize(oldData);
      throw;
    }
  }
  CompactRows();
  SetState(TDataSetState::dsBrowse);
  FBof = FEof = false;
  // Reads the record back from its stored bytes and calculates its fields anew.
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
  // The typed values are thrown away by unpacking the stored row over them. This happens before
  // the state changes, so listeners to that event already read the old values.
  FLazyData = nullptr;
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
    // A new record has no stored row to delete, so dropping it is enough.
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
  // Changes typed into a deleted row are dropped, not posted.
  if (FState == TDataSetState::dsEdit) SetState(TDataSetState::dsBrowse);
  // The following row moves up into the same number. Deleting the last of five rows, number 4,
  // gives min(4, 3) = 3, the new last one.
  SetPosition(RowCount() == 0 ? -1 : std::min(row, RowCount() - 1));
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterDelete);
  Fire(AfterScroll);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckNotCalculating();
  Fire(BeforeRefresh);
  // Posts a pending change first, so that it is not lost when the rows are replaced.
  CheckBrowseMode();
  TFieldRefs keys;
  for (TField* f : FDataFields)
    if (f->ProviderFlags() & pfInKey) keys.push_back(f);
  const int oldRow = FCurRow;
  std::vector<Variant> keyValues;
  // The key values are copied before the old rows go; they are what finds the same record in the
  // new ones.
  if (oldRow >= 0)
    for (TField* k : keys) keyValues.push_back(StoredValue(oldRow, k->FSlot));
  // Not an opening, so the present fields and slots are kept and the new columns must supply them
  // all.
  TFetchWriter w(*this, false);
  InternalFetchRows(w);  // a failure keeps the rows we had
  w.Finish();
  FFieldDefs = std::move(w.FColumns);
  ReplaceRows(std::move(w.FStore));
  int row = -1;
  if (RowCount() > 0) {
    if (!keys.empty() && oldRow >= 0) {
      for (int r = 0; r < RowCount() && row < 0; ++r) {
        bool same = true;
        for (size_t k = 0; k < keys.size() && same; ++k) same = StoredValue(r, keys[k]->FSlot) == keyValues[k];
        if (same) row = r;
      }
    }
    // With no key fields, or when the record is gone, the old row number is kept as far as
    // possible: row 9 of a result that now has 6 rows becomes 5, and -1 becomes 0.
    if (row < 0) row = std::clamp(oldRow, 0, RowCount() - 1);
  }
  SetPosition(row);
  ShowCurrent(TDataEvent::deDataSetChange);
  Fire(AfterRefresh);
}

// ---- rows for subclasses --------------------------------------------------------------------

void TDataSet::RowInserted(int, const std::vector<Variant>&) {}
// Called once the new bytes are in the row but before the dataset leaves edit mode; raising makes
// PostUpdated restore the old bytes. SetRowValues, InsertRow and RemoveRow call none of these
// hooks.
void TDataSet::RowModified(int, const std::vector<Variant>&, const std::vector<Variant>&) {}
void TDataSet::RowDeleted(int, const std::vector<Variant>&) {}

std::vector<Variant> TDataSet::RowValues(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  std::vector<Variant> values;
  UnpackRow(row, values);
  return values;
}

// Unlike the row number, the id stays with a row when others are inserted or removed around it.
uint64_t TDataSet::RowId(int row) const {
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  return FStore.Rows[row].Id;
}

// Tries the rows one after another; -1 means the row was removed or replaced by a new fetch.
int TDataSet::FindRowById(uint64_t id) const {
  for (int r = 0; r < RowCount(); ++r)
    if (FStore.Rows[r].Id == id) return r;
  return -1;
}

// Overwrites a stored row without events for posting, hooks or the required check. Needs browse
// mode, so no record being typed can be lost.
void TDataSet::SetRowValues(int row, std::vector<Variant> values) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  // All values are converted before anything is stored, so an error leaves the row as it was.
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  Repoint(row, PackRow(values));
  CompactRows();
  // Needed even when another row changed: compacting moves the bytes, and calculated values may
  // depend on the new data.
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::InsertRow(int row, std::vector<Variant> values) {
  CheckBrowseState();
  // One past the last row is allowed here and adds at the end.
  if (row < 0 || row > RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  if (values.size() != FDataFields.size()) DatabaseError("La fila no tiene un valor por campo", this);
  for (size_t i = 0; i < values.size(); ++i) values[i] = FDataFields[i]->Coerce(values[i]);
  AddRow(row, PackRow(values));
  // The first row of an empty dataset becomes the current one. Otherwise the same record stays
  // current, and its number goes up if the new row came at or before it.
  if (FCurRow < 0) SetPosition(0);
  else if (FCurRow >= row) ++FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}

void TDataSet::RemoveRow(int row) {
  CheckBrowseState();
  if (row < 0 || row >= RowCount()) DatabaseError("Fila " + IntToStr(row) + " fuera de rango", this);
  DropRow(row);
  CompactRows();
  // A row removed before the current one lowers its number by one. If the current row itself goes,
  // the next takes its place, or the previous one when it was last: row 4 of five becomes 3.
  if (RowCount() == 0) SetPosition(-1);
  else if (FCurRow > row || FCurRow >= RowCount()) --FCurRow;
  ShowCurrent(TDataEvent::deDataSetChange);
}
