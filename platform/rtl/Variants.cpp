/*
 * Converts, compares and indexes a tagged value. Each conversion switches on FType, reads the
 * field that type uses, and leaves the switch for RaiseType when the type has no such conversion.
 * Null raises in the conversions other than AsString, while empty yields a zero value. Text goes
 * through the SysUtils parsers, so malformed text surfaces as EConvertError rather than
 * EVariantError. Copies of an array share one vector until the non-const index operator detaches
 * it.
 */
#include "Variants.h"

#include <cfenv>
#include <cmath>

namespace {

// Being noreturn lets a conversion use this as a whole case: control cannot slide into the case
// label below it, and no return value is needed.
[[noreturn]] void RaiseNull(const char* target) {
  throw EVariantError(std::string("No se puede convertir un valor nulo en ") + target);
}

[[noreturn]] void RaiseType(const Variant& v, const char* target) {
  throw EVariantError("No se puede convertir un valor de tipo " + v.TypeName() + " en " + target);
}

// Doubles and dates become integers by rounding half to even.
int64_t RoundToInt64(double d, const std::string& shown) {
  // nearbyint obeys the thread's current rounding mode, so half-to-even is forced for this one
  // call and the caller's mode put back. 2.5 gives 2 and 3.5 gives 4.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(d);
  std::fesetround(saved);
  // Written as a negated range test so that NaN, which fails both comparisons, raises too. The
  // upper bound is exclusive because 2^63 itself does not fit in int64_t, and casting an
  // out-of-range double is undefined.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EVariantError("Desbordamiento al convertir " + shown + " en un entero");
  return static_cast<int64_t>(r);
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.FType = TVarType::varNull;
  return v;
}

Variant::Variant(std::vector<Variant> items)
    : FType(TVarType::varArray), FArray(std::make_shared<std::vector<Variant>>(std::move(items))) {}

Variant VarArrayOf(std::initializer_list<Variant> items) { return Variant(std::vector<Variant>(items)); }
Variant VarArrayOf(std::vector<Variant> items) { return Variant(std::move(items)); }

std::string Variant::TypeName() const {
  switch (FType) {
    case TVarType::varEmpty: return "Empty";
    case TVarType::varNull: return "Null";
    case TVarType::varBoolean: return "Boolean";
    case TVarType::varInteger: return "Integer";
    case TVarType::varDouble: return "Double";
    case TVarType::varString: return "String";
    case TVarType::varDate: return "Date";
    case TVarType::varBlob: return "Blob";
    case TVarType::varArray: return "Array";
  }
  return "Unknown";
}

std::string Variant::AsString() const {
  switch (FType) {
    case TVarType::varEmpty:
    // Null is accepted here, unlike in the numeric, logical and date conversions.
    case TVarType::varNull: return {};
    case TVarType::varBoolean: return FInt ? "True" : "False";
    case TVarType::varInteger: return IntToStr(FInt);
    case TVarType::varDouble: return FloatToStr(FDouble);
    case TVarType::varString:
    case TVarType::varBlob: return FStr;
    case TVarType::varDate: return DateTimeToStr(TDateTime(FDouble));
    case TVarType::varArray: break;
  }
  RaiseType(*this, "texto");
}

int64_t Variant::AsInt64() const {
  switch (FType) {
    case TVarType::varEmpty: return 0;
    case TVarType::varNull: RaiseNull("un entero");
    case TVarType::varBoolean:
    case TVarType::varInteger: return FInt;
    case TVarType::varDouble:
    // A date rounds to a whole day number, so a time after noon moves to the next day: 45000.75
    // becomes 45001.
    case TVarType::varDate: return RoundToInt64(FDouble, FloatToStr(FDouble));
    case TVarType::varString: return StrToInt64(FStr);
    case TVarType::varBlob:
    case TVarType::varArray: break;
  }
  RaiseType(*this, "un entero");
}

int32_t Variant::AsInteger() const {
  // Goes through AsInt64 so both widths share the same rounding and null rules; only the range
  // check is added. 2147483648 converts there but raises here.
  const int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX)
    throw EVariantError("Desbordamiento al convertir " + IntToStr(v) + " en un entero");
  return static_cast<int32_t>(v);
}

double Variant::AsFloat() const {
  switch (FType) {
    case TVarType::varEmpty: return 0;
    case TVarType::varNull: RaiseNull("un número");
    case TVarType::varBoolean:
    // Integers beyond 2^53 in magnitude may lose their low digits here.
    case TVarType::varInteger: return static_cast<double>(FInt);
    case TVarType::varDouble:
    case TVarType::varDate: return FDouble;
    case TVarType::varString: return StrToFloat(FStr);
    case TVarType::varBlob:
    case TVarType::varArray: break;
  }
  RaiseType(*this, "un número");
}

bool Variant::AsBoolean() const {
  switch (FType) {
    case TVarType::varEmpty: return false;
    case TVarType::varNull: RaiseNull("un valor lógico");
    case TVarType::varBoolean:
    case TVarType::varInteger: return FInt != 0;
    case TVarType::varDouble: return FDouble != 0;
    // The words are tried first, in any letter case, then the text as a number: "0" is false, "2"
    // is true, and "abc" raises.
    case TVarType::varString: {
      if (SameText(FStr, "True")) return true;
      if (SameText(FStr, "False")) return false;
      double d;
      if (TryStrToFloat(FStr, d)) return d != 0;
      throw EConvertError("'" + FStr + "' no es un valor lógico válido");
    }
    case TVarType::varDate:
    case TVarType::varBlob:
    case TVarType::varArray: break;
  }
  RaiseType(*this, "un valor lógico");
}

TDateTime Variant::AsDateTime() const {
  switch (FType) {
    case TVarType::varEmpty: return TDateTime(0);
    case TVarType::varNull: RaiseNull("una fecha");
    // The integer counts days from 1899-12-30, so 2 is 1900-01-01. Booleans are refused here
    // although AsFloat takes them.
    case TVarType::varInteger: return TDateTime(static_cast<double>(FInt));
    case TVarType::varDouble:
    case TVarType::varDate: return TDateTime(FDouble);
    case TVarType::varString: {
      TDateTime d;
      // The regional format is tried before ISO, so text that both parsers accept gets the
      // regional reading.
      if (TryStrToDateTime(FStr, d) || TryISOToDateTime(FStr, d)) return d;
      throw EConvertError("'" + FStr + "' no es una fecha y hora válida");
    }
    case TVarType::varBoolean:
    case TVarType::varBlob:
    case TVarType::varArray: break;
  }
  RaiseType(*this, "una fecha");
}

TBlob Variant::AsBlob() const {
  switch (FType) {
    case TVarType::varEmpty: return {};
    case TVarType::varNull: RaiseNull("un blob");
    case TVarType::varString:
    case TVarType::varBlob: return TBlob{FStr};
    default: break;
  }
  RaiseType(*this, "un blob");
}

int Variant::ArrayLength() const {
  if (FType != TVarType::varArray) throw EVariantError("El valor de tipo " + TypeName() + " no es un arreglo");
  return FArray ? static_cast<int>(FArray->size()) : 0;  // a moved-from array reads as empty
}

const Variant& Variant::operator[](int i) const {
  // For a non-negative index ArrayLength also rejects values that are not arrays. A moved-from
  // array has length 0, so no index passes and FArray is never null below.
  if (i < 0 || i >= ArrayLength())
    throw EVariantError("Índice de arreglo de variantes fuera de límites (" + std::to_string(i) + ")");
  return (*FArray)[static_cast<size_t>(i)];
}

Variant& Variant::operator[](int i) {
  if (i < 0 || i >= ArrayLength())
    throw EVariantError("Índice de arreglo de variantes fuera de límites (" + std::to_string(i) + ")");
  // Detaching comes after the bounds check, so a bad index copies nothing. It happens even if the
  // caller only reads, since a writable reference is handed out. Finish with that reference before
  // copying this Variant, because a later copy shares the same vector.
  DetachArray();
  return (*FArray)[static_cast<size_t>(i)];
}

void Variant::DetachArray() {
  // Copies one level only: nested arrays stay shared and detach when they are indexed for writing
  // themselves.
  if (FArray && FArray.use_count() > 1) FArray = std::make_shared<std::vector<Variant>>(*FArray);
}

bool Variant::operator==(const Variant& o) const {
  if (IsNumeric() && o.IsNumeric()) {
    // Booleans count as integers here, so true equals 1 and also 1.0. Two non-doubles compare
    // directly as int64_t.
    const bool fa = FType == TVarType::varDouble, fb = o.FType == TVarType::varDouble;
    if (!fa && !fb) return FInt == o.FInt;
    // long double holds every int64 exactly.
    const long double a = fa ? static_cast<long double>(FDouble) : static_cast<long double>(FInt);
    const long double b = fb ? static_cast<long double>(o.FDouble) : static_cast<long double>(o.FInt);
    return a == b;
  }
  // Past this point both types match. A date never equals a plain number, nor a string a blob with
  // the same bytes.
  if (FType != o.FType) return false;
  switch (FType) {
    case TVarType::varEmpty:
    case TVarType::varNull: return true;
    case TVarType::varString:
    case TVarType::varBlob: return FStr == o.FStr;
    case TVarType::varDate: return FDouble == o.FDouble;
    case TVarType::varArray:
      // The shared-vector shortcut skips the elements, so an array holding NaN equals its
      // undetached copy, though NaN does not equal itself.
      if (FArray == o.FArray) return true;
      // At least one side is moved-from here; it equals an array with no elements.
      if (!FArray || !o.FArray) return ArrayLength() == o.ArrayLength();
      return *FArray == *o.FArray;
    default: return false;
  }
}
