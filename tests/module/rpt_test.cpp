// The report of the distribution records: its definition in the data module, the answers to its
// variables, its script, and the pages it prepares over the records of the login's company.
#include <gtest/gtest.h>

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "records/RptNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"

namespace {

// Company 1 holds 15 records: the fixture's two employees' records, six more employee records
// and seven of the fixture's third party; 37 mm each, they take three pages.
class RptNmPelmoTest : public ::testing::Test {
protected:
  // Each test gets its own database. Tests that need other rows write them before Cargar, or write
  // them later and reopen the dataset.
  TFixtureDb Db;
  // Null until Cargar has loaded the module, so the helpers below that go through Rpt may only be
  // called after it.
  TfrxReport* Rpt = nullptr;

  // Prepares the data but does not load the module, so that a test can still change rows before
  // its first read. The messages and previews are cleared because the Application object outlives
  // a single test, and the tests look at the last message and at the number of previews.
  void SetUp() override {
    RegisterPelmoServer();
    Application->Headless()->Messages.clear();
    Application->Headless()->Previews.clear();
    auto raw = Db.OpenRaw();
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "DIS_FIJA"};
    // Proportions alternate between the person types, for an order that alternates them.
    for (int rmt = 3; rmt <= 15; ++rmt) {
      // Numbers 3 to 8 are the six employee records and 9 to 15 the seven third party ones; 1 and
      // 2 come from the fixture.
      const bool empleado = rmt <= 8;
      // Employees get the odd proportions 1, 3, ... 11 and third parties the even ones 2, 4, ...
      // 14. Sorting by POR_DIST therefore alternates the types until 11 and 12, after which 14
      // follows 12 within the same type.
      const double por = empleado ? 2 * (rmt - 3) + 1 : 2 * (rmt - 8);
      // No slot value is among these columns, so the thirteen records print a dimension caption
      // with an empty value unless a test fills one in. The third party's contract number is one
      // blank, not an empty text, and the report prints it as it is.
      InsertRow(*raw, "NM_PELMO", cols,
                {kFixtureUser, FixtureHist1(), "A", 1, rmt, 10, empleado ? 1001.0 : 900100200.0,
                 empleado ? "C-02" : " ", empleado ? "E" : "T", por, FixtureHist1(), empleado ? "N" : "S"});
    }
  }
  void TearDown() override { VOpUnLoadDll(); }
  // Loads the module as user kFixtureUser in company 1 and then takes the report from the data
  // module's global pointer, which is why Rpt cannot be set earlier. The converted strings are
  // named locals so that their buffers live through the call that receives the bare pointers.
  void Cargar() {
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser),
                   p6 = w(kFixturePassword), p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
    VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(), p9.c_str());
    Rpt = DtmNmPelmo->frxRptNmPelmo;
  }
  // The records re-read in an order of the test's choice.
  void Ordenar(const std::string& orden) {
    // The clause is appended to the SQL text already there, and the dataset must be closed and
    // opened for it to count. Call it at most once per load: a second call would leave two ORDER
    // BY clauses in one statement.
    auto* q = DtmNmPelmo->QryNmPelmo;
    q->Close();
    q->SQL().Add("ORDER BY " + orden);
    q->Open();
  }
  // Walks the pages in order and the bands within each page, so the result is in printing order;
  // an empty name takes every band. The pointers lead into the report's prepared pages and must
  // not be kept over another preparation.
  std::vector<const TfrxPreparedBand*> Bandas(const std::string& name = "") const {
    std::vector<const TfrxPreparedBand*> out;
    for (const TfrxPreparedPage& p : Rpt->PreparedPages().Pages())
      for (const TfrxPreparedBand& b : p.Bands)
        if (name.empty() || b.Name == name) out.push_back(&b);
    return out;
  }
  // Gives one text per printed band. For MasterData1 the index is thus the record's position in
  // the order read, starting at 0 and running on over the page breaks.
  std::vector<std::string> Textos(const std::string& band, const std::string& object) const {
    std::vector<std::string> out;
    for (const TfrxPreparedBand* b : Bandas(band)) out.push_back(b->TextOf(object));
    return out;
  }
  // Gives null both for an unknown name and for a component that is not a band.
  TfrxBand* Banda(const char* name) const { return dynamic_cast<TfrxBand*>(Rpt->FindComponent(name)); }
};

// Checks the definition as loaded, before any page is prepared. The order of the tables below is
// part of what is checked: data sets and bands are compared position by position.
TEST_F(RptNmPelmoTest, TheDefinitionLivesInTheDataModuleWithItsLinksAndSettings) {
  Cargar();
  EXPECT_EQ(DtmNmPelmo->FindComponent("frxRptNmPelmo"), Rpt);
  struct TEnlace {
    TfrxDBDataset* Link;
    const char* Name;
    const char* UserName;
    TDataSet* DataSet;
  } enlaces[] = {
      {DtmNmPelmo->frxDBGnEmpre, "frxDBGnEmpre", "QryGnEmpre", DtmNmPelmo->QryGnEmpre},
      {DtmNmPelmo->frxDBNmPelmo, "frxDBNmPelmo", "QryNmPelmo", DtmNmPelmo->QryNmPelmo},
      {DtmNmPelmo->frxDBNmNccdi, "frxDBNmNccdi", "QryNmNccdi", DtmNmPelmo->QryNmNccdi},
  };
  // The size is asserted, not just expected, because the loop below indexes the list.
  ASSERT_EQ(Rpt->DataSets().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(DtmNmPelmo->FindComponent(enlaces[i].Name), enlaces[i].Link);
    EXPECT_EQ(enlaces[i].Link->UserName, enlaces[i].UserName);
    EXPECT_EQ(enlaces[i].Link->DataSet(), enlaces[i].DataSet);
    EXPECT_EQ(Rpt->DataSets()[i], enlaces[i].Link);
  }

  TfrxPDFExport* pdf = DtmNmPelmo->frxPDFExport1;
  ASSERT_EQ(DtmNmPelmo->FindComponent("frxPDFExport1"), pdf);
  EXPECT_EQ(pdf->Quality, 95);
  EXPECT_TRUE(pdf->HTMLTags);
  EXPECT_FALSE(pdf->Outline || pdf->Background || pdf->PrintOptimized || pdf->Transparency || pdf->PDFA);
  EXPECT_TRUE(pdf->UseFileCache && pdf->ShowProgress);
  EXPECT_FALSE(pdf->OverwritePrompt);
  EXPECT_EQ(pdf->ProtectionFlags, ePrint | eModify | eCopy | eAnnot);
  EXPECT_FALSE(pdf->HideToolbar || pdf->HideMenubar || pdf->HideWindowUI || pdf->FitWindow || pdf->CenterWindow ||
               pdf->PrintScaling);
  // Being a component of the data module is not enough for the export to be offered; it must also
  // stand in the global list of filters.
  EXPECT_NE(std::find(ExportFilters().begin(), ExportFilters().end(), pdf), ExportFilters().end());

  EXPECT_FALSE(Rpt->PreviewOptions.AllowEdit);
  EXPECT_DOUBLE_EQ(Rpt->PreviewOptions.Zoom, 1.0);
  EXPECT_EQ(Rpt->PreviewOptions.Buttons, pbPrint | pbLoad | pbSave | pbExport | pbZoom | pbFind | pbOutline |
                                             pbPageSetup | pbTools | pbNavigator | pbExportQuick);
  EXPECT_EQ(Rpt->PrintOptions.Printer, "Por defecto");

  // Category names carry a leading blank, which tells them apart from variables, so the blank
  // belongs to the name and is needed to look up its variables.
  EXPECT_EQ(Rpt->Variables.Categories(), (std::vector<std::string>{" Globales", " Reporte"}));
  EXPECT_EQ(Rpt->Variables.VariablesOf(" Globales"),
            (std::vector<std::string>{"gStCodUsua", "gStDateFormat", "gStNomProg"}));
  EXPECT_EQ(Rpt->Variables.VariablesOf(" Reporte"), std::vector<std::string>{"gSmCodEmpr"});
  // The definition stores no values: they are asked for through the report's GetValue handler when
  // an expression is evaluated.
  for (const auto& e : Rpt->Variables.Entries()) EXPECT_TRUE(e.Value.IsEmpty()) << e.Name;

  ASSERT_EQ(Rpt->Pages().size(), 1u);
  const TfrxReportPage* page = Rpt->Pages()[0];
  EXPECT_EQ(page->Name(), "Page1");
  EXPECT_DOUBLE_EQ(page->PaperWidth, 215.9);
  EXPECT_DOUBLE_EQ(page->PaperHeight, 279.4);
  EXPECT_EQ(page->Orientation, TfrxOrientation::poPortrait);
  // Only the sum of the four margins is checked here. The band width of 195.9 below fits 215.9
  // less 10 on each side, and the prepared pages start their header at 10.
  EXPECT_DOUBLE_EQ(page->LeftMargin + page->RightMargin + page->TopMargin + page->BottomMargin, 40);
  struct TBanda {
    const char* Name;
    TfrxBandKind Kind;
    double Height;
  } bandas[] = {
      {"PageHeader1", TfrxBandKind::PageHeader, 25},       {"ColumnHeader1", TfrxBandKind::ColumnHeader, 3},
      {"GroupHeader1", TfrxBandKind::GroupHeader, 5},      {"MasterData1", TfrxBandKind::MasterData, 37},
      {"GroupFooter1", TfrxBandKind::GroupFooter, 1},      {"ReportSummary1", TfrxBandKind::ReportSummary, 10},
      {"PageFooter1", TfrxBandKind::PageFooter, 4},
  };
  ASSERT_EQ(page->Bands().size(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(page->Bands()[i]->Name(), bandas[i].Name);
    EXPECT_EQ(page->Bands()[i]->Kind(), bandas[i].Kind) << bandas[i].Name;
    EXPECT_DOUBLE_EQ(page->Bands()[i]->Height, bandas[i].Height) << bandas[i].Name;
    EXPECT_DOUBLE_EQ(page->Bands()[i]->Width, 195.9) << bandas[i].Name;
  }
  EXPECT_TRUE(Banda("PageHeader1")->Stretched);
  // The group breaks whenever this value differs from the previous record's, so the number of
  // groups depends on the order of the records and not only on the number of types.
  EXPECT_EQ(Banda("GroupHeader1")->Condition, "QryNmPelmo.\"TIP_TERC\"");
  EXPECT_EQ(Banda("MasterData1")->DataSet, DtmNmPelmo->frxDBNmPelmo);
  EXPECT_TRUE(Banda("GroupHeader1")->OnBeforePrint && Banda("MasterData1")->OnBeforePrint);
  // The footer prints nothing; its height of 1 alone separates the groups.
  EXPECT_TRUE(Banda("GroupFooter1")->Objects().empty());
}

// Compares each text object with a table in millimetres and points, then counts the objects of all
// bands, so an object added to the layout without a row in the table fails the test too.
TEST_F(RptNmPelmoTest, EveryObjectOfTheLayoutHasItsPlaceSizeFontAndContent) {
  Cargar();
  constexpr TFontStyles B = fsBold, N = 0, I = fsItalic;
  struct TObjeto {
    const char* Band;
    const char* Name;
    double L, T, W, H;
    int Pt;
    TFontStyles Style;
    const char* Text;
  } objetos[] = {
      {"PageHeader1", "MemNomEmpr", 40, 0, 120, 5, 10, B, "[QryGnEmpre.\"NOM_EMPR\"]"},
      {"PageHeader1", "MemNitEmpr", 110, 8, 50, 4, 8, B, "NIT: [QryGnEmpre.\"NIT_EMPR\"]"},
      {"PageHeader1", "MemTitulo", 40, 11.97, 120, 4, 8, B, "NOMINA - Distribución Interfaz Contable"},
      {"PageHeader1", "MemPagina", 170, 8, 26, 4, 6, B, "Página: [PAGE#]"},
      {"PageHeader1", "MemFecha", 170, 12, 26, 4, 6, B, "Fecha: [DATE]"},
      {"PageHeader1", "MemHora", 170, 16, 26, 4, 6, B, "Hora: [TIME]"},
      {"GroupHeader1", "MemTipoTercero", 1, 0, 25, 4, 8, B, "Tipo de Tercero:"},
      {"GroupHeader1", "MemTipTerc", 27, 0, 25, 4, 8, B, "[gStTipTerc]"},
      {"MasterData1", "MemIdentificacion", 1, 1, 21, 4, 8, B, "Identificación:"},
      {"MasterData1", "MemCodEmpl", 23, 1, 17, 4, 8, N, "[QryNmPelmo.\"COD_EMPL\"]"},
      {"MasterData1", "MemNombreEmpl", 41, 1, 58, 4, 8, N, "[gStNombreEmpl]"},
      {"MasterData1", "MemContrato", 100, 1, 25, 4, 8, B, "[gStContrato]"},
      {"MasterData1", "MemNroCont", 126, 1, 6, 4, 8, N, "[QryNmPelmo.\"NRO_CONT\"]"},
      {"MasterData1", "MemContabilizacion", 133, 1, 23, 4, 8, B, "Contabilización:"},
      {"MasterData1", "MemCodCont", 156, 1, 6, 4, 8, N, "[QryNmPelmo.\"COD_CONT\"]"},
      {"MasterData1", "MemNmbContabiliz", 163, 1, 32, 4, 8, N, "[QryNmPelmo.\"DtfNmbContabiliz\"]"},
      {"MasterData1", "MemNomCamp", 1, 6, 25, 4, 8, B, "[gStNomCamp]"},
      {"MasterData1", "MemValCamp", 27, 6, 72, 4, 8, N, "[gStValCamp]"},
      {"MasterData1", "MemDistribucionFija", 1, 11, 25, 4, 8, B, "Distribución fija: "},
      {"MasterData1", "MemDisFija", 27, 11, 25, 4, 8, N, "[QryNmPelmo.\"DIS_FIJA\"]"},
      {"ReportSummary1", "MemRegistros", 135, 3, 43, 4, 8, N, "Número de Registros de Detalle:"},
      {"ReportSummary1", "MemCuenta", 179, 3, 14, 4, 8, N, "[COUNT(MasterData1)]"},
      {"PageFooter1", "MemPrograma", 0, 0, 40, 4, 8, N, "Vardel: [gStNomProg]"},
      {"PageFooter1", "MemUsuario", 60, 0, 50, 4, 8, N, "Usuario: [gStCodUsua]"},
      {"PageFooter1", "MemCredito", 110, 0, 50, 4, 8, N, nullptr},
      {"PageFooter1", "MemCreditoModulo", 160, 0, 36, 4, 8, I, nullptr},
  };
  size_t memos = 0;
  for (const TObjeto& o : objetos) {
    auto* m = dynamic_cast<TfrxMemoView*>(Rpt->FindComponent(o.Name));
    ASSERT_NE(m, nullptr) << o.Name;
    EXPECT_EQ(m->Band(), Banda(o.Band)) << o.Name;
    EXPECT_DOUBLE_EQ(m->Left, o.L) << o.Name;
    EXPECT_DOUBLE_EQ(m->Top, o.T) << o.Name;
    EXPECT_DOUBLE_EQ(m->Width, o.W) << o.Name;
    EXPECT_DOUBLE_EQ(m->Height, o.H) << o.Name;
    EXPECT_EQ(m->Font.Name(), "Arial") << o.Name;
    EXPECT_EQ(m->Font.Size(), o.Pt) << o.Name;
    EXPECT_EQ(m->Font.Style(), o.Style) << o.Name;
    EXPECT_EQ(m->Font.Color(), clBlack) << o.Name;
    if (o.Text) {
      EXPECT_EQ(m->Text, o.Text) << o.Name;
    } else {
      // Our own credit texts: fixed, without an expression.
      EXPECT_FALSE(m->Text.empty());
      EXPECT_EQ(m->Text.find('['), std::string::npos) << m->Text;
    }
    memos++;
  }
  // Nothing more than the tables hold: the picture, the line and these texts.
  size_t vistas = 0;
  // The 26 texts of the table plus the picture and the line make 28 objects over all bands.
  for (const TfrxReportPage* p : Rpt->Pages())
    for (const TfrxBand* b : p->Bands()) vistas += b->Objects().size();
  EXPECT_EQ(vistas, memos + 2);

  // The pixel sizes at 96 dots per inch.
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(Rpt->FindComponent("MemNomEmpr"))->Font.Height(), -13);
  // The height is the negated point size times 96/72, rounded: 10 points give 13.33 and so -13, 8
  // points give 10.67 and so -11, and 6 points give exactly -8.
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(Rpt->FindComponent("MemNitEmpr"))->Font.Height(), -11);
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(Rpt->FindComponent("MemPagina"))->Font.Height(), -8);

  // Stretching, shifting and alignment as the layout says.
  auto memo = [this](const char* n) { return dynamic_cast<TfrxMemoView*>(Rpt->FindComponent(n)); };
  EXPECT_EQ(memo("MemNomEmpr")->StretchMode, TfrxStretchMode::smMaxHeight);
  EXPECT_EQ(memo("MemNitEmpr")->ShiftMode, TfrxShiftMode::smWhenOverlapped);
  EXPECT_EQ(memo("MemTitulo")->StretchMode, TfrxStretchMode::smMaxHeight);
  EXPECT_EQ(memo("MemTitulo")->ShiftMode, TfrxShiftMode::smWhenOverlapped);
  for (const char* n : {"MemPagina", "MemFecha", "MemHora"}) EXPECT_EQ(memo(n)->VAlign, TfrxVAlign::vaCenter) << n;
  EXPECT_EQ(memo("MemPrograma")->HAlign, TfrxHAlign::haRight);

  auto* logo = dynamic_cast<TfrxPictureView*>(Rpt->FindComponent("PicBmpRepo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->Band(), Banda("PageHeader1"));
  EXPECT_DOUBLE_EQ(logo->Width, 40);
  EXPECT_DOUBLE_EQ(logo->Height, 25);
  EXPECT_EQ(logo->DataSet, DtmNmPelmo->frxDBGnEmpre);
  EXPECT_EQ(logo->DataField, "BMP_REPO");
  EXPECT_TRUE(logo->Center);
  auto* line = dynamic_cast<TfrxLineView*>(Rpt->FindComponent("LinColumnas"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Band(), Banda("ColumnHeader1"));
  EXPECT_DOUBLE_EQ(line->Top, 1);
  EXPECT_DOUBLE_EQ(line->Width, 195.9);
  // A height of 0 makes the line horizontal, across the full width of the band.
  EXPECT_DOUBLE_EQ(line->Height, 0);
  EXPECT_DOUBLE_EQ(line->FrameWidth, 2);
}

// Asks the handler directly first, then through Calc, the way the expressions in the layout reach
// it. Changing the login's values between the two shows that nothing is kept from the time of
// loading.
TEST_F(RptNmPelmoTest, TheVariablesAreAnsweredFromTheLoginAtEachCall) {
  Cargar();
  struct TCaso {
    const char* Nombre;
    Variant Esperado;
  } casos[] = {
      {"gStDateFormat", Variant(FormatSettings.ShortDateFormat)},
      {"gSmCodEmpr", Variant(1)},
      {"gStCodUsua", Variant(kFixtureUser)},
      {"gStNomProg", Variant("VNmPelmo")},
      // Any other name, also one differing only in case, keeps the value handed in.
      {"gstnomprog", Variant("previo")},
      {"gStCodiUsua", Variant("previo")},
      {"", Variant("previo")},
  };
  for (const TCaso& c : casos) {
    // The starting value makes an unanswered name visible: if the handler cleared or overwrote it,
    // "previo" would be lost.
    Variant v("previo");
    DtmNmPelmo->frxRptNmPelmoGetValue(c.Nombre, v);
    EXPECT_EQ(v, c.Esperado) << c.Nombre;
  }
  Variant codigo;
  DtmNmPelmo->frxRptNmPelmoGetValue("gSmCodEmpr", codigo);
  EXPECT_EQ(codigo.VarType(), TVarType::varInteger);

  // The program key whatever the login global holds; user and company as they are now.
  gStNombProg = u"OTRO";
  // The company is read from the application's tag, so the answer to gSmCodEmpr turns from 1 to 2
  // without loading again.
  Application->SetTag(2);
  DtmGnLibre->CodigoUsuario = "OTRO";
  // The format is global to the process, so it is kept here and put back after the checks;
  // otherwise later tests would format their dates with it.
  const std::string formato = FormatSettings.ShortDateFormat;
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  EXPECT_EQ(Rpt->Calc("gStNomProg").AsString(), "VNmPelmo");
  EXPECT_EQ(Rpt->Calc("gSmCodEmpr").AsInteger(), 2);
  EXPECT_EQ(Rpt->Calc("gStCodUsua").AsString(), "OTRO");
  EXPECT_EQ(Rpt->Calc("gStDateFormat").AsString(), "yyyy-mm-dd");
  FormatSettings.ShortDateFormat = formato;

  // No functions of its own: the handler answers nothing and touches nothing.
  std::vector<Variant> params{Variant(1), Variant("a")};
  EXPECT_TRUE(DtmNmPelmo->frxRptNmPelmoUserFunction("Cualquiera", params).IsEmpty());
  EXPECT_EQ(params, (std::vector<Variant>{Variant(1), Variant("a")}));
}

// Follows a whole preparation with the employees first. The three pages come from the heights: 10
// margin, 25 header, 3 column header and 5 group header reach 43, and six records of 37 reach 265,
// just above the footer at 265.4. The second page takes two employees, the group change and three
// third party records up to 229; a fourth would reach 266. The last four go to the third page with
// the summary.
TEST_F(RptNmPelmoTest, ThePagesListTheRecordsByPersonTypeUnderTheCompanyHeader) {
  Cargar();
  Ordenar("TIP_TERC, RMT_DIST");
  // Set before preparing, so the footer's "VNmPelmo" below cannot come from this login global.
  gStNombProg = u"OTRO";
  ASSERT_TRUE(Rpt->PrepareReport());
  ASSERT_EQ(Rpt->PreparedPages().Count(), 3);
  // The printed date and time are compared with the moment the report itself recorded, because
  // reading the clock again here could fall in another second.
  const TDateTime t = Rpt->PrepareTime();

  for (int i = 0; i < 3; ++i) {
    const TfrxPreparedPage& p = Rpt->PreparedPages().Page(i);
    ASSERT_GE(p.Bands.size(), 3u);
    const TfrxPreparedBand& h = p.Bands[0];
    EXPECT_EQ(h.Name, "PageHeader1") << i;
    EXPECT_DOUBLE_EQ(h.Top, 10);
    EXPECT_DOUBLE_EQ(h.Height, 25);
    EXPECT_EQ(h.TextOf("MemNomEmpr"), "Empresa Uno S.A.");
    EXPECT_EQ(h.TextOf("MemNitEmpr"), "NIT: 800100200");
    EXPECT_EQ(h.TextOf("MemTitulo"), "NOMINA - Distribución Interfaz Contable");
    EXPECT_EQ(h.TextOf("MemPagina"), "Página: " + std::to_string(i + 1));
    EXPECT_EQ(h.TextOf("MemFecha"), "Fecha: " + DateToStr(t));
    EXPECT_EQ(h.TextOf("MemHora"), "Hora: " + TimeToStr(t));
    // The fixture's company image is no image: blank.
    EXPECT_TRUE(h.Find("PicBmpRepo")->Picture.Empty());
    EXPECT_EQ(p.Bands[1].Name, "ColumnHeader1") << i;
    EXPECT_DOUBLE_EQ(p.Bands[1].Top, 35);
    const TfrxPreparedBand& f = p.Bands.back();
    EXPECT_EQ(f.Name, "PageFooter1") << i;
    // The footer is fixed to the bottom of the page: 279.4 paper height less 10 margin less 4 band
    // height.
    EXPECT_DOUBLE_EQ(f.Top, 265.4);
    EXPECT_EQ(f.TextOf("MemPrograma"), "Vardel: VNmPelmo");
    EXPECT_EQ(f.TextOf("MemUsuario"), std::string("Usuario: ") + kFixtureUser);
    for (const TfrxPreparedBand& b : p.Bands) {
      if (&b != &f) {
        // The small tolerance covers floating point sums only; a band that really ran into the
        // footer would still fail.
        EXPECT_LE(b.Top + b.Height, f.Top + 1e-9) << b.Name << " on page " << i + 1;
      }
    }
  }
  // Six records fill the first page under the group header; the second group starts on the
  // second page after the first group's footer.
  std::vector<std::string> orden;
  // Leaves out the bands that repeat on each page. What remains is the sequence of the data over
  // all pages, where a group that goes on over a page break must not print its header again.
  for (const TfrxPreparedBand* b : Bandas())
    if (b->Kind != TfrxBandKind::PageHeader && b->Kind != TfrxBandKind::ColumnHeader &&
        b->Kind != TfrxBandKind::PageFooter)
      orden.push_back(b->Name);
  std::vector<std::string> esperado{"GroupHeader1"};
  esperado.insert(esperado.end(), 8, "MasterData1");
  esperado.push_back("GroupFooter1");
  esperado.push_back("GroupHeader1");
  esperado.insert(esperado.end(), 7, "MasterData1");
  esperado.push_back("GroupFooter1");
  esperado.push_back("ReportSummary1");
  EXPECT_EQ(orden, esperado);
  int enPrimera = 0;
  // Each comparison adds 0 or 1, which counts the records on the first page.
  for (const TfrxPreparedBand& b : Rpt->PreparedPages().Page(0).Bands) enPrimera += b.Kind == TfrxBandKind::MasterData;
  EXPECT_EQ(enPrimera, 6);

  EXPECT_EQ(Textos("GroupHeader1", "MemTipoTercero"), (std::vector<std::string>(2, "Tipo de Tercero:")));
  EXPECT_EQ(Textos("GroupHeader1", "MemTipTerc"), (std::vector<std::string>{"Empleado", "Tercero"}));
  // The contract's caption only for employees; a third party's number is its single blank.
  std::vector<std::string> contrato(8, "Nro. Contrato:"), numero{"C-01", "C-01"};
  contrato.insert(contrato.end(), 7, "");
  // The fixture's two employee records have C-01 and the six added in SetUp have C-02.
  numero.insert(numero.end(), 6, "C-02");
  numero.insert(numero.end(), 7, " ");
  EXPECT_EQ(Textos("MasterData1", "MemContrato"), contrato);
  EXPECT_EQ(Textos("MasterData1", "MemNroCont"), numero);
  std::vector<std::string> ident(8, "1001"), fija(8, "N");
  ident.insert(ident.end(), 7, "900100200");
  fija.insert(fija.end(), 7, "S");
  EXPECT_EQ(Textos("MasterData1", "MemCodEmpl"), ident);
  EXPECT_EQ(Textos("MasterData1", "MemDisFija"), fija);
  // The names of each record and one dimension: the last slot of code 10, the cost centre,
  // named only where the record holds a value.
  std::vector<std::string> nombres(8, "Ana María Pérez Gómez"), valores(2, "Gerencia general");
  // The blank at the end is the separator between name and surname, which stays when the surname
  // is empty.
  nombres.insert(nombres.end(), 7, "Proveedora Andina ");
  // Only the fixture's own two records hold a value for the cost centre slot; the other thirteen
  // print the caption alone.
  valores.insert(valores.end(), 13, "");
  EXPECT_EQ(Textos("MasterData1", "MemNombreEmpl"), nombres);
  EXPECT_EQ(Textos("MasterData1", "MemNmbContabiliz"), std::vector<std::string>(15, "Sueldos"));
  EXPECT_EQ(Textos("MasterData1", "MemNomCamp"), std::vector<std::string>(15, "Centro de Costo"));
  EXPECT_EQ(Textos("MasterData1", "MemValCamp"), valores);
  EXPECT_EQ(Textos("MasterData1", "MemCodCont"), std::vector<std::string>(15, "10"));
  EXPECT_EQ(Textos("MasterData1", "MemIdentificacion"), std::vector<std::string>(15, "Identificación:"));
  EXPECT_EQ(Textos("ReportSummary1", "MemCuenta"), std::vector<std::string>{"15"});
  EXPECT_EQ(Textos("ReportSummary1", "MemRegistros"), std::vector<std::string>{"Número de Registros de Detalle:"});
  // Each group's footer leaves its 1 mm gap.
  for (const TfrxPreparedBand* b : Bandas("GroupFooter1")) EXPECT_DOUBLE_EQ(b->Height, 1);
  // The records stay as they were, the company header on its row.
  EXPECT_EQ(DtmNmPelmo->QryNmPelmo->RecordCount(), 15);
  EXPECT_TRUE(DtmNmPelmo->QryGnEmpre->Active());
}

// The report does not sort or merge: a type that comes back later opens a new group. The 15
// records form 13 groups, since only the two third party records 12 and 14 and the two fixture
// employees at the end stand together.
TEST_F(RptNmPelmoTest, AlternatingPersonTypesPrintAGroupHeaderAtEveryChange) {
  Cargar();
  // By proportion: E T E T E T E T E T E T T E E.
  Ordenar("POR_DIST");
  ASSERT_TRUE(Rpt->PrepareReport());
  std::vector<std::string> grupos;
  for (int i = 0; i < 6; ++i) {
    grupos.push_back("Empleado");
    grupos.push_back("Tercero");
  }
  grupos.push_back("Empleado");
  EXPECT_EQ(Textos("GroupHeader1", "MemTipTerc"), grupos);
  // A footer is printed for each header, also for groups of one record and for the last one.
  EXPECT_EQ(Bandas("GroupFooter1").size(), grupos.size());
  EXPECT_EQ(Textos("ReportSummary1", "MemCuenta"), std::vector<std::string>{"15"});
}

// Name and surname are trimmed separately and then joined with one blank, which is kept even when
// one side is empty.
TEST_F(RptNmPelmoTest, TheNamesPrintTrimmedWithTheMiddleBlank) {
  Cargar();
  Ordenar("TIP_TERC, RMT_DIST");
  // Names as the record dataset might compute them, blanks around them included.
  DtmNmPelmo->QryNmPelmo->OnCalcFields = [](TDataSet* d) {
    // Stands in for the dataset's own calculation. Since it is assigned after the records were
    // opened, the new names come in when the report moves over the records.
    const int rmt = d->FieldByName("RMT_DIST")->AsInteger();
    const char* nombres = rmt == 1 ? "  Ana María " : rmt == 2 ? "" : rmt == 9 ? "Proveedora Andina" : "X";
    const char* apellidos = rmt == 1 ? " Pérez Gómez  " : rmt == 2 ? "Rojas" : rmt == 9 ? "" : "Y";
    d->FieldByName("DtfNmbEmple")->SetAsString(nombres);
    d->FieldByName("DtfApeEmpl")->SetAsString(apellidos);
  };
  ASSERT_TRUE(Rpt->PrepareReport());
  std::vector<std::string> nombres = Textos("MasterData1", "MemNombreEmpl");
  ASSERT_EQ(nombres.size(), 15u);
  EXPECT_EQ(nombres[0], "Ana María Pérez Gómez");
  EXPECT_EQ(nombres[1], " Rojas");
  EXPECT_EQ(nombres[2], "X Y");
  // Index 8 is record 9, the first third party after eight employees. An empty surname leaves the
  // blank at the end, just as the empty name of record 2 leaves it in front.
  EXPECT_EQ(nombres[8], "Proveedora Andina ");
}

// Runs the band handlers directly, without preparing pages, and reads what they leave in the
// script variables. One accounting code per kind, with a single slot each, makes that kind the
// current row after the query.
TEST_F(RptNmPelmoTest, TheRecordsDimensionComesFromTheReportsTableOfKinds) {
  auto raw = Db.OpenRaw();
  const char* clases[] = {"COD_TNOM", "COD_GPRO", "COD_CCOS", "COD_GAST", "RMT_NIVE", "COD_UNID",
                          "ARB_SUCU", "ARB_AREA", "ARB_PROY", "TIP_MANO", "OTRA"};
  // Codes 40 to 50 follow the order of the array, so code 42 holds COD_CCOS and code 50 the
  // unknown OTRA.
  for (int i = 0; i < 11; ++i)
    InsertRow(*raw, "NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"}, {1, 40 + i, 1, clases[i]});
  Cargar();
  auto* q = DtmNmPelmo->QryNmPelmo;
  // Each name field holds its own field name, so the value printed shows exactly which field a
  // kind was read from.
  q->OnCalcFields = [](TDataSet* d) {
    for (const char* f : {"DtfNmbClaseNomina", "DtfNmbGrupoPro", "DtfNmbCodCcos", "DtfNmGastoCont", "DtfNmbDependen",
                          "DtfNmbUnidNegoc", "DtfNmbSucur", "DtfNmbAreas", "DtfNmbProye"})
      d->FieldByName(f)->SetAsString(std::string("nombre ") + f);
  };
  // Moving away and back makes the dataset calculate the current record again, now with the
  // handler just assigned.
  q->Last();
  q->First();
  struct TCaso {
    int Codigo;
    const char* Titulo;
    const char* Valor;
  } casos[] = {
      {40, "Clase de Nómina", "nombre DtfNmbClaseNomina"},
      {41, "Grupo de Prototipos", "nombre DtfNmbGrupoPro"},
      {42, "Centro de Costo", "nombre DtfNmbCodCcos"},
      {43, "Gasto Contable", "nombre DtfNmGastoCont"},
      {44, "Dependencia", "nombre DtfNmbDependen"},
      {45, "Unidad de Negocio", "nombre DtfNmbUnidNegoc"},
      {46, "Sucursal", "nombre DtfNmbSucur"},
      {47, "Area", "nombre DtfNmbAreas"},
      {48, "Proyecto", "nombre DtfNmbProye"},
      {49, "Tipo Mano de Obra", ""},
      {50, "", ""},  // a kind the table does not hold
      {99, "", ""},  // an accounting code without slots
  };
  TfrxBand* master = Banda("MasterData1");
  for (const TCaso& c : casos) {
    // Reads the slots of company 1 and the given code again, which puts the cursor on the first
    // row, or on none for code 99.
    DtmGnLibre->ReConsultar(DtmNmPelmo->QryNmNccdi, {1, c.Codigo});
    // Old texts are planted in both variables before each call. An unknown kind or a code without
    // slots must empty them, or a record would print the dimension of the one before it.
    Rpt->ScriptVariables["gStNomCamp"] = Variant("antes");
    Rpt->ScriptVariables["gStValCamp"] = Variant("antes");
    RptNmPelmo::MasterData1OnBeforePrint(master);
    EXPECT_EQ(Rpt->ScriptVariables["gStNomCamp"].AsString(), c.Titulo) << c.Codigo;
    EXPECT_EQ(Rpt->ScriptVariables["gStValCamp"].AsString(), c.Valor) << c.Codigo;
  }
  // The current row is what counts: the report never moves the slot kinds.
  DtmGnLibre->ReConsultar(DtmNmPelmo->QryNmNccdi, {1, 10});  // COD_TNOM, RMT_NIVE, COD_CCOS
  // On the last of the three rows the caption must be the cost centre's, and the row number must
  // still be 3 after the handler has run.
  DtmNmPelmo->QryNmNccdi->Last();
  RptNmPelmo::MasterData1OnBeforePrint(master);
  EXPECT_EQ(Rpt->ScriptVariables["gStNomCamp"].AsString(), "Centro de Costo");
  EXPECT_EQ(DtmNmPelmo->QryNmNccdi->RecNo(), 3);
  // With the slot kinds closed the handler must neither fail nor keep the caption of the call
  // before.
  DtmNmPelmo->QryNmNccdi->Close();
  RptNmPelmo::MasterData1OnBeforePrint(master);
  EXPECT_EQ(Rpt->ScriptVariables["gStNomCamp"].AsString(), "");

  // The group's caption: "Empleado" only for "E".
  TfrxBand* group = Banda("GroupHeader1");
  for (const char* tipo : {"E", "T", "", "e"}) {
    // The type is changed only in the edit buffer and dropped again by Cancel, so the four cases
    // start from the same record and nothing is posted.
    q->Edit();
    q->FieldByName("TIP_TERC")->SetAsString(tipo);
    RptNmPelmo::GroupHeader1OnBeforePrint(group);
    EXPECT_EQ(Rpt->ScriptVariables["gStTipTerc"].AsString(), std::string(tipo) == "E" ? "Empleado" : "Tercero") << tipo;
    q->Cancel();
  }
}

// Each record prints the dimension its code's layout leaves current: none for a code without
// slots, the previous code's for a record without a code.
TEST_F(RptNmPelmoTest, ACodeWithoutSlotsPrintsNoDimensionAndNoCodeKeepsThePreviousOne) {
  {
    auto raw = Db.OpenRaw();
    raw->Execute("UPDATE NM_PELMO SET COD_CONT = NULL WHERE COD_EMPR = 1 AND RMT_DIST = 4");
    raw->Execute("UPDATE NM_PELMO SET COD_CONT = 20 WHERE COD_EMPR = 1 AND RMT_DIST = 6");
    // Both records get a value that has a name, 101. Their empty dimension value below is
    // therefore due to the slots laid out for them and not to missing data.
    raw->Execute("UPDATE NM_PELMO SET VAL_CAM3 = '101' WHERE COD_EMPR = 1 AND RMT_DIST IN (4, 6)");
  }
  Cargar();
  // In this order record n stands at index n - 1 of the lists below.
  Ordenar("RMT_DIST");
  ASSERT_TRUE(Rpt->PrepareReport());
  const std::vector<std::string> campos = Textos("MasterData1", "MemNomCamp");
  const std::vector<std::string> valores = Textos("MasterData1", "MemValCamp");
  const std::vector<std::string> codigos = Textos("MasterData1", "MemCodCont");
  const std::vector<std::string> nombres = Textos("MasterData1", "MemNmbContabiliz");
  ASSERT_EQ(campos.size(), 15u);
  ASSERT_EQ(valores.size(), 15u);
  // Records 1 to 3 have code 10; record 4 none; 5 code 10 again; 6 code 20; 7 code 10.
  EXPECT_EQ(campos[2], "Centro de Costo");
  EXPECT_EQ(codigos[3], "");
  EXPECT_EQ(nombres[3], "");
  // A missing code does not read the slots again, so record 4 finds those of code 10 left by
  // record 3 and prints their caption.
  EXPECT_EQ(campos[3], "Centro de Costo");
  EXPECT_EQ(valores[3], "");  // no slot is laid out for it, so its value gets no name
  EXPECT_EQ(campos[4], "Centro de Costo");
  EXPECT_EQ(codigos[5], "20");
  EXPECT_EQ(nombres[5], "Aportes");
  // Code 20 does read them again and finds none, which clears the caption; record 7 brings code 10
  // and its caption back.
  EXPECT_EQ(campos[5], "");
  EXPECT_EQ(valores[5], "");
  EXPECT_EQ(campos[6], "Centro de Costo");
  EXPECT_EQ(valores[0], "Gerencia general");
  EXPECT_EQ(Textos("ReportSummary1", "MemCuenta"), std::vector<std::string>{"15"});
}

// Record 5 has code 10, whose third slot is the cost centre, and 999 is the name of none. The
// error comes up when the report reaches that record and must end the whole preparation, leaving
// no partial pages.
TEST_F(RptNmPelmoTest, ASlotValueWithoutItsNameStopsTheReportWithTheKindsMessage) {
  {
    auto raw = Db.OpenRaw();
    raw->Execute("UPDATE NM_PELMO SET VAL_CAM3 = '999' WHERE COD_EMPR = 1 AND RMT_DIST = 5");
  }
  Cargar();
  Ordenar("TIP_TERC, RMT_DIST");
  auto* q = DtmNmPelmo->QryNmPelmo;
  q->SetRecNo(2);
  // Dispatch runs the action as the application would: an exception inside it becomes a message
  // and a false result instead of ending the test.
  EXPECT_FALSE(Application->Dispatch([this] { Rpt->ShowReport(); }));
  ASSERT_FALSE(Application->Headless()->Messages.empty());
  EXPECT_EQ(Application->Headless()->Messages.back().Text, "El Centro de Costo [999] ... No Existe.");
  EXPECT_TRUE(Application->Headless()->Previews.empty());
  EXPECT_TRUE(Rpt->PreparedPages().Empty());
  EXPECT_EQ(q->RecordCount(), 15);
  EXPECT_EQ(q->State(), TDataSetState::dsBrowse);

  // The value mended on the server and the records read again: the report shows.
  {
    auto raw = Db.OpenRaw();
    raw->Execute("UPDATE NM_PELMO SET VAL_CAM3 = '101' WHERE COD_EMPR = 1 AND RMT_DIST = 5");
  }
  Application->Headless()->Messages.clear();
  // The dataset still holds the rows read before the update, so it has to be closed and opened to
  // see 101.
  q->Close();
  q->Open();
  EXPECT_TRUE(Application->Dispatch([this] { Rpt->ShowReport(); }));
  ASSERT_EQ(Application->Headless()->Previews.size(), 1u);
  std::vector<std::string> valores(15, "");
  // Records 1, 2 and 5 have a value, which in this order are the indexes 0, 1 and 4.
  valores[0] = valores[1] = valores[4] = "Gerencia general";
  EXPECT_EQ(Textos("MasterData1", "MemValCamp"), valores);
}

// The failure here comes from the calculation of the fields itself, with no bad data in the
// database. Besides the message it checks that the user's place in the records is restored.
TEST_F(RptNmPelmoTest, AnErrorOfTheRecordsWhileWalkingShowsItsMessageAndNoPreview) {
  Cargar();
  Ordenar("TIP_TERC, RMT_DIST");
  auto* q = DtmNmPelmo->QryNmPelmo;
  q->OnCalcFields = [](TDataSet* d) {
    // Record 5 is the fifth in this order, so four records have already been walked when the error
    // is thrown.
    if (d->FieldByName("RMT_DIST")->AsInteger() == 5) throw Exception("El Centro de Costo [999] ... No Existe.");
  };
  q->SetRecNo(2);
  EXPECT_FALSE(Application->Dispatch([this] { Rpt->ShowReport(); }));
  ASSERT_FALSE(Application->Headless()->Messages.empty());
  EXPECT_EQ(Application->Headless()->Messages.back().Text, "El Centro de Costo [999] ... No Existe.");
  EXPECT_TRUE(Application->Headless()->Previews.empty());
  EXPECT_TRUE(Rpt->PreparedPages().Empty());
  EXPECT_EQ(q->RecordCount(), 15);
  EXPECT_EQ(q->State(), TDataSetState::dsBrowse);
  // The report walks the same dataset the user is on, so it must return to record 2 even when it
  // fails half way.
  EXPECT_EQ(q->RecNo(), 2);

  // Once the records can be named again, the report shows.
  q->OnCalcFields = nullptr;
  // The same report object must work again after the failure, without loading the module anew.
  EXPECT_TRUE(Application->Dispatch([this] { Rpt->ShowReport(); }));
  ASSERT_EQ(Application->Headless()->Previews.size(), 1u);
  EXPECT_EQ(Application->Headless()->Previews[0], Rpt);
  EXPECT_EQ(Rpt->PreparedPages().Count(), 3);
}

}  // namespace
