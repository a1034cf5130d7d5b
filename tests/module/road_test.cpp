// The road of a record as a clerk walks it on the loaded module: the navigator's buttons, the
// lookup buttons with a person choosing in the dialog, typing into the edits, the type's radio
// group; nothing is set on the fields from the test. What the screen shows and what the server
// stores are checked at each step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/VNavegador.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "db/DBCtrls.h"
#include "load_fixture.h"
#include "lookup/DLLUFORM.h"
#include "rtl/SysUtils.h"
#include "vcl/Buttons.h"

namespace {

const char* const kSobrepasa = "El Porcentaje de Proporción Sobrepasa el 100% para este Tercero";
const char* const kMenor = "Cuidado. El Porcentaje de Proporción es Menor al 100% para este Tercero";

class Road : public LoadedModule {
protected:
  std::function<void()> Play;  // the person in the lookup dialog
  int Shows = 0;

  void SetUp() override {
    LoadedModule::SetUp();
    {
      auto raw = Db.OpenRaw();
      // Code 10 gets two slots more: a prototype group and a labour type (a radio group).
      InsertRow(*raw, "NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"}, {1, 10, 4, "COD_GPRO"});
      InsertRow(*raw, "NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"}, {1, 10, 5, "TIP_MANO"});
      // Half of the second contract is already distributed on code 10.
      InsertRow(*raw, "NM_NCDIS", {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST"},
                {1, 7, 10, 1001.0, "C-02", "E", 50.0});
    }
    ASSERT_NE(Cargar(), 0u);
    FrmNmPelmo->Show();
    Application->Headless()->ModalHandler = [this](TComponent* form) {
      if (auto* qbe = dynamic_cast<TFrmQbe*>(form)) {
        EXPECT_TRUE(qbe->BtnAceptar->UserClick());  // the criteria accepted empty
        return qbe->ModalResult();
      }
      ++Shows;
      if (Play) Play();
      Play = nullptr;
      return Captura->ModalResult();
    };
  }
  void TearDown() override {
    Application->Headless()->ModalHandler = nullptr;
    LoadedModule::TearDown();
  }

  TVNavegador* Nav() const { return FrmNmPelmo->VNvgdrFrm; }
  // The person picks the row whose column holds the value and accepts.
  void Elige(const char* columna, const Variant& valor) {
    Play = [this, columna, valor] {
      ASSERT_TRUE(Captura->CdsTmp->Locate(columna, valor)) << columna;
      ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(Captura->CdsTmp->RecNo()));
      ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
    };
  }
  // Focus, type over what the edit holds, and leave it as a Tab would.
  bool Teclea(TDBEdit* e, const std::string& texto) {
    if (!e->UserFocus()) return false;
    if (!e->UserType(texto)) return false;
    return FrmNmPelmo->UserTab();
  }
  std::string Ultimo() const { return Messages().empty() ? "" : Messages().back().Text; }
  void Limpia() { Application->Headless()->Messages.clear(); }
  static std::string Fecha(int y, int m, int d) { return DateToStr(EncodeDateTime(y, m, d, 0, 0, 0, 0)); }
  TColumn* Columna(const char* campo) const {
    for (int i = 0; i < FrmNmPelmo->DBGFrm->Columns().Count(); ++i)
      if (FrmNmPelmo->DBGFrm->Columns()[i].FieldName() == campo) return &FrmNmPelmo->DBGFrm->Columns()[i];
    return nullptr;
  }
  std::vector<std::vector<Variant>> Fila(int rmt, const std::string& cols) const {
    auto raw = Db.OpenRaw();
    return raw->Query("SELECT " + cols + " FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = " + IntToStr(rmt)).Rows;
  }
};

TEST_F(Road, AnEmployeesRecordIsInsertedThroughTheScreenWithEveryRuleInForce) {
  ASSERT_TRUE(Nav()->UserClickButton(nbInsert));
  ASSERT_EQ(Registros()->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Campo("ACT_ESTA")->AsString(), "A");
  EXPECT_EQ(Campo("ACT_USUA")->AsString(), kFixtureUser);
  EXPECT_EQ(FrmNmPelmo->DBRGTipTerc->ItemIndex(), 0);
  EXPECT_TRUE(FrmNmPelmo->DBECodCont->Enabled());
  EXPECT_TRUE(FrmNmPelmo->VPFNmNccon->Enabled());
  EXPECT_FALSE(Columna("COD_CONT")->ReadOnly());
  EXPECT_FALSE(Columna("VAL_CAM1")->ReadOnly());

  // The employee cannot be looked up before the accounting code.
  EXPECT_FALSE(FrmNmPelmo->VPFldCOD_EMPL->UserClick());
  EXPECT_EQ(Ultimo(), "Debe seleccionar la contabilización");
  EXPECT_EQ(Shows, 0);

  // The accounting code from its list: its name beside it, its five slots laid out.
  Elige("COD_CONT", 10);
  ASSERT_TRUE(FrmNmPelmo->VPFNmNccon->UserClick());
  EXPECT_EQ(FrmNmPelmo->DBECodCont->Text(), "10");
  EXPECT_EQ(FrmNmPelmo->DBEDtfNmbContabiliz->Text(), "Sueldos");
  const char* titulos[] = {"Clase de Nómina", "Dependencia", "Centro de Costo", "Grupo de Prototipos"};
  for (int n = 1; n <= 4; ++n) {
    auto* l = dynamic_cast<TLabel*>(FrmNmPelmo->FindComponent("Label" + IntToStr(n)));
    EXPECT_TRUE(l->Visible()) << n;
    EXPECT_EQ(l->Caption(), titulos[n - 1]);
  }
  EXPECT_TRUE(FrmNmPelmo->DBRGrp5->Visible());
  EXPECT_FALSE(FrmNmPelmo->DBEdit5->Visible());
  EXPECT_FALSE(FrmNmPelmo->Label6->Visible());

  // The employee from the contracts: one employee with two, the second chosen.
  Play = [this] {
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 2);
    EXPECT_EQ(Captura->DBGrid1->CellText(1, 3), "C-01");
    EXPECT_EQ(Captura->DBGrid1->CellText(2, 3), "C-02");
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(2));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(FrmNmPelmo->VPFldCOD_EMPL->UserClick());
  EXPECT_EQ(FrmNmPelmo->DBECodEmpl->Text(), "1001");
  EXPECT_EQ(FrmNmPelmo->DBENroCont->Text(), "C-02");
  EXPECT_EQ(FrmNmPelmo->DBEdtDtfNmbEmple->Text(), "Ana María");
  EXPECT_EQ(FrmNmPelmo->DBEdtDtfApeEmpl->Text(), "Pérez Gómez");
  EXPECT_EQ(FrmNmPelmo->DBEdtDtfCodInte->Text(), "E001");

  // Proportion and history date typed.
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEPorDist, "70"));
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEdit11, Fecha(2025, 1, 15)));
  EXPECT_EQ(Campo("POR_DIST")->AsFloat(), 70.0);
  EXPECT_EQ(Campo("FEC_HIST")->AsDateTime().Val, EncodeDateTime(2025, 1, 15, 0, 0, 0, 0).Val);

  // Slots: the payroll class and the prototype group from their lists, the dependency by
  // hand (an employee's is the contract's), the cost centre first wrong, then from its list.
  Elige("codigo", "1");
  ASSERT_TRUE(FrmNmPelmo->VPF1->UserClick());
  EXPECT_EQ(FrmNmPelmo->DBEdit1->Text(), "1");
  EXPECT_EQ(FrmNmPelmo->DBE1->Text(), "Nómina quincenal");
  Elige("codigo", "1");
  ASSERT_TRUE(FrmNmPelmo->VPF4->UserClick());
  EXPECT_EQ(Campo("VAL_CAM4")->AsString(), "1");
  EXPECT_EQ(FrmNmPelmo->DBE4->Text(), "Administrativo");
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEdit2, "6"));
  EXPECT_EQ(FrmNmPelmo->DBE2->Text(), "Contabilidad");
  Limpia();
  EXPECT_FALSE(Teclea(FrmNmPelmo->DBEdit3, "999"));
  EXPECT_EQ(Ultimo(), "El Centro de Costo [999] ... No Existe.");
  EXPECT_EQ(FrmNmPelmo->DBEdit3->Text(), "999");  // what was typed stays
  EXPECT_EQ(Registros()->State(), TDataSetState::dsInsert);
  Play = [this] {
    EXPECT_EQ(Captura->Caption(), " Lista de Valores");
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 1);
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(1));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(FrmNmPelmo->VPF3->UserClick());
  EXPECT_EQ(Campo("VAL_CAM3")->AsString(), "101");
  EXPECT_EQ(FrmNmPelmo->DBEdit3->Text(), "101");
  EXPECT_EQ(FrmNmPelmo->DBE3->Text(), "Gerencia general");
  ASSERT_TRUE(FrmNmPelmo->DBRGrp5->UserSelect(2));
  EXPECT_EQ(Campo("VAL_CAM5")->AsString(), "D");

  // 50 already distributed and 70 more: refused, everything typed kept.
  Limpia();
  EXPECT_FALSE(Nav()->UserClickButton(nbPost));
  EXPECT_EQ(Ultimo(), kSobrepasa);
  ASSERT_EQ(Registros()->State(), TDataSetState::dsInsert);
  EXPECT_EQ(FrmNmPelmo->DBEPorDist->Text(), "70");
  EXPECT_EQ(Campo("COD_CONT")->AsInteger(), 10);
  EXPECT_EQ(Campo("NRO_CONT")->AsString(), "C-02");
  EXPECT_EQ(Campo("FEC_HIST")->AsDateTime().Val, EncodeDateTime(2025, 1, 15, 0, 0, 0, 0).Val);
  for (const char* c : {"VAL_CAM1", "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "VAL_CAM5"})
    EXPECT_FALSE(Campo(c)->IsNull()) << c;
  EXPECT_TRUE(Fila(3, "RMT_DIST").empty());

  // A contract typed that the employee does not have: refused.
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEPorDist, "30"));
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBENroCont, "C-09"));
  Limpia();
  EXPECT_FALSE(Nav()->UserClickButton(nbPost));
  EXPECT_EQ(Ultimo(), "Empleado y Nro. Contrato No Existen en Base de Datos");
  ASSERT_EQ(Registros()->State(), TDataSetState::dsInsert);
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBENroCont, "C-02"));

  // 30 more stays under 100: the warning, and the record is stored with the next number.
  Limpia();
  ASSERT_TRUE(Nav()->UserClickButton(nbPost)) << Ultimo();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Kind, TMsgDlgType::mtWarning);
  EXPECT_EQ(Messages()[0].Text, kMenor);
  EXPECT_EQ(Registros()->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 3);
  EXPECT_FALSE(FrmNmPelmo->DBECodCont->Enabled());
  EXPECT_FALSE(FrmNmPelmo->VPFNmNccon->Enabled());

  auto rows = Fila(3, "ACT_USUA, ACT_ESTA, COD_CONT, TIP_TERC, COD_EMPL, NRO_CONT, POR_DIST, FEC_HIST, "
                      "VAL_CAM1, VAL_CAM2, VAL_CAM3, VAL_CAM4, VAL_CAM5, VAL_CAM6, DIS_FIJA, ACT_HORA");
  ASSERT_EQ(rows.size(), 1u);
  const auto& r = rows[0];
  EXPECT_EQ(r[0].AsString(), kFixtureUser);
  EXPECT_EQ(r[1].AsString(), "A");
  EXPECT_EQ(r[2].AsInteger(), 10);
  EXPECT_EQ(r[3].AsString(), "E");
  EXPECT_EQ(r[4].AsFloat(), 1001.0);
  EXPECT_EQ(r[5].AsString(), "C-02");
  EXPECT_EQ(r[6].AsFloat(), 30.0);
  EXPECT_EQ(r[7].AsDateTime().Val, EncodeDateTime(2025, 1, 15, 0, 0, 0, 0).Val);
  EXPECT_EQ(r[8].AsString(), "1");
  EXPECT_EQ(r[9].AsString(), "6");
  EXPECT_EQ(r[10].AsString(), "101");
  EXPECT_EQ(r[11].AsString(), "1");
  EXPECT_EQ(r[12].AsString(), "D");
  EXPECT_TRUE(r[13].IsNull());
  EXPECT_EQ(r[14].AsString(), "N");
  EXPECT_LT(std::abs((Now().Val - r[15].AsDateTime().Val) * 86400.0), 60.0);
}

TEST_F(Road, AThirdPartysRecordIsInsertedThroughTheScreen) {
  ASSERT_TRUE(Nav()->UserClickButton(nbInsert));
  ASSERT_TRUE(FrmNmPelmo->DBRGTipTerc->UserSelect(1));
  EXPECT_EQ(Campo("TIP_TERC")->AsString(), "T");
  EXPECT_TRUE(FrmNmPelmo->VPFldCOD_TERC->Visible());
  EXPECT_FALSE(FrmNmPelmo->VPFldCOD_EMPL->Visible());
  EXPECT_FALSE(FrmNmPelmo->DBENroCont->Visible());

  Elige("COD_CONT", 10);
  ASSERT_TRUE(FrmNmPelmo->VPFNmNccon->UserClick());
  EXPECT_EQ(FrmNmPelmo->DBEDtfNmbContabiliz->Text(), "Sueldos");

  // An identification typed that no third party has: refused on post.
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBECodEmpl, "123"));
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEPorDist, "100"));
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEdit11, Fecha(2025, 2, 1)));
  Limpia();
  EXPECT_FALSE(Nav()->UserClickButton(nbPost));
  EXPECT_EQ(Ultimo(), "Tercero No Existen en Base de Datos");
  ASSERT_EQ(Registros()->State(), TDataSetState::dsInsert);
  EXPECT_EQ(FrmNmPelmo->DBECodEmpl->Text(), "123");
  EXPECT_EQ(FrmNmPelmo->DBEPorDist->Text(), "100");

  // The third party from its list.
  Play = [this] {
    EXPECT_EQ(Captura->Caption(), " Lista de Terceros");
    ASSERT_EQ(Captura->CdsTmp->RecordCount(), 1);
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(1));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(FrmNmPelmo->VPFldCOD_TERC->UserClick());
  EXPECT_EQ(FrmNmPelmo->DBECodEmpl->Text(), "900100200");
  EXPECT_EQ(FrmNmPelmo->DBEdtDtfNmbEmple->Text(), "Proveedora Andina");

  // A third party's dependency is a level of the tree, picked from its list by record number.
  Elige("codigo", 5);
  ASSERT_TRUE(FrmNmPelmo->VPF2->UserClick());
  EXPECT_EQ(Campo("VAL_CAM2")->AsString(), "5");
  EXPECT_EQ(FrmNmPelmo->DBE2->Text(), "Gerencia general");
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEdit1, "1"));
  EXPECT_EQ(FrmNmPelmo->DBE1->Text(), "Nómina quincenal");

  // Exactly 100 %: no warning.
  Limpia();
  ASSERT_TRUE(Nav()->UserClickButton(nbPost)) << Ultimo();
  EXPECT_TRUE(Messages().empty()) << Ultimo();
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 3);
  auto rows = Fila(3, "TIP_TERC, COD_EMPL, NRO_CONT, POR_DIST, VAL_CAM1, VAL_CAM2, ACT_ESTA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), "T");
  EXPECT_EQ(rows[0][1].AsFloat(), 900100200.0);
  EXPECT_EQ(rows[0][2].AsString(), " ");
  EXPECT_EQ(rows[0][3].AsFloat(), 100.0);
  EXPECT_EQ(rows[0][4].AsString(), "1");
  EXPECT_EQ(rows[0][5].AsString(), "5");
  EXPECT_EQ(rows[0][6].AsString(), "A");
}

TEST_F(Road, ACancelledInsertOfAThirdPartyGivesTheRecordInViewItsOwnLayoutBack) {
  ASSERT_EQ(Campo("TIP_TERC")->AsString(), "E");
  ASSERT_TRUE(Nav()->UserClickButton(nbInsert));
  ASSERT_TRUE(FrmNmPelmo->DBRGTipTerc->UserSelect(1));
  Elige("COD_CONT", 20);  // a code without slots
  ASSERT_TRUE(FrmNmPelmo->VPFNmNccon->UserClick());
  EXPECT_FALSE(FrmNmPelmo->Label1->Visible());
  ASSERT_TRUE(Nav()->UserClickButton(nbCancel));
  // The employee's record of code 10 again, laid out as an employee's with its slots.
  ASSERT_EQ(Campo("RMT_DIST")->AsInteger(), 1);
  EXPECT_EQ(FrmNmPelmo->DBRGTipTerc->ItemIndex(), 0);
  EXPECT_TRUE(FrmNmPelmo->DBENroCont->Visible());
  EXPECT_TRUE(FrmNmPelmo->VPFldCOD_EMPL->Visible());
  EXPECT_FALSE(FrmNmPelmo->VPFldCOD_TERC->Visible());
  EXPECT_TRUE(FrmNmPelmo->DBEdtDtfCodInte->Visible());
  EXPECT_EQ(FrmNmPelmo->DBECodEmpl->Left(), 138);
  EXPECT_TRUE(FrmNmPelmo->Label3->Visible());
  EXPECT_EQ(FrmNmPelmo->DBE3->Text(), "Gerencia general");
  EXPECT_EQ(FrmNmPelmo->DBEdtDtfNmbEmple->Text(), "Ana María");
}

TEST_F(Road, AStoredRecordIsEditedWithItsKeysLockedAndOneIsDeleted) {
  // The first record of company 1: employee 1001, code 10.
  ASSERT_TRUE(Nav()->UserClickButton(nbFirst) || Registros()->RecNo() == 1);
  ASSERT_EQ(Campo("RMT_DIST")->AsInteger(), 1);
  DtmGnLibre->CodigoUsuario = "OTRO";
  ASSERT_TRUE(Nav()->UserClickButton(nbEdit));
  ASSERT_EQ(Registros()->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Campo("ACT_ESTA")->AsString(), "M");
  EXPECT_EQ(Campo("ACT_USUA")->AsString(), "OTRO");
  // The type, the code and its lookup stay as they are; so do the grid's key columns.
  EXPECT_TRUE(FrmNmPelmo->DBRGTipTerc->ReadOnly());
  EXPECT_FALSE(FrmNmPelmo->DBECodCont->Enabled());
  EXPECT_FALSE(FrmNmPelmo->VPFNmNccon->Enabled());
  EXPECT_FALSE(FrmNmPelmo->VPFNmNccon->UserClick());
  for (const char* c : {"TIP_TERC", "COD_CONT", "VAL_CAM1", "VAL_CAM3", "VAL_CA10"})
    EXPECT_TRUE(Columna(c)->ReadOnly()) << c;
  for (const char* c : {"COD_EMPL", "NRO_CONT", "POR_DIST", "FEC_HIST"})
    EXPECT_FALSE(Columna(c)->ReadOnly()) << c;
  FrmNmPelmo->DBRGTipTerc->UserSelect(1);
  EXPECT_EQ(Campo("TIP_TERC")->AsString(), "E");

  // 60 of its contract was distributed as this record: 75.5 in all; 20 makes it 95.5.
  ASSERT_TRUE(Teclea(FrmNmPelmo->DBEPorDist, "20"));
  Limpia();
  ASSERT_TRUE(Nav()->UserClickButton(nbPost)) << Ultimo();
  EXPECT_EQ(Ultimo(), kMenor);
  auto rows = Fila(1, "ACT_ESTA, ACT_USUA, POR_DIST, TIP_TERC, COD_CONT");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsString(), "M");
  EXPECT_EQ(rows[0][1].AsString(), "OTRO");
  EXPECT_EQ(rows[0][2].AsFloat(), 20.0);
  EXPECT_EQ(rows[0][3].AsString(), "E");
  EXPECT_EQ(rows[0][4].AsInteger(), 10);
  EXPECT_EQ(Campo("RMT_DIST")->AsInteger(), 1);  // an edit keeps its number

  // Delete the second record: asked first; "Cancel" keeps it, "OK" removes it from the server.
  ASSERT_TRUE(Nav()->UserClickButton(nbNext));
  ASSERT_EQ(Campo("RMT_DIST")->AsInteger(), 2);
  Application->Headless()->MessageHandler = [](const THeadlessWidgetSet::TMessage&) { return mrCancel; };
  Limpia();
  Nav()->UserClickButton(nbDelete);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, "¿Borrar el registro?");
  EXPECT_EQ(Messages()[0].Kind, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Fila(2, "RMT_DIST").size(), 1u);
  EXPECT_EQ(Registros()->RecordCount(), 2);
  Application->Headless()->MessageHandler = nullptr;
  Limpia();
  ASSERT_TRUE(Nav()->UserClickButton(nbDelete)) << Ultimo();
  EXPECT_EQ(Registros()->RecordCount(), 1);
  EXPECT_TRUE(Fila(2, "RMT_DIST").empty());
  EXPECT_EQ(Fila(1, "RMT_DIST").size(), 1u);
  auto raw = Db.OpenRaw();
  EXPECT_EQ(raw->Query("SELECT RMT_DIST FROM NM_PELMO WHERE COD_EMPR = 2").Rows.size(), 1u);
}

}  // namespace
