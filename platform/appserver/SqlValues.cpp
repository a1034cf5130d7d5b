/*
 * Finds the first keyword of a statement and turns loosely typed variants and changed fields into
 * what a database backend binds. The converters report failure through their return value and
 * leave raising to the caller, for which BadValue builds the message. No function here keeps state
 * between calls.
 */
#include "appserver/SqlValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "appserver/SqliteBackend.h"
#include "rtl/SysUtils.h"

std::string LeadingKeyword(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '(')) ++i;
    if (i + 1 < n && s[i] == '-' && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
      continue;
    }
    break;
  }
  size_t j = i;
  while (j < n && (std::isalpha(static_cast<unsigned char>(s[j])))) ++j;
  return UpperCase(s.substr(i, j - i));
}

[[noreturn]] void BadValue(std::string_view name, const Variant& v, std::string_view what) {
  std::string shown;
  // AsString may raise for a value that has no text form; the type's name then stands in, so the
  // caller still gets the intended message.
  try {
    shown = v.AsString();
  } catch (const Exception&) {
    shown = v.TypeName();
  }
  throw EDatabaseError("El valor \"" + shown + "\" de " + std::string(name) + " no es " + std::string(what));
}

bool ToInt64(const Variant& v, int64_t& out) {
  switch (v.VarType()) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
      out = v.AsInt64();
      return true;
    case TVarType::varDouble: {
      double d = v.AsFloat();
      // Only whole numbers pass: 2.0 gives 2, 2.5 is refused. The limits lie just inside the
      // 64-bit range, because casting a double beyond that range is undefined.
      if (!std::isfinite(d) || std::floor(d) != d || d < -9.2e18 || d > 9.2e18) return false;
      out = static_cast<int64_t>(d);
      return true;
    }
    case TVarType::varString:
      return TryStrToInt64(Trim(v.AsString()), out);
    default:
      return false;
  }
}

bool ToDateTime(const Variant& v, TDateTime& out) {
  switch (v.VarType()) {
    case TVarType::varDate:
      out = v.AsDateTime();
      return true;
    case TVarType::varInteger:
    case TVarType::varDouble:
      out = TDateTime(v.AsFloat());
      return true;
    case TVarType::varString: {
      const std::string s = Trim(v.AsString());
      return TryISOToDateTime(s, out) || TryStrToDateTime(s, out);
    }
    default:
      return false;
  }
}

const TTableColumn* FindColumn(const std::vector<TTableColumn>& cols, std::string_view name) {
  for (const TTableColumn& c : cols)
    if (SameText(c.Name, name)) return &c;
  return nullptr;
}

std::string KeyList(const std::vector<TTableColumn>& cols) {
  std::vector<const TTableColumn*> key;
  for (const TTableColumn& c : cols)
    if (c.KeyPos > 0) key.push_back(&c);
  std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->KeyPos < b->KeyPos; });
  std::string r;
  for (const TTableColumn* c : key) r += (r.empty() ? "" : ", ") + c->Name;
  return r;
}

// The lists receive pointers to f's values, not copies, so the field must outlive them. A changed
// field flagged for both uses lands in both lists: its new value is written while its old one
// still finds the row.
void BindChangeField(TUpdateKind kind, const TDeltaField& f, const TTableColumn* col, std::vector<TBoundValue>& sets,
                     std::vector<TBoundValue>& wheres) {
  const bool update = (f.Flags & pfInUpdate) != 0;
  const bool where = (f.Flags & (pfInWhere | pfInKey)) != 0;
  switch (kind) {
    case TUpdateKind::ukInsert:
      if (update) sets.push_back({col, &f.NewValue});
      break;
    case TUpdateKind::ukModify:
      if (update && f.Changed) sets.push_back({col, &f.NewValue});
      if (where) wheres.push_back({col, &f.OldValue});
      break;
    case TUpdateKind::ukDelete:
      if (where) wheres.push_back({col, &f.OldValue});
      break;
  }
}
