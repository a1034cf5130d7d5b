#pragma once
// Query parameters, by position and by name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldTypes.h"
#include "rtl/Variants.h"

class TComponent;

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
  TParam(std::string name, TFieldType type = TFieldType::ftUnknown, TParamType paramType = TParamType::ptInput)
      : FName(std::move(name)), FDataType(type), FParamType(paramType) {}

  const std::string& Name() const { return FName; }
  void SetName(std::string n) { FName = std::move(n); }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType t) { FDataType = t; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType t) { FParamType = t; }

  bool IsNull() const { return FValue.IsEmptyOrNull(); }
  void Clear() { FValue = Variant::Null(); }
  const Variant& Value() const { return FValue; }
  // Converted to DataType when one is set (text that does not convert raises EConvertError
  // and keeps the value); an untyped parameter takes the value's type.
  void SetValue(const Variant& v);

  // The typed setters also set DataType, as assigning through them always did.
  int16_t AsSmallInt() const;
  void SetAsSmallInt(int v);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v);
  double AsFloat() const;
  void SetAsFloat(double v);
  std::string AsString() const { return FValue.AsString(); }
  void SetAsString(std::string_view v);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v);
  bool AsBoolean() const;
  void SetAsBoolean(bool v);

  void Assign(const TParam& o);

private:
  std::string FName;
  TFieldType FDataType;
  TParamType FParamType;
  Variant FValue = Variant::Null();
};

class TParams {
public:
  // The owner only names the dataset in error messages.
  explicit TParams(const TComponent* owner = nullptr) : FOwner(owner) {}
  TParams(const TParams& o);
  TParams& operator=(const TParams& o);

  int Count() const { return static_cast<int>(FItems.size()); }
  TParam* Items(int i) const;  // EDatabaseError when out of range
  TParam& operator[](int i) const { return *Items(i); }
  // ASCII case-insensitive; nullptr when absent.
  TParam* FindParam(std::string_view name) const;
  // EDatabaseError naming the parameter (and the dataset) when absent.
  TParam* ParamByName(std::string_view name) const;
  TParam* CreateParam(TFieldType type, std::string name, TParamType paramType = TParamType::ptInput);
  void RemoveParam(TParam* p);
  void Clear() { FItems.clear(); }
  // Copies the values (and types) of the parameters of the same name.
  void AssignValues(const TParams& o);

  // One parameter per ":name" marker, in order of first appearance, skipping '...' and "..."
  // literals; "::" stands for one colon. With createParams the list becomes exactly those
  // names, keeping the parameters already there (type, value, object) for names that stay.
  // Answers the text with every marker replaced by "?".
  std::string ParseSQL(std::string_view sql, bool createParams);

private:
  const TComponent* FOwner;
  std::vector<std::unique_ptr<TParam>> FItems;
};
