/*
 * Gives typed access to one column of a dataset's current record. The fields hold no values:
 * getters read through Stored(), setters pass to the dataset, and reading or writing a value
 * without a dataset raises. Coerce in each typed class normalises an incoming value to that
 * class's variant type, with empty text and empty blobs becoming null, or raises EConvertError.
 * Name, size and kind can't be changed while the dataset is open.
 */
#include "db/Fields.h"

#include "db/DataSet.h"

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

// ---- TField -------------------------------------------------------------------------------

TField::TField(TComponent* AOwner, TFieldType type, int size) : TComponent(AOwner), FDataType(type), FSize(size) {}

TField::~TField() {
  if (FDataSet) FDataSet->RemoveField(this, true);
}

void TField::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  // Refusing before the field leaves its old dataset keeps it where it was when this raises.
  // FDataSet itself is left to AddField and RemoveField, which can reach it because TDataSet is a
  // friend.
  if (ds && ds->Active()) DatabaseError("No se puede realizar esta operación en un conjunto de datos abierto", ds);
  if (FDataSet) FDataSet->RemoveField(this, false);
  if (ds) ds->AddField(this);
}

void TField::SetFieldName(std::string name) {
  if (name == FFieldName) return;
  if (FDataSet) {
    if (FDataSet->Active()) DatabaseError("No se puede realizar esta operación en un conjunto de datos abierto", FDataSet);
    TField* other = FDataSet->FindField(name);
    // The search may return this field itself, which is no clash.
    if (other && other != this) DatabaseError("Nombre de campo duplicado '" + name + "'", FDataSet);
  }
  FFieldName = std::move(name);
}

void TField::SetSize(int v) {
  if (FDataSet && FDataSet->Active()) DatabaseError("No se puede realizar esta operación en un conjunto de datos abierto", FDataSet);
  // A negative size becomes 0, which TStringField::Coerce takes as no limit.
  FSize = v < 0 ? 0 : v;
}

void TField::SetFieldKind(TFieldKind k) {
  if (FDataSet && FDataSet->Active()) DatabaseError("No se puede realizar esta operación en un conjunto de datos abierto", FDataSet);
  FFieldKind = k;
}

int TField::Index() const {
  if (!FDataSet) return -1;
  for (int i = 0; i < FDataSet->FieldCount(); ++i)
    if (FDataSet->Fields(i) == this) return i;
  return -1;
}

void TField::SetIndex(int i) {
  if (FDataSet) FDataSet->MoveField(this, i);
}

const Variant& TField::Stored() const {
  // DatabaseError doesn't return, so the dereference below is reached only with a dataset. The
  // result is a reference to what the dataset holds, so the getters convert it at once and keep
  // none.
  if (!FDataSet) DatabaseError("El campo '" + DisplayName() + "' no tiene conjunto de datos");
  return FDataSet->FieldValue(this);
}

Variant TField::Value() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? Variant::Null() : v;
}

void TField::SetValue(const Variant& v) {
  if (!FDataSet) DatabaseError("El campo '" + DisplayName() + "' no tiene conjunto de datos");
  FDataSet->SetFieldValue(this, v);
}

std::string TField::AsString() const {
  // The typed getters test for null before converting, so a missing value gives the type's zero
  // without a Variant conversion.
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

int32_t TField::AsInteger() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? 0 : v.AsInteger();
}

int64_t TField::AsLargeInt() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? 0 : v.AsInt64();
}

double TField::AsFloat() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? 0.0 : v.AsFloat();
}

TDateTime TField::AsDateTime() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? TDateTime(0) : v.AsDateTime();
}

bool TField::AsBoolean() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? false : v.AsBoolean();
}

Variant TField::OldValue() const {
  if (!FDataSet) DatabaseError("El campo '" + DisplayName() + "' no tiene conjunto de datos");
  return FDataSet->FieldOldValue(this);
}

bool TField::CanModify() const { return FDataSet && FDataSet->FieldCanModify(this); }

void TField::SetLookupDataSet(TDataSet* ds) {
  if (ds == FLookupDataSet) return;
  // The lookup dataset is not owned, so the field asks to be told of its destruction and clears
  // the pointer in Notification. The old registration is dropped before the new one is made.
  if (FLookupDataSet) RemoveFreeNotification(FLookupDataSet);
  FLookupDataSet = ds;
  if (ds) FreeNotification(ds);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

void TField::ConvertError(const std::string& text, const char* what) const {
  throw EConvertError("'" + text + "' no es " + what + " para el campo '" + DisplayName() + "'");
}

void TField::RangeError(const std::string& shown, int64_t lo, int64_t hi) const {
  // Storing 40000 in a smallint field labelled Stock reads: '40000' no es un valor válido para el
  // campo 'Stock'. El rango permitido es de -32768 a 32767.
  throw EConvertError("'" + shown + "' no es un valor válido para el campo '" + DisplayName() +
                      "'. El rango permitido es de " + IntToStr(lo) + " a " + IntToStr(hi));
}

// ---- typed fields -------------------------------------------------------------------------

Variant TStringField::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  std::string s = v.AsString();
  if (s.empty()) return Variant::Null();
  // Text is cut without an error: with Size 5, "Madrid" is kept as "Madri". Surrounding spaces are
  // not trimmed, unlike in the numeric fields, so a single space is stored and does not become
  // null.
  if (Size() > 0 && Length(s) > Size()) s = Copy(s, 1, Size());
  return Variant(std::move(s));
}

Variant TIntegerFieldBase::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  int64_t n = 0;
  switch (v.VarType()) {
    case TVarType::varString: {
      const std::string s = Trim(v.AsString());
      if (s.empty()) return Variant::Null();
      // Parsing uses the trimmed text, so " 42 " gives 42, while the messages quote what was
      // entered.
      if (!TryStrToInt64(s, n)) ConvertError(v.AsString(), "un valor entero válido");
      if (n < FMin || n > FMax) RangeError(v.AsString(), FMin, FMax);
      return Variant(static_cast<long long>(n));
    }
    case TVarType::varBlob:
    // ConvertError never returns, so this doesn't fall into the default case.
    case TVarType::varArray: ConvertError(v.TypeName(), "un valor entero válido");
    default: n = v.AsInt64(); break;
  }
  if (n < FMin || n > FMax) RangeError(IntToStr(n), FMin, FMax);
  return Variant(static_cast<long long>(n));
}

Variant TFloatField::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  switch (v.VarType()) {
    case TVarType::varString: {
      const std::string s = Trim(v.AsString());
      if (s.empty()) return Variant::Null();
      double d = 0;
      if (!TryStrToFloat(s, d)) ConvertError(v.AsString(), "un valor de punto flotante válido");
      return Variant(d);
    }
    case TVarType::varBlob:
    case TVarType::varArray: ConvertError(v.TypeName(), "un valor de punto flotante válido");
    default: return Variant(v.AsFloat());
  }
}

Variant TDateTimeField::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  switch (v.VarType()) {
    case TVarType::varDate: return v;
    case TVarType::varString: {
      const std::string s = Trim(v.AsString());
      if (s.empty()) return Variant::Null();
      TDateTime d;
      if (!TryStrToDateTime(s, d)) ConvertError(v.AsString(), "una fecha y hora válida");
      return Variant(d);
    }
    case TVarType::varInteger:
    case TVarType::varDouble: return Variant(TDateTime(v.AsFloat()));
    default: ConvertError(v.AsString(), "una fecha y hora válida");
  }
}

std::string TDateTimeField::DisplayText() const {
  // Null must be caught first, as AsDateTime would return TDateTime(0) and a date would be shown
  // for an empty field.
  if (IsNull()) return {};
  return FDisplayFormat.empty() ? DateTimeToStr(AsDateTime()) : FormatDateTime(FDisplayFormat, AsDateTime());
}

Variant TBooleanField::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  if (v.VarType() == TVarType::varString) {
    const std::string s = Trim(v.AsString());
    if (s.empty()) return Variant::Null();
    // Matching ignores case, so "si" is true and "n" is false; "2" is in neither list and raises,
    // though a numeric 2 goes on to AsBoolean below.
    for (const char* t : {"True", "T", "1", "S", "Si"})
      if (SameText(s, t)) return Variant(true);
    for (const char* f : {"False", "F", "0", "N", "No"})
      if (SameText(s, f)) return Variant(false);
    ConvertError(v.AsString(), "un valor lógico válido");
  }
  if (v.VarType() == TVarType::varBlob || v.IsArray()) ConvertError(v.TypeName(), "un valor lógico válido");
  return Variant(v.AsBoolean());
}

Variant TBlobField::Coerce(const Variant& v) const {
  if (v.IsEmptyOrNull()) return Variant::Null();
  // Values that aren't blobs are stored as the bytes of their text, so an integer 42 becomes the
  // two characters "42".
  TBlob b = v.VarType() == TVarType::varBlob ? v.AsBlob() : TBlob{v.AsString()};
  if (b.Bytes.empty()) return Variant::Null();
  return Variant(std::move(b));
}

TBlob TBlobField::AsBlob() const {
  const Variant& v = Stored();
  return v.IsEmptyOrNull() ? TBlob{} : v.AsBlob();
}

TField* CreateField(TFieldType type, TComponent* AOwner) {
  switch (type) {
    case TFieldType::ftSmallint: return new TSmallintField(AOwner);
    case TFieldType::ftInteger: return new TIntegerField(AOwner);
    case TFieldType::ftLargeint: return new TLargeintField(AOwner);
    case TFieldType::ftFloat: return new TFloatField(AOwner);
    case TFieldType::ftDateTime: return new TDateTimeField(AOwner);
    case TFieldType::ftBoolean: return new TBooleanField(AOwner);
    case TFieldType::ftBlob: return new TBlobField(AOwner);
    case TFieldType::ftString:
    case TFieldType::ftUnknown: break;
  }
  // The new field is unnamed and not yet in a dataset, and its Size starts at 20, so longer text
  // is cut unless the caller changes it with SetSize.
  return new TStringField(AOwner);
}
