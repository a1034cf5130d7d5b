// The screen's layouts: the employee or third party layout, the editing states with the grid's
// columns, and the dimension slots laid out for each accounting code and company.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DBCtrls.h"
#include "screen_fixture.h"
#include "vcl/StdCtrls.h"

namespace {

const TColor kGris = RGB(233, 233, 233);

std::string Sql(const TVPField* b) { return b->SQL().Text(); }

// What the layout must give a slot of each kind, the queries for company `e`.
struct TEsperado {
  const char* Tipo;
  const char* Titulo;
  const char* Nombre;  // nullptr: a radio group slot
  std::function<std::string(int)> Consulta;
};
std::string Arbol(int e, int tipo) {
  return "SELECT ARB_CODI AS codigo, ARB_NOMB AS nombre FROM IC_ARBOL WHERE EMP_CODI = " + std::to_string(e) +
         " AND TAR_CODI = " + std::to_string(tipo);
}
const std::vector<TEsperado> kEsperados = {
    {"COD_TNOM", "Clase de Nómina", "DtfNmbClaseNomina",
     [](int e) {
       return "Select cod_tnom as codigo, nom_tnom as nombre from nm_tnomi where cod_empr=" + std::to_string(e);
     }},
    {"COD_GPRO", "Grupo de Prototipos", "DtfNmbGrupoPro",
     [](int e) {
       return "Select cod_gpro as codigo, nom_gpro as nombre from nm_gprot where cod_empr =" + std::to_string(e);
     }},
    {"COD_CCOS", "Centro de Costo", "DtfNmbCodCcos",
     [](int e) {
       return "Select cod_ccos as codigo, nom_ccos as nombre from gn_ccost where cod_empr =" + std::to_string(e);
     }},
    {"COD_GAST", "Gasto Contable", "DtfNmGastoCont",
     [](int e) {
       return "Select cod_gast as codigo, nom_gast as nombre from nm_gacon where cod_empr =" + std::to_string(e);
     }},
    {"RMT_NIVE", "Dependencia", "DtfNmbDependen",
     [](int e) {
       return "select a.rmt_aniv as codigo, b.nom_nive as nombre from gn_anive a, gn_nivel b, gn_arbol c where "
              "a.cod_empr = b.cod_empr and a.cod_arbo = b.cod_arbo and a.ide_arbo = b.ide_arbo and a.num_nive = "
              "b.num_nive and a.cod_nive = b.cod_nive and a.cod_empr = c.cod_empr and a.cod_arbo = c.cod_arbo and "
              "a.ide_arbo = c.ide_arbo and a.ide_arbo ='BI' and a.cod_empr = " +
              std::to_string(e);
     }},
    {"TIP_MANO", "Mano de Obra", nullptr, nullptr},
    {"COD_UNID", "Unidad de Negocio", "DtfNmbUnidNegoc",
     [](int e) {
       return "Select cod_unes as codigo, nom_unes as nombre from nm_unest where cod_empr =" + std::to_string(e);
     }},
    {"ARB_SUCU", "Sucursal", "DtfNmbSucur", [](int e) { return Arbol(e, 2); }},
    {"ARB_AREA", "Area", "DtfNmbAreas", [](int e) { return Arbol(e, 1); }},
    {"ARB_PROY", "Proyecto", "DtfNmbProye", [](int e) { return Arbol(e, 4); }},
};

class SlotsTest : public ScreenTest {
protected:
  TLabel* Etiqueta(int n) { return dynamic_cast<TLabel*>(Frm->FindComponent("Label" + std::to_string(n))); }
  TDBEdit* Valor(int n) { return dynamic_cast<TDBEdit*>(Frm->FindComponent("DBEdit" + std::to_string(n))); }
  TDBEdit* Nombre(int n) { return dynamic_cast<TDBEdit*>(Frm->FindComponent("DBE" + std::to_string(n))); }
  TVPField* Lupa(int n) { return dynamic_cast<TVPField*>(Frm->FindComponent("VPF" + std::to_string(n))); }
  TDBRadioGroup* Grupo(int n) { return dynamic_cast<TDBRadioGroup*>(Frm->FindComponent("DBRGrp" + std::to_string(n))); }

  // Slot n shows the kind as the catalogue has it, with its queries for company `empresa`.
  void EsperarTipo(int n, const TEsperado& e, int empresa) {
    SCOPED_TRACE("slot " + std::to_string(n) + " " + e.Tipo);
    EXPECT_EQ(Etiqueta(n)->Caption(), e.Titulo);
    const bool grupo = e.Nombre == nullptr;
    EXPECT_EQ(Etiqueta(n)->Visible(), !grupo);
    EXPECT_EQ(Valor(n)->Visible(), !grupo);
    EXPECT_EQ(Nombre(n)->Visible(), !grupo);
    EXPECT_EQ(Lupa(n)->Visible(), !grupo);
    EXPECT_EQ(Grupo(n)->Visible(), grupo);
    if (!grupo) {
      EXPECT_EQ(Nombre(n)->DataField(), e.Nombre);
      ASSERT_EQ(Lupa(n)->SQL().Count(), 1);
      EXPECT_EQ(Lupa(n)->SQL()[0], e.Consulta(empresa));
    }
  }
  int Visibles() {
    int v = 0;
    for (int n = 1; n <= 10; ++n)
      for (TControl* c : std::initializer_list<TControl*>{Etiqueta(n), Valor(n), Nombre(n), Lupa(n), Grupo(n)})
        v += c->Visible();
    return v;
  }
};

TEST_F(SlotsTest, TenSlotsOfEveryKindThenACodeWithoutSlotsThenNoCode) {
  Ir(3);
  int* lecturas = Contar(Dtm->QryNmNccdi);
  Disponer();
  EXPECT_EQ(*lecturas, 1);
  for (int n = 1; n <= 10; ++n) EsperarTipo(n, kEsperados[n - 1], 1);
  EXPECT_EQ(Valor(10)->DataField(), "VAL_CA10");
  EXPECT_EQ(Grupo(6)->DataField(), "VAL_CAM6");
  EXPECT_EQ(gSmCodCont, 40);
  EXPECT_EQ(Dtm->gSmItem, 11);

  // A code without slots hides them all and becomes the key; the captions stay.
  Ir(4);
  Frm->Asignar();
  EXPECT_EQ(*lecturas, 2);
  EXPECT_EQ(Visibles(), 0);
  EXPECT_EQ(gSmCodCont, 30);
  EXPECT_EQ(Etiqueta(3)->Caption(), "Centro de Costo");

  // A record without code: hidden, key 0, no read; again: nothing.
  Q->Insert();
  Frm->Asignar();
  EXPECT_EQ(gSmCodCont, 0);
  Frm->Asignar();
  EXPECT_EQ(*lecturas, 2);
  EXPECT_EQ(Visibles(), 0);
  Q->Cancel();
}

TEST_F(SlotsTest, FromFiveSlotsToThreeTheHiddenKeepWhatTheyHad) {
  Ir(5);
  Disponer();
  EXPECT_EQ(Etiqueta(4)->Caption(), "Gasto Contable");
  EXPECT_EQ(Etiqueta(5)->Caption(), "Unidad de Negocio");
  Ir(6);
  Frm->Asignar();
  for (int n = 1; n <= 3; ++n) EsperarTipo(n, kEsperados[7 + n - 1], 1);
  for (int n : {4, 5}) {
    EXPECT_FALSE(Etiqueta(n)->Visible());
    EXPECT_FALSE(Valor(n)->Visible());
    EXPECT_FALSE(Lupa(n)->Visible());
  }
  // Hiding touches visibility only.
  EXPECT_EQ(Etiqueta(4)->Caption(), "Gasto Contable");
  EXPECT_EQ(Etiqueta(5)->Caption(), "Unidad de Negocio");
  EXPECT_EQ(Nombre(5)->DataField(), "DtfNmbUnidNegoc");
  EXPECT_EQ(Lupa(4)->SQL()[0], kEsperados[3].Consulta(1));
  Frm->Limpiar();
  EXPECT_EQ(Visibles(), 0);
  EXPECT_EQ(Etiqueta(1)->Caption(), "Sucursal");
  EXPECT_EQ(Lupa(1)->SQL()[0], Arbol(1, 2));
}

TEST_F(SlotsTest, ASecondRecordOfTheSameCodeReadsAndChangesNothing) {
  Ir(1);
  Disponer();
  int* lecturas = Contar(Dtm->QryNmNccdi);
  EXPECT_EQ(Etiqueta(2)->Caption(), "Dependencia");
  Etiqueta(2)->SetCaption("marca");  // would be written again by a new layout
  Ir(2);
  Frm->Asignar();
  EXPECT_EQ(*lecturas, 0);
  EXPECT_EQ(Etiqueta(2)->Caption(), "marca");
}

TEST_F(SlotsTest, TheQueriesCarryTheCompanyOfTheMoment) {
  Ir(3);
  Application->SetTag(3);
  Disponer();
  for (int n = 1; n <= 10; ++n) EsperarTipo(n, kEsperados[n - 1], 3);
  EXPECT_EQ(Lupa(8)->SQL()[0].substr(Lupa(8)->SQL()[0].size() - 19), " 3 AND TAR_CODI = 2");
  Application->SetTag(1);
}

TEST_F(SlotsTest, KindsOutsideTheCatalogueAndRowsBeyondTheTenth) {
  Ir(7);  // COD_XXXX, COD_GPRO, cod_ccos, TIP_MANO, OTRO
  Disponer();
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(Etiqueta(n)->Visible());
    EXPECT_EQ(Etiqueta(n)->Caption(), "");
    EXPECT_TRUE(Valor(n)->Visible());
    EXPECT_TRUE(Nombre(n)->Visible());
    EXPECT_TRUE(Lupa(n)->Visible());
    EXPECT_FALSE(Grupo(n)->Visible());
  }
  // The first has nothing to keep; the third keeps the second's; the fifth the radio group's none.
  EXPECT_EQ(Nombre(1)->DataField(), "");
  EXPECT_EQ(Lupa(1)->SQL().Count(), 0);
  EsperarTipo(2, kEsperados[1], 1);
  EXPECT_EQ(Nombre(3)->DataField(), "DtfNmbGrupoPro");
  EXPECT_EQ(Sql(Lupa(3)), Sql(Lupa(2)));
  EsperarTipo(4, kEsperados[5], 1);
  EXPECT_EQ(Nombre(5)->DataField(), "");
  EXPECT_EQ(Lupa(5)->SQL().Count(), 0);

  // An eleventh row has no slot: the ten are laid out and nothing is raised.
  Ir(8);
  EXPECT_NO_THROW(Frm->Asignar());
  for (int n = 1; n <= 10; ++n) EsperarTipo(n, kEsperados[n - 1], 1);
  EXPECT_EQ(Dtm->gSmItem, 11);
  EXPECT_TRUE(Dtm->QryNmNccdi->Eof());
  EXPECT_EQ(Dtm->QryNmNccdi->FieldByName("COD_CAMP")->AsString(), "COD_TNOM");
}

TEST_F(SlotsTest, AFailedReadHidesEverySlotAndTheNextCallLaysOutAgain) {
  Ir(3);
  Disponer();
  Q->Edit();
  const std::string proveedor = Dtm->QryNmNccdi->ProviderName();
  Dtm->QryNmNccdi->SetProviderName("DtsPNoExiste");
  // Another code: the layout's read fails inside the computing of the record.
  EXPECT_ANY_THROW(Campo("COD_CONT")->SetAsInteger(50));
  EXPECT_EQ(Visibles(), 0);
  EXPECT_EQ(gSmCodCont, 40);
  Dtm->QryNmNccdi->SetProviderName(proveedor);
  // Back to the code laid out before the failure: the slots are hidden, so it is read again.
  int* lecturas = Contar(Dtm->QryNmNccdi);
  Q->Cancel();
  EXPECT_EQ(Campo("COD_CONT")->AsInteger(), 40);
  EXPECT_EQ(*lecturas, 1);
  for (int n = 1; n <= 10; ++n) EsperarTipo(n, kEsperados[n - 1], 1);
}

TEST_F(SlotsTest, AChangeOfCompanyLaysTheSameCodeOutForTheNewCompany) {
  Ir(1);  // company 1, code 10: payroll class, dependency, cost centre
  Disponer();
  EsperarTipo(1, kEsperados[0], 1);
  EsperarTipo(2, kEsperados[4], 1);
  ASSERT_TRUE(Frm->cmbEmpresa->UserSelect(1));
  ASSERT_EQ(Application->Tag(), 2);
  ASSERT_EQ(Q->RecordCount(), 1);
  ASSERT_EQ(Campo("COD_CONT")->AsInteger(), 10);
  Frm->Asignar();
  // Company 2's code 10: a branch and a dependency, offered from company 2's tables.
  EsperarTipo(1, kEsperados[7], 2);
  EsperarTipo(2, kEsperados[4], 2);
  EXPECT_FALSE(Etiqueta(3)->Visible());
  EXPECT_EQ(gSmCodCont, 10);
}

// ---- employee or third party, editing states --------------------------------------------

class TypeTest : public SlotsTest {
protected:
  // Visibility and left of every control the two layouts set.
  std::map<std::string, std::pair<bool, int>> Disposicion() {
    std::map<std::string, std::pair<bool, int>> m;
    for (const char* n : {"DBENroCont", "LblNroCont", "VPFldCOD_EMPL", "VPFldCOD_TERC", "LblCodEmpl", "LblCodTerc",
                          "DBECodEmpl", "VNtsCodEmpl", "LblNomEmpl", "DBEdtDtfNmbEmple", "LblApeEmpl",
                          "DBEdtDtfApeEmpl", "LblCodInte", "DBEdtDtfCodInte", "LblPorDist", "DBEPorDist"}) {
      auto* c = dynamic_cast<TControl*>(Frm->FindComponent(n));
      m[n] = {c->Visible(), c->Left()};
    }
    return m;
  }
  bool Bloqueado() {
    return Frm->DBRGTipTerc->ReadOnly() && !Frm->DBECodCont->Enabled() && Frm->DBECodCont->Color() == kGris &&
           Frm->DBEDtfNmbContabiliz->Color() == kGris && !Frm->VPFNmNccon->Enabled();
  }
  bool Abierto() {
    return !Frm->DBRGTipTerc->ReadOnly() && Frm->DBECodCont->Enabled() && Frm->DBECodCont->Color() == clWindow &&
           Frm->DBEDtfNmbContabiliz->Color() == clWindow && Frm->VPFNmNccon->Enabled();
  }
  // The grid columns of the twelve key and slot fields, and one other.
  void EsperarColumnas(bool editables) {
    for (int i = 0; i < Frm->DBGFrm->Columns().Count(); ++i) {
      TColumn& c = Frm->DBGFrm->Columns()[i];
      const std::string f = c.FieldName();
      const bool clave = f == "TIP_TERC" || f == "COD_CONT" || f.rfind("VAL_CA", 0) == 0;
      SCOPED_TRACE(f);
      if (clave) {
        EXPECT_EQ(c.ReadOnly(), !editables);
        EXPECT_EQ(c.Color(), editables ? clInfoBk : clBtnFace);
      } else if (f == "COD_EMPL" || f == "POR_DIST") {
        EXPECT_FALSE(c.ReadOnly());
      }
    }
  }
};

TEST_F(TypeTest, TheTwoLayoutsSetOnlyTheirControls) {
  using D = std::map<std::string, std::pair<bool, int>>;
  const D inicial = Disposicion();
  for (int otro : {2, -1}) {
    Frm->CambiarTipo(static_cast<int16_t>(otro));
    EXPECT_EQ(Disposicion(), inicial) << otro;
  }
  Frm->CambiarTipo(0);
  const D empleado = Disposicion();
  const D esperado_empleado = {
      {"DBENroCont", {true, 8}},        {"LblNroCont", {true, 8}},        {"VPFldCOD_EMPL", {true, 525}},
      {"VPFldCOD_TERC", {false, 491}},  {"LblCodEmpl", {true, 138}},      {"LblCodTerc", {false, 93}},
      {"DBECodEmpl", {true, 138}},      {"VNtsCodEmpl", {true, 100}},     {"LblNomEmpl", {true, 206}},
      {"DBEdtDtfNmbEmple", {true, 202}}, {"LblApeEmpl", {true, 356}},     {"DBEdtDtfApeEmpl", {true, 356}},
      {"LblCodInte", {true, 484}},      {"DBEdtDtfCodInte", {true, 484}}, {"LblPorDist", {true, 592}},
      {"DBEPorDist", {true, 592}}};
  EXPECT_EQ(empleado, esperado_empleado);
  Frm->CambiarTipo(0);
  EXPECT_EQ(Disposicion(), empleado);
  Frm->CambiarTipo(1);
  const D esperado_tercero = {
      {"DBENroCont", {false, 8}},        {"LblNroCont", {false, 8}},        {"VPFldCOD_EMPL", {false, 525}},
      {"VPFldCOD_TERC", {true, 491}},    {"LblCodEmpl", {false, 138}},      {"LblCodTerc", {true, 94}},
      {"DBECodEmpl", {true, 94}},        {"VNtsCodEmpl", {true, 156}},      {"LblNomEmpl", {true, 187}},
      {"DBEdtDtfNmbEmple", {true, 183}}, {"LblApeEmpl", {true, 337}},       {"DBEdtDtfApeEmpl", {true, 337}},
      {"LblCodInte", {false, 484}},      {"DBEdtDtfCodInte", {false, 484}}, {"LblPorDist", {true, 534}},
      {"DBEPorDist", {true, 534}}};
  EXPECT_EQ(Disposicion(), esperado_tercero);
  // Back to the employee's: the third party's label is hidden where the other layout left it.
  Frm->CambiarTipo(0);
  D vuelta = esperado_empleado;
  vuelta["LblCodTerc"] = {false, 94};
  EXPECT_EQ(Disposicion(), vuelta);
}

TEST_F(TypeTest, TheCompanyParametersAreReadOnlyWhenClosedOrOfAnotherCompany) {
  Dtm->QryNmParic->Close();  // the records' opening read them
  int* lecturas = Contar(Dtm->QryNmParic);
  Frm->ActivarCentrodeCosto(true);
  EXPECT_EQ(*lecturas, 0);
  Frm->ActivarCentrodeCosto(false);
  Frm->ActivarCentrodeCosto(false);
  EXPECT_EQ(*lecturas, 1);
  EXPECT_EQ(Dtm->QryNmParic->FieldByName("DIS_CCOS")->AsString(), "S");
  // Company 2 has no row: an empty result reads as company 0, so every call reads again.
  Application->SetTag(2);
  Frm->ActivarCentrodeCosto(false);
  Frm->ActivarCentrodeCosto(false);
  EXPECT_EQ(*lecturas, 3);
  EXPECT_TRUE(Dtm->QryNmParic->IsEmpty());
  Application->SetTag(1);
  Frm->ActivarCentrodeCosto(false);
  EXPECT_EQ(*lecturas, 4);
}

TEST_F(TypeTest, KeysAndTheirGridColumnsOpenOnlyWhileInserting) {
  EXPECT_TRUE(Bloqueado());
  EsperarColumnas(false);
  // The data change that enters insert comes before the after-insert event.
  bool abiertoAlInsertar = false;
  auto previo = Q->AfterInsert;
  Q->AfterInsert = [&](TDataSet* d) {
    abiertoAlInsertar = Frm->DBECodCont->Enabled() && Frm->DBECodCont->CanFocus();
    if (previo) previo(d);
  };
  Q->Insert();
  EXPECT_TRUE(abiertoAlInsertar);
  EXPECT_TRUE(Abierto());
  EsperarColumnas(true);
  Q->Cancel();
  EXPECT_TRUE(Bloqueado());
  EsperarColumnas(false);

  // Editing a stored record: the type does not react to clicks, code and columns stay locked.
  Ir(1);
  Q->Edit();
  EXPECT_TRUE(Bloqueado());
  EsperarColumnas(false);
  Frm->DBRGTipTerc->UserSelect(1);
  EXPECT_EQ(Campo("TIP_TERC")->AsString(), "E");
  EXPECT_FALSE(Campo("COD_EMPL")->IsNull());
  EXPECT_FALSE(Frm->VPFldCOD_TERC->Visible() && !Frm->VPFldCOD_EMPL->Visible());
  Q->Cancel();
}

TEST_F(TypeTest, ATypeSwitchWhileInsertingClearsThePersonAndTheVisibleDependencies) {
  // Browsing: nothing changes, not even the layout.
  Ir(3);
  Disponer();
  Frm->CambiarTipo(0);
  const auto antes = Disposicion();
  Frm->DBRGTipTercClick(Frm->DBRGTipTerc);
  EXPECT_EQ(Disposicion(), antes);
  EXPECT_FALSE(Campo("COD_EMPL")->IsNull());

  int* lecturas = Contar(Dtm->QryNmParic);
  Q->Insert();
  Campo("COD_CONT")->SetAsInteger(40);
  Frm->Asignar();  // slot 5 a dependency
  Campo("COD_CONT")->SetAsInteger(95);
  Frm->Asignar();  // slot 3 a dependency; slot 5 hidden, still captioned so
  ASSERT_EQ(Etiqueta(5)->Caption(), "Dependencia");
  ASSERT_FALSE(Etiqueta(5)->Visible());
  Campo("COD_EMPL")->SetAsFloat(1001);
  Campo("NRO_CONT")->SetAsString("C-01");
  Campo("VAL_CAM1")->SetAsString("1");
  Campo("VAL_CAM3")->SetAsString("5");
  Campo("VAL_CAM5")->SetAsString("7");
  Campo("DtfNmbDependen")->SetAsString("Gerencia general");
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(1));  // "&Tercero"
  EXPECT_EQ(Campo("TIP_TERC")->AsString(), "T");
  EXPECT_TRUE(Campo("COD_EMPL")->IsNull());
  EXPECT_TRUE(Campo("NRO_CONT")->IsNull());
  EXPECT_TRUE(Campo("VAL_CAM3")->IsNull());
  EXPECT_TRUE(Campo("DtfNmbDependen")->IsNull());
  EXPECT_EQ(Campo("VAL_CAM1")->AsString(), "1");
  EXPECT_EQ(Campo("VAL_CAM5")->AsString(), "7");
  EXPECT_TRUE(Frm->VPFldCOD_TERC->Visible());
  EXPECT_FALSE(Frm->DBENroCont->Visible());
  EXPECT_EQ(*lecturas, 0);

  // Back to the employee: slots 3 and 10 are dependencies now.
  Campo("VAL_CAM5")->Clear();  // no expense of the new code's fifth slot
  Campo("COD_CONT")->SetAsInteger(90);
  Frm->Asignar();
  Campo("VAL_CAM2")->SetAsString("1");
  Campo("VAL_CAM3")->SetAsString("5");
  Campo("VAL_CA10")->SetAsString("6");
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(0));
  EXPECT_TRUE(Campo("VAL_CAM3")->IsNull());
  EXPECT_TRUE(Campo("VAL_CA10")->IsNull());
  EXPECT_EQ(Campo("VAL_CAM2")->AsString(), "1");
  EXPECT_TRUE(Frm->DBENroCont->Visible());
  // The records' opening read the company's parameters already: nothing is read again.
  EXPECT_EQ(*lecturas, 0);
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(1));
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(0));
  EXPECT_EQ(*lecturas, 0);
  EXPECT_TRUE(Messages().empty());
  Q->Cancel();
}

TEST_F(SlotsTest, HidingAFocusedSlotEditKeepsWhatWasTypedUntilThePost) {
  // Computing the names lays the slots out, as the data module does.
  auto previo = Q->OnCalcFields;
  Q->OnCalcFields = [this, previo](TDataSet* d) {
    if (previo) previo(d);
    Frm->Asignar();
  };
  Ir(3);
  Disponer();
  Q->Edit();
  ASSERT_TRUE(Valor(3)->UserFocus());
  ASSERT_TRUE(Valor(3)->UserType("102"));
  ASSERT_EQ(Valor(3)->Text(), "102");
  // Another accounting code, as its lookup writes it: the layout hides the focused edit.
  EXPECT_NO_THROW(Campo("COD_CONT")->SetAsInteger(95));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(gSmCodCont, 95);
  EXPECT_EQ(Valor(3)->Text(), "102");
  EXPECT_EQ(Campo("VAL_CAM3")->AsString(), "101");
  Q->Post();
  EXPECT_EQ(Campo("VAL_CAM3")->AsString(), "102");
  EXPECT_EQ(Campo("COD_CONT")->AsInteger(), 95);
}

}  // namespace
