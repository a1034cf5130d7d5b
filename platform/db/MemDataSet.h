#pragma once
// An in-memory dataset: declare fields (or columns), load rows, open. Its source rows take
// the posted changes, so a Refresh reads them back.
#include <vector>

#include "db/DataSet.h"

class TMemDataSet : public TDataSet {
public:
  explicit TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

  // Columns the fetch answers. Without them the declared data fields are the columns.
  void SetColumns(std::vector<TFieldDef> columns) { FColumns = std::move(columns); }
  const std::vector<TFieldDef>& Columns() const { return FColumns; }
  // Rows in column order; what the next Open or Refresh reads.
  void SetRows(std::vector<std::vector<Variant>> rows) { FSource = std::move(rows); }
  void AddRow(std::vector<Variant> row) { FSource.push_back(std::move(row)); }
  const std::vector<std::vector<Variant>>& SourceRows() const { return FSource; }

protected:
  void InternalFetch(std::vector<TFieldDef>& columns, std::vector<std::vector<Variant>>& rows) override;
  void RowInserted(int row, const std::vector<Variant>& newValues) override;
  void RowModified(int row, const std::vector<Variant>& oldValues, const std::vector<Variant>& newValues) override;
  void RowDeleted(int row, const std::vector<Variant>& oldValues) override;

private:
  std::vector<TFieldDef> EffectiveColumns() const;
  std::vector<Variant> ToSource(const std::vector<Variant>& values, const std::vector<Variant>& base) const;

  std::vector<TFieldDef> FColumns;
  std::vector<std::vector<Variant>> FSource;
};
