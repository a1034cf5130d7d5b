// The band-report engine: what the prepared pages hold for a definition over in-memory data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "db/DataSource.h"
#include "db/Fields.h"
#include "db/MemDataSet.h"
#include "report/PDFExport.h"
#include "report/Report.h"
#include "vcl/Forms.h"

namespace {

// Prepares a small banded report over two in-memory datasets and checks the pages that result:
// band order, text, geometry, page breaks, stretching, pictures, failures and the saved form. A
// shared fixture builds the definition, opens the company data and leaves the people closed, so a
// test first supplies rows, then adjusts bands or objects if it needs to, and then prepares. Two
// helpers flatten the prepared pages into lists of names or texts for comparison. The variable
// list and the register of export components are checked apart, without the fixture.
constexpr double kMm = 96.0 / 25.4;  // pixels per millimetre

// A listing of people by type, as the module's report is built: header, column header, group
// header on TIPO, one band per row, group footer, summary with the count, footer.
class ReportTest : public ::testing::Test {
protected:
  // Declared before the components because their initialisers take its address. As their owner it
  // also frees them, so the raw pointers below are not deleted by hand.
  TComponent Owner{nullptr};
  TMemDataSet* Gente = new TMemDataSet(&Owner);
  TMemDataSet* Empresa = new TMemDataSet(&Owner);
  TfrxDBDataset* LinkGente = new TfrxDBDataset(&Owner);
  TfrxDBDataset* LinkEmpresa = new TfrxDBDataset(&Owner);
  TfrxReport* Rpt = new TfrxReport(&Owner);
  TfrxReportPage* Page = nullptr;
  TfrxBand *Header = nullptr, *Columns = nullptr, *Group = nullptr, *Master = nullptr, *GroupFoot = nullptr,
           *Summary = nullptr, *Footer = nullptr;
  std::vector<std::string> Asked;  // the variables OnGetValue was asked for

  void SetUp() override {
    // The preview list hangs on the global Application and holds report pointers, which would
    // outlive the fixture that made them. Clearing it here lets a test count its own previews from
    // zero.
    Application->Headless()->Previews.clear();
    Gente->SetColumns({{"TIPO", TFieldType::ftString, 1}, {"NOMBRE", TFieldType::ftString, 20}});
    // NOMBRE is 400 wide so that the stretching test can store its 320-character name.
    Empresa->SetColumns({{"NOMBRE", TFieldType::ftString, 400}, {"LOGO", TFieldType::ftBlob}});
    // The second row is there to expose a walk that wrongly moves this dataset: the record number
    // would no longer be 1 and the header would show another name.
    Empresa->SetRows({{"Empresa de prueba", Variant::Null()}, {"Otra empresa", Variant::Null()}});
    Empresa->Open();
    // UserName is the prefix that expressions use to reach the dataset, as in Gente."TIPO", so it
    // must match the text in the memos and the group condition.
    LinkGente->UserName = "Gente";
    LinkGente->SetDataSet(Gente);
    LinkEmpresa->UserName = "Empresa";
    LinkEmpresa->SetDataSet(Empresa);
    Rpt->AddDataSet(LinkGente);
    Rpt->AddDataSet(LinkEmpresa);
    Rpt->Variables.AddCategory(" Datos");
    // Usuario is added without a value and so goes to OnGetValue, while Fijo carries its own and
    // must not reach the handler.
    Rpt->Variables.Add("Usuario");
    Rpt->Variables.Add("Fijo", Variant("valor fijo"));
    // Each request is logged before it is answered, so a test can prove both which names were
    // asked for and how often. For other names the value is left as it came.
    Rpt->OnGetValue = [this](const std::string& name, Variant& value) {
      Asked.push_back(name);
      if (name == "Usuario") value = Variant("USR1");
    };
    Rpt->ScriptVariables["Titulo"] = Variant("");

    Page = new TfrxReportPage(Rpt);
    Page->SetName("Page1");
    Header = NewBand(TfrxBandKind::PageHeader, "PageHeader1", 20);
    // This must stay the first object of the header, because the stretching test fetches it as
    // Objects()[0].
    Memo(Header, "Nombre", 40, 0, 120, 5, "[Empresa.\"NOMBRE\"]");
    Memo(Header, "Pagina", 170, 8, 26, 4, "Página: [PAGE#]");
    Columns = NewBand(TfrxBandKind::ColumnHeader, "ColumnHeader1", 3);
    auto* line = new TfrxLineView(Columns);
    line->SetName("Linea");
    // With no height the line is horizontal. It spans the band: 215.9 mm of paper less two margins
    // of 10 gives the 195.9 checked later.
    line->SetBounds(0, 1, Page->BandWidth(), 0);
    line->FrameWidth = 2;
    Group = NewBand(TfrxBandKind::GroupHeader, "GroupHeader1", 5);
    // A group starts when this value changes from one row to the next. Rows are not sorted first,
    // so a type that comes back later opens a new group.
    Group->Condition = "Gente.\"TIPO\"";
    // Runs before the header's memo is filled in, so [Titulo] already holds the text for the group
    // being opened. "E" gives Empleado and any other type gives Tercero.
    Group->OnBeforePrint = [this](TfrxComponent*) {
      Rpt->ScriptVariables["Titulo"] = Variant(Rpt->Calc("Gente.\"TIPO\"").AsString() == "E" ? "Empleado" : "Tercero");
    };
    Memo(Group, "Titulo", 1, 0, 25, 4, "Tipo: [Titulo]");
    Master = NewBand(TfrxBandKind::MasterData, "MasterData1", 10);
    Master->DataSet = LinkGente;
    Memo(Master, "Nombre", 1, 1, 60, 4, "[Gente.\"NOMBRE\"]");
    GroupFoot = NewBand(TfrxBandKind::GroupFooter, "GroupFooter1", 1);
    Summary = NewBand(TfrxBandKind::ReportSummary, "ReportSummary1", 10);
    // COUNT names the band and not the dataset, so renaming MasterData1 means changing this text
    // too.
    Memo(Summary, "Cuenta", 135, 3, 43, 4, "Registros: [COUNT(MasterData1)]");
    Footer = NewBand(TfrxBandKind::PageFooter, "PageFooter1", 4);
    Memo(Footer, "Usuario", 60, 0, 50, 4, "Usuario: [Usuario] [Fijo]");
  }
  TfrxBand* NewBand(TfrxBandKind kind, const char* name, double height) {
    auto* b = new TfrxBand(Page, kind);
    b->SetName(name);
    b->Height = height;
    return b;
  }
  // The band's name is put in front of the object's, so the two memos called Nombre become
  // PageHeader1Nombre and MasterData1Nombre. Position and size are in millimetres from the band's
  // corner.
  TfrxMemoView* Memo(TfrxBand* band, const std::string& name, double l, double t, double w, double h,
                     const std::string& text) {
    auto* m = new TfrxMemoView(band);
    m->SetName(band->Name() + name);
    m->SetBounds(l, t, w, h);
    m->Text = text;
    m->Font.SetSize(8);
    return m;
  }
  // Each character becomes one row with that TIPO and a numbered name: "ET" gives E with Persona 1
  // and T with Persona 2. An empty string leaves the dataset open without rows. It closes before
  // replacing the rows, so it can be called on an open dataset.
  void Filas(const std::string& tipos) {
    std::vector<std::vector<Variant>> rows;
    for (size_t i = 0; i < tipos.size(); ++i)
      rows.push_back({std::string(1, tipos[i]), "Persona " + std::to_string(i + 1)});
    Gente->Close();
    Gente->SetRows(rows);
    Gente->Open();
  }
  // Every band printed, by name, over all pages.
  std::vector<std::string> Bandas() const {
    std::vector<std::string> out;
    for (const TfrxPreparedPage& p : Rpt->PreparedPages().Pages())
      for (const TfrxPreparedBand& b : p.Bands) out.push_back(b.Name);
    return out;
  }
  // Gives one entry per printed copy of the band, in page order, so a header repeated on three
  // pages gives three texts.
  std::vector<std::string> Textos(const std::string& band, const std::string& object) const {
    std::vector<std::string> out;
    for (const TfrxPreparedPage& p : Rpt->PreparedPages().Pages())
      for (const TfrxPreparedBand& b : p.Bands)
        if (b.Name == band) out.push_back(b.TextOf(object));
    return out;
  }
};

// The types E, E, T, E make three groups and not two, because the last E follows a T. One page
// holds it all, so each header and footer is expected once.
TEST_F(ReportTest, BandsPrintInOrderWithAGroupAtEveryChangeAndTheCount) {
  Filas("EETE");
  ASSERT_TRUE(Rpt->PrepareReport());
  ASSERT_EQ(Rpt->PreparedPages().Count(), 1);
  EXPECT_EQ(Bandas(), (std::vector<std::string>{"PageHeader1", "ColumnHeader1", "GroupHeader1", "MasterData1",
                                                "MasterData1", "GroupFooter1", "GroupHeader1", "MasterData1",
                                                "GroupFooter1", "GroupHeader1", "MasterData1", "GroupFooter1",
                                                "ReportSummary1", "PageFooter1"}));
  EXPECT_EQ(Textos("GroupHeader1", "GroupHeader1Titulo"),
            (std::vector<std::string>{"Tipo: Empleado", "Tipo: Tercero", "Tipo: Empleado"}));
  EXPECT_EQ(Textos("MasterData1", "MasterData1Nombre"),
            (std::vector<std::string>{"Persona 1", "Persona 2", "Persona 3", "Persona 4"}));
  EXPECT_EQ(Textos("ReportSummary1", "ReportSummary1Cuenta"), std::vector<std::string>{"Registros: 4"});
  // A variable without a value is asked for by its name; one with a value is not.
  EXPECT_EQ(Textos("PageFooter1", "PageFooter1Usuario"), std::vector<std::string>{"Usuario: USR1 valor fijo"});
  // The list must match exactly: one request for one footer, and none for Fijo or for the script
  // variable Titulo.
  EXPECT_EQ(Asked, std::vector<std::string>{"Usuario"});

  // Positions: bands one below the other from the top margin, objects by the band's corner.
  const TfrxPreparedPage& p = Rpt->PreparedPages().Page(0);
  EXPECT_DOUBLE_EQ(p.PaperWidth, 215.9);
  EXPECT_DOUBLE_EQ(p.PaperHeight, 279.4);
  // Tops add up from the margin of 10: the header's 20 gives 30, the column header's 3 gives 33
  // and the group header's 5 gives 38 for the first row.
  EXPECT_DOUBLE_EQ(p.Bands[0].Top, 10);
  EXPECT_DOUBLE_EQ(p.Bands[1].Top, 30);
  EXPECT_DOUBLE_EQ(p.Bands[2].Top, 33);
  EXPECT_DOUBLE_EQ(p.Bands[3].Top, 38);
  const TfrxPreparedObject& nombre = p.Bands[3].Objects[0];
  // Prepared objects hold page positions, not band positions: the margin of 10 plus the memo's 1
  // across, and the band's 38 plus 1 down.
  EXPECT_DOUBLE_EQ(nombre.Left, 11);
  EXPECT_DOUBLE_EQ(nombre.Top, 39);
  EXPECT_EQ(nombre.Font.Size(), 8);
  EXPECT_EQ(nombre.Font.Name(), "Arial");
  const TfrxPreparedObject& linea = p.Bands[1].Objects[0];
  EXPECT_EQ(linea.Kind, TfrxPreparedKind::pkLine);
  EXPECT_DOUBLE_EQ(linea.Top, 31);
  EXPECT_DOUBLE_EQ(linea.Width, 195.9);
  EXPECT_DOUBLE_EQ(linea.LineWidth, 2);
  // The footer sits on the bottom margin.
  EXPECT_DOUBLE_EQ(p.Bands.back().Top, 279.4 - 10 - 4);

  // Only the master link moved: the company stays on its row, the people back where they were.
  EXPECT_EQ(Empresa->RecNo(), 1);
  EXPECT_EQ(Textos("PageHeader1", "PageHeader1Nombre"), std::vector<std::string>{"Empresa de prueba"});
}

// With an open but empty dataset the headers, summary and footer still print, while neither group
// band does.
TEST_F(ReportTest, NoRecordsPrintNoGroupAndACountOfZero) {
  Filas("");
  ASSERT_TRUE(Rpt->PrepareReport());
  EXPECT_EQ(Bandas(),
            (std::vector<std::string>{"PageHeader1", "ColumnHeader1", "ReportSummary1", "PageFooter1"}));
  EXPECT_EQ(Textos("ReportSummary1", "ReportSummary1Cuenta"), std::vector<std::string>{"Registros: 0"});
}

TEST_F(ReportTest, PageBreaksRepeatTheHeadersAndNumberThePages) {
  // 259.4 mm between the margins: 23 for the headers, 4 for the footer, 232.4 for the rest,
  // so 22 master bands of 10 mm and one group header fill a page.
  Master->Height = 10;
  // Page one takes the group header and 22 rows, 225 mm of the 232.4. Page two takes the other 8
  // of type E, a group footer, a new header and 14 of type T, 226 mm. The last 6 rows and the
  // summary make the third page.
  Filas(std::string(30, 'E') + std::string(20, 'T'));
  ASSERT_TRUE(Rpt->PrepareReport());
  ASSERT_EQ(Rpt->PreparedPages().Count(), 3);
  int masters = 0;
  for (int i = 0; i < 3; ++i) {
    const TfrxPreparedPage& p = Rpt->PreparedPages().Page(i);
    ASSERT_GE(p.Bands.size(), 3u);
    EXPECT_EQ(p.Bands[0].Name, "PageHeader1") << i;
    EXPECT_EQ(p.Bands[0].TextOf("PageHeader1Pagina"), "Página: " + std::to_string(i + 1));
    EXPECT_EQ(p.Bands[1].Name, "ColumnHeader1") << i;
    EXPECT_EQ(p.Bands.back().Name, "PageFooter1") << i;
    const double footerTop = p.Bands.back().Top;
    EXPECT_DOUBLE_EQ(footerTop, 265.4);
    for (const TfrxPreparedBand& b : p.Bands) {
      if (b.Kind != TfrxBandKind::PageFooter) {
        // The small allowance absorbs rounding from adding up band heights. The footer itself is
        // left out because it starts at that limit.
        EXPECT_LE(b.Top + b.Height, footerTop + 1e-9) << b.Name << " page " << i;
      }
      // Adds one per master band, so the total of 50 shows that no row is lost or printed twice at
      // a break.
      masters += b.Kind == TfrxBandKind::MasterData;
    }
  }
  EXPECT_EQ(masters, 50);
  EXPECT_EQ(Textos("ReportSummary1", "ReportSummary1Cuenta"), std::vector<std::string>{"Registros: 50"});
  // The group continues over the break without a new header; the change to T starts one.
  EXPECT_EQ(Textos("GroupHeader1", "GroupHeader1Titulo"), (std::vector<std::string>{"Tipo: Empleado", "Tipo: Tercero"}));

  // Preparing again starts over; keeping the last pages adds to them.
  ASSERT_TRUE(Rpt->PrepareReport());
  EXPECT_EQ(Rpt->PreparedPages().Count(), 3);
  ASSERT_TRUE(Rpt->PrepareReport(false));
  EXPECT_EQ(Rpt->PreparedPages().Count(), 6);
}

TEST_F(ReportTest, ExpressionsResolveOrStopThePreparing) {
  Filas("E");
  // Calc reads the current record, so the cursor is placed before any field is evaluated.
  Gente->First();
  EXPECT_EQ(Rpt->Calc("Gente.\"NOMBRE\"").AsString(), "Persona 1");
  EXPECT_EQ(Rpt->Calc("gente.\"nombre\"").AsString(), "Persona 1");  // names ignore case
  EXPECT_EQ(Rpt->Calc("Fijo").AsString(), "valor fijo");
  // No master band has been printed yet, so the count is zero and not an error.
  EXPECT_EQ(Rpt->Calc("COUNT(MasterData1)").AsInteger(), 0);
  // A function the engine does not know goes to the report's handler.
  std::vector<Variant> args;
  Rpt->OnUserFunction = [&args](const std::string& name, std::vector<Variant>& params) {
    args = params;
    return Variant(name + "!");
  };
  // Arguments reach the handler already evaluated: the field reference arrives as "E", not as its
  // text.
  EXPECT_EQ(Rpt->Calc("Doble(Gente.\"TIPO\", 'x')").AsString(), "Doble!");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].AsString(), "E");

  // A closed dataset prints empty; an unknown link, field or name stops with a message.
  Empresa->Close();
  EXPECT_TRUE(Rpt->Calc("Empresa.\"NOMBRE\"").IsEmpty());
  // Pairs an expression with a fragment its message must contain, so the user can tell which link,
  // field, name or unfinished formula stopped the report.
  struct TCaso {
    const char* Expresion;
    const char* Mensaje;
  } casos[] = {
      {"Nadie.\"NOMBRE\"", "Nadie"},
      {"Gente.\"EDAD\"", "EDAD"},
      {"Desconocida", "Desconocida"},
      {"1 +", "1 +"},
  };
  for (const TCaso& c : casos) {
    try {
      Rpt->Calc(c.Expresion);
      // Records the failure without leaving the test, so the remaining expressions are still
      // tried.
      ADD_FAILURE() << c.Expresion;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Mensaje), std::string::npos) << e.Message();
    }
  }
  // Without a handler the same unknown function must raise an error instead of giving an empty
  // value.
  Rpt->OnUserFunction = nullptr;
  EXPECT_THROW(Rpt->Calc("Doble(1)"), EfrxError);

  // The date and time are those of the preparing, the same on every page.
  Memo(Footer, "Fecha", 0, 0, 40, 4, "[DATE] [TIME]");
  const TDateTime antes = Now();
  ASSERT_TRUE(Rpt->PrepareReport());
  const TDateTime t = Rpt->PrepareTime();
  EXPECT_GE(t, antes);
  // Compared with the stored preparing time and not a fresh Now(), so a second passing in between
  // cannot break the test.
  EXPECT_EQ(Textos("PageFooter1", "PageFooter1Fecha"),
            std::vector<std::string>{DateToStr(t) + " " + TimeToStr(t)});
}

// The name spans 40 to 160 mm across. Nit, from 110 to 160, lies under it, while Lado starts at
// 170 and is beside it. Both have the same shift mode, so the overlap across the page alone
// decides which one moves.
TEST_F(ReportTest, AStretchedBandGrowsAndMovesWhatTheGrowthOverlaps) {
  Header->Stretched = true;
  auto* nombre = Header->Objects()[0];
  // Makes the memo fill its band: set to 5 mm high, it is expected at 20 even when the text is
  // short.
  nombre->StretchMode = TfrxStretchMode::smMaxHeight;
  static_cast<TfrxMemoView*>(nombre)->Font.SetSize(10);
  TfrxMemoView* nit = Memo(Header, "Nit", 110, 8, 50, 4, "NIT: 1");
  nit->ShiftMode = TfrxShiftMode::smWhenOverlapped;
  TfrxMemoView* lado = Memo(Header, "Lado", 170, 12, 26, 4, "al lado");
  lado->ShiftMode = TfrxShiftMode::smWhenOverlapped;
  Filas("E");

  // A short name fits: nothing moves, the band keeps its height, the name fills it.
  ASSERT_TRUE(Rpt->PrepareReport());
  const TfrxPreparedBand* h = &Rpt->PreparedPages().Page(0).Bands[0];
  EXPECT_DOUBLE_EQ(h->Height, 20);
  EXPECT_DOUBLE_EQ(h->Find("PageHeader1Nit")->Top, 18);
  EXPECT_DOUBLE_EQ(h->Find("PageHeader1Nombre")->Height, 20);

  // A name of many words takes several lines: the tax number below it moves under it, the
  // text beside it stays, and the band grows to what the lines need.
  std::string largo;
  for (int i = 0; i < 40; ++i) largo += "Palabra ";
  Empresa->Close();
  Empresa->SetRows({{largo, Variant::Null()}});
  Empresa->Open();
  ASSERT_TRUE(Rpt->PrepareReport());
  // Fetched again because preparing starts the pages over, so the earlier pointer no longer refers
  // to a current band.
  h = &Rpt->PreparedPages().Page(0).Bands[0];
  const TfrxPreparedObject* n = h->Find("PageHeader1Nombre");
  ASSERT_GT(n->Lines.size(), 3u);
  // Text is measured in pixels, so the number of lines times the line height is divided by kMm to
  // compare with positions in millimetres.
  const double lineas = n->Lines.size() * Application->WidgetSet().TextExtent(n->Font, "Ág").cy / kMm;
  // The name starts at the top of the band, so Nit's new offset equals the full height of the
  // lines, without a gap.
  EXPECT_NEAR(h->Find("PageHeader1Nit")->Top - 10, lineas, 1e-9);
  EXPECT_DOUBLE_EQ(h->Find("PageHeader1Lado")->Top, 10 + 12);
  // The band must hold the lines plus Nit's 4 mm below them, and it never shrinks under its
  // designed 20.
  EXPECT_NEAR(h->Height, std::max(20.0, lineas + 4), 1e-9);
  // No line is wider than the object.
  for (const std::string& l : n->Lines) EXPECT_LE(Application->WidgetSet().TextExtent(n->Font, l).cx, 120 * kMm) << l;
  // The band below starts where the grown band ends.
  EXPECT_NEAR(Rpt->PreparedPages().Page(0).Bands[1].Top, 10 + h->Height, 1e-9);
}

TEST_F(ReportTest, APictureShowsItsBlobCentredOrBlankWhenItIsNoImage) {
  auto* logo = new TfrxPictureView(Header);
  logo->SetName("Logo");
  logo->SetBounds(0, 0, 40, 20);
  logo->DataSet = LinkEmpresa;
  logo->DataField = "LOGO";
  logo->Center = true;
  // A 138 x 48 PNG: 36.5 by 12.7 mm, inside the 40 by 20 frame.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x8a\0\0\0\x30\x08\x06\0\0\0", 29);
  // An image, bytes that are no image, and a null. In each case the object must still be on the
  // page; Blanco tells whether its picture is empty.
  struct TCaso {
    Variant Blob;
    bool Blanco;
  } casos[] = {{Variant(TBlob{png}), false}, {Variant(TBlob{"no es una imagen"}), true}, {Variant::Null(), true}};
  Filas("E");
  for (const TCaso& c : casos) {
    Empresa->Close();
    Empresa->SetRows({{"Empresa", c.Blob}});
    Empresa->Open();
    ASSERT_TRUE(Rpt->PrepareReport());
    const TfrxPreparedObject* o = Rpt->PreparedPages().Page(0).Bands[0].Find("Logo");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Kind, TfrxPreparedKind::pkPicture);
    EXPECT_EQ(o->Picture.Empty(), c.Blanco);
    if (!c.Blanco) {
      // The picture keeps its natural size, 36.5 mm, though the frame offers 40. The spare width
      // is halved, which puts the left edge near 11.74, and the same is done with the height.
      EXPECT_NEAR(o->PictureWidth, 138 / kMm, 1e-9);
      EXPECT_NEAR(o->PictureLeft, 10 + (40 - 138 / kMm) / 2, 1e-9);
      EXPECT_NEAR(o->PictureTop, 10 + (20 - 48 / kMm) / 2, 1e-9);
    }
  }
  // Larger than its frame: made smaller, keeping its proportions.
  logo->SetBounds(0, 0, 20, 20);
  Empresa->Close();
  Empresa->SetRows({{"Empresa", Variant(TBlob{png})}});
  Empresa->Open();
  ASSERT_TRUE(Rpt->PrepareReport());
  const TfrxPreparedObject* o = Rpt->PreparedPages().Page(0).Bands[0].Find("Logo");
  EXPECT_NEAR(o->PictureWidth, 20, 1e-9);
  EXPECT_NEAR(o->PictureHeight, 20 * 48.0 / 138, 1e-9);
}

TEST_F(ReportTest, AnErrorWhileWalkingStopsThePreparingAndShowsNoPreview) {
  Filas("EETT");
  ASSERT_TRUE(Rpt->PrepareReport());
  ASSERT_EQ(Rpt->PreparedPages().Count(), 1);
  // Puts the cursor on a known row before the failing handler is set, so the test can check that
  // it returns there.
  Gente->SetRecNo(2);
  // Fails on the third of four records, when part of the page has already been built, so the test
  // covers a walk broken off midway.
  Gente->AfterScroll = [](TDataSet* ds) {
    if (ds->RecNo() == 3) throw EDatabaseError("El valor [X] ... No Existe.");
  };
  try {
    Rpt->ShowReport();
    FAIL() << "the walk went past the failing record";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "El valor [X] ... No Existe.");
  }
  // The page from the earlier successful preparing must be gone too, so a failed run leaves
  // neither old nor partial pages to show.
  EXPECT_TRUE(Rpt->PreparedPages().Empty());
  EXPECT_TRUE(Application->Headless()->Previews.empty());
  EXPECT_EQ(Gente->RecNo(), 2);  // the cursor back where it was

  // With the handler gone the same report must work again, which shows that the failure left no
  // state behind that blocks a later run.
  Gente->AfterScroll = nullptr;
  Rpt->ShowReport();
  ASSERT_EQ(Application->Headless()->Previews.size(), 1u);
  EXPECT_EQ(Application->Headless()->Previews[0], Rpt);
  EXPECT_EQ(Rpt->PreparedPages().Count(), 1);
  EXPECT_EQ(Gente->RecNo(), 2);
}

TEST_F(ReportTest, TheWalkRunsTheDatasetsEventsButNotItsControls) {
  Filas("EETTE");
  Gente->SetRecNo(4);
  int scrolls = 0, cambios = 0;
  // Set after the cursor was moved to row 4, so that move is not counted.
  Gente->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
  auto* fuente = new TDataSource(&Owner);
  fuente->SetDataSet(Gente);
  // Assigned after the source is linked to the dataset, so the linking itself cannot add to the
  // count.
  fuente->OnDataChange = [&cambios](TComponent*, TField*) { ++cambios; };
  ASSERT_TRUE(Rpt->PrepareReport());
  EXPECT_EQ(scrolls, 5 + 1 + 1);  // every record, the step past the last, back to the fourth
  EXPECT_EQ(cambios, 1);      // the controls show only where the walk left the records
  EXPECT_EQ(Gente->RecNo(), 4);
  // The walk must give back the controls it held off, or the screen would stop following the
  // dataset.
  EXPECT_FALSE(Gente->ControlsDisabled());
}

// A variable goes into the category added last, so the order of the calls decides the grouping.
// Category names must begin with a space, while variable names may neither contain one nor repeat.
TEST(ReportVariables, CategoriesHoldTheirVariablesInOrder) {
  TfrxVariables v;
  v.AddCategory(" Uno");
  v.Add("a");
  v.Add("b", Variant(2));
  v.AddCategory(" Dos");
  v.Add("c");
  EXPECT_EQ(v.Categories(), (std::vector<std::string>{" Uno", " Dos"}));
  EXPECT_EQ(v.VariablesOf(" Uno"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(v.VariablesOf(" Dos"), std::vector<std::string>{"c"});
  EXPECT_TRUE(v.Find("a")->Value.IsEmpty());
  EXPECT_EQ(v.Find("b")->Value.AsInteger(), 2);
  EXPECT_THROW(v.Add("a"), EfrxError);
  EXPECT_THROW(v.AddCategory("Sin espacio"), EfrxError);
  EXPECT_THROW(v.Add("no valida"), EfrxError);
}

TEST(ReportExports, ExportComponentsAreListedWhileTheyExist) {
  // The list is global, so the test compares with its size at the start and does not assume it is
  // empty.
  const size_t antes = ExportFilters().size();
  {
    // The inner block ends the owner's life, and the export component with it, which must take it
    // off the list.
    TComponent owner(nullptr);
    auto* pdf = new TfrxPDFExport(&owner);
    ASSERT_EQ(ExportFilters().size(), antes + 1);
    EXPECT_EQ(ExportFilters().back(), pdf);
    EXPECT_EQ(pdf->DefaultExt(), ".pdf");
  }
  EXPECT_EQ(ExportFilters().size(), antes);
}

}  // namespace

namespace {

// The process id in the name keeps test programs running at the same time from using each other's
// files.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
}

// Turns an expected error into text that can be compared. When nothing is thrown the marker is
// returned, so the comparison fails visibly; exceptions of other types pass through.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EfrxError& e) {
    return e.Message();
  }
  return "(sin error)";
}

TEST_F(ReportTest, SavedPreparedPagesOpenAgainAsTheyWere) {
  auto* logo = new TfrxPictureView(Header);
  logo->SetName("Logo");
  logo->SetBounds(0, 0, 40, 20);
  logo->DataSet = LinkEmpresa;
  logo->DataField = "LOGO";
  // The length is given because the data contains zero bytes, and a plain C string would end at
  // the first one.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x8a\0\0\0\x30\x08\x06\0\0\0", 29);
  Empresa->Close();
  // Accented letters check that text longer in bytes than in characters survives saving and
  // loading.
  Empresa->SetRows({{"Compañía Ñandú", Variant(TBlob{png})}});
  Empresa->Open();
  // The margin and the orientation are changed from what the fixture uses, so a loader that fell
  // back on defaults would be noticed.
  Page->LeftMargin = 12.5;
  Page->Orientation = TfrxOrientation::poLandscape;
  Filas(std::string(30, 'E') + "TT");
  ASSERT_TRUE(Rpt->PrepareReport());
  const TfrxPreparedPages& hechas = Rpt->PreparedPages();
  ASSERT_GT(hechas.Count(), 1);

  const std::string path = TempPath("reporte.vrp");
  hechas.SaveToFile(path);
  TfrxPreparedPages leidas;
  leidas.LoadFromFile(path);
  ASSERT_EQ(leidas.Count(), hechas.Count());
  // Equal bytes cover whatever the format stores. The loops below compare field by field, so a
  // difference can be traced to its page, band and object.
  EXPECT_EQ(leidas.SaveToBytes(), hechas.SaveToBytes());
  for (int i = 0; i < hechas.Count(); ++i) {
    const TfrxPreparedPage &a = hechas.Page(i), &b = leidas.Page(i);
    EXPECT_EQ(b.PaperWidth, a.PaperWidth);
    EXPECT_EQ(b.LeftMargin, 12.5);
    EXPECT_EQ(b.Orientation, TfrxOrientation::poLandscape);
    ASSERT_EQ(b.Bands.size(), a.Bands.size());
    for (size_t k = 0; k < a.Bands.size(); ++k) {
      EXPECT_EQ(b.Bands[k].Name, a.Bands[k].Name);
      EXPECT_EQ(b.Bands[k].Top, a.Bands[k].Top);
      ASSERT_EQ(b.Bands[k].Objects.size(), a.Bands[k].Objects.size());
      for (size_t j = 0; j < a.Bands[k].Objects.size(); ++j) {
        const TfrxPreparedObject &x = a.Bands[k].Objects[j], &y = b.Bands[k].Objects[j];
        EXPECT_EQ(y.Text, x.Text);
        EXPECT_EQ(y.Lines, x.Lines);
        EXPECT_TRUE(y.Font == x.Font);
        EXPECT_EQ(y.Left, x.Left);
        EXPECT_EQ(y.Picture.Bytes(), x.Picture.Bytes());
        EXPECT_EQ(y.LineWidth, x.LineWidth);
      }
    }
  }
  EXPECT_EQ(leidas.Page(0).Bands[0].TextOf("PageHeader1Nombre"), "Compañía Ñandú");
  std::filesystem::remove(path);
}

// Loading must be all or nothing: a refused file leaves the pages already loaded untouched, which
// is checked by comparing their saved bytes before and after.
TEST_F(ReportTest, AFileThatIsNoSavedReportIsRefusedWithItsReason) {
  Filas("EETE");
  ASSERT_TRUE(Rpt->PrepareReport());
  const std::string bytes = Rpt->PreparedPages().SaveToBytes();
  TfrxPreparedPages pages;
  pages.LoadFromBytes(bytes, "bueno.vrp");
  const std::string antes = pages.SaveToBytes();

  // Cut anywhere: incomplete, never read past its end; the pages shown stay.
  for (size_t n = 12; n < bytes.size(); n += n < 200 ? 1 : 37) {
    EXPECT_EQ(Message([&] { pages.LoadFromBytes(std::string_view(bytes).substr(0, n), "corto.vrp"); }),
              "El archivo corto.vrp del reporte preparado está incompleto o dañado")
        << n;
  }
  EXPECT_EQ(pages.SaveToBytes(), antes);

  std::string newer = bytes;
  // Only the version changes, so the refusal must name version 2 instead of calling the file
  // damaged.
  newer[8] = 2;
  std::string huge = bytes;
  huge[12] = huge[13] = huge[14] = huge[15] = '\xFF';  // a page count no file can hold
  std::string garbage = bytes;
  garbage += "x";
  // Empty or foreign content is reported as no prepared report, while the first 10 bytes of a real
  // one are enough to recognise it and call it incomplete. Extra bytes after the end count as
  // damage too.
  struct TCaso {
    std::string Bytes, Error;
  } casos[] = {
      {"%PDF-1.4\n%...", "El archivo otro.vrp no es un reporte preparado"},
      {"", "El archivo otro.vrp no es un reporte preparado"},
      {bytes.substr(0, 10), "El archivo otro.vrp del reporte preparado está incompleto o dañado"},
      {newer, "El archivo otro.vrp es de una versión más nueva del reporte preparado (2); esta versión lee hasta la 1"},
      {huge, "El archivo otro.vrp del reporte preparado está incompleto o dañado"},
      {garbage, "El archivo otro.vrp del reporte preparado está incompleto o dañado"},
  };
  for (const TCaso& c : casos) EXPECT_EQ(Message([&] { pages.LoadFromBytes(c.Bytes, "otro.vrp"); }), c.Error);
  // The refused files were all tried on the same object, so this also catches a change left behind
  // by any one of them.
  EXPECT_EQ(pages.SaveToBytes(), antes);

  // The path is never created, so opening it must fail, and the message must give it in full.
  const std::string missing = TempPath("no_existe.vrp");
  EXPECT_EQ(Message([&] { pages.LoadFromFile(missing); }), "No se pudo abrir el archivo " + missing);
}

}  // namespace
