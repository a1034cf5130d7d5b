// The lookups of the record's keys on the loaded module: the accounting code, the employee
// (contracts or pre-entries by the code's type) and the third party, each through the lookup
// dialog with a handler that plays the person.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/SClientDataSet.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "load_fixture.h"
#include "lookup/DLLUFORM.h"
#include "vcl/Buttons.h"

namespace {

class KeyLookups : public LoadedModule {
protected:
  int Shows = 0;
  std::vector<std::string> Opens;  // command texts the dialog's dataset opened
  std::function<void()> Play;      // the person in the dialog

  void SetUp() override {
    LoadedModule::SetUp();
    {
      auto raw = Db.OpenRaw();
      InsertRow(*raw, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {1, 40, "Minúscula", "c"});
      InsertRow(*raw, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"}, {3, 50, "Otra empresa", "C"});
    }
    ASSERT_NE(Cargar(), 0u);
    FrmNmPelmo->Show();  // as the host embeds and shows it
    auto bound = Captura->CdsTmp->AfterOpen;
    Captura->CdsTmp->AfterOpen = [this, bound](TDataSet* ds) {
      Opens.push_back(Captura->CdsTmp->CommandText());
      bound(ds);
    };
    Application->Headless()->ModalHandler = [this](TComponent* form) {
      // The criteria dialog of the employee and third party lists: accepted empty, all rows.
      if (auto* qbe = dynamic_cast<TFrmQbe*>(form)) {
        EXPECT_TRUE(qbe->BtnAceptar->UserClick());
        return qbe->ModalResult();
      }
      ++Shows;
      if (Play) Play();
      return Captura->ModalResult();
    };
  }
  void TearDown() override {
    Application->Headless()->ModalHandler = nullptr;
    LoadedModule::TearDown();
  }
  std::string Fila(int recNo, int col) { return Captura->DBGrid1->CellText(recNo, col); }
  void Elige(int recNo) {
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(recNo));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  }
  std::vector<std::string> Lineas(TVPField* b) { return b->SQL().Items(); }
};

TEST_F(KeyLookups, TheAccountingCodeListIsTheCompanysAndTheChosenCodeGoesIntoTheRecord) {
  Registros()->Insert();
  Play = [this] {
    // Tag 0: every row at once, titled as the button says.
    EXPECT_EQ(Captura->Caption(), " Lista de Contabilizaciones");
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 4);  // company 1's codes 10, 20, 30, 40
    EXPECT_EQ(Captura->DBGrid1->Columns()[1].Title(), "Nombre Contabilización");
    ASSERT_TRUE(Captura->CdsTmp->Locate("COD_CONT", 20));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(FrmNmPelmo->VPFNmNccon->UserClick());
  EXPECT_EQ(Shows, 1);
  EXPECT_EQ(Lineas(FrmNmPelmo->VPFNmNccon),
            (std::vector<std::string>{"SELECT COD_CONT, NOM_CONT", "FROM NM_NCCON", "WHERE COD_EMPR =1"}));
  EXPECT_EQ(Campo("COD_CONT")->AsInteger(), 20);
  EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
  EXPECT_TRUE(Messages().empty()) << Texts()[0];
}

TEST_F(KeyLookups, TheEmployeeListFollowsTheAccountingTypeAndBringsTheContract) {
  Registros()->Insert();
  // Type C: one row per contract; employee 1001 has two.
  Campo("COD_CONT")->SetAsInteger(10);
  Play = [this] {
    EXPECT_EQ(Captura->Caption(), " Lista de Empleados");
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 2);
    EXPECT_EQ(Captura->DBGrid1->Columns()[3].Title(), "Nro. Contrato");
    ASSERT_TRUE(Captura->CdsTmp->Locate("NRO_CONT", "C-02"));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(FrmNmPelmo->VPFldCOD_EMPL->UserClick());
  EXPECT_EQ(Lineas(FrmNmPelmo->VPFldCOD_EMPL),
            (std::vector<std::string>{"SELECT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, B.NRO_CONT, A.COD_INTE",
                                      "FROM BI_EMPLE A, NM_CONTR B", "WHERE A.COD_EMPR = B.COD_EMPR",
                                      "  AND A.COD_EMPL = B.COD_EMPL", "  AND A.COD_EMPR = 1"}));
  EXPECT_EQ(Campo("COD_EMPL")->AsFloat(), 1001.0);
  EXPECT_EQ(Campo("NRO_CONT")->AsString(), "C-02");

  // Type P: each employee and contract of the pre-entries once.
  Campo("COD_CONT")->SetAsInteger(20);
  Play = [this] {
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 1);
    Elige(1);
  };
  ASSERT_TRUE(FrmNmPelmo->VPFldCOD_EMPL->UserClick());
  EXPECT_EQ(Lineas(FrmNmPelmo->VPFldCOD_EMPL)[0],
            "SELECT DISTINCT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, B.NRO_CONT, A.COD_INTE");
  EXPECT_EQ(Lineas(FrmNmPelmo->VPFldCOD_EMPL)[1], "FROM BI_EMPLE A, NM_PREIN B");
  EXPECT_EQ(Campo("COD_EMPL")->AsFloat(), 1002.0);
  EXPECT_EQ(Campo("NRO_CONT")->AsString(), "P-01");
  EXPECT_EQ(Shows, 2);
  EXPECT_TRUE(Messages().empty()) << Texts()[0];
}

TEST_F(KeyLookups, TheEmployeeLookupRefusesACodeWithoutTypeAndStartsNoListForAnOtherType) {
  const struct {
    const char* What;
    Variant CodCont;
    const char* Message;  // nullptr: the server's refusal of the empty query
  } cases[] = {
      {"no accounting code", Variant::Null(), "Debe seleccionar la contabilización"},
      {"code without type", 30, "La contabilización seleccionada no tiene definido un tipo de contabilidad"},
      {"code not in NM_NCCON", 99, "La contabilización seleccionada no tiene definido un tipo de contabilidad"},
      {"another company's code", 50, "La contabilización seleccionada no tiene definido un tipo de contabilidad"},
      {"lower-case c is no type", 40, nullptr},
  };
  Registros()->Insert();
  int tipReads = 0;
  DtmNmPelmo->QryTipCont->BeforeOpen = [&tipReads](TDataSet*) { ++tipReads; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The button keeps the query of its previous lookup on a refusal.
    FrmNmPelmo->VPFldCOD_EMPL->SQL().Clear();
    FrmNmPelmo->VPFldCOD_EMPL->SQL().Add("antes");
    Application->Headless()->Messages.clear();
    Opens.clear();
    tipReads = 0;
    Campo("COD_CONT")->SetValue(c.CodCont);
    EXPECT_FALSE(FrmNmPelmo->VPFldCOD_EMPL->UserClick());
    ASSERT_EQ(Messages().size(), 1u);
    if (c.Message) {
      EXPECT_EQ(Messages()[0].Text, c.Message);
      EXPECT_EQ(Lineas(FrmNmPelmo->VPFldCOD_EMPL), std::vector<std::string>{"antes"});
      EXPECT_EQ(tipReads, c.CodCont.IsNull() ? 0 : 1);
    } else {
      // An empty query: the structure read is refused by the server, the dialog never shows.
      EXPECT_TRUE(Lineas(FrmNmPelmo->VPFldCOD_EMPL).empty());
      EXPECT_FALSE(Messages()[0].Text.empty());
    }
    EXPECT_TRUE(Opens.empty());
  }
  EXPECT_EQ(Shows, 0);
  EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
}

TEST_F(KeyLookups, TheThirdPartyListWritesOnlyTheIdentificationAndBrowsingWritesNothing) {
  Registros()->Insert();
  Campo("TIP_TERC")->SetAsString("T");
  Campo("NRO_CONT")->SetAsString("X");
  Play = [this] {
    EXPECT_EQ(Captura->Caption(), " Lista de Terceros");
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 1);
    Elige(1);
  };
  ASSERT_TRUE(Application->Dispatch([] { FrmNmPelmo->VPFldCOD_TERCClick(FrmNmPelmo->VPFldCOD_TERC); }));
  EXPECT_EQ(Lineas(FrmNmPelmo->VPFldCOD_TERC),
            (std::vector<std::string>{"select cod_terc, nom_terc, ape_terc from gn_terce", "where cod_empr = 1"}));
  EXPECT_EQ(Campo("COD_EMPL")->AsFloat(), 900100200.0);
  EXPECT_EQ(Campo("NRO_CONT")->AsString(), "X");
  Registros()->Cancel();

  // Browsing: the list shows, the record stays as it is.
  Registros()->First();
  const double antes = Campo("COD_EMPL")->AsFloat();
  ASSERT_TRUE(Application->Dispatch([] { FrmNmPelmo->VPFldCOD_TERCClick(FrmNmPelmo->VPFldCOD_TERC); }));
  EXPECT_EQ(Shows, 2);
  EXPECT_EQ(Campo("COD_EMPL")->AsFloat(), antes);
  EXPECT_EQ(Registros()->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(FrmNmPelmo->VPFldCOD_TERC->Valores().Items(), std::vector<std::string>{"900100200"});
}

}  // namespace
