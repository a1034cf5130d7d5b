#include "report/PDFExport.h"

#include <algorithm>

namespace {
std::vector<TfrxCustomExportFilter*>& Filters() {
  static std::vector<TfrxCustomExportFilter*> filters;
  return filters;
}
}  // namespace

TfrxCustomExportFilter::TfrxCustomExportFilter(TComponent* AOwner) : TComponent(AOwner) { Filters().push_back(this); }

TfrxCustomExportFilter::~TfrxCustomExportFilter() { std::erase(Filters(), this); }

const std::vector<TfrxCustomExportFilter*>& ExportFilters() { return Filters(); }
