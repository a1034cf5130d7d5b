// The report's launch from the screen's print and preview controls: the ordering written into
// the record dataset's query, the records re-read in that order, the filter kept as the user
// set it, and the page set-up entry.
#include <gtest/gtest.h>

#include "components/SClientDataSet.h"
#include "components/VSDBQbe.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"
#include "vcl/Buttons.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Copying into a vector lets one EXPECT_EQ check the number, order and text of the lines together,
// and an empty list gives an empty vector.
std::vector<std::string> Lineas(const TStringList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}

TEST(OrdenarReporte, WritesTheOrderingAsEachLaunchFindsTheQuery) {
  // Antes is the query as one launch finds it and Despues what a single call must leave; Que only
  // labels a failure.
  struct TCaso {
    const char* Que;
    std::vector<std::string> Antes, Despues;
  };
  // The two ways of writing the clause can be told apart by its text: added as a line of its own
  // it has a blank after the comma, put in place of an older clause it has none. A replacement
  // starts with its own blank and leaves the blank already before the old clause, so " ORDER BY"
  // becomes "  ORDER BY" and the indent grows by one at each launch.
  const std::vector<TCaso> casos = {
      {"first launch: the clause is a line of its own, the query keeps its case",
       {"select * from NM_PELMO"},
       {"select * from NM_PELMO", "ORDER BY TIP_TERC, COD_CONT"}},
      {"second launch: the clause is replaced, one blank before it",
       {"SELECT * FROM NM_PELMO", "ORDER BY TIP_TERC, COD_CONT"},
       {"SELECT * FROM NM_PELMO", " ORDER BY TIP_TERC,COD_CONT"}},
      {"third launch: one more blank, still two lines",
       {"SELECT * FROM NM_PELMO", " ORDER BY TIP_TERC,COD_CONT"},
       {"SELECT * FROM NM_PELMO", "  ORDER BY TIP_TERC,COD_CONT"}},
      {"a clause in lower case is found; the part before it goes back in upper case",
       {"select * from nm_pelmo order by rmt_dist"},
       {"SELECT * FROM NM_PELMO  ORDER BY TIP_TERC,COD_CONT"}},
      {"everything after the clause goes with it",
       {"SELECT * FROM NM_PELMO", "ORDER BY RMT_DIST", "LIMIT 5"},
       {"SELECT * FROM NM_PELMO", " ORDER BY TIP_TERC,COD_CONT"}},
      {"a filter's quoted value is upper-cased when a clause is found",
       {"SELECT * FROM NM_PELMO", "WHERE nro_cont = 'c-01'", "order by 1"},
       {"SELECT * FROM NM_PELMO", "WHERE NRO_CONT = 'C-01'", " ORDER BY TIP_TERC,COD_CONT"}},
      {"and kept as it is when none is",
       {"SELECT * FROM NM_PELMO WHERE nro_cont = 'c-01'"},
       {"SELECT * FROM NM_PELMO WHERE nro_cont = 'c-01'", "ORDER BY TIP_TERC, COD_CONT"}},
      {"only the letters a to z change",
       {"SELECT 'año ñu' FROM NM_PELMO ORDER BY 1"},
       {"SELECT 'AñO ñU' FROM NM_PELMO  ORDER BY TIP_TERC,COD_CONT"}},
      {"two blanks between the words are no clause",
       {"SELECT * FROM NM_PELMO ORDER  BY 1"},
       {"SELECT * FROM NM_PELMO ORDER  BY 1", "ORDER BY TIP_TERC, COD_CONT"}},
  };
  // OrdenarReporte edits the list in place, so each case fills a new one.
  for (const TCaso& c : casos) {
    TStringList l;
    for (const std::string& s : c.Antes) l.Add(s);
    OrdenarReporte(l);
    EXPECT_EQ(Lineas(l), c.Despues) << c.Que;
  }
}

// Loads the module through its export, with a headless widget set that records messages, previews
// and page set-ups instead of showing them. The tests click the screen's own controls and then
// read the query, the records and the prepared pages.
class LaunchTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  SClientDataSet* Qry = nullptr;
  TfrxReport* Rpt = nullptr;
  THeadlessWidgetSet* Ws = nullptr;
  // Plays the person in the criteria dialog. Left empty, the dialog goes back with whatever modal
  // result it already has.
  std::function<void(TFrmQbe*)> Criterios;

  void SetUp() override {
    RegisterPelmoServer();
    Ws = Application->Headless();
    // The tests count these recordings from zero, so entries left by an earlier test in the same
    // process would upset them.
    Ws->Messages.clear();
    Ws->Previews.clear();
    Ws->PageSetups.clear();
    // Company 1 holds employees 1, 2 and 4 and third parties 3 and 5, stored alternating.
    auto raw = Db.OpenRaw();
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "DIS_FIJA"};
    // Adds records 3, 4 and 5 as T, E, T. With the fixture's two employees that makes three of
    // type E and two of type T, the counts the filter tests expect.
    for (int rmt = 3; rmt <= 5; ++rmt) {
      const bool empleado = rmt == 4;
      // Only the employee gets a contract number with a lower-case letter, which the test on bound
      // values needs: "c-07" and "C-07" must be different texts.
      InsertRow(*raw, "NM_PELMO", cols,
                {kFixtureUser, FixtureHist1(), "A", 1, rmt, 10, empleado ? 1001.0 : 900100200.0,
                 empleado ? "c-07" : " ", empleado ? "E" : "T", 10.0, FixtureHist1(), "N"});
    }
    // The export takes pointers to UTF-16 text, so the converted strings are kept in named locals
    // that outlive the call.
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser),
                   p6 = w(kFixturePassword), p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
    VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(), p9.c_str());
    // A fatal failure here keeps the test body from running, and the lines below from following
    // pointers of a module that did not load.
    ASSERT_NE(FrmNmPelmo, nullptr);
    Qry = DtmNmPelmo->QryNmPelmo;
    Rpt = DtmNmPelmo->frxRptNmPelmo;
    // Stands in for the modal loop: what it returns is the dialog's result. A form other than the
    // criteria dialog is answered with cancel.
    Ws->ModalHandler = [this](TComponent* form) {
      auto* qbe = dynamic_cast<TFrmQbe*>(form);
      if (!qbe) return static_cast<int>(mrCancel);
      if (Criterios) Criterios(qbe);
      return qbe->ModalResult();
    };
  }
  void TearDown() override {
    // The handler holds this test object, so it is taken away before the object goes.
    Ws->ModalHandler = nullptr;
    VOpUnLoadDll();
  }
  // The query-by-example dialog accepted with one value typed (none: cleared).
  bool Filtrar(const std::string& campo, const std::string& valor, int operador = 0) {
    Criterios = [&](TFrmQbe* qbe) {
      // Clearing first removes what an earlier call typed; with an empty campo, accepting after it
      // means no criteria at all.
      qbe->BtnLimpiar->UserClick();
      if (!campo.empty()) {
        // A failed assertion leaves only this lambda, before the accept click, so the dialog is
        // not accepted with half a criterion.
        ASSERT_TRUE(dynamic_cast<TEdit*>(qbe->FindComponent("Edt" + campo))->UserType(valor));
        dynamic_cast<TComboBox*>(qbe->FindComponent("Op" + campo))->SetItemIndex(operador);
      }
      ASSERT_TRUE(qbe->BtnAceptar->UserClick());
    };
    // The result is false when the click ends in an error that reaches the application's display.
    return Application->Dispatch([this] { FrmNmPelmo->DBQbe1->Click(); });
  }
  // A null control, or one that is neither a menu item nor a speed button, falls through to
  // spbReporte.
  bool Lanzar(TComponent* control = nullptr) {
    return Application->Dispatch([this, control] {
      if (auto* m = dynamic_cast<TMenuItem*>(control)) m->Click();
      else if (auto* b = dynamic_cast<TSpeedButton*>(control)) b->Click();
      else FrmNmPelmo->spbReporte->Click();
    });
  }
  // Gives one text for each printed copy of the band, in page order, so the size of the result
  // also tells how often the band was printed. A band that was not printed gives an empty result.
  std::vector<std::string> Textos(const std::string& band, const std::string& object) const {
    std::vector<std::string> out;
    for (const TfrxPreparedPage& p : Rpt->PreparedPages().Pages())
      for (const TfrxPreparedBand& b : p.Bands)
        if (b.Name == band) out.push_back(b.TextOf(object));
    return out;
  }
  // With no summary band printed, at(0) throws and the test fails instead of reading past the end.
  std::string Cuenta() const { return Textos("ReportSummary1", "MemCuenta").at(0); }
};

TEST_F(LaunchTest, EveryPrintAndPreviewControlOrdersTheRecordsAndShowsTheReport) {
  // The query is in capitals from the start, so the upper-casing of later launches changes nothing
  // here and only the clause differs.
  EXPECT_EQ(Lineas(Qry->SQL()), (std::vector<std::string>{"SELECT * FROM NM_PELMO", " WHERE COD_EMPR = 1"}));
  ASSERT_EQ(Qry->RecordCount(), 5);

  // The records are read again in the new order before the report walks them: one group
  // per person type although they are stored alternating.
  ASSERT_TRUE(Lanzar(FrmNmPelmo->spbReporte));
  EXPECT_EQ(Lineas(Qry->SQL()), (std::vector<std::string>{"SELECT * FROM NM_PELMO", " WHERE COD_EMPR = 1",
                                                         "ORDER BY TIP_TERC, COD_CONT"}));
  ASSERT_EQ(Ws->Previews.size(), 1u);
  EXPECT_EQ(Ws->Previews[0], Rpt);
  // In stored order the types run E, E, T, E, T, which would print four headers; two headers prove
  // that the report walked sorted records.
  EXPECT_EQ(Textos("GroupHeader1", "MemTipTerc"), (std::vector<std::string>{"Empleado", "Tercero"}));
  EXPECT_EQ(Textos("MasterData1", "MemCodEmpl").size(), 5u);
  EXPECT_EQ(Cuenta(), "5");

  // The other three controls run the same launch; the earlier pages are cleared each time.
  const std::vector<TComponent*> controles = {FrmNmPelmo->spbPreview, FrmNmPelmo->Imprimir3, FrmNmPelmo->Imprimir1};
  const std::vector<std::string> clausulas = {" ORDER BY TIP_TERC,COD_CONT", "  ORDER BY TIP_TERC,COD_CONT",
                                              "   ORDER BY TIP_TERC,COD_CONT"};
  // Launch i of this loop is the screen's launch i + 2: it finds the clause of the one before, so
  // clausulas[i] starts with i + 1 blanks and the previews number i + 2.
  for (size_t i = 0; i < controles.size(); ++i) {
    ASSERT_TRUE(Lanzar(controles[i])) << i;
    EXPECT_EQ(Lineas(Qry->SQL()),
              (std::vector<std::string>{"SELECT * FROM NM_PELMO", " WHERE COD_EMPR = 1", clausulas[i]}))
        << i;
    EXPECT_EQ(Ws->Previews.size(), i + 2);
    EXPECT_EQ(Rpt->PreparedPages().Count(), 1) << i;  // not added to the last launch's page
    EXPECT_EQ(Textos("GroupHeader1", "MemTipTerc"), (std::vector<std::string>{"Empleado", "Tercero"})) << i;
  }
  EXPECT_TRUE(Ws->Messages.empty());
}

TEST_F(LaunchTest, AFilterStaysWhatTheUserAskedForAfterALaunch) {
  ASSERT_TRUE(Filtrar("TIP_TERC", "T"));
  ASSERT_EQ(Qry->RecordCount(), 2);
  ASSERT_TRUE(Lanzar());
  // The summary counts what the report walked; 5 here would mean that the launch's re-reading had
  // dropped the filter.
  EXPECT_EQ(Cuenta(), "2");
  EXPECT_EQ(Qry->RecordCount(), 2);

  // No criteria: all the company's records again, in the report's order.
  ASSERT_TRUE(Filtrar("", ""));
  EXPECT_EQ(Qry->RecordCount(), 5);
  // The blank after the comma shows the clause as the single launch so far added it: filtering
  // again kept the line and did not rewrite it.
  EXPECT_NE(Qry->CommandText().find("ORDER BY TIP_TERC, COD_CONT"), std::string::npos) << Qry->CommandText();
  // A new filter narrows the company's records, not the earlier filter's.
  ASSERT_TRUE(Filtrar("TIP_TERC", "E"));
  // Employees 1, 2 and 4. Narrowing the earlier "T" result instead would leave no record.
  EXPECT_EQ(Qry->RecordCount(), 3);
  ASSERT_TRUE(Lanzar());
  EXPECT_EQ(Cuenta(), "3");
}

TEST_F(LaunchTest, UpperCasingTheQueryNeverChangesABoundCriterionsValue) {
  ASSERT_TRUE(Filtrar("NRO_CONT", "c-07", 1));  // "=": the whole text, with its case
  ASSERT_EQ(Qry->RecordCount(), 1);
  // The second launch finds the clause and upper-cases the text before it.
  ASSERT_TRUE(Lanzar());
  // One launch would prove nothing, as it only adds a line. If the value stood in the query's
  // text, this second one would turn it into "C-07" and the equality would find no record.
  ASSERT_TRUE(Lanzar());
  EXPECT_EQ(Qry->RecordCount(), 1);
  EXPECT_EQ(Qry->FieldByName("NRO_CONT")->AsString(), "c-07");
  EXPECT_EQ(Cuenta(), "1");
  EXPECT_EQ(Textos("MasterData1", "MemNroCont"), std::vector<std::string>{"c-07"});
}

TEST_F(LaunchTest, ARecordBeingTypedIsPostedFirstAndARefusalPrintsNothing) {
  // Posted: the report shows the value typed.
  Qry->First();
  // The record is left in edit on purpose; the launch itself has to post it before reading the
  // records again.
  Qry->Edit();
  Qry->FieldByName("DIS_FIJA")->SetAsString("S");
  ASSERT_TRUE(Lanzar());
  EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
  ASSERT_EQ(Ws->Previews.size(), 1u);
  EXPECT_EQ(Textos("MasterData1", "MemDisFija").at(0), "S");

  // Refused: the message, the record still in edit with what was typed, no new preview.
  auto bound = Qry->BeforePost;
  // The handler already bound runs first, so the module's own checks on posting still apply before
  // the refusal is thrown.
  Qry->BeforePost = [bound](TDataSet* ds) {
    if (bound) bound(ds);
    throw Exception("La distribución supera el 100 %");
  };
  Qry->Edit();
  Qry->FieldByName("DIS_FIJA")->SetAsString("N");
  // Taken just before the launch, to show that the post is tried before the ordering is written: a
  // refusal leaves the query untouched.
  const std::string antes = Qry->CommandText();
  EXPECT_FALSE(Lanzar());
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(Ws->Messages.empty());
  EXPECT_EQ(Ws->Messages.back().Text, "La distribución supera el 100 %");
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Qry->FieldByName("DIS_FIJA")->AsString(), "N");
  EXPECT_EQ(Qry->CommandText(), antes);
  EXPECT_EQ(Ws->Previews.size(), 1u);
  // The first handler goes back and the edit is dropped, so TearDown unloads the module with no
  // refused record pending.
  Qry->BeforePost = bound;
  Qry->Cancel();
}

TEST_F(LaunchTest, ThePageSetUpEntryAsksThePaperOfTheReport) {
  // Makes the headless page set-up dialog answer as accepted.
  Ws->PageSetupResult = true;
  ASSERT_TRUE(Application->Dispatch([] { FrmNmPelmo->PrepararPgina1->Click(); }));
  ASSERT_EQ(Ws->PageSetups.size(), 1u);
  EXPECT_EQ(Ws->PageSetups[0], Rpt);
  // Setting up the page does not launch the report.
  EXPECT_TRUE(Ws->Previews.empty());
}

}  // namespace
