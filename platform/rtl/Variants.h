/*
 * Declares a value that carries its own type tag, with implicit constructors so plain C++ values
 * can be passed where a Variant is expected. The constructor chosen fixes the tag, and the As
 * methods convert on reading without changing the stored value. Arrays are held by shared pointer,
 * which keeps copying cheap and puts the cost on the first write.
 */
#pragma once
// Variant: the value type that crosses datasets, parameters and the application server.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "SysUtils.h"

enum class TVarType { varEmpty, varNull, varBoolean, varInteger, varDouble, varString, varDate, varBlob, varArray };

// A type of its own, so overload resolution can tell raw bytes from text although both are held in
// a std::string.
struct TBlob {
  std::string Bytes;
  bool operator==(const TBlob&) const = default;
};

class Variant {
public:
  // Starts as empty, which is distinct from Null: empty reads as 0 or false where Null raises.
  Variant() = default;
  static Variant Null();
  Variant(bool v) : FType(TVarType::varBoolean), FInt(v) {}
  Variant(int v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(long v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(long long v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(unsigned v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(unsigned long v) : FType(TVarType::varInteger), FInt(static_cast<int64_t>(v)) {}
  // Values above the int64_t maximum wrap to negative: 18446744073709551615 is stored as -1.
  Variant(unsigned long long v) : FType(TVarType::varInteger), FInt(static_cast<int64_t>(v)) {}
  Variant(short v) : FType(TVarType::varInteger), FInt(v) {}
  Variant(double v) : FType(TVarType::varDouble), FDouble(v) {}
  // Without this overload a string literal would convert to bool. A null pointer becomes an empty
  // string, not Null.
  Variant(const char* v) : FType(TVarType::varString), FStr(v ? v : "") {}
  Variant(std::string v) : FType(TVarType::varString), FStr(std::move(v)) {}
  Variant(std::string_view v) : FType(TVarType::varString), FStr(v) {}
  Variant(TDateTime v) : FType(TVarType::varDate), FDouble(v.Val) {}
  Variant(TBlob v) : FType(TVarType::varBlob), FStr(std::move(v.Bytes)) {}
  Variant(std::vector<Variant> items);

  TVarType VarType() const { return FType; }
  bool IsEmpty() const { return FType == TVarType::varEmpty; }
  bool IsNull() const { return FType == TVarType::varNull; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return FType == TVarType::varArray; }
  // Dates are left out although they are stored as doubles, which keeps operator== from matching
  // them with numbers.
  bool IsNumeric() const { return FType == TVarType::varInteger || FType == TVarType::varDouble || FType == TVarType::varBoolean; }

  // Conversions; a value that does not convert raises EVariantError (text: EConvertError).
  std::string AsString() const;  // empty and null read as ""
  int64_t AsInt64() const;       // empty reads 0; null raises
  int32_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  TBlob AsBlob() const;

  // Arrays
  int ArrayLength() const;
  // Reads in place without detaching, so prefer a const Variant when only reading a shared array.
  const Variant& operator[](int i) const;
  Variant& operator[](int i);

  // Same type class and same value; numbers compare across integer and double.
  bool operator==(const Variant& o) const;
  bool operator!=(const Variant& o) const { return !(*this == o); }
  std::string TypeName() const;

private:
  // Tells which field below holds the value; booleans and integers use FInt, doubles and dates
  // FDouble, strings and blobs FStr.
  TVarType FType = TVarType::varEmpty;
  int64_t FInt = 0;
  double FDouble = 0;
  std::string FStr;
  // Null for other types and in a moved-from array, so check it before dereferencing.
  std::shared_ptr<std::vector<Variant>> FArray;  // copied on write
  void DetachArray();
};

Variant VarArrayOf(std::initializer_list<Variant> items);
// Takes over the vector's elements when given a temporary, whereas the list overload has to copy
// them.
Variant VarArrayOf(std::vector<Variant> items);
inline Variant VarNull() { return Variant::Null(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline std::string VarToStr(const Variant& v) { return v.AsString(); }
