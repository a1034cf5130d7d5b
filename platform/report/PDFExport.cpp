#include "report/PDFExport.h"

#include <algorithm>

namespace {
// Never destroyed: export components owned by the application object go after the statics.
std::vector<TfrxCustomExportFilter*>& Filters() {
  static auto* filters = new std::vector<TfrxCustomExportFilter*>;
  return *filters;
}
}  // namespace

TfrxCustomExportFilter::TfrxCustomExportFilter(TComponent* AOwner) : TComponent(AOwner) { Filters().push_back(this); }

TfrxCustomExportFilter::~TfrxCustomExportFilter() { std::erase(Filters(), this); }

const std::vector<TfrxCustomExportFilter*>& ExportFilters() { return Filters(); }
