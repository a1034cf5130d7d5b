/*
 * Draws prepared report pages with one routine, DrawPreparedPage, which turns the report's
 * millimetres into the units of whatever device the painter is on. The PDF export, the printer and
 * the preview window's image differ only in how they set up that device and its paper. The preview
 * keeps its own pages, page index, zoom and last found object; what the person does changes one of
 * these and then Render shows the state again. The PDF export runs in two passes: the writer must
 * have closed the file before WriteInfo reopens it to append the document information.
 */
#include "qt/QtReport.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

#include "qt/QtPeer.h"

namespace vqt {

namespace {

constexpr double kMmPerInch = 25.4;

// Both may be empty. The first takes the place of the preview window altogether; the second is
// called with the window once its event loop runs.
std::function<void(TfrxReport&)> GPreviewHandler;
std::function<void(TQtPreview&)> GPreviewShown;

// The report's fonts are measured at 96 dots per inch (pixel sizes); on a device they keep
// their size in points.
QFont DeviceFont(const TFont& f, double scale) {
  // 16 pixels at 96 dots per inch are 12 points, and 6 points at a scale of 0.5. A font set in
  // points reports a pixel size of -1, so 11 pixels (8.25 points) stand in.
  QFont q = ToQFont(f);
  const int px = q.pixelSize() > 0 ? q.pixelSize() : 11;
  q.setPointSizeF(px * 72.0 / 96.0 * scale);
  return q;
}

QPageLayout LayoutFor(double width, double height, const QMarginsF& margins = {}) {
  const bool landscape = width > height;
  const QPageSize size(QSizeF(std::min(width, height), std::max(width, height)), QPageSize::Millimeter);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                     QPageLayout::Millimeter);
}

// A PDF text string: UTF-16 with its byte order mark, in hexadecimal.
QByteArray PdfText(const std::string& s) {
  // Each UTF-16 unit gives four digits, so "Añ" becomes <FEFF004100F1>. Characters outside the
  // basic plane are already two units in a QString, and brackets or backslashes need no escaping
  // in this form.
  QByteArray out("<FEFF");
  for (QChar c : Q(s)) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
  return out + ">";
}

// The document's information (title, author, subject, creator, producer) as an update added
// to the end of the file, the way a PDF is amended: the writer sets only the title and creator.
void WriteInfo(const QString& path, const std::string& title, const std::string& author, const std::string& subject) {
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) throw EfrxError("No se pudo completar el archivo PDF " + U(path));
  const QByteArray pdf = f.readAll();
  // Searched from the end, because the last trailer is the one in force. The second search goes
  // back from startxref, so what lies between the two is just the trailer's dictionary.
  const qsizetype sx = pdf.lastIndexOf("startxref");
  const qsizetype tr = pdf.lastIndexOf("trailer", sx);
  if (sx < 0 || tr < 0) throw EfrxError("El archivo PDF " + U(path) + " no quedó completo");
  const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
  const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
  const QRegularExpressionMatch root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(trailer);
  const QRegularExpressionMatch prev =
      QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(QString::fromLatin1(pdf.mid(sx)));
  if (!size.hasMatch() || !root.hasMatch() || !prev.hasMatch())
    throw EfrxError("El archivo PDF " + U(path) + " no quedó completo");
  // /Size is one more than the highest object number, so it is also the first free number: with
  // /Size 42 the information becomes object 42 and the new size is 43.
  const int obj = size.captured(1).toInt();
  QByteArray add = "\n";
  // Offsets in a PDF count bytes from the start of the file, so the old length and the line break
  // before the object both count. Anything put into the addition ahead of the object must come
  // before this line.
  const qsizetype objAt = pdf.size() + add.size();
  add += QByteArray::number(obj) + " 0 obj\n<<\n/Title " + PdfText(title) + "\n/Author " + PdfText(author) +
         "\n/Subject " + PdfText(subject) + "\n/Creator " + PdfText(author) + "\n/Producer " + PdfText(author) +
         "\n>>\nendobj\n";
  const qsizetype xrefAt = pdf.size() + add.size();
  // A cross-reference entry has to be exactly 20 bytes, so the zero padding and the space before
  // the line break matter. /Prev leads to the previous table, where the older objects are still
  // found; /Root is repeated because readers start from the newest trailer.
  add += "xref\n" + QByteArray::number(obj) + " 1\n" + QByteArray::number(objAt).rightJustified(10, '0') +
         " 00000 n \ntrailer\n<<\n/Size " + QByteArray::number(obj + 1) + "\n/Root " + root.captured(1).toLatin1() +
         "\n/Info " + QByteArray::number(obj) + " 0 R\n/Prev " + prev.captured(1).toLatin1() + "\n>>\nstartxref\n" +
         QByteArray::number(xrefAt) + "\n%%EOF\n";
  // The offsets above hold only if the addition starts exactly at the old end of the file; the
  // existing bytes stay as they are.
  if (!f.seek(pdf.size()) || f.write(add) != add.size() || !f.flush())
    throw EfrxError("No se pudo completar el archivo PDF " + U(path));
}

}  // namespace

// The origin is in device units while the page is in millimetres, and the scale applies to
// positions and fonts alike. The highlight is recognised by its address, so it must point into
// this very page; null marks nothing.
void DrawPreparedPage(QPainter& painter, const TfrxPreparedPage& page, QPointF origin, double scale,
                      const TfrxPreparedObject* highlight) {
  QPaintDevice* device = painter.device();
  // Device units per millimetre: at 600 dots per inch and scale 1, 25.4 mm become 600 units. The
  // device's resolution must therefore be set before this is called.
  const double kx = device->logicalDpiX() / kMmPerInch * scale;
  const double ky = device->logicalDpiY() / kMmPerInch * scale;
  auto rect = [&](double l, double t, double w, double h) {
    return QRectF(origin.x() + l * kx, origin.y() + t * ky, w * kx, h * ky);
  };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.fillRect(rect(0, 0, page.PaperWidth, page.PaperHeight), Qt::white);
  for (const TfrxPreparedBand& band : page.Bands)
    for (const TfrxPreparedObject& o : band.Objects) {
      // Painted before the object itself, so that the text stays readable on top of the mark.
      if (&o == highlight) painter.fillRect(rect(o.Left, o.Top, o.Width, o.Height), QColor(255, 230, 0, 160));
      switch (o.Kind) {
        case TfrxPreparedKind::pkText: {
          const QFont font = DeviceFont(o.Font, scale);
          painter.setFont(font);
          painter.setPen(ToQColor(o.Font.Color()));
          // Measured for the target device; metrics for the screen would give line heights in the
          // wrong units on a printer or in a PDF.
          const QFontMetricsF fm(font, device);
          const QRectF frame = rect(o.Left, o.Top, o.Width, o.Height);
          const double lineHeight = fm.height();
          const double total = lineHeight * static_cast<double>(o.Lines.size());
          double y = frame.top();
          // In a frame 100 high, three lines of 20 start 20 below the top when centred and 40
          // below when at the bottom. Text taller than the frame gives a negative offset and
          // starts above it.
          if (o.VAlign == TfrxVAlign::vaCenter) y += (frame.height() - total) / 2;
          else if (o.VAlign == TfrxVAlign::vaBottom) y += frame.height() - total;
          const Qt::Alignment h = o.HAlign == TfrxHAlign::haRight   ? Qt::AlignRight
                                  : o.HAlign == TfrxHAlign::haCenter ? Qt::AlignHCenter
                                                                      : Qt::AlignLeft;
          for (const std::string& line : o.Lines) {
            // No word wrap is asked for: the line breaks are those of Lines. A line wider than its
            // frame runs over the edge instead of being cut.
            painter.drawText(QRectF(frame.left(), y, frame.width(), lineHeight), h | Qt::AlignVCenter | Qt::TextDontClip,
                             Q(line));
            y += lineHeight;
          }
          break;
        }
        case TfrxPreparedKind::pkPicture: {
          if (o.Picture.Empty()) break;
          QImage image;
          // Picture data that Qt cannot read leaves the place blank and the rest of the page is
          // still drawn.
          if (image.loadFromData(reinterpret_cast<const uchar*>(o.Picture.Bytes().data()),
                                 static_cast<int>(o.Picture.Bytes().size())))
            painter.drawImage(rect(o.PictureLeft, o.PictureTop, o.PictureWidth, o.PictureHeight), image);
          break;
        }
        case TfrxPreparedKind::pkLine: {
          // Widths are pixels at 96 dots per inch.
          QPen pen(ToQColor(o.Color));
          // One pixel is 25.4 / 96 = 0.265 mm, which makes 6.25 units at 600 dots per inch.
          // Negative widths count as zero, which Qt draws as its thinnest line, one device pixel.
          pen.setWidthF(std::max(o.LineWidth, 0.0) * kMmPerInch / 96.0 * kx);
          // Qt's default square cap would lengthen the line by half its width at both ends.
          pen.setCapStyle(Qt::FlatCap);
          painter.setPen(pen);
          const QRectF r = rect(o.Left, o.Top, o.Width, o.Height);
          // The line is the diagonal of its rectangle, so a zero height makes it horizontal and a
          // zero width vertical.
          painter.drawLine(r.topLeft(), r.bottomRight());
          break;
        }
      }
    }
  painter.restore();
}

// Progress, when given, is called after each page with the pages done and the total; answering
// false stops the export, removes the file and throws EAbort. Without settings the author and
// subject are empty and the file is plain PDF 1.4.
void ExportPreparedPagesToPdf(const TfrxPreparedPages& pages, const TfrxPDFExport* settings, const std::string& path,
                              const std::function<bool(int, int)>& progress) {
  if (pages.Empty()) throw EfrxError("El reporte no tiene páginas que exportar");
  const QString file = Q(path);
  const std::string author = settings ? settings->Author : std::string();
  const std::string subject = settings ? settings->Subject : std::string();
  const std::string title = U(QFileInfo(file).completeBaseName());
  bool stopped = false;
  {
    // The writer and painter live in a block of their own so that the file is closed before it is
    // removed or amended below.
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setCreator(Q(author));
    writer.setTitle(Q(title));
    writer.setPdfVersion(settings && settings->PDFA ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4);
    const TfrxPreparedPage& first = pages.Page(0);
    writer.setPageLayout(LayoutFor(first.PaperWidth, first.PaperHeight));
    QPainter painter;
    if (!painter.begin(&writer)) throw EfrxError("No se pudo escribir el archivo PDF " + path);
    for (int i = 0; i < pages.Count(); ++i) {
      const TfrxPreparedPage& p = pages.Page(i);
      if (i > 0) {
        // A layout takes effect with the next page started, so it is set before newPage. The first
        // page has no newPage: its layout has to stand before the painter begins.
        writer.setPageLayout(LayoutFor(p.PaperWidth, p.PaperHeight));
        writer.newPage();
      }
      DrawPreparedPage(painter, p, QPointF(0, 0), 1.0);
      if (progress && !progress(i + 1, pages.Count())) {
        stopped = true;
        // A stopped export still goes through painter.end(), so the file is finished normally
        // before it is removed.
        break;
      }
    }
    if (!painter.end()) throw EfrxError("No se pudo escribir el archivo PDF " + path);
  }
  if (stopped) {
    QFile::remove(file);
    throw EAbort();
  }
  WriteInfo(file, title, author, subject);
}

// The range counts from 1 and includes both ends. An end of zero or past the last page means the
// last page, so 0 to 0 prints a report of five pages from 1 to 5. With no pages the end becomes 0
// and nothing is printed.
void PrintPreparedPages(const TfrxPreparedPages& pages, const TfrxPrintOptions& options, QPrinter& printer, int from,
                        int to) {
  from = std::max(from, 1);
  if (to <= 0 || to > pages.Count()) to = pages.Count();
  if (from > to) return;
  // Puts the painter's origin at the paper's corner instead of the printable area's, as the page
  // positions expect.
  printer.setFullPage(true);
  // Without a paper size in the options each page is printed on its own paper and the options'
  // margins and orientation play no part.
  const bool own = options.PaperWidth <= 0 || options.PaperHeight <= 0;
  auto sheet = [&](const TfrxPreparedPage& p) {
    if (own) return LayoutFor(p.PaperWidth, p.PaperHeight);
    QPageLayout l = LayoutFor(options.PaperWidth, options.PaperHeight);
    // The set-up keeps the sheet's size and its orientation apart: 215.9 x 279.4 with landscape
    // would come out of LayoutFor as portrait, so the stored orientation has the last word.
    l.setOrientation(options.Orientation == TfrxOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return l;
  };
  printer.setPageLayout(sheet(pages.Page(from - 1)));
  QPainter painter;
  if (!painter.begin(&printer)) throw EfrxError("No se pudo imprimir en " + U(printer.printerName()));
  for (int i = from - 1; i < to; ++i) {
    const TfrxPreparedPage& p = pages.Page(i);
    if (i > from - 1) {
      printer.setPageLayout(sheet(p));
      printer.newPage();
    }
    if (own) {
      DrawPreparedPage(painter, p, QPointF(0, 0), 1.0);
      continue;
    }
    // What lies inside the page's margins goes inside the set-up's, smaller when it must.
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const double availW = paper.width() - options.LeftMargin - options.RightMargin;
    const double availH = paper.height() - options.TopMargin - options.BottomMargin;
    const double contentW = p.PaperWidth - p.LeftMargin - p.RightMargin;
    const double contentH = p.PaperHeight - p.TopMargin - p.BottomMargin;
    // Content 195.9 mm wide in 175.9 mm of room gives a scale of 0.898; the tighter direction
    // decides for both. Content is not enlarged, and 0.05 is the floor when the margins leave no
    // room.
    const double scale = std::max(0.05, std::min({1.0, availW / contentW, availH / contentH}));
    const double k = printer.logicalDpiX() / kMmPerInch;
    // Moves the page so that its own margin corner, once scaled, lands on the set-up's: with
    // margins of 20 and 10 mm and a scale of 0.9 the page starts at 11 mm and its content at 11 +
    // 9 = 20 mm.
    const QPointF origin((options.LeftMargin - p.LeftMargin * scale) * k, (options.TopMargin - p.TopMargin * scale) * k);
    DrawPreparedPage(painter, p, origin, scale);
  }
  painter.end();
}

// Answers whether the person accepted; only then are the paper size and the choices in the dialog
// stored in the report's options.
bool RunPageSetup(TfrxReport& report, QWidget* parent) {
  TfrxPrintOptions& o = report.PrintOptions;
  QPrinter printer(QPrinter::HighResolution);
  double w = o.PaperWidth, h = o.PaperHeight;
  if (w <= 0 || h <= 0) {
    // Not set up yet: the report's own paper and margins.
    if (!report.Pages().empty()) {
      const TfrxReportPage* p = report.Pages().front();
      w = p->PaperWidth;
      h = p->PaperHeight;
      // These stay in the options even when the dialog is cancelled. The paper size does not, so
      // PrintPreparedPages goes on ignoring them and the next call sets them again.
      o.LeftMargin = p->LeftMargin;
      o.TopMargin = p->TopMargin;
      o.RightMargin = p->RightMargin;
      o.BottomMargin = p->BottomMargin;
      o.Orientation = p->Orientation;
    } else {
      // With no page to take it from, the sheet is 8.5 by 11 inches.
      w = 215.9;
      h = 279.4;
    }
  }
  QPageLayout layout = LayoutFor(w, h, QMarginsF(o.LeftMargin, o.TopMargin, o.RightMargin, o.BottomMargin));
  layout.setOrientation(o.Orientation == TfrxOrientation::poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setPageLayout(layout);
  QPageSetupDialog dialog(&printer, parent);
  dialog.setWindowTitle(QString::fromUtf8("Preparar página"));
  if (dialog.exec() != QDialog::Accepted) return false;
  const QPageLayout chosen = printer.pageLayout();
  // This is the size of the upright sheet whatever the orientation, which is why the orientation
  // is stored beside it and applied again when printing.
  const QSizeF size = chosen.pageSize().size(QPageSize::Millimeter);
  const QMarginsF m = chosen.margins(QPageLayout::Millimeter);
  o.PaperWidth = size.width();
  o.PaperHeight = size.height();
  o.Orientation = chosen.orientation() == QPageLayout::Landscape ? TfrxOrientation::poLandscape : TfrxOrientation::poPortrait;
  o.LeftMargin = m.left();
  o.TopMargin = m.top();
  o.RightMargin = m.right();
  o.BottomMargin = m.bottom();
  return true;
}

// ---- the preview window ---------------------------------------------------------------------

TQtPreview::TQtPreview(TfrxReport& report, QWidget* parent) : QDialog(parent), FReport(report) {
  // The window works on its own FPages, so opening a saved file replaces what it shows and not the
  // report's prepared pages.
  FPages = report.PreparedPages();
  FZoom = report.PreviewOptions.Zoom > 0 ? report.PreviewOptions.Zoom : 1.0;
  setWindowTitle(QString::fromUtf8("Vista preliminar"));
  setObjectName(QStringLiteral("frxPreview"));
  const TfrxPreviewButtons buttons = report.PreviewOptions.Buttons;

  auto* bar = new QToolBar(this);
  // A button missing from the options is hidden, not left out: its action still exists under its
  // object name, and callers can use the returned action without a check.
  auto action = [&](TfrxPreviewButton button, const char* text, const char* name, auto fn) {
    QAction* a = bar->addAction(QString::fromUtf8(text), this, fn);
    a->setObjectName(QString::fromLatin1(name));
    a->setVisible((buttons & button) != 0);
    return a;
  };
  action(pbPrint, "Imprimir", "actImprimir", [this] { Print(); });
  action(pbLoad, "Abrir", "actAbrir", [this] { AskOpen(); });
  action(pbSave, "Guardar", "actGuardar", [this] { AskSave(); });
  if (buttons & pbExport) {
    auto* exportar = new QToolButton(bar);
    exportar->setText(QString::fromUtf8("Exportar"));
    exportar->setObjectName(QStringLiteral("btnExportar"));
    exportar->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportar);
    // One entry for each PDF filter; other kinds are passed over. The entry keeps the filter's
    // pointer, so the filter has to live as long as the window.
    for (TfrxCustomExportFilter* f : ExportFilters())
      if (auto* pdf = dynamic_cast<TfrxPDFExport*>(f))
        menu->addAction(Q(pdf->Description()), this, [this, pdf] { AskExport(pdf); });
    exportar->setMenu(menu);
    bar->addWidget(exportar);
  }
  // Takes the first PDF filter. When there is none the pointer stays null, and the export falls
  // back to its defaults and shows progress.
  action(pbExportQuick, "PDF", "actPdf", [this] {
    TfrxPDFExport* pdf = nullptr;
    for (TfrxCustomExportFilter* f : ExportFilters())
      if (!pdf) pdf = dynamic_cast<TfrxPDFExport*>(f);
    AskExport(pdf);
  });
  action(pbPageSetup, "Preparar página", "actPagina", [this] { RunPageSetup(FReport, this); });
  bar->addSeparator();
  action(pbZoom, "Alejar", "actAlejar", [this] { ZoomOut(); });
  // Made even when the zoom buttons are not wanted, because Render writes to it without a check.
  // The same goes for the page box and the page count.
  FZoomLabel = new QLabel(bar);
  if (buttons & pbZoom) bar->addWidget(FZoomLabel);
  action(pbZoom, "Acercar", "actAcercar", [this] { ZoomIn(); });
  bar->addSeparator();
  // The edit exists only with this button, so the handlers that read it are connected inside this
  // block.
  if (buttons & pbFind) {
    FFindEdit = new QLineEdit(bar);
    FFindEdit->setObjectName(QStringLiteral("edtBuscar"));
    FFindEdit->setPlaceholderText(QString::fromUtf8("Buscar"));
    FFindEdit->setMaximumWidth(160);
    bar->addWidget(FFindEdit);
    action(pbFind, "Buscar", "actBuscar", [this] {
      if (!Find(U(FFindEdit->text())))
        QMessageBox::information(this, windowTitle(), QString::fromUtf8("No se encontró el texto"));
    });
    connect(FFindEdit, &QLineEdit::returnPressed, this, [this] { Find(U(FFindEdit->text())); });
  }
  // FOutline is made further down; the handler reads the member only when clicked, by which time
  // it is set.
  QAction* outline = action(pbOutline, "Índice", "actIndice", [this] { FOutline->setVisible(!FOutline->isVisible()); });
  outline->setCheckable(true);
  bar->addSeparator();
  action(pbNavigator, "<<", "actPrimera", [this] { SetPageIndex(0); });
  action(pbNavigator, "<", "actAnterior", [this] { SetPageIndex(FPage - 1); });
  FPageBox = new QSpinBox(bar);
  FPageBox->setObjectName(QStringLiteral("spnPagina"));
  FPageCount = new QLabel(bar);
  if (buttons & pbNavigator) {
    bar->addWidget(FPageBox);
    bar->addWidget(FPageCount);
  }
  connect(FPageBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { SetPageIndex(v - 1); });
  action(pbNavigator, ">", "actSiguiente", [this] { SetPageIndex(FPage + 1); });
  action(pbNavigator, ">>", "actUltima", [this] { SetPageIndex(FPages.Count() - 1); });
  action(pbClose, "Cerrar", "actCerrar", [this] { accept(); });

  FOutline = new QListWidget(this);
  FOutline->setObjectName(QStringLiteral("lstIndice"));
  FOutline->setMaximumWidth(140);
  FOutline->setVisible(false);  // the report has no outline of its own: the pages stand for it
  // The row is -1 when nothing is selected, which must not be taken for a page.
  connect(FOutline, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) SetPageIndex(row);
  });
  FScroll = new QScrollArea(this);
  FScroll->setAlignment(Qt::AlignHCenter);
  FScroll->setBackgroundRole(QPalette::Dark);
  FCanvas = new QLabel;
  FCanvas->setObjectName(QStringLiteral("lblPagina"));
  // The scroll area takes ownership of the canvas. It is not told to resize it, so the canvas
  // keeps the size Render gives it and scroll bars appear when that is larger than the view.
  FScroll->setWidget(FCanvas);

  auto* body = new QHBoxLayout;
  body->addWidget(FOutline);
  body->addWidget(FScroll, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addLayout(body, 1);
  resize(1060, 760);
  // Has to come last: Render uses the page box, both labels, the outline and the canvas.
  Render();
}

// Asks for the list's own state; isVisible would also be false while the window itself is not
// shown.
bool TQtPreview::OutlineVisible() const { return !FOutline->isHidden(); }

// Out-of-range pages are brought to the nearest one, so with five pages index 5 becomes 4 and the
// arrow buttons need no checks. Asking for the current page draws nothing again.
void TQtPreview::SetPageIndex(int i) {
  if (FPages.Empty()) return;
  i = std::clamp(i, 0, FPages.Count() - 1);
  if (i == FPage) return;
  FPage = i;
  Render();
}

// The zoom stays between 25 % and 400 %. Steps of 0.25 are exact in binary, so the comparison
// reliably notices when a step at either limit changed nothing.
void TQtPreview::SetZoom(double z) {
  z = std::clamp(z, 0.25, 4.0);
  if (z == FZoom) return;
  FZoom = z;
  Render();
}

void TQtPreview::ZoomIn() { SetZoom(FZoom + 0.25); }
void TQtPreview::ZoomOut() { SetZoom(FZoom - 0.25); }

// Each call with the same text goes on to the next match and wraps round at the end. The text is
// compared as typed, so a change of case or spaces starts over, though the search itself ignores
// both case and outer spaces.
bool TQtPreview::Find(const std::string& text) {
  const QString needle = Q(text).trimmed();
  if (needle.isEmpty() || FPages.Empty()) return false;
  if (text != FFindText) {
    FFindText = text;
    FFound = nullptr;
  }
  // From after the last found object, through every page once, the current page first.
  const int start = FFound ? FFoundPage : FPage;
  // While false, objects are skipped up to and including the last one found; the search resumes
  // just after it.
  bool passed = FFound == nullptr;
  // One turn more than there are pages, because the starting page is seen twice: first after the
  // last match, finally from its top. With three pages and a match on index 1 the order is 1, 2,
  // 0, 1, so a single match is found again.
  for (int k = 0; k <= FPages.Count(); ++k) {
    const int pi = (start + k) % FPages.Count();
    for (const TfrxPreparedBand& b : FPages.Page(pi).Bands)
      for (const TfrxPreparedObject& o : b.Objects) {
        if (!passed) {
          passed = &o == FFound;
          continue;
        }
        if (o.Kind == TfrxPreparedKind::pkText && Q(o.Text).contains(needle, Qt::CaseInsensitive)) {
          FFound = &o;
          FFoundPage = pi;
          FPage = pi;
          Render();
          return true;
        }
      }
    passed = true;
  }
  // Drops the mark, and the next search starts from the page being shown.
  FFound = nullptr;
  Render();
  return false;
}

void TQtPreview::Render() {
  const int count = FPages.Count();
  // Without the block, setting the range or value would call SetPageIndex and come back here in
  // the middle of drawing. The range goes first because the box limits its value to it.
  FPageBox->blockSignals(true);
  FPageBox->setRange(count ? 1 : 0, count);
  FPageBox->setValue(count ? FPage + 1 : 0);
  FPageBox->blockSignals(false);
  FPageCount->setText(QString::fromUtf8(" de %1 ").arg(count));
  FZoomLabel->setText(QString::fromUtf8(" %1 % ").arg(qRound(FZoom * 100)));
  // The entries depend only on the number of pages, so they are rebuilt only when that changes.
  if (FOutline->count() != count) {
    FOutline->blockSignals(true);
    FOutline->clear();
    for (int i = 0; i < count; ++i) FOutline->addItem(QString::fromUtf8("Página %1").arg(i + 1));
    FOutline->blockSignals(false);
  }
  FOutline->blockSignals(true);
  FOutline->setCurrentRow(count ? FPage : -1);
  FOutline->blockSignals(false);
  if (!count) {
    FPixmap = QPixmap();
    FCanvas->setPixmap(FPixmap);
    FCanvas->adjustSize();
    return;
  }
  const TfrxPreparedPage& p = FPages.Page(FPage);
  // 100 % is the paper's own size on a screen of 96 dots per inch.
  const double dpi = 96.0 * FZoom;
  QImage image(qMax(1, qRound(p.PaperWidth / kMmPerInch * dpi)), qMax(1, qRound(p.PaperHeight / kMmPerInch * dpi)),
               QImage::Format_RGB32);
  // The zoom reaches DrawPreparedPage through the image's resolution, in dots per metre (3780 at
  // 100 %), so the scale passed below stays 1. Without these lines positions and text would not
  // fit the image's size.
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter painter(&image);
  // The found object is marked only on its own page; the person may have moved to another since.
  DrawPreparedPage(painter, p, QPointF(0, 0), 1.0, FFoundPage == FPage ? FFound : nullptr);
  painter.end();
  FPixmap = QPixmap::fromImage(image);
  FCanvas->setPixmap(FPixmap);
  FCanvas->adjustSize();
}

void TQtPreview::SaveTo(const std::string& path) const { FPages.SaveToFile(path); }

void TQtPreview::OpenFrom(const std::string& path) {
  // Loaded aside first: if reading throws, the pages on screen and the found object stay as they
  // were.
  TfrxPreparedPages pages;
  pages.LoadFromFile(path);
  FPages = std::move(pages);
  FPage = 0;
  // FFound points into the pages just replaced and would dangle.
  FFound = nullptr;
  FFoundPage = -1;
  Render();
}

void TQtPreview::ExportPdfTo(const std::string& path, const TfrxPDFExport* settings) {
  std::unique_ptr<QProgressDialog> progress;
  if (!settings || settings->ShowProgress) {
    progress = std::make_unique<QProgressDialog>(QString::fromUtf8("Exportando a PDF..."), QString::fromUtf8("Cancelar"),
                                                 0, FPages.Count(), this);
    progress->setWindowModality(Qt::WindowModal);
    // Shows the dialog at once; by default Qt waits to see whether the work takes long.
    progress->setMinimumDuration(0);
  }
  ExportPreparedPagesToPdf(FPages, settings, path, [&progress](int done, int) {
    if (!progress) return true;
    progress->setValue(done);
    // The export runs on the window's own thread, so a click on Cancel is only noticed when events
    // are processed here. Answering false then makes the export throw EAbort.
    QCoreApplication::processEvents();
    return !progress->wasCanceled();
  });
}

void TQtPreview::ShowError(const std::exception& e) {
  // EAbort means the person cancelled, which needs no message.
  if (dynamic_cast<const EAbort*>(&e)) return;
  QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
}

void TQtPreview::Print() {
  QPrinter printer(QPrinter::HighResolution);  // the system's default printer
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, FPages.Count());
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    int from = 1, to = FPages.Count();
    // Any choice in the dialog other than a page range prints the whole report.
    if (printer.printRange() == QPrinter::PageRange) {
      from = std::max(printer.fromPage(), 1);
      to = std::min(printer.toPage(), FPages.Count());
    }
    PrintPreparedPages(FPages, FReport.PrintOptions, printer, from, to);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TQtPreview::AskOpen() {
  const QString file = QFileDialog::getOpenFileName(this, QString::fromUtf8("Abrir reporte preparado"), QString(),
                                                    QString::fromUtf8("Reporte preparado (*.vrp);;Todos (*)"));
  if (file.isEmpty()) return;
  // Qt does not support exceptions leaving a handler its event loop called, so failures are shown
  // here. The save, export and print handlers do the same.
  try {
    OpenFrom(U(file));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TQtPreview::AskSave() {
  // The file dialog asks before replacing a file.
  QString file = QFileDialog::getSaveFileName(this, QString::fromUtf8("Guardar reporte preparado"), QString(),
                                              QString::fromUtf8("Reporte preparado (*.vrp)"));
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".vrp");
  try {
    SaveTo(U(file));
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void TQtPreview::AskExport(TfrxPDFExport* settings) {
  QString file = QFileDialog::getSaveFileName(this, QString::fromUtf8("Exportar a PDF"), QString(),
                                              QString::fromUtf8("Archivo PDF (*.pdf)"));
  if (file.isEmpty()) return;
  // A name typed without a suffix gets one, "ventas" becoming "ventas.pdf"; a name that has a
  // suffix is kept.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
  try {
    ExportPdfTo(U(file), settings);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void SetPreviewHandler(std::function<void(TfrxReport&)> handler) { GPreviewHandler = std::move(handler); }
void SetPreviewShownHandler(std::function<void(TQtPreview&)> handler) { GPreviewShown = std::move(handler); }

// Does not return until the preview is closed or, when a handler is set, until that handler is
// done.
void ShowReportPreview(TfrxReport& report) {
  if (GPreviewHandler) {
    GPreviewHandler(report);
    return;
  }
  TQtPreview preview(report, DialogOwner());
  // exec() blocks, so the call is queued beforehand and runs on the first turn of the window's
  // loop. With the window as context it is dropped if the window goes first.
  if (GPreviewShown) QTimer::singleShot(0, &preview, [&preview] { GPreviewShown(preview); });
  preview.exec();
}

bool ReportPageSetup(TfrxReport& report) { return RunPageSetup(report, DialogOwner()); }

}  // namespace vqt
