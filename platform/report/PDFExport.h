#pragma once
// The PDF export of prepared pages, as offered by the report preview. It holds the export's
// settings; every export component that exists is listed for the preview to offer.
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Component.h"

enum TfrxPDFPermission : uint8_t { ePrint = 1, eModify = 2, eCopy = 4, eAnnot = 8 };
using TfrxPDFPermissions = uint8_t;

class TfrxCustomExportFilter : public TComponent {
public:
  explicit TfrxCustomExportFilter(TComponent* AOwner);
  ~TfrxCustomExportFilter() override;
  // What the preview's export menu shows.
  virtual std::string Description() const = 0;
  virtual std::string DefaultExt() const = 0;

  bool ShowProgress = true;     // a progress window while exporting
  bool OverwritePrompt = false; // ask before replacing an existing file
  bool UseFileCache = true;     // pages kept on disk while exporting
  std::string FileName;
};

// The export components in the order they were created.
const std::vector<TfrxCustomExportFilter*>& ExportFilters();

class TfrxPDFExport : public TfrxCustomExportFilter {
public:
  explicit TfrxPDFExport(TComponent* AOwner) : TfrxCustomExportFilter(AOwner) {}
  std::string Description() const override { return "Archivo PDF"; }
  std::string DefaultExt() const override { return ".pdf"; }

  int Quality = 95;        // JPEG quality of pictures, 0 to 100
  bool HTMLTags = false;   // texts' tags interpreted
  bool Outline = false;
  bool Background = false; // the page background exported
  bool PrintOptimized = false;
  bool Transparency = false;
  bool PDFA = false;
  std::string Author;
  std::string Subject;
  TfrxPDFPermissions ProtectionFlags = ePrint | eModify | eCopy | eAnnot;
  // Viewer options.
  bool HideToolbar = false;
  bool HideMenubar = false;
  bool HideWindowUI = false;
  bool FitWindow = false;
  bool CenterWindow = false;
  bool PrintScaling = false;
};
