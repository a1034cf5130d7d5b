#include "db/Params.h"

#include "db/Fields.h"

namespace {

TFieldType TypeOfVariant(const Variant& v) {
  switch (v.VarType()) {
    case TVarType::varBoolean: return TFieldType::ftBoolean;
    case TVarType::varInteger: return TFieldType::ftInteger;
    case TVarType::varDouble: return TFieldType::ftFloat;
    case TVarType::varString: return TFieldType::ftString;
    case TVarType::varDate: return TFieldType::ftDateTime;
    case TVarType::varBlob: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
  }
}

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}

}  // namespace

// ---- TParam ---------------------------------------------------------------------------------

void TParam::SetValue(const Variant& v) {
  if (v.IsEmptyOrNull()) {
    FValue = Variant::Null();
    return;
  }
  if (v.IsArray()) throw EConvertError("El parámetro '" + FName + "' no admite una matriz de valores");
  const bool text = v.VarType() == TVarType::varString;
  const std::string shown = text ? v.AsString() : std::string();
  switch (FDataType) {
    case TFieldType::ftUnknown:
      FValue = v;
      FDataType = TypeOfVariant(v);
      return;
    case TFieldType::ftString: FValue = Variant(v.AsString()); return;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
      int64_t n = 0;
      if (text) {
        const std::string s = Trim(shown);
        if (s.empty()) {
          FValue = Variant::Null();
          return;
        }
        if (!TryStrToInt64(s, n))
          throw EConvertError("'" + shown + "' no es un valor entero válido para el parámetro '" + FName + "'");
      } else {
        n = v.AsInt64();
      }
      const int64_t lo = FDataType == TFieldType::ftSmallint ? INT16_MIN : FDataType == TFieldType::ftInteger ? INT32_MIN : INT64_MIN;
      const int64_t hi = FDataType == TFieldType::ftSmallint ? INT16_MAX : FDataType == TFieldType::ftInteger ? INT32_MAX : INT64_MAX;
      if (n < lo || n > hi)
        throw EConvertError("'" + (text ? shown : IntToStr(n)) + "' está fuera del rango del parámetro '" + FName + "'");
      FValue = Variant(static_cast<long long>(n));
      return;
    }
    case TFieldType::ftFloat: {
      if (!text) {
        FValue = Variant(v.AsFloat());
        return;
      }
      const std::string s = Trim(shown);
      double d = 0;
      if (s.empty()) FValue = Variant::Null();
      else if (TryStrToFloat(s, d)) FValue = Variant(d);
      else throw EConvertError("'" + shown + "' no es un valor de punto flotante válido para el parámetro '" + FName + "'");
      return;
    }
    case TFieldType::ftDateTime: {
      if (!text) {
        FValue = v.VarType() == TVarType::varDate ? v : Variant(TDateTime(v.AsFloat()));
        return;
      }
      const std::string s = Trim(shown);
      TDateTime d;
      if (s.empty()) FValue = Variant::Null();
      else if (TryStrToDateTime(s, d)) FValue = Variant(d);
      else throw EConvertError("'" + shown + "' no es una fecha y hora válida para el parámetro '" + FName + "'");
      return;
    }
    case TFieldType::ftBoolean: FValue = Variant(v.AsBoolean()); return;
    case TFieldType::ftBlob:
      FValue = v.VarType() == TVarType::varBlob ? v : Variant(TBlob{v.AsString()});
      return;
  }
  FValue = v;
}

int16_t TParam::AsSmallInt() const { return static_cast<int16_t>(AsInteger()); }

void TParam::SetAsSmallInt(int v) {
  if (v < INT16_MIN || v > INT16_MAX)
    throw EConvertError("'" + IntToStr(v) + "' está fuera del rango del parámetro '" + FName + "'");
  FDataType = TFieldType::ftSmallint;
  FValue = Variant(v);
}

int32_t TParam::AsInteger() const { return IsNull() ? 0 : FValue.AsInteger(); }

void TParam::SetAsInteger(int32_t v) {
  FDataType = TFieldType::ftInteger;
  FValue = Variant(v);
}

double TParam::AsFloat() const { return IsNull() ? 0.0 : FValue.AsFloat(); }

void TParam::SetAsFloat(double v) {
  FDataType = TFieldType::ftFloat;
  FValue = Variant(v);
}

void TParam::SetAsString(std::string_view v) {
  FDataType = TFieldType::ftString;
  FValue = Variant(v);
}

TDateTime TParam::AsDateTime() const { return IsNull() ? TDateTime(0) : FValue.AsDateTime(); }

void TParam::SetAsDateTime(TDateTime v) {
  FDataType = TFieldType::ftDateTime;
  FValue = Variant(v);
}

bool TParam::AsBoolean() const { return IsNull() ? false : FValue.AsBoolean(); }

void TParam::SetAsBoolean(bool v) {
  FDataType = TFieldType::ftBoolean;
  FValue = Variant(v);
}

void TParam::Assign(const TParam& o) {
  FName = o.FName;
  FDataType = o.FDataType;
  FParamType = o.FParamType;
  FValue = o.FValue;
}

// ---- TParams --------------------------------------------------------------------------------

TParams::TParams(const TParams& o) : FOwner(o.FOwner) {
  for (const auto& p : o.FItems) FItems.push_back(std::make_unique<TParam>(*p));
}

TParams& TParams::operator=(const TParams& o) {
  if (this == &o) return *this;
  FItems.clear();
  for (const auto& p : o.FItems) FItems.push_back(std::make_unique<TParam>(*p));
  return *this;
}

TParam* TParams::Items(int i) const {
  if (i < 0 || i >= Count()) DatabaseError("Índice de parámetro fuera de rango: " + IntToStr(i), FOwner);
  return FItems[i].get();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& p : FItems)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) DatabaseError("Parámetro '" + std::string(name) + "' no encontrado", FOwner);
  return p;
}

TParam* TParams::CreateParam(TFieldType type, std::string name, TParamType paramType) {
  FItems.push_back(std::make_unique<TParam>(std::move(name), type, paramType));
  return FItems.back().get();
}

void TParams::RemoveParam(TParam* p) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (it->get() == p) {
      FItems.erase(it);
      return;
    }
}

void TParams::AssignValues(const TParams& o) {
  for (const auto& p : o.FItems)
    if (TParam* mine = FindParam(p->Name())) mine->Assign(*p);
}

std::string TParams::ParseSQL(std::string_view sql, bool createParams) {
  std::string out;
  out.reserve(sql.size());
  std::vector<std::string> names;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A literal runs to its closing quote; a doubled quote stays inside it.
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      j = std::min(j + 1, sql.size());
      out.append(sql.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == ':') {
      if (i + 1 < sql.size() && sql[i + 1] == ':') {
        out += ':';
        i += 2;
        continue;
      }
      size_t j = i + 1;
      while (j < sql.size() && IsNameChar(sql[j])) ++j;
      if (j == i + 1) {
        out += ':';
        ++i;
        continue;
      }
      std::string name(sql.substr(i + 1, j - i - 1));
      bool seen = false;
      for (const auto& n : names) seen = seen || SameText(n, name);
      if (!seen) names.push_back(std::move(name));
      out += '?';
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  if (createParams) {
    std::vector<std::unique_ptr<TParam>> items;
    for (const auto& name : names) {
      std::unique_ptr<TParam> kept;
      for (auto& p : FItems)
        if (p && SameText(p->Name(), name)) {
          kept = std::move(p);
          break;
        }
      items.push_back(kept ? std::move(kept) : std::make_unique<TParam>(name));
    }
    FItems = std::move(items);
  }
  return out;
}
