// The record events of the distribution records, on the loaded module: defaults and stamps,
// the checks before a post, numbering per company, the 100 % rule run by the post, and two
// users drawing numbers on one database.
#include <gtest/gtest.h>

#include <cmath>

#include "base/Ugnlibre.h"
#include "load_fixture.h"
#include "rtl/SysUtils.h"

namespace {

using RecordEvents = LoadedModule;

double SegundosDesde(TDateTime t) { return std::fabs((Now().Val - t.Val) * 86400.0); }

TEST_F(RecordEvents, ANewRecordCarriesItsDefaultsAndStampAndNoNumber) {
  Cargar();
  Registros()->Insert();
  EXPECT_EQ(Campo("ACT_USUA")->AsString(), kFixtureUser);
  EXPECT_LT(SegundosDesde(Campo("ACT_HORA")->AsDateTime()), 5.0);
  EXPECT_EQ(Campo("ACT_ESTA")->AsString(), "A");
  EXPECT_EQ(Campo("COD_EMPR")->AsInteger(), 1);
  EXPECT_EQ(Campo("TIP_TERC")->AsString(), "E");
  EXPECT_EQ(Campo("DIS_FIJA")->AsString(), "N");
  EXPECT_TRUE(Campo("RMT_DIST")->IsNull());
  EXPECT_TRUE(Campo("COD_CONT")->IsNull());
}

TEST_F(RecordEvents, EditingStampsAtOnceAndACancelBringsTheOldStampBack) {
  Cargar();
  Registros()->First();
  const TDateTime antes = Campo("ACT_HORA")->AsDateTime();
  DtmGnLibre->CodigoUsuario = "OTRO";
  Registros()->Edit();
  EXPECT_EQ(Campo("ACT_ESTA")->AsString(), "M");
  EXPECT_EQ(Campo("ACT_USUA")->AsString(), "OTRO");
  EXPECT_LT(SegundosDesde(Campo("ACT_HORA")->AsDateTime()), 5.0);
  Registros()->Cancel();
  EXPECT_EQ(Campo("ACT_ESTA")->AsString(), "A");
  EXPECT_EQ(Campo("ACT_HORA")->AsDateTime().Val, antes.Val);

  // Posting an edit keeps the record's number.
  DtmGnLibre->CodigoUsuario = kFixtureUser;
  Registros()->Edit();
  Campo("POR_DIST")->SetAsFloat(40);
  Registros()->Post();
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 1);
  auto raw = Db.OpenRaw();
  auto rows = raw->Query("SELECT ACT_ESTA, POR_DIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 1").Rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), "M");
  EXPECT_EQ(rows[0][1].AsFloat(), 40.0);
}

// What the post checks: existence of the third party or the employee's contract, by the
// record's own accounting type.
TEST_F(RecordEvents, ThePostChecksTheThirdPartyOrTheContractOfItsOwnAccountingType) {
  const struct {
    const char* What;
    const char* TipTerc;
    Variant CodCont, CodEmpl, NroCont;
    const char* Refusal;  // nullptr: posted
  } cases[] = {
      {"third party that exists", "T", 10, 900100200.0, "X", nullptr},
      {"third party unknown", "T", 10, 123.0, Variant::Null(), "Tercero No Existen en Base de Datos"},
      {"third party without identification", "T", 10, Variant::Null(), Variant::Null(),
       "Tercero No Existen en Base de Datos"},
      {"blank type counts as third party", " ", 10, 555.0, Variant::Null(), "Tercero No Existen en Base de Datos"},
      {"lower-case e counts as third party", "e", 10, 1001.0, "C-01", "Tercero No Existen en Base de Datos"},
      {"employee contract that exists", "E", 10, 1001.0, "C-02", nullptr},
      {"employee contract unknown, type C", "E", 10, 1001.0, "C-09",
       "Empleado y Nro. Contrato No Existen en Base de Datos"},
      {"employee unknown, type P: no check", "E", 20, 4444.0, "Z", nullptr},
      {"employee unknown, no type: no check", "E", 30, 4444.0, "Z", nullptr},
      {"employee unknown, code not in NM_NCCON: no check", "E", 99, 4444.0, "Z", nullptr},
      {"employee 0: no check", "E", 10, 0.0, "Z", nullptr},
      {"employee empty: no check", "E", 10, Variant::Null(), "Z", nullptr},
      // The type is the record's own: none without an accounting code, whatever was read last.
      {"employee unknown, no accounting code", "E", Variant::Null(), 4444.0, "Z", nullptr},
  };
  Cargar();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The names last read are those of a code of type C.
    DtmGnLibre->ReConsultar(DtmNmPelmo->QryNmNccon, {1, 10});
    Registros()->Insert();
    Campo("TIP_TERC")->SetAsString(c.TipTerc);
    Campo("COD_CONT")->SetValue(c.CodCont);
    Campo("COD_EMPL")->SetValue(c.CodEmpl);
    Campo("NRO_CONT")->SetValue(c.NroCont);
    Campo("POR_DIST")->SetAsFloat(100);
    Campo("FEC_HIST")->SetAsDateTime(EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));
    if (c.Refusal) {
      try {
        Registros()->Post();
        ADD_FAILURE() << "posted";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.Refusal);
      }
      EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
      if (std::string(c.TipTerc) != "E") {
        EXPECT_EQ(Campo("NRO_CONT")->AsString(), " ");
      }
      Registros()->Cancel();
    } else {
      ASSERT_NO_THROW(Registros()->Post());
      EXPECT_EQ(Registros()->State(), TDataSetState::dsBrowse);
      // A third party's contract number is one blank, whatever was typed.
      if (std::string(c.TipTerc) != "E") {
        EXPECT_EQ(Campo("NRO_CONT")->AsString(), " ");
      }
    }
  }
}

TEST_F(RecordEvents, AnInsertIsNumberedAboveEveryNumberOfItsCompany) {
  {
    auto raw = Db.OpenRaw();
    InsertRow(*raw, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST"}, {1, 7, EncodeDateTime(2001, 1, 1, 0, 0, 0, 0)});
    InsertRow(*raw, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST"}, {2, 50, FixtureHist1()});
  }
  Cargar();
  Registros()->Insert();
  Campo("TIP_TERC")->SetAsString("T");
  Campo("COD_EMPL")->SetAsFloat(900100200);
  Campo("COD_CONT")->SetAsInteger(20);
  Campo("POR_DIST")->SetAsFloat(100);
  Campo("FEC_HIST")->SetAsDateTime(EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));
  Registros()->Post();
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 8);
  auto raw = Db.OpenRaw();
  EXPECT_EQ(raw->Query("SELECT COD_EMPR FROM NM_PELMO WHERE RMT_DIST = 8").Rows.size(), 1u);
}

TEST_F(RecordEvents, ThePostRunsTheProportionRuleAfterTheNumberIsDrawn) {
  Cargar();
  const auto typed = [this](double por) {
    Registros()->Insert();
    Campo("COD_CONT")->SetAsInteger(10);
    Campo("COD_EMPL")->SetAsFloat(1001);
    Campo("NRO_CONT")->SetAsString("C-01");
    Campo("POR_DIST")->SetAsFloat(por);
    Campo("FEC_HIST")->SetAsDateTime(EncodeDateTime(2025, 2, 1, 0, 0, 0, 0));
  };
  // 75.5 already distributed: 30 more passes the bound; what was typed stays.
  typed(30);
  EXPECT_THROW(Registros()->Post(), Exception);
  EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Campo("POR_DIST")->AsFloat(), 30.0);
  EXPECT_EQ(Campo("NRO_CONT")->AsString(), "C-01");
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 3);  // drawn before the rule refused
  Registros()->Cancel();
  // 10 more stays under 100: a warning, and the record is stored.
  Application->Headless()->Messages.clear();
  typed(10);
  ASSERT_NO_THROW(Registros()->Post());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Kind, TMsgDlgType::mtWarning);
  auto raw = Db.OpenRaw();
  EXPECT_EQ(raw->Query("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 3").Rows.size(), 1u);
}

// Numbers are not reserved: another user may store the number just drawn. The key decides.
TEST_F(RecordEvents, TwoUsersDrawingOneNumberAreStoredUnlessTheirHistoryDatesAreEqual) {
  Cargar();
  const TDateTime nuestra = EncodeDateTime(2025, 3, 1, 0, 0, 0, 0);
  for (bool mismaFecha : {false, true}) {
    SCOPED_TRACE(mismaFecha ? "same history date" : "other history date");
    // Right after our read of the greatest number, the other user stores the same next one.
    DtmNmPelmo->QryRmt->AfterOpen = [&](TDataSet* ds) {
      const int siguiente = ds->FieldByName("RMT_DIST")->AsInteger() + 1;
      auto otro = Db.OpenRaw();
      InsertRow(*otro, "NM_PELMO", {"COD_EMPR", "RMT_DIST", "FEC_HIST", "TIP_TERC", "POR_DIST"},
                {1, siguiente, mismaFecha ? nuestra : EncodeDateTime(2025, 4, 1, 0, 0, 0, 0), "T", 1.0});
    };
    Registros()->Insert();
    Campo("TIP_TERC")->SetAsString("T");
    Campo("COD_EMPL")->SetAsFloat(900100200);
    Campo("COD_CONT")->SetAsInteger(20);
    Campo("POR_DIST")->SetAsFloat(100);
    Campo("FEC_HIST")->SetAsDateTime(nuestra);
    if (!mismaFecha) {
      ASSERT_NO_THROW(Registros()->Post());
      const int drawn = Campo("RMT_DIST")->AsInteger();
      auto raw = Db.OpenRaw();
      EXPECT_EQ(raw->Query("SELECT FEC_HIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = " + IntToStr(drawn)).Rows.size(), 2u);
    } else {
      try {
        Registros()->Post();
        ADD_FAILURE() << "posted";
      } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().empty());
        EXPECT_EQ(e.Message().find("UNIQUE"), std::string::npos) << e.Message();  // said in words
      }
      EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
      EXPECT_EQ(Campo("POR_DIST")->AsFloat(), 100.0);
      EXPECT_EQ(Campo("FEC_HIST")->AsDateTime().Val, nuestra.Val);
      Registros()->Cancel();
    }
    DtmNmPelmo->QryRmt->AfterOpen = nullptr;
  }
}

}  // namespace
