#pragma once
// The whole module loaded in-process on a fixture database that also holds accounting codes
// with dimension slots of every kind, and records that use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"

// The ten kinds, in the order of the layout's catalogue.
inline const std::vector<std::string> kDiezTipos = {"COD_TNOM", "COD_GPRO", "COD_CCOS", "COD_GAST", "RMT_NIVE",
                                                    "TIP_MANO", "COD_UNID", "ARB_SUCU", "ARB_AREA", "ARB_PROY"};
// Values that every kind of kDiezTipos holds, slot by slot.
inline const std::vector<std::string> kDiezValores = {"1", "1", "101", "1", "5", "A", "1", "S01", "A10", "P01"};

// Accounting codes of company 1 and their slot kinds:
//   40 the ten kinds; 30 none; 50 five; 60 the three trees; 70 kinds outside the catalogue;
//   80 eleven rows; 85 two cost centres; 90 two dependencies (slots 3 and 10); 95 a dependency
//   in slot 3.
// Company 2: code 10 with a branch and a dependency. Company 3: code 40 with the ten kinds.
// Records of company 1 (RMT_DIST): 3 code 40 with every slot filled, employee 1001 C-01;
// 4 code 30, the third party; 5 code 50; 6 code 60, with a fourth value its code has no slot
// for; 7 code 70; 8 code 80.
inline void AgregarCamposDist(TSqliteDatabase& db) {
  auto fila = [&db](const char* tabla, const std::vector<std::string>& cols, const std::vector<Variant>& v) {
    InsertRow(db, tabla, cols, v);
  };
  const std::vector<std::string> nccon = {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"};
  for (auto [codigo, nombre] : std::vector<std::pair<int, const char*>>{{40, "Diez campos"},
                                                                       {50, "Cinco campos"},
                                                                       {60, "Arboles"},
                                                                       {70, "Tipos ajenos"},
                                                                       {80, "Once campos"},
                                                                       {85, "Dos centros"},
                                                                       {90, "Dos dependencias"},
                                                                       {95, "Una dependencia"}})
    fila("NM_NCCON", nccon, {1, codigo, nombre, "C"});
  const std::vector<std::string> nccdi = {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"};
  auto tipos = [&](int empresa, int codigo, const std::vector<std::string>& lista) {
    // Stored from the last: the layout orders them itself.
    for (int i = static_cast<int>(lista.size()) - 1; i >= 0; --i)
      fila("NM_NCCDI", nccdi, {empresa, codigo, (i + 1) * 10, lista[i]});
  };
  tipos(1, 40, kDiezTipos);
  tipos(1, 50, {"COD_TNOM", "COD_GPRO", "COD_CCOS", "COD_GAST", "COD_UNID"});
  tipos(1, 60, {"ARB_SUCU", "ARB_AREA", "ARB_PROY"});
  tipos(1, 70, {"COD_XXXX", "COD_GPRO", "cod_ccos", "TIP_MANO", "OTRO"});
  std::vector<std::string> once = kDiezTipos;
  once.push_back("COD_TNOM");
  tipos(1, 80, once);
  tipos(1, 90,
        {"COD_TNOM", "COD_GPRO", "RMT_NIVE", "COD_CCOS", "COD_GAST", "TIP_MANO", "COD_UNID", "ARB_SUCU", "ARB_AREA",
         "RMT_NIVE"});
  tipos(1, 95, {"COD_TNOM", "COD_GPRO", "RMT_NIVE"});
  tipos(1, 85, {"COD_CCOS", "COD_CCOS"});
  tipos(2, 10, {"ARB_SUCU", "RMT_NIVE"});
  tipos(3, 40, kDiezTipos);
  fila("GN_CCOST", {"COD_EMPR", "COD_CCOS", "NOM_CCOS"}, {1, 102, "Tesorería"});
  // Names longer than the record's name fields.
  fila("GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"},
       {1, 800.0, "Nombres de treinta caracteres.", "Apellidos de cuarenta caracteres, largos"});

  const std::vector<std::string> pelmo = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                          "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "DIS_FIJA"};
  auto registro = [&](int rmt, int codigo, Variant empleado, const char* contrato, const char* tipo) {
    fila("NM_PELMO", pelmo,
         {kFixtureUser, EncodeDateTime(2024, 5, 1, 8, 0, 0, rmt), "A", 1, rmt, codigo, empleado, contrato, tipo, 10.0,
          EncodeDateTime(2024, 5, 31, 0, 0, 0, rmt), "N"});
  };
  registro(3, 40, 1001.0, "C-01", "E");
  std::vector<std::string> cols;
  std::vector<Variant> valores;
  for (int n = 1; n <= 10; ++n) {
    cols.push_back(n == 10 ? "VAL_CA10" : "VAL_CAM" + std::to_string(n));
    valores.push_back(kDiezValores[n - 1]);
  }
  std::string set;
  for (size_t i = 0; i < cols.size(); ++i) set += (i ? ", " : "") + cols[i] + " = '" + valores[i].AsString() + "'";
  db.Execute("UPDATE NM_PELMO SET " + set + " WHERE COD_EMPR = 1 AND RMT_DIST = 3");
  registro(4, 30, 900100200.0, " ", "T");
  registro(5, 50, 1001.0, "C-01", "E");
  registro(6, 60, 1001.0, "C-01", "E");
  db.Execute("UPDATE NM_PELMO SET VAL_CAM4 = '99' WHERE COD_EMPR = 1 AND RMT_DIST = 6");
  registro(7, 70, 1001.0, "C-01", "E");
  registro(8, 80, 1001.0, "C-01", "E");
}

class ScreenTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TDtmNmPelmo* Dtm = nullptr;
  TFrmNmPelmo* Frm = nullptr;
  SClientDataSet* Q = nullptr;

  void SetUp() override {
    RegisterPelmoServer();
    Application->Headless()->Messages.clear();
    {
      auto db = Db.OpenRaw();
      AgregarCamposDist(*db);
    }
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser),
                   p6 = w(kFixturePassword), p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
    ASSERT_NE(VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(),
                          p9.c_str()),
              0u);
    Dtm = DtmNmPelmo;
    Frm = FrmNmPelmo;
    Q = Dtm->QryNmPelmo;
    Frm->Show();
  }
  void TearDown() override { VOpUnLoadDll(); }

  // The record of company 1 with that number becomes current.
  void Ir(int rmt) { ASSERT_TRUE(Q->Locate("RMT_DIST", rmt)) << rmt; }
  // The slots laid out afresh for the current record.
  void Disponer() {
    gSmCodCont = -1;
    Frm->Asignar();
  }
  // Counts the reads of a dataset from now on.
  int* Contar(SClientDataSet* ds) {
    auto* lecturas = new int(0);
    Contadores.emplace_back(lecturas);
    ds->BeforeOpen = [lecturas](TDataSet*) { ++*lecturas; };
    return lecturas;
  }
  TField* Campo(const std::string& nombre) const { return Q->FieldByName(nombre); }
  const std::vector<THeadlessWidgetSet::TMessage>& Messages() const { return Application->Headless()->Messages; }

private:
  std::vector<std::unique_ptr<int>> Contadores;
};
