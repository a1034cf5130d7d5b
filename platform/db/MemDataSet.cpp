#include "db/MemDataSet.h"

std::vector<TFieldDef> TMemDataSet::EffectiveColumns() const {
  if (!FColumns.empty()) return FColumns;
  std::vector<TFieldDef> cols;
  for (int i = 0; i < FieldCount(); ++i) {
    const TField* f = Fields(i);
    if (f->FieldKind() == TFieldKind::fkData) cols.push_back({f->FieldName(), f->DataType(), f->Size(), f->Required()});
  }
  return cols;
}

void TMemDataSet::InternalFetch(std::vector<TFieldDef>& columns, std::vector<std::vector<Variant>>& rows) {
  columns = EffectiveColumns();
  rows = FSource;
}

std::vector<Variant> TMemDataSet::ToSource(const std::vector<Variant>& values, const std::vector<Variant>& base) const {
  const auto cols = EffectiveColumns();
  std::vector<Variant> out = base;
  out.resize(cols.size(), Variant::Null());
  for (int i = 0; i < DataFieldCount() && i < static_cast<int>(values.size()); ++i)
    for (size_t c = 0; c < cols.size(); ++c)
      if (SameText(cols[c].Name, DataFields(i)->FieldName())) out[c] = values[i];
  return out;
}

// The source follows the dataset's rows one to one, so the same index is the same row.
void TMemDataSet::RowInserted(int row, const std::vector<Variant>& newValues) {
  const auto at = std::min(static_cast<size_t>(row), FSource.size());
  FSource.insert(FSource.begin() + static_cast<std::ptrdiff_t>(at), ToSource(newValues, {}));
}

void TMemDataSet::RowModified(int row, const std::vector<Variant>&, const std::vector<Variant>& newValues) {
  if (static_cast<size_t>(row) < FSource.size()) FSource[row] = ToSource(newValues, FSource[row]);
}

void TMemDataSet::RowDeleted(int row, const std::vector<Variant>&) {
  if (static_cast<size_t>(row) < FSource.size()) FSource.erase(FSource.begin() + row);
}
