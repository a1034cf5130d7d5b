// The names a record shows beside its codes: the accounting code, the person, the contract's
// dependency and every filled dimension slot, with the "... No Existe." of a value not found.
#include <gtest/gtest.h>

#include <functional>

#include "components/VsCmbCodigo.h"
#include "db/DBCtrls.h"
#include "screen_fixture.h"
#include "vcl/StdCtrls.h"

namespace {

using NamesTest = ScreenTest;

// The message of what fn raises; empty when it raises nothing.
std::string Error(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

std::string ValorCampo(int n) { return n == 10 ? "VAL_CA10" : "VAL_CAM" + std::to_string(n); }

TEST_F(NamesTest, EveryKindNamesItsValueOrSaysItDoesNotExist) {
  const struct {
    int Slot;
    const char* Campo;
    const char* Nombre;
    const char* Cabeza;
  } casos[] = {
      {1, "DtfNmbClaseNomina", "Nómina quincenal", "La Clase de Nómina ["},
      {2, "DtfNmbGrupoPro", "Administrativo", "El Grupo de Prototipos ["},
      {3, "DtfNmbCodCcos", "Gerencia general", "El Centro de Costo ["},
      {4, "DtfNmGastoCont", "Gasto de personal", "El Gasto Contable ["},
      {7, "DtfNmbUnidNegoc", "Unidad norte", "La Unidad de Negocio ["},
      {8, "DtfNmbSucur", "Sucursal Centro", "La Sucursal ["},
      {9, "DtfNmbAreas", "Área contable", "El Area ["},
      {10, "DtfNmbProye", "Proyecto Alfa", "El Proyecto ["},
  };
  Ir(3);  // code 40: the ten kinds, every value held
  for (const auto& c : casos) EXPECT_EQ(Campo(c.Campo)->AsString(), c.Nombre) << c.Campo;
  EXPECT_EQ(Campo("DtfNmbDependen")->AsString(), "Gerencia general");
  Q->Edit();
  for (const auto& c : casos)
    for (const char* valor : {"12", "ab", "1 2"}) {
      SCOPED_TRACE(std::string(c.Campo) + " " + valor);
      EXPECT_EQ(Error([&] { Campo(ValorCampo(c.Slot))->SetAsString(valor); }),
                std::string(c.Cabeza) + valor + "] ... No Existe.");
      EXPECT_EQ(Error([&] { Campo(ValorCampo(c.Slot))->SetAsString(kDiezValores[c.Slot - 1]); }), "");
      EXPECT_EQ(Campo(c.Campo)->AsString(), c.Nombre);
    }
  // The labour type and the dependency raise nothing, whatever the value.
  EXPECT_EQ(Error([&] { Campo("VAL_CAM6")->SetAsString("Z"); }), "");
  EXPECT_EQ(Error([&] { Campo("VAL_CAM5")->SetAsString("ab"); }), "");
  EXPECT_EQ(Campo("DtfNmbDependen")->AsString(), "Gerencia general");  // the contract's, not the value's
  Q->Cancel();
}

TEST_F(NamesTest, TwoSlotsOfOneKindShowTheHigherSlotsName) {
  Q->Insert();
  Campo("COD_CONT")->SetAsInteger(85);
  Campo("VAL_CAM1")->SetAsString("101");
  Campo("VAL_CAM2")->SetAsString("102");
  EXPECT_EQ(Campo("DtfNmbCodCcos")->AsString(), "Tesorería");
  Campo("VAL_CAM2")->SetAsString("101");
  Campo("VAL_CAM1")->SetAsString("102");
  EXPECT_EQ(Campo("DtfNmbCodCcos")->AsString(), "Gerencia general");
  EXPECT_EQ(Error([&] { Campo("VAL_CAM1")->SetAsString("7"); }), "El Centro de Costo [7] ... No Existe.");
  Q->Cancel();
}

TEST_F(NamesTest, OnlyTheExactCaptionNamesTheValue) {
  Ir(3);
  Q->Edit();
  EXPECT_NE(Error([&] { Campo("VAL_CAM1")->SetAsString("12"); }), "");
  int* lecturas = Contar(Dtm->QryTnomi);
  const struct {
    const char* Titulo;
    bool Lee;
  } casos[] = {
      {"Clase de Nómina", true}, {"clase de Nómina", false}, {"Clase de Nomina", false}, {"Clase de Nómina ", false},
      {" Clase de Nómina", false}, {"Mano de Obra", false},   {"", false},                {"VAL_CAM1", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Titulo);
    Frm->Label1->SetCaption(c.Titulo);
    *lecturas = 0;
    const std::string error = Error([&] { Dtm->AsignarNombre1(); });
    EXPECT_EQ(*lecturas, c.Lee ? 1 : 0);
    EXPECT_EQ(error, c.Lee ? "La Clase de Nómina [12] ... No Existe." : "");
  }
  Frm->Label1->SetCaption("Clase de Nómina");
  Q->Cancel();
}

TEST_F(NamesTest, TheDependencyFollowsTheRecordsTypeAndNeverRaises) {
  const struct {
    const char* Tipo;
    double Empleado;  // 0: none
    const char* Contrato;  // nullptr: none
    int Codigo;
    const char* Valor;
    const char* Nombre;
  } casos[] = {
      {"E", 1001, "C-02", 40, "1", "Contabilidad"},  // the contract's level, whatever the value
      {"E", 1001, "C-01", 40, "6", "Gerencia general"},
      {"E", 1001, "C-99", 40, "5", ""},               // no such contract
      {"E", 1001, nullptr, 40, "5", ""},
      {"E", 1001, "C-01", 30, nullptr, ""},           // the code has no dependency slot
      {"T", 900100200, " ", 40, "6", "Contabilidad"},  // the level numbered by the value
      {"T", 900100200, " ", 40, "99", ""},
      {"T", 900100200, " ", 40, "x", ""},
      {"T", 0, " ", 40, "6", ""},
      {"E", 0, "C-01", 40, "6", ""},
      {" ", 900100200, " ", 40, "6", ""},  // neither type
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.Tipo) + " " + std::to_string(c.Empleado) + " " + (c.Contrato ? c.Contrato : "-") +
                 " " + std::to_string(c.Codigo) + " " + (c.Valor ? c.Valor : "-"));
    Q->Insert();
    int* niveles = Contar(Dtm->QryDependencia);
    int* contratos = Contar(Dtm->QryNmContr);
    std::string error = Error([&] {
      Campo("COD_CONT")->SetAsInteger(c.Codigo);
      Campo("TIP_TERC")->SetAsString(c.Tipo);
      if (c.Contrato) Campo("NRO_CONT")->SetAsString(c.Contrato);
      if (c.Empleado) Campo("COD_EMPL")->SetAsFloat(c.Empleado);
      if (c.Valor) Campo("VAL_CAM5")->SetAsString(c.Valor);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(Campo("DtfNmbDependen")->AsString(), c.Nombre);
    if (!c.Empleado) {
      EXPECT_EQ(*niveles, 0);
      EXPECT_EQ(*contratos, 0);
    }
    if (std::string(c.Tipo) != "T") {
      EXPECT_EQ(*niveles, 0);
    }
    Q->Cancel();
  }
}

TEST_F(NamesTest, ThePersonsNamesByTypeCutToTheirFieldsAndReadEveryTime) {
  struct TNombres {
    std::string Contab, Nombres, Apellidos, Interno;
    bool operator==(const TNombres&) const = default;
  };
  auto nombres = [&] {
    return TNombres{Campo("DtfNmbContabiliz")->AsString(), Campo("DtfNmbEmple")->AsString(),
                    Campo("DtfApeEmpl")->AsString(), Campo("DtfCodInte")->AsString()};
  };
  Ir(3);
  EXPECT_EQ(nombres(), (TNombres{"Diez campos", "Ana María", "Pérez Gómez", "E001"}));
  Ir(4);
  EXPECT_EQ(nombres(), (TNombres{"Sin tipo", "Proveedora Andina", "", ""}));
  // Computing again reads again.
  const int tercero = Q->RecNo();
  Ir(3);
  int* cuentas = Contar(Dtm->QryNmNccon);
  int* terceros = Contar(Dtm->QryGnTerce);
  Q->ViewRecord(tercero, [] {});
  Q->ViewRecord(tercero, [] {});
  EXPECT_EQ(*cuentas, 2);
  EXPECT_EQ(*terceros, 2);

  // The record being edited takes the type it holds now.
  Ir(3);
  Q->Edit();
  Campo("TIP_TERC")->SetAsString("T");  // no third party 1001
  EXPECT_EQ(nombres(), (TNombres{"Diez campos", "", "", ""}));
  Q->Cancel();

  // A new third party picked on the radio group: names cut to 25 characters.
  int* cuentasNuevo = Contar(Dtm->QryNmNccon);
  Q->Insert();
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(1));
  Campo("COD_EMPL")->SetAsFloat(800);
  EXPECT_EQ(nombres(), (TNombres{"", "Nombres de treinta caract", "Apellidos de cuarenta car", ""}));
  ASSERT_TRUE(Frm->DBRGTipTerc->UserSelect(0));
  Campo("COD_EMPL")->SetAsFloat(5555);  // no such employee: empty, no error
  EXPECT_EQ(nombres(), (TNombres{"", "", "", ""}));
  // No person and no code: nothing read, the slots still laid out.
  int* empleados = Contar(Dtm->QryBiEmple);
  Campo("COD_EMPL")->Clear();
  EXPECT_EQ(*empleados, 0);
  EXPECT_EQ(*cuentasNuevo, 0);
  EXPECT_EQ(gSmCodCont, 0);
  Q->Cancel();
}

TEST_F(NamesTest, GridRowsOfTheOtherTypeAreNamedByTheirOwnTypeWhileARecordIsEdited) {
  Ir(4);
  const int tercero = Q->RecNo();
  Ir(3);
  const int empleado = Q->RecNo();
  Q->Edit();
  std::string nombre, interno;
  Q->ViewRecord(tercero, [&] {
    nombre = Campo("DtfNmbEmple")->AsString();
    interno = Campo("DtfCodInte")->AsString();
  });
  EXPECT_EQ(nombre, "Proveedora Andina");
  EXPECT_EQ(interno, "");
  Q->Cancel();

  Ir(4);
  Q->Edit();
  std::string dependencia;
  Q->ViewRecord(empleado, [&] {
    nombre = Campo("DtfNmbEmple")->AsString();
    dependencia = Campo("DtfNmbDependen")->AsString();
  });
  EXPECT_EQ(nombre, "Ana María");
  EXPECT_EQ(dependencia, "Gerencia general");
  Q->Cancel();
}

TEST_F(NamesTest, TheFirstValueNotFoundEndsTheComputingOfTheRecord) {
  Ir(3);
  Q->Edit();
  EXPECT_EQ(Error([&] { Campo("VAL_CAM3")->SetAsString("999"); }), "El Centro de Costo [999] ... No Existe.");
  EXPECT_EQ(Campo("DtfNmbClaseNomina")->AsString(), "Nómina quincenal");
  EXPECT_EQ(Campo("DtfNmbGrupoPro")->AsString(), "Administrativo");
  EXPECT_EQ(Campo("DtfNmbDependen")->AsString(), "Gerencia general");
  for (const char* f : {"DtfNmbCodCcos", "DtfNmGastoCont", "DtfNmbUnidNegoc", "DtfNmbSucur", "DtfNmbProye"})
    EXPECT_EQ(Campo(f)->AsString(), "") << f;
  Q->Cancel();
}

TEST_F(NamesTest, AFilledValueBeyondTheCodesSlotsIsNotNamed) {
  // Record 6: code 60 has three slots, and the record a fourth value "99".
  Ir(6);
  EXPECT_EQ(Campo("DtfNmGastoCont")->AsString(), "");
  // After a code whose fourth slot is an expense: its hidden caption does not name the value.
  Ir(3);
  EXPECT_EQ(Frm->Label4->Caption(), "Gasto Contable");
  EXPECT_EQ(Error([&] { Ir(6); }), "");
  EXPECT_EQ(Campo("DtfNmGastoCont")->AsString(), "");
  EXPECT_EQ(Campo("DtfNmbSucur")->AsString(), "");
  // As the report walks: every row, in turn.
  EXPECT_EQ(Error([&] {
              for (Q->First(); !Q->Eof(); Q->Next()) {
              }
            }),
            "");
}

TEST_F(NamesTest, ReadsPassTheLoginsCompany) {
  ASSERT_TRUE(Frm->cmbEmpresa->UserSelect(1));
  ASSERT_EQ(Application->Tag(), 2);
  EXPECT_EQ(Campo("DtfNmbContabiliz")->AsString(), "Sueldos empresa dos");
  // The same record read under company 1's login finds company 1's names.
  Application->SetTag(1);
  Q->Edit();
  EXPECT_EQ(Campo("DtfNmbContabiliz")->AsString(), "Sueldos");
  Q->Cancel();
}

}  // namespace
