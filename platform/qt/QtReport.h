#pragma once
// Prepared report pages on Qt: one drawing for the screen, the printer and the PDF file, and
// the preview window the report shows them in.
#include <QDialog>
#include <functional>
#include <string>

#include "report/PDFExport.h"
#include "report/Report.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace vqt {

// Draws a page with its paper's top left corner at `origin` (device pixels), `scale` times
// its size (1: millimetres as the device measures them). `highlight`, when set, is the
// object drawn over in a marker colour.
void DrawPreparedPage(QPainter& painter, const TfrxPreparedPage& page, QPointF origin, double scale,
                      const TfrxPreparedObject* highlight = nullptr);

// Writes the pages to a PDF file with the export's settings (defaults when null); progress
// is told each page done and answers false to stop. EfrxError when the file cannot be written.
void ExportPreparedPagesToPdf(const TfrxPreparedPages& pages, const TfrxPDFExport* settings, const std::string& path,
                              const std::function<bool(int done, int count)>& progress = {});

// Prints pages from to to (1-based; to 0: the last) on a printer the caller chose, with the
// report's page set-up.
void PrintPreparedPages(const TfrxPreparedPages& pages, const TfrxPrintOptions& options, QPrinter& printer,
                        int from = 1, int to = 0);

// Shows the page set-up dialog for the report's printing; answers whether it was accepted.
bool RunPageSetup(TfrxReport& report, QWidget* parent);

// The preview window: the pages as prepared, not editable.
class TQtPreview : public QDialog {
public:
  TQtPreview(TfrxReport& report, QWidget* parent);
  TfrxReport& Report() const { return FReport; }
  const TfrxPreparedPages& Pages() const { return FPages; }
  int PageIndex() const { return FPage; }  // 0-based
  void SetPageIndex(int i);
  double Zoom() const { return FZoom; }
  void SetZoom(double z);
  void ZoomIn();
  void ZoomOut();
  // Looks for a text from after the last found object on; answers whether it found one,
  // which is shown highlighted on its page.
  bool Find(const std::string& text);
  const TfrxPreparedObject* Found() const { return FFound; }
  // The picture of the page shown now, at the zoom.
  const QPixmap& PagePixmap() const { return FPixmap; }
  // EfrxError with the reason; the pages shown stay as they were.
  void SaveTo(const std::string& path) const;
  void OpenFrom(const std::string& path);
  void ExportPdfTo(const std::string& path, const TfrxPDFExport* settings);
  bool OutlineVisible() const;

private:
  void Render();
  void Print();
  void AskOpen();
  void AskSave();
  void AskExport(TfrxPDFExport* settings);
  void ShowError(const std::exception& e);
  TfrxReport& FReport;
  TfrxPreparedPages FPages;
  int FPage = 0;
  double FZoom = 1.0;
  const TfrxPreparedObject* FFound = nullptr;
  int FFoundPage = -1;
  std::string FFindText;
  QPixmap FPixmap;
  QScrollArea* FScroll = nullptr;
  QLabel* FCanvas = nullptr;
  QSpinBox* FPageBox = nullptr;
  QLabel* FPageCount = nullptr;
  QLabel* FZoomLabel = nullptr;
  QLineEdit* FFindEdit = nullptr;
  QListWidget* FOutline = nullptr;
};

// Takes the place of the preview window while set (the host's export without a window);
// cleared, the window shows again.
void SetPreviewHandler(std::function<void(TfrxReport&)> handler);
// Told of every preview window once it shows (tests play the user with it).
void SetPreviewShownHandler(std::function<void(TQtPreview&)> handler);
// What the widget set's ShowPreview and PageSetup do.
void ShowReportPreview(TfrxReport& report);
bool ReportPageSetup(TfrxReport& report);

}  // namespace vqt
