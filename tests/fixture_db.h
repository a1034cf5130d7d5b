/*
 * Builds a throwaway SQLite file and the logins and connections that tests open on it. The
 * constructor of TFixtureDb makes a folder, creates the schema and fills the rows in one
 * transaction, and the destructor deletes the folder. Login, Connect and OpenRaw work from the
 * same Path, so what one connection commits the others can read. The rows depend on each other and
 * tests compare them literally, so a changed value here can fail tests elsewhere.
 */
#pragma once
// A fresh SQLite database per test: the module's schema and a small set of rows, with one
// user whose password is known. The file lives in its own temporary folder, removed after.
//
//   TFixtureDb db;                      // company 1 and 2 allowed to the user, 3 not
//   auto server = db.Connect();         // a server object, as the connection makes it
//   auto raw = db.OpenRaw();            // a second connection: "another user"
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appserver/AppServer.h"
#include "appserver/Login.h"
#include "appserver/PelmoServer.h"
#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "rtl/SysUtils.h"

inline constexpr const char* kFixtureUser = "PRUEBA";
inline constexpr const char* kFixturePassword = "clave de prueba 7";
// The company tests expect this letter right after the company number in the text sent to the
// server, as in "1A".
inline constexpr const char* kFixtureUserType = "A";
inline constexpr const char* kFixtureGuid = "{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E}";
// The path of the contracts program holds a blank, so the reply quotes it.
inline constexpr const char* kFixtureContractsPath = "/opt/Mis Programas/VNmContr.odvl";

// History dates of the two NM_PELMO rows of company 1, with milliseconds.
inline TDateTime FixtureHist1() { return EncodeDateTime(2024, 3, 31, 18, 30, 15, 250); }
// With 999 milliseconds, rounding to whole seconds would give 18:00:01 and cutting would give
// 18:00:00, so a key compared without its milliseconds no longer matches.
inline TDateTime FixtureHist2() { return EncodeDateTime(2024, 4, 30, 18, 0, 0, 999); }

// Hashed once per test binary, with the smallest cost: the fixture is not a real user store.
inline const std::string& FixtureUserHash() {
  // Initialised on the first call, so a test that builds no fixture does not pay for the hash, and
  // the reference stays valid for later fixtures.
  static const std::string hash =
      HashPassword(kFixturePassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  return hash;
}

// Opens no transaction of its own: the caller must hold one and commit it.
inline void FillFixtureRows(TSqliteDatabase& db) {
  // Values are matched to columns by position, so a column added to a list needs a value at the
  // same place in each row that uses it.
  auto row = [&db](const char* table, const std::vector<std::string>& cols, const std::vector<Variant>& values) {
    InsertRow(db, table, cols, values);
  };
  const std::vector<std::string> empre = {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"};
  // The length 8 is needed because the bytes hold a zero: without it the string would end after
  // "BM".
  row("GN_EMPRE", empre, {1, "UNO", "Empresa Uno S.A.", TBlob{std::string("BM\x00\x01logo", 8)}, 800100200.0, 169});
  row("GN_EMPRE", empre, {2, "DOS", "Empresa Dos Ltda.", Variant::Null(), 900200300.0, 169});
  row("GN_EMPRE", empre, {3, "TRES", "Empresa Tres S.A.S.", Variant::Null(), 900300400.0, 169});
  // Company 3 has a row but is not granted here, so a refused login to it tests the access and not
  // a missing company.
  AddUser(db, kFixtureUser, "Usuario de prueba", FixtureUserHash(), kFixtureUserType, {1, 2});

  const std::vector<std::string> progr = {"COD_PROG", "NOM_PROG", "PAT_PROG"};
  // These four programs are the ones a company change asks for, and the company tests compare
  // their paths in that order.
  row("GN_PROGR", progr, {"VBiEmple", "Empleados", "/opt/prog/VBiEmple.odvl"});
  row("GN_PROGR", progr, {"VNmContr", "Contratos", kFixtureContractsPath});
  row("GN_PROGR", progr, {"VGnTerce", "Terceros", "/opt/prog/VGnTerce.odvl"});
  row("GN_PROGR", progr, {"VNmNccon", "Contabilizaciones", "/opt/prog/VNmNccon.odvl"});
  row("GN_ERROR", {"COD_USUA", "NUM_ERRO", "NOM_PROG", "FEC_ERRO", "DES_ERRO"},
      {kFixtureUser, 1, "VNmPelmo", EncodeDateTime(2024, 5, 2, 8, 0, 0, 0), "Error de prueba"});

  const std::vector<std::string> nccon = {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"};
  row("NM_NCCON", nccon, {1, 10, "Sueldos", "C"});
  row("NM_NCCON", nccon, {1, 20, "Aportes", "P"});
  row("NM_NCCON", nccon, {1, 30, "Sin tipo", Variant::Null()});
  // Repeats code 10 of company 1, so a lookup by code that forgets the company would match two
  // rows.
  row("NM_NCCON", nccon, {2, 10, "Sueldos empresa dos", "C"});
  // Stored out of order: readers must order by SEC_CAMP.
  const std::vector<std::string> nccdi = {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"};
  row("NM_NCCDI", nccdi, {1, 10, 3, "COD_CCOS"});
  row("NM_NCCDI", nccdi, {1, 10, 1, "COD_TNOM"});
  row("NM_NCCDI", nccdi, {1, 10, 2, "RMT_NIVE"});

  const std::vector<std::string> emple = {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"};
  row("BI_EMPLE", emple, {1, 1001.0, "Ana María", "Pérez Gómez", "E001"});
  row("BI_EMPLE", emple, {1, 1002.0, "Luis", "Rojas", "E002"});
  const std::vector<std::string> contr = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "RMT_NIVE",
                                          "IDE_ARBO", "COD_TNOM", "COD_GPRO", "COD_CCOS"};
  row("NM_CONTR", contr, {1, 1001.0, "C-01", 1, 5, "BI", 1, 1, 101});
  row("NM_CONTR", contr, {1, 1001.0, "C-02", 1, 6, "BI", 1, 1, 101});
  const std::vector<std::string> prein = {"COD_EMPR", "RMT_PREI", "COD_EMPL", "NRO_CONT", "COD_CONC", "VAL_PREI"};
  // Both rows name employee 1002 and contract P-01 and differ in RMT_PREI, COD_CONC and the
  // amount, so a plain list of contracts from this table shows P-01 twice.
  row("NM_PREIN", prein, {1, 1, 1002.0, "P-01", 1, 1000.0});
  row("NM_PREIN", prein, {1, 2, 1002.0, "P-01", 2, 2000.0});
  row("GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"},
      {1, 900100200.0, "Proveedora Andina", Variant::Null()});

  row("NM_TNOMI", {"COD_EMPR", "COD_TNOM", "NOM_TNOM"}, {1, 1, "Nómina quincenal"});
  row("NM_GPROT", {"COD_EMPR", "COD_GPRO", "NOM_GPRO"}, {1, 1, "Administrativo"});
  row("GN_CCOST", {"COD_EMPR", "COD_CCOS", "NOM_CCOS"}, {1, 101, "Gerencia general"});
  row("NM_GACON", {"COD_EMPR", "COD_GAST", "NOM_GAST"}, {1, 1, "Gasto de personal"});
  row("NM_UNEST", {"COD_EMPR", "COD_UNES", "NOM_UNES"}, {1, 1, "Unidad norte"});
  const std::vector<std::string> arbol = {"EMP_CODI", "TAR_CODI", "ARB_CODI", "ARB_NOMB"};
  row("IC_ARBOL", arbol, {1, 2, "S01", "Sucursal Centro"});
  row("IC_ARBOL", arbol, {1, 1, "A10", "Área contable"});
  row("IC_ARBOL", arbol, {1, 4, "P01", "Proyecto Alfa"});
  row("GN_ARBOL", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NOM_ARBO"}, {1, 1, "BI", "Organigrama"});
  const std::vector<std::string> nivel = {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "NOM_NIVE"};
  row("GN_NIVEL", nivel, {1, 1, "BI", 1, "01", "Gerencia general"});
  row("GN_NIVEL", nivel, {1, 1, "BI", 2, "0101", "Contabilidad"});
  const std::vector<std::string> anive = {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV", "NUM_NIVE", "COD_NIVE"};
  // 5 and 6 are the RMT_NIVE values of contracts C-01 and C-02. Through these rows 6 leads to
  // level 2, code 0101, which GN_NIVEL names Contabilidad.
  row("GN_ANIVE", anive, {1, 1, "BI", 5, 1, "01"});
  row("GN_ANIVE", anive, {1, 1, "BI", 6, 2, "0101"});

  const std::vector<std::string> ncdis = {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL",
                                          "NRO_CONT", "TIP_TERC", "POR_DIST"};
  // The two shares of employee 1001 and contract C-01 add up to 75.5, which the gauge test expects
  // to see as 76%.
  row("NM_NCDIS", ncdis, {1, 1, 10, 1001.0, "C-01", "E", 60.0});
  row("NM_NCDIS", ncdis, {1, 2, 10, 1001.0, "C-01", "E", 15.5});
  row("NM_PARIC", {"COD_EMPR", "DIS_CCOS", "VDS_PRNO"}, {1, "S", "N"});

  const std::vector<std::string> pelmo = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST",
                                          "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST",
                                          "FEC_HIST", "VAL_CAM1", "VAL_CAM2", "VAL_CAM3", "DIS_FIJA"};
  // Code 10 orders its fields as COD_TNOM, RMT_NIVE, COD_CCOS, so the values "1", "5" and "101"
  // stand for those three in turn and match rows filled above.
  row("NM_PELMO", pelmo,
      {kFixtureUser, EncodeDateTime(2024, 3, 31, 17, 0, 0, 1), "A", 1, 1, 10, 1001.0, "C-01", "E", 60.0, FixtureHist1(),
       "1", "5", "101", "N"});
  row("NM_PELMO", pelmo,
      {kFixtureUser, EncodeDateTime(2024, 4, 30, 17, 0, 0, 2), "A", 1, 2, 10, 1001.0, "C-01", "E", 15.5, FixtureHist2(),
       "1", "6", "101", "N"});
  // Shares RMT_DIST and history date with the first row and differs in the company, so a read that
  // does not filter by company returns three rows instead of two.
  row("NM_PELMO", pelmo,
      {kFixtureUser, EncodeDateTime(2024, 4, 30, 17, 0, 0, 3), "A", 2, 1, 10, 1001.0, "C-01", "E", 100.0,
       FixtureHist1(), Variant::Null(), Variant::Null(), Variant::Null(), "S"});
}

struct TFixtureDb {
  std::string Dir;
  std::string Path;

  TFixtureDb() {
    // mkdtemp overwrites the six X in place with a unique ending, so it needs a writable string,
    // and fixtures alive at the same time get different folders.
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmo-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Exception("No se pudo crear la carpeta temporal de la prueba");
    Dir = tmpl;
    Path = Dir + "/pelmo.db";
    std::unique_ptr<TSqliteDatabase> db = TSqliteDatabase::CreateNew(Path);
    CreateSchema(*db);
    // Declared after db, so it ends before the connection closes. One transaction also spares
    // SQLite a commit for each row.
    TTransaction tx(*db);
    FillFixtureRows(*db);
    tx.Commit();
  }
  ~TFixtureDb() {
    // The error_code form reports a failed removal without throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  // A copy would hold the same Dir, and the first of the two destroyed would delete the database
  // under the other.
  TFixtureDb(const TFixtureDb&) = delete;
  TFixtureDb& operator=(const TFixtureDb&) = delete;

  TLoginInfo Login(const std::string& user = kFixtureUser, const std::string& password = kFixturePassword) const {
    return TLoginInfo{"sqlite", "", Path, user, password};
  }
  std::unique_ptr<TAppServer> Connect() const {
    // Create finds the server by name, so the registration must come first. The caller owns the
    // new server on each call.
    RegisterPelmoServer();
    return TServerRegistry::Create(kFixtureGuid, kPelmoServerName, Login());
  }
  // A second connection to the same file, as another user of the module would have.
  std::unique_ptr<TSqliteDatabase> OpenRaw() const { return TSqliteDatabase::OpenExisting(Path); }
};

// Joins lines the way a client dataset sends its text: CR LF after every line.
inline std::string CommandText(const std::vector<std::string>& lines) {
  // {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an empty text.
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}
