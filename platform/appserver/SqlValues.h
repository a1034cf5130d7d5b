#pragma once
// What both database backends and their providers share: the first keyword of a statement,
// values converted for a parameter, and a table's columns by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/AppServer.h"
#include "rtl/Variants.h"

struct TTableColumn;

// Skips blanks, comments and opening parentheses; the first keyword, upper-cased.
std::string LeadingKeyword(std::string_view s);
// Raises EDatabaseError: the value of the parameter or column `name` is not `what`.
[[noreturn]] void BadValue(std::string_view name, const Variant& v, std::string_view what);
// A whole number, a date-time: false when the value does not convert.
bool ToInt64(const Variant& v, int64_t& out);
bool ToDateTime(const Variant& v, TDateTime& out);
// The column of that name, ignoring case; nullptr when there is none.
const TTableColumn* FindColumn(const std::vector<TTableColumn>& cols, std::string_view name);
// The key's columns in key order, joined by ", ".
std::string KeyList(const std::vector<TTableColumn>& cols);

// A field's value bound to its column: what a change writes, or what it matches the row by.
struct TBoundValue {
  const TTableColumn* Col;
  const Variant* Value;
};
// Adds what one field of a change sends: its new value to sets (written), its old value to
// wheres (the row as the client read it), as the kind of change and the field's flags say.
void BindChangeField(TUpdateKind kind, const TDeltaField& f, const TTableColumn* col, std::vector<TBoundValue>& sets,
                     std::vector<TBoundValue>& wheres);
