#pragma once
// Field objects: typed access to one column of the record a dataset has in view.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "db/FieldTypes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "vcl/Component.h"

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField*)>;

// Raises EDatabaseError; the message is prefixed with the component's name when it has one.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

class TField : public TComponent {
public:
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  // Appends the field to the dataset's fields; the dataset must be closed.
  void SetDataSet(TDataSet* ds);

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string name);
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  void SetSize(int v);
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind k);
  bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
  bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }

  // The label defaults to the field name.
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string v) { FDisplayLabel = std::move(v); }
  std::string DisplayName() const { return DisplayLabel(); }
  // What a grid or an edit shows when not editing.
  virtual std::string DisplayText() const { return AsString(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  TProviderFlags ProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags f) { FProviderFlags = f; }
  // Position among the dataset's fields; -1 without a dataset.
  int Index() const;
  void SetIndex(int i);
  // 1-based column of the dataset's stored rows; 0 for calculated and lookup fields or while closed.
  int FieldNo() const { return FSlot >= 0 && FFieldKind == TFieldKind::fkData ? FSlot + 1 : 0; }

  // Values of the record the dataset has in view. Null reads as "", 0, 0.0, false.
  bool IsNull() const { return Stored().IsEmptyOrNull(); }
  void Clear() { SetValue(Variant::Null()); }
  Variant Value() const;
  void SetValue(const Variant& v);
  std::string AsString() const;
  void SetAsString(std::string_view v) { SetValue(Variant(v)); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v) { SetValue(Variant(v)); }
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t v) { SetValue(Variant(static_cast<long long>(v))); }
  double AsFloat() const;
  void SetAsFloat(double v) { SetValue(Variant(v)); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v) { SetValue(Variant(v)); }
  bool AsBoolean() const;
  void SetAsBoolean(bool v) { SetValue(Variant(v)); }
  // The value of the stored row, before the edit in progress; null for a record being inserted.
  Variant OldValue() const;
  // Whether an assignment would be accepted now.
  bool CanModify() const;

  // Lookup fields: KeyFields of this dataset ("A;B") matched against LookupKeyFields of
  // LookupDataSet; the value is LookupResultField of the row found, empty when none.
  const std::string& KeyFields() const { return FKeyFields; }
  void SetKeyFields(std::string v) { FKeyFields = std::move(v); }
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* ds);
  const std::string& LookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(std::string v) { FLookupKeyFields = std::move(v); }
  const std::string& LookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(std::string v) { FLookupResultField = std::move(v); }

  // Runs after a value was written into the record (and the calculated fields recomputed).
  TFieldNotifyEvent OnChange;

  // Turns any value into this field's stored form (null, or the field's own variant type).
  // Text that does not convert raises EConvertError naming the text.
  virtual Variant Coerce(const Variant& v) const = 0;

protected:
  TField(TComponent* AOwner, TFieldType type, int size = 0);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  [[noreturn]] void ConvertError(const std::string& text, const char* what) const;
  [[noreturn]] void RangeError(const std::string& shown, int64_t lo, int64_t hi) const;
  // The value as the record in view holds it; raises on a closed dataset.
  const Variant& Stored() const;

private:
  friend class TDataSet;

  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  TFieldType FDataType;
  int FSize;
  TFieldKind FFieldKind = TFieldKind::fkData;
  std::string FDisplayLabel;
  bool FVisible = true;
  bool FReadOnly = false;
  bool FRequired = false;
  TProviderFlags FProviderFlags = DefaultProviderFlags;
  std::string FKeyFields;
  TDataSet* FLookupDataSet = nullptr;
  std::string FLookupKeyFields;
  std::string FLookupResultField;
  int FSlot = -1;  // column in the record buffer, set while the dataset is open
};

// Text of fixed width: longer values are cut to Size characters (code points). Size 0: no limit.
class TStringField : public TField {
public:
  explicit TStringField(TComponent* AOwner) : TField(AOwner, TFieldType::ftString, 20) {}
  Variant Coerce(const Variant& v) const override;
};

// Shared by the integer fields: text converts strictly, doubles round half to even.
class TIntegerFieldBase : public TField {
public:
  Variant Coerce(const Variant& v) const override;

protected:
  TIntegerFieldBase(TComponent* AOwner, TFieldType type, int64_t lo, int64_t hi) : TField(AOwner, type), FMin(lo), FMax(hi) {}

private:
  int64_t FMin, FMax;
};

// 16-bit; values outside -32768..32767 raise EConvertError.
class TSmallintField : public TIntegerFieldBase {
public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerFieldBase(AOwner, TFieldType::ftSmallint, INT16_MIN, INT16_MAX) {}
};

class TIntegerField : public TIntegerFieldBase {
public:
  explicit TIntegerField(TComponent* AOwner) : TIntegerFieldBase(AOwner, TFieldType::ftInteger, INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TIntegerFieldBase {
public:
  explicit TLargeintField(TComponent* AOwner) : TIntegerFieldBase(AOwner, TFieldType::ftLargeint, INT64_MIN, INT64_MAX) {}
};

class TFloatField : public TField {
public:
  explicit TFloatField(TComponent* AOwner) : TField(AOwner, TFieldType::ftFloat) {}
  Variant Coerce(const Variant& v) const override;
};

class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* AOwner) : TField(AOwner, TFieldType::ftDateTime) {}
  Variant Coerce(const Variant& v) const override;
  // FormatDateTime pattern for DisplayText; empty: DateTimeToStr.
  const std::string& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(std::string f) { FDisplayFormat = std::move(f); }
  std::string DisplayText() const override;

private:
  std::string FDisplayFormat;
};

class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* AOwner) : TField(AOwner, TFieldType::ftBoolean) {}
  Variant Coerce(const Variant& v) const override;
};

class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* AOwner) : TField(AOwner, TFieldType::ftBlob) {}
  Variant Coerce(const Variant& v) const override;
  std::string DisplayText() const override { return "(BLOB)"; }
  TBlob AsBlob() const;
  void SetAsBlob(TBlob b) { SetValue(Variant(std::move(b))); }
};

// The field class of a data type (unknown types get a text field), created with the owner.
TField* CreateField(TFieldType type, TComponent* AOwner);
