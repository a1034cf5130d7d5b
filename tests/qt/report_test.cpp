// The report on Qt: launched from the module's screen over the fixture, shown in the preview
// window, saved and opened again, and exported to a PDF that is read back with poppler's tools.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <functional>

#include "components/SClientDataSet.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "qt/QtReport.h"
#include "qt_support.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"
#include "vcl/Buttons.h"

namespace {

using vqt::TQtPreview;

QString Ejecutar(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString();
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Dark pixels of a picture: a page with its texts and lines has many, a blank one none.
int DarkPixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

class QtReportTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TfrxReport* Rpt = nullptr;
  void SetUp() override {
    Application->OnException = nullptr;
    RegisterPelmoServer();
    // Company 1: employees 1 and 2 and, stored between them, third parties.
    auto raw = Db.OpenRaw();
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "DIS_FIJA"};
    for (int rmt = 3; rmt <= 9; ++rmt)
      InsertRow(*raw, "NM_PELMO", cols,
                {kFixtureUser, FixtureHist1(), "A", 1, rmt, 10, 900100200.0, " ", "T", 5.0, FixtureHist1(), "S"});
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser),
                   p6 = w(kFixturePassword), p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
    VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(), p9.c_str());
    ASSERT_NE(FrmNmPelmo, nullptr);
    Rpt = DtmNmPelmo->frxRptNmPelmo;
  }
  void TearDown() override {
    vqt::SetPreviewShownHandler(nullptr);
    vqt::SetPreviewHandler(nullptr);
    VOpUnLoadDll();
    Settle();
  }
  // Presses the print button; `play` is the person at the preview window, which it closes.
  void Lanzar(const std::function<void(TQtPreview&)>& play) {
    bool shown = false;
    vqt::SetPreviewShownHandler([&](TQtPreview& p) {
      shown = true;
      play(p);
      p.accept();
    });
    EXPECT_TRUE(Application->Dispatch([] { FrmNmPelmo->spbReporte->Click(); }));
    EXPECT_TRUE(shown);
  }
};

TEST_F(QtReportTest, ThePreviewShowsThePagesAtTheirSizeAndPagesZoomsAndFinds) {
  Lanzar([&](TQtPreview& p) {
    ASSERT_EQ(p.Pages().Count(), 2);  // nine records of 37 mm
    EXPECT_EQ(p.PageIndex(), 0);
    EXPECT_DOUBLE_EQ(p.Zoom(), 1.0);
    // 100 %: Letter at 96 dots per inch.
    EXPECT_EQ(p.PagePixmap().size(), QSize(816, 1056));
    const QImage first = p.PagePixmap().toImage();
    // The column header's line, 1 mm below the header of 25 mm, under the top margin.
    EXPECT_GT(DarkPixels(first, QRect(40, qRound(36 * 96 / 25.4) - 2, 700, 4)), 600);

    p.findChild<QAction*>(QStringLiteral("actSiguiente"))->trigger();
    EXPECT_EQ(p.PageIndex(), 1);
    EXPECT_EQ(p.findChild<QSpinBox*>(QStringLiteral("spnPagina"))->value(), 2);
    p.findChild<QAction*>(QStringLiteral("actSiguiente"))->trigger();
    EXPECT_EQ(p.PageIndex(), 1);  // the last page stays
    p.findChild<QAction*>(QStringLiteral("actPrimera"))->trigger();
    EXPECT_EQ(p.PageIndex(), 0);
    p.findChild<QAction*>(QStringLiteral("actAcercar"))->trigger();
    EXPECT_DOUBLE_EQ(p.Zoom(), 1.25);
    EXPECT_EQ(p.PagePixmap().width(), 1020);
    p.SetZoom(1.0);

    // The count is on the last page: found there and marked.
    ASSERT_TRUE(p.Find("Número de Registros"));
    EXPECT_EQ(p.PageIndex(), 1);
    ASSERT_NE(p.Found(), nullptr);
    EXPECT_EQ(p.Found()->Name, "MemRegistros");
    // Employees first, then third parties: the second "Tipo de Tercero:" is on page 1 too.
    ASSERT_TRUE(p.Find("Tipo de Tercero"));
    EXPECT_EQ(p.PageIndex(), 0);
    const TfrxPreparedObject* primero = p.Found();
    ASSERT_TRUE(p.Find("Tipo de Tercero"));
    EXPECT_NE(p.Found(), primero);
    // The found text is marked on the page drawn.
    const QImage marked = p.PagePixmap().toImage();
    int yellow = 0;
    for (int y = 0; y < marked.height(); y += 2)
      for (int x = 0; x < marked.width(); x += 2) {
        const QColor c = marked.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 180 && c.blue() < 120) ++yellow;
      }
    EXPECT_GT(yellow, 50);
    p.grab().save(ArtifactPath(QStringLiteral("report_preview.png")));
    EXPECT_FALSE(p.Find("texto que no está"));
    EXPECT_FALSE(p.OutlineVisible());
  });
}

TEST_F(QtReportTest, ASavedReportOpensAgainWithTheSamePagesAndABadFileIsRefused) {
  const std::string path = ArtifactPath(QStringLiteral("reporte.vrp")).toStdString();
  const std::string cut = ArtifactPath(QStringLiteral("reporte_corto.vrp")).toStdString();
  Lanzar([&](TQtPreview& p) {
    p.SaveTo(path);
    const std::string saved = p.Pages().SaveToBytes();
    {
      QFile f(QString::fromStdString(path));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray all = f.readAll();
      QFile c(QString::fromStdString(cut));
      ASSERT_TRUE(c.open(QIODevice::WriteOnly));
      c.write(all.left(all.size() / 2));
    }
    p.SetPageIndex(1);
    try {
      p.OpenFrom(cut);
      ADD_FAILURE() << "a truncated file was opened";
    } catch (const EfrxError& e) {
      EXPECT_EQ(e.Message(), "El archivo " + cut + " del reporte preparado está incompleto o dañado");
    }
    EXPECT_EQ(p.Pages().SaveToBytes(), saved);
    EXPECT_EQ(p.PageIndex(), 1);
    p.OpenFrom(path);
    EXPECT_EQ(p.Pages().SaveToBytes(), saved);
    EXPECT_EQ(p.PageIndex(), 0);
  });
  // Opened in a preview of its own, with no records behind it, the pages are those saved.
  TfrxPreparedPages again;
  again.LoadFromFile(path);
  EXPECT_EQ(again.SaveToBytes(), Rpt->PreparedPages().SaveToBytes());
}

TEST_F(QtReportTest, ThePdfKeepsTheTextsTheMetadataAndThePicture) {
  const QString pdf = ArtifactPath(QStringLiteral("reporte.pdf"));
  QFile::remove(pdf);
  Lanzar([&](TQtPreview& p) { p.ExportPdfTo(pdf.toStdString(), DtmNmPelmo->frxPDFExport1); });
  ASSERT_TRUE(QFile::exists(pdf));

  const QString text = Ejecutar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // Texts that do not wait for the names of the records and slots.
  for (const char* t : {"NOMINA - Distribución Interfaz Contable", "Empresa Uno S.A.", "NIT: 800100200",
                        "Tipo de Tercero:", "Empleado", "Tercero", "Identificación:", "Contabilización:",
                        "Distribución fija:", "Nro. Contrato:", "Número de Registros de Detalle:", "Página: 1",
                        "Página: 2", "Vardel: VNmPelmo", "Usuario: PRUEBA"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Número de Registros de Detalle:\\s+9\\b")))) << text.toStdString();

  const QString info = Ejecutar(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+CNmPelmo\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+CNmPelmo PDF export\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no")))) << info.toStdString();

  // The first page as a picture, for a person to look at; its line and texts are there.
  const QString png = ArtifactPath(QStringLiteral("reporte_pagina1"));
  Ejecutar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                   QStringLiteral("-singlefile"), pdf, png});
  QImage page(png + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.size(), QSize(816, 1056));
  EXPECT_GT(DarkPixels(page, QRect(40, qRound(36 * 96 / 25.4) - 2, 700, 4)), 600);
  EXPECT_GT(DarkPixels(page, QRect(150, 38, 450, 20)), 100);  // company name and title
}

// Printing draws what the pages hold inside their margins inside the page set-up's, smaller
// when it does not fit; a printer that writes a PDF file shows what a sheet gets.
TEST_F(QtReportTest, PrintingFollowsThePageSetUpsPaperAndMargins) {
  Lanzar([](TQtPreview&) {});
  TfrxPrintOptions options = Rpt->PrintOptions;
  const QString own = ArtifactPath(QStringLiteral("impreso_carta.pdf"));
  const QString a4 = ArtifactPath(QStringLiteral("impreso_a4.pdf"));
  for (const QString& file : {own, a4}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    if (file == a4) {
      options.PaperWidth = 297;
      options.PaperHeight = 210;
      options.Orientation = TfrxOrientation::poLandscape;
      options.LeftMargin = options.RightMargin = options.TopMargin = options.BottomMargin = 15;
    }
    vqt::PrintPreparedPages(Rpt->PreparedPages(), options, printer, 2, 0);
  }
  // Until a set-up is made, each page on its own paper; the range asked for, page 2 alone.
  const QString ownInfo = Ejecutar(QStringLiteral("pdfinfo"), {own});
  EXPECT_TRUE(ownInfo.contains(QStringLiteral("612 x 792 pts (letter)"))) << ownInfo.toStdString();
  EXPECT_TRUE(ownInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << ownInfo.toStdString();
  EXPECT_TRUE(Ejecutar(QStringLiteral("pdftotext"), {own, QStringLiteral("-")}).contains(QStringLiteral("Página: 2")));
  const QString a4Info = Ejecutar(QStringLiteral("pdfinfo"), {a4});
  EXPECT_TRUE(a4Info.contains(QStringLiteral("842 x 595 pts (A4)"))) << a4Info.toStdString();

  // On the landscape sheet the page is made smaller to its height: 180 mm for 259.4, from the
  // top margin of 15 mm; the column header's line lands at 15 + 26 * 180 / 259.4 mm.
  const QString png = ArtifactPath(QStringLiteral("impreso_a4"));
  Ejecutar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"),
                                       QStringLiteral("-singlefile"), a4, png});
  const QImage sheet(png + QStringLiteral(".png"));
  ASSERT_EQ(sheet.size(), QSize(1123, 794));
  const double scale = 180.0 / 259.4;
  const int lineY = qRound((15 + 26 * scale) * 96 / 25.4);
  const int left = qRound(15 * 96 / 25.4), width = qRound(195.9 * scale * 96 / 25.4);
  EXPECT_GT(DarkPixels(sheet, QRect(left + 5, lineY - 2, width - 10, 4)), width);
  EXPECT_EQ(DarkPixels(sheet, QRect(left + width + 10, 0, 200, sheet.height())), 0);  // nothing beyond it
}

TEST_F(QtReportTest, WithoutAWindowTheReportGoesToTheHandlerInsteadOfThePreview) {
  int previews = 0;
  vqt::SetPreviewShownHandler([&](TQtPreview& p) {
    ++previews;
    p.accept();
  });
  const QString pdf = ArtifactPath(QStringLiteral("reporte_directo.pdf"));
  QFile::remove(pdf);
  vqt::SetPreviewHandler([&](TfrxReport& r) {
    vqt::ExportPreparedPagesToPdf(r.PreparedPages(), DtmNmPelmo->frxPDFExport1, pdf.toStdString());
  });
  EXPECT_TRUE(Application->Dispatch([] { FrmNmPelmo->spbPreview->Click(); }));
  EXPECT_EQ(previews, 0);
  EXPECT_TRUE(QFile::exists(pdf));
  // An export that cannot write its file says so.
  try {
    vqt::ExportPreparedPagesToPdf(Rpt->PreparedPages(), nullptr, "/no/existe/reporte.pdf");
    ADD_FAILURE() << "no error";
  } catch (const EfrxError& e) {
    EXPECT_EQ(e.Message(), "No se pudo escribir el archivo PDF /no/existe/reporte.pdf");
  }
}

// The host prints the distribution from a script: the module loaded with the login, the report
// of the records the screen opens with written to the file, and an exit code that tells.
TEST(HostPdf, TheHostExportsTheReportToAFileAndTellsWhatFailed) {
  TFixtureDb db;
  const QString pdf = ArtifactPath(QStringLiteral("host_reporte.pdf"));
  QFile::remove(pdf);
  auto run = [&](const QString& clave, const QString& file) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // no display: the host needs none for this
    env.insert(QStringLiteral("CNMPELMO_CLAVE"), clave);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELMO_BIN_DIR "/pelmo_host"),
            {QStringLiteral("--servidor"), QString::fromStdString(db.Path), QStringLiteral("--usuario"),
             QString::fromLatin1(kFixtureUser), QStringLiteral("--empresa"), QStringLiteral("1"), QStringLiteral("--pdf"),
             file});
    EXPECT_TRUE(p.waitForFinished(60000));
    return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                          QString::fromUtf8(p.readAllStandardError()));
  };
  const auto [code, err] = run(QString::fromLatin1(kFixturePassword), pdf);
  EXPECT_EQ(code, 0) << err.toStdString();
  ASSERT_TRUE(QFile::exists(pdf)) << err.toStdString();
  const QString text = Ejecutar(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  for (const char* t : {"NOMINA - Distribución Interfaz Contable", "Empresa Uno S.A.", "Tipo de Tercero:", "Página: 1"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t;
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Número de Registros de Detalle:\\s+2\\b")))) << text.toStdString();

  const auto [badCode, badErr] = run(QStringLiteral("clave equivocada 1"), ArtifactPath(QStringLiteral("host_no.pdf")));
  EXPECT_NE(badCode, 0);
  EXPECT_FALSE(QFile::exists(ArtifactPath(QStringLiteral("host_no.pdf"))));
  EXPECT_EQ(badCode, 1);  // the host's own failure, not a crash on the way out
  EXPECT_TRUE(badErr.contains(QStringLiteral("pelmo_host: "))) << badErr.toStdString();
  EXPECT_FALSE(badErr.contains(QStringLiteral("ERROR: AddressSanitizer"))) << badErr.toStdString();

  const auto [fileCode, fileErr] = run(QString::fromLatin1(kFixturePassword), QStringLiteral("/no/existe/r.pdf"));
  EXPECT_EQ(fileCode, 1);
  EXPECT_TRUE(fileErr.contains(QStringLiteral("No se pudo escribir el archivo PDF /no/existe/r.pdf"))) << fileErr.toStdString();
}

}  // namespace
