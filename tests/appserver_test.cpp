// The application server over a real SQLite file: providers, read-only refusal, login,
// resolving of change logs, late-bound call, bad input, and the demo database.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <set>

#include "appserver/DemoData.h"
#include "fixture_db.h"
#include "delta_helpers.h"
#include "rtl/Classes.h"

namespace {

// Runs the callable and turns its outcome into text, so that success and failure can be compared
// alike. Only EDatabaseError is caught; any other exception escapes and fails the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(sin error)";
}

// Expects a query that yields at least one row with a number in its first column. Without a row,
// at(0) throws std::out_of_range instead of returning zero.
int64_t Count(TSqliteDatabase& db, const std::string& sql, const TParamValues& params = {}) {
  return db.Query(sql, params).Rows.at(0).at(0).AsInt64();
}

// Shortens the parameter lists below. The type is the declared one and may differ from the type of
// the value, which several tests rely on.
TParamValue P(const std::string& name, TFieldType type, Variant v) { return {name, type, std::move(v)}; }

// Ignores letter case and returns -1 when the column is absent, so callers must check before using
// the result as an index.
int ColumnIndex(const TDataPacket& p, const std::string& name) {
  for (size_t i = 0; i < p.Columns.size(); ++i)
    if (SameText(p.Columns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// Returns a reference into the packet, so the packet must be a named variable that outlives the
// use of the result.
const Variant& Cell(const TDataPacket& p, size_t row, const std::string& col) {
  const int c = ColumnIndex(p, col);
  // EXPECT records the failure but does not stop the function, which is why the next line still
  // needs a usable index.
  EXPECT_GE(c, 0) << col;
  // Falls back to column 0 for a missing name. Casting -1 to size_t would give a huge index, and
  // the exception from at() would hide the message above.
  return p.Rows.at(row).at(static_cast<size_t>(c < 0 ? 0 : c));
}

// Gives each test its own database file with two connections to it: Server goes through the
// providers as the client does, while Raw reads and writes the tables directly. Tests use Raw to
// prepare data, to play another user, and to check what was really stored.
class AppServerTest : public ::testing::Test {
protected:
  // Must stay the first member. Members are built in order and destroyed in reverse, so both
  // connections close before the fixture that holds the file goes away.
  TFixtureDb Db;
  std::unique_ptr<TAppServer> Server = Db.Connect();
  // A separate connection sees only what the server has committed, so a check through it also
  // proves that the transaction ended.
  std::unique_ptr<TSqliteDatabase> Raw = Db.OpenRaw();

  // Looks up the provider by name on every call, so an unknown name fails here with the server's
  // own message.
  TDataPacket Open(const std::string& provider, const std::string& text, const TParamValues& params = {}) {
    return Server->Provider(provider).Open(text, params);
  }
  // Several tests address these rows by position: rows 0 and 1 are records 1 and 2 of company 1,
  // and row 2 is record 1 of company 2.
  TDataPacket Pelmo() { return Open("DtsPNmPelmo", CommandText({"SELECT * FROM NM_PELMO"})); }
  // Reads the stored proportion through Raw, not through the server. It throws if the record is
  // gone, so it suits only records that must still exist.
  double PorDist(int empr, int rmt) {
    return Raw
        ->Query("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R",
                {P("E", TFieldType::ftInteger, empr), P("R", TFieldType::ftInteger, rmt)})
        .Rows.at(0)
        .at(0)
        .AsFloat();
  }
};

// ---- registry ---------------------------------------------------------------------------

TEST(ServerRegistry, FindsClassByNameAndRejectsMalformedIdentifiers) {
  TFixtureDb db;
  // The class has to be registered before Create can find it by name.
  RegisterPelmoServer();
  // The name is given in lower case on purpose, to show that the lookup ignores case.
  EXPECT_NE(TServerRegistry::Create(kFixtureGuid, "vnmpelmo.vnmpelmodmr", db.Login()), nullptr);

  // The malformed identifiers each break one rule: no braces, a last group one digit short or one
  // too long, a dash moved to the end, the letter G, and parentheses for braces. The moved dash
  // keeps the total length at 38, so checking the length alone would not catch it.
  const char* bad[] = {"",
                       "6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E",
                       "{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6}",
                       "{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6EE}",
                       "{6B1D2F0A3C4E-4A5B-9D8E-1F2A3B4C5D6E-}",
                       "{6B1D2F0G-3C4E-4A5B-9D8E-1F2A3B4C5D6E}",
                       "(6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E)"};
  for (const char* guid : bad) {
    EXPECT_FALSE(TServerRegistry::IsGuid(guid)) << guid;
    // The server name is valid here, so the refusal can only come from the identifier.
    EXPECT_NE(
        ErrorOf([&] { TServerRegistry::Create(guid, kPelmoServerName, db.Login()); }).find("identificador de clase"),
        std::string::npos)
        << guid;
  }
  // The reverse case: a well-formed identifier with an unknown name is reported as an unregistered
  // class.
  EXPECT_EQ(ErrorOf([&] { TServerRegistry::Create(kFixtureGuid, "VNmPelmo.Otro", db.Login()); }),
            "Clase de servidor no registrada: VNmPelmo.Otro");
}

// ---- every provider ---------------------------------------------------------------------

TEST_F(AppServerTest, EveryProviderRunsItsQueryWithParametersByName) {
  using F = TFieldType;
  // One provider call: the text as separate lines, its parameters, and the value expected in one
  // column of the first row.
  struct Case {
    const char* Provider;
    std::vector<std::string> Lines;
    TParamValues Params;
    const char* Column;
    Variant Expected;
  };
  // Parameters are matched by name and not by position, and the DtsPTemporal case mixes codempr
  // and CodEmpl with upper-case markers to show that case is ignored. Two sums check each other:
  // DtsPDistProp adds up 75.5 for the person, and DtsPTemporal, which leaves out record 2, gives
  // 60, so that record accounts for 15.5.
  const std::vector<Case> cases = {
      {"DtsPNmNccon",
       {"SELECT NOM_CONT, TIP_CONT", "FROM NM_NCCON", "WHERE COD_EMPR = :PCODEMPR AND",
        "               COD_CONT = :PCODCONT"},
       {P("PCODEMPR", F::ftSmallint, 1), P("PCODCONT", F::ftSmallint, 10)},
       "TIP_CONT",
       "C"},
      {"DtsPBiEmple",
       {"select nom_empl, ape_empl, cod_inte", "from bi_emple", "where cod_empr = :codempr",
        "  and cod_empl = :codempl"},
       {P("codempr", F::ftSmallint, 1), P("codempl", F::ftFloat, 1001.0)},
       "nom_empl",
       "Ana María"},
      {"DtsPGnTerce",
       {"select cod_terc, nom_terc, ape_terc", "from gn_terce", "where cod_empr = :codempr",
        "  and cod_terc = :codterc"},
       {P("codempr", F::ftSmallint, 1), P("codterc", F::ftFloat, 900100200.0)},
       "nom_terc",
       "Proveedora Andina"},
      {"DtsPNmContr",
       {"select cod_empl, nro_cont, cod_arbo, rmt_nive, ide_arbo, cod_tnom,", "cod_gpro, cod_ccos", "from nm_contr",
        "where cod_empr = :codempr and", "           cod_empl = :codempl and", "           nro_cont = :nrocont"},
       {P("codempr", F::ftSmallint, 1), P("codempl", F::ftFloat, 1001.0), P("nrocont", F::ftString, "C-02")},
       "rmt_nive",
       6},
      {"DtsPExisDepen",
       {"SELECT COD_CAMP FROM NM_NCCDI", "WHERE COD_EMPR = :PCODEMPR AND", "               COD_CAMP = 'RMT_NIVE' AND",
        "               COD_CONT = :PCODCONT"},
       {P("PCODEMPR", F::ftSmallint, 1), P("PCODCONT", F::ftSmallint, 10)},
       "COD_CAMP",
       "RMT_NIVE"},
      {"DtsPDepenEmpl",
       {"select nom_nive", "from gn_anive, gn_nivel", "where gn_anive.cod_empr = gn_nivel.cod_empr and",
        "           gn_anive.cod_arbo = gn_nivel.cod_arbo and", "           gn_anive.ide_arbo = gn_nivel.ide_arbo and",
        "           gn_anive.num_nive = gn_nivel.num_nive and", "           gn_anive.cod_nive = gn_nivel.cod_nive and",
        "           gn_anive.cod_empr = :pcodempr and", "           gn_anive.cod_arbo = :cod_arbo and",
        "           gn_anive.ide_arbo = :ide_arbo and", "           gn_anive.rmt_aniv = :rmt_aniv"},
       {P("pcodempr", F::ftSmallint, 1), P("cod_arbo", F::ftSmallint, 1), P("ide_arbo", F::ftString, "BI"),
        P("rmt_aniv", F::ftInteger, 6)},
       "nom_nive",
       "Contabilidad"},
      // Slot values arrive as text for integer parameters.
      {"DtsPTnomi",
       {"select nom_tnom ", "from nm_tnomi", "where cod_empr = :pcodempr and", "           cod_tnom = :pcodtnom"},
       {P("pcodempr", F::ftSmallint, 1), P("pcodtnom", F::ftSmallint, "1")},
       "nom_tnom",
       "Nómina quincenal"},
      {"DtsPNmGprot",
       {"select nom_gpro", "from nm_gprot", "where cod_empr = :pcodempr and", "           cod_gpro = :pcodgpro"},
       {P("pcodempr", F::ftSmallint, 1), P("pcodgpro", F::ftSmallint, "1")},
       "nom_gpro",
       "Administrativo"},
      {"DtsPGnCcost",
       {"select nom_ccos", "from gn_ccost", "where cod_empr = :codempr and", "           cod_ccos = :codccos"},
       {P("codempr", F::ftSmallint, 1), P("codccos", F::ftSmallint, "101")},
       "nom_ccos",
       "Gerencia general"},
      {"DtsPNmGacon",
       {"select nom_gast", "from nm_gacon", "where cod_empr = :pcodempr and", "           cod_gast = :pcodgast"},
       {P("pcodempr", F::ftSmallint, 1), P("pcodgast", F::ftSmallint, "1")},
       "nom_gast",
       "Gasto de personal"},
      {"DtsPDependencia",
       {"select a.cod_arbo, b.nom_nive", "from gn_anive a, gn_nivel b, gn_arbol c", "where a.cod_empr = b.cod_empr and",
        "           a.cod_arbo = b.cod_arbo and", "           a.ide_arbo = b.ide_arbo and",
        "           a.num_nive = b.num_nive and", "           a.cod_nive = b.cod_nive and",
        "           a.cod_empr = c.cod_empr and", "           a.cod_arbo = c.cod_arbo and",
        "           a.ide_arbo = c.ide_arbo and", "           a.ide_arbo = 'BI' and",
        "           a.cod_empr = :pcodempr  and", "           a.rmt_aniv = :prmtaniv"},
       {P("pcodempr", F::ftSmallint, 1), P("prmtaniv", F::ftInteger, "5")},
       "nom_nive",
       "Gerencia general"},
      {"DtsPNmUnest",
       {"select nom_unes", "from nm_unest", "where cod_empr = :pcodempr and", "           cod_unes = :pcodunes"},
       {P("pcodempr", F::ftSmallint, 1), P("pcodunes", F::ftSmallint, "1")},
       "nom_unes",
       "Unidad norte"},
      {"DtsPIcArbSu",
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "              TAR_CODI = 2 AND",
        "               ARB_CODI = :ARBCODI"},
       {P("CODEMPR", F::ftSmallint, 1), P("ARBCODI", F::ftString, "S01")},
       "ARB_NOMB",
       "Sucursal Centro"},
      {"DtsPIcArbAr",
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "               TAR_CODI = 1 AND",
        "               ARB_CODI = :ARBCODI"},
       {P("CODEMPR", F::ftSmallint, 1), P("ARBCODI", F::ftString, "A10")},
       "ARB_NOMB",
       "Área contable"},
      {"DtsPIcArbPr",
       {"SELECT ARB_NOMB", "FROM IC_ARBOL", "WHERE EMP_CODI = :CODEMPR AND", "               TAR_CODI = 4 AND",
        "               ARB_CODI = :ARBCODI"},
       {P("CODEMPR", F::ftSmallint, 1), P("ARBCODI", F::ftString, "P01")},
       "ARB_NOMB",
       "Proyecto Alfa"},
      {"DtsPNmNccdi",
       {"SELECT COD_CAMP FROM NM_NCCDI", "WHERE COD_EMPR = :PCODEMPR AND", "               COD_CONT = :PCODCONT",
        "ORDER BY SEC_CAMP "},
       {P("PCODEMPR", F::ftSmallint, 1), P("PCODCONT", F::ftSmallint, 10)},
       "COD_CAMP",
       "COD_TNOM"},
      {"DtsPRmt",
       {"SELECT MAX(RMT_DIST) AS RMT_DIST", "  FROM NM_PELMO", " WHERE COD_EMPR = :PSMCOD_EMPR"},
       {P("PSMCOD_EMPR", F::ftSmallint, 1)},
       "RMT_DIST",
       2},
      {"DtsPDistProp",
       {"SELECT", "  sum(a.POR_DIST) as POR_DIST", "FROM NM_NCDIS a", "WHERE", "  a.COD_EMPR = :cod_empr",
        "  and a.COD_CONT = :cod_cont", "  and a.COD_EMPL = :cod_empl", "  and a.NRO_CONT = :nro_cont"},
       {P("cod_empr", F::ftSmallint, 1), P("cod_cont", F::ftSmallint, 10), P("cod_empl", F::ftFloat, 1001.0),
        P("nro_cont", F::ftString, "C-01")},
       "POR_DIST",
       75.5},
      {"DtsPNmParic",
       {"SELECT COD_EMPR, DIS_CCOS, VDS_PRNO", "FROM NM_PARIC", "WHERE COD_EMPR = :CODEMPR"},
       {P("CODEMPR", F::ftSmallint, 1)},
       "DIS_CCOS",
       "S"},
      {"DtsPTipCont",
       {"SELECT TIP_CONT", "  FROM NM_NCCON", " WHERE COD_EMPR = :PSMCOD_EMPR", "   AND COD_CONT = :PSMCOD_CONT"},
       {P("PSMCOD_EMPR", F::ftSmallint, 1), P("PSMCOD_CONT", F::ftSmallint, 20)},
       "TIP_CONT",
       "P"},
      // The proportion rule's text, as the rule writes it for an employee.
      {"DtsPTemporal",
       {"SELECT SUM(POR_DIST) AS POR_DIST FROM NM_NCDIS", "WHERE COD_EMPR = :CODEMPR", "  AND COD_EMPL = :CODEMPL",
        "  AND NRO_CONT = :NROCONT", "  AND RMT_DIST <> :RMTDIST", "  AND COD_CONT = :CODCONT"},
       {P("codempr", F::ftInteger, 1), P("CodEmpl", F::ftFloat, 1001.0), P("NROCONT", F::ftString, "C-01"),
        P("RMTDIST", F::ftInteger, 2), P("CODCONT", F::ftInteger, 10)},
       "POR_DIST",
       60.0},
      // The company header ignores the text it is sent.
      {"DtsGnEmpre",
       {"SELECT 'otra cosa' AS X"},
       {P("PSM_COD_EMPR", F::ftSmallint, 2)},
       "NOM_EMPR",
       "Empresa Dos Ltda."},
      {"DtsPNmPelmo", {"SELECT * FROM NM_PELMO WHERE COD_EMPR = 2"}, {}, "DIS_FIJA", "S"},
      // The screen's two datasets without a text read the user's own rows.
      {"DtsPError", {}, {}, "DES_ERRO", "Error de prueba"},
      {"DtsPGnUempr", {}, {}, "COD_EMPR", 1},
      {"DtsPGnEmpreLista", {}, {}, "NOM_EMPR", "Empresa Uno S.A."},
  };
  for (const Case& c : cases) {
    // Adds the provider's name to any failure message from this pass, since all cases share the
    // same assertions.
    SCOPED_TRACE(c.Provider);
    TDataPacket p = Open(c.Provider, CommandText(c.Lines), c.Params);
    // ASSERT ends the test here, because reading row 0 of an empty packet would throw.
    ASSERT_FALSE(p.Rows.empty());
    EXPECT_EQ(Cell(p, 0, c.Column), c.Expected);
  }
}

// SQLite does not enforce declared column types by itself, so the server has to derive field types
// and widths from the declarations. This test fixes that mapping for a table, for a fixed query,
// for an aggregate and for a sorted list.
TEST_F(AppServerTest, ColumnsCarryTheDeclaredTypesAndWidths) {
  TDataPacket pelmo = Pelmo();
  // Guards the fixed row positions used below.
  ASSERT_EQ(pelmo.Rows.size(), 3u);
  struct Expect {
    const char* Name;
    TFieldType Type;
    int Size;
  };
  // Only the text columns have a width here; numbers and dates report 0.
  for (const Expect& e : {Expect{"ACT_USUA", TFieldType::ftString, 8}, Expect{"COD_EMPR", TFieldType::ftSmallint, 0},
                          Expect{"RMT_DIST", TFieldType::ftInteger, 0}, Expect{"COD_EMPL", TFieldType::ftFloat, 0},
                          Expect{"NRO_CONT", TFieldType::ftString, 12}, Expect{"FEC_HIST", TFieldType::ftDateTime, 0},
                          Expect{"VAL_CA10", TFieldType::ftString, 20}}) {
    const int c = ColumnIndex(pelmo, e.Name);
    // Stops before -1 is cast to an index.
    ASSERT_GE(c, 0) << e.Name;
    EXPECT_EQ(pelmo.Columns[static_cast<size_t>(c)].DataType, e.Type) << e.Name;
    EXPECT_EQ(pelmo.Columns[static_cast<size_t>(c)].Size, e.Size) << e.Name;
  }
  // The column is stored as text in the file, yet the client must receive a date value.
  EXPECT_EQ(Cell(pelmo, 0, "FEC_HIST").VarType(), TVarType::varDate);
  EXPECT_EQ(Cell(pelmo, 0, "COD_EMPL").VarType(), TVarType::varDouble);
  // A null stays a null and does not become an empty text.
  EXPECT_TRUE(Cell(pelmo, 0, "VAL_CA10").IsNull());

  TDataPacket empre = Open("DtsGnEmpre", "", {P("PSM_COD_EMPR", TFieldType::ftSmallint, 1)});
  ASSERT_EQ(empre.Columns.size(), 6u);
  EXPECT_EQ(empre.Columns[3].DataType, TFieldType::ftBlob);
  // The length is spelled out because the value contains a zero byte. Built from the literal
  // alone, the string would end after BM, while the picture has 8 bytes.
  EXPECT_EQ(Cell(empre, 0, "BMP_REPO").AsBlob().Bytes, std::string("BM\x00\x01logo", 8));
  EXPECT_EQ(Cell(empre, 0, "NIT_EMPR").VarType(), TVarType::varDouble);

  // A sum over no rows: one row, null, a numeric column.
  TDataPacket rmt = Open(
      "DtsPRmt", CommandText({"SELECT MAX(RMT_DIST) AS RMT_DIST", "  FROM NM_PELMO", " WHERE COD_EMPR = :PSMCOD_EMPR"}),
      {P("PSMCOD_EMPR", TFieldType::ftSmallint, 3)});
  // An aggregate without GROUP BY returns one row even when nothing matches, so a caller has to
  // test for null and not for an empty result.
  ASSERT_EQ(rmt.Rows.size(), 1u);
  EXPECT_TRUE(rmt.Rows[0][0].IsNull());
  // The alias in the query becomes the field name, which is how the client finds the value.
  EXPECT_EQ(rmt.Columns[0].Name, "RMT_DIST");

  // Slots come in SEC_CAMP order, not in the order they were stored.
  TDataPacket slots = Open("DtsPNmNccdi",
                           CommandText({"SELECT COD_CAMP FROM NM_NCCDI", "WHERE COD_EMPR = :PCODEMPR AND",
                                        "COD_CONT = :PCODCONT", "ORDER BY SEC_CAMP "}),
                           {P("PCODEMPR", TFieldType::ftSmallint, 1), P("PCODCONT", TFieldType::ftSmallint, 10)});
  // The first slot, COD_TNOM, is checked in the provider table above; here the other two follow
  // it.
  ASSERT_EQ(slots.Rows.size(), 3u);
  EXPECT_EQ(slots.Rows[1][0], Variant("RMT_NIVE"));
  EXPECT_EQ(slots.Rows[2][0], Variant("COD_CCOS"));
  EXPECT_EQ(slots.Columns[0].Size, 8);
}

TEST_F(AppServerTest, FileIsSharedInWalModeAndStatementsArePreparedOncePerText) {
  // The journal mode is recorded in the file, so a second connection reports the mode that was set
  // earlier.
  EXPECT_EQ(Raw->Query("PRAGMA journal_mode").Rows.at(0).at(0), Variant("wal"));
  // The cast to a reference throws std::bad_cast if the server is of another class, so a wrong
  // type cannot go unnoticed.
  TSqliteDatabase& db = dynamic_cast<TPelmoServer&>(*Server).Database();
  const std::string text = CommandText({"SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = :E AND COD_CONT = :C"});
  Open("DtsPNmNccon", text, {P("E", TFieldType::ftSmallint, 1), P("C", TFieldType::ftSmallint, 10)});
  // Measured after the first run, when the text is already cached. The second run differs only in
  // its values and must leave the count unchanged.
  const int cached = db.CachedStatements();
  TDataPacket again =
      Open("DtsPNmNccon", text, {P("E", TFieldType::ftSmallint, 1), P("C", TFieldType::ftSmallint, 20)});
  EXPECT_EQ(db.CachedStatements(), cached);
  ASSERT_EQ(again.Rows.size(), 1u);
  EXPECT_EQ(again.Rows[0][0], Variant("Aportes"));  // new rows for the new values, not the last ones

  // The kept statement's columns follow a change of schema made by another connection.
  EXPECT_EQ(again.Columns[0].DataType, TFieldType::ftString);
  // The column is renamed and a new one takes its old name with another type. The query text is
  // still valid, so the cached statement is used again although its result now has a different
  // type.
  Raw->Execute("ALTER TABLE NM_NCCON RENAME COLUMN NOM_CONT TO NOM_ANTES");
  Raw->Execute("ALTER TABLE NM_NCCON ADD COLUMN NOM_CONT SMALLINT");
  // Fills every row, so the expected 7 does not depend on which code is read.
  Raw->Execute("UPDATE NM_NCCON SET NOM_CONT = 7");
  TDataPacket cambiada =
      Open("DtsPNmNccon", text, {P("E", TFieldType::ftSmallint, 1), P("C", TFieldType::ftSmallint, 20)});
  // Fails if the column types were remembered from the first preparation of the statement.
  EXPECT_EQ(cambiada.Columns[0].DataType, TFieldType::ftSmallint);
  ASSERT_EQ(cambiada.Rows.size(), 1u);
  EXPECT_EQ(cambiada.Rows[0][0].AsInteger(), 7);
}

// ---- bad input to a read ----------------------------------------------------------------

TEST_F(AppServerTest, CommandTextProvidersRefuseAnythingButOneRead) {
  // The row and schema counts taken here are compared at the end, to show that a refusal came
  // before the statement had any effect.
  const int64_t before = Count(*Raw, "SELECT count(*) FROM NM_PELMO");
  const int64_t tables = Count(*Raw, "SELECT count(*) FROM sqlite_schema");
  const char* refused[] = {
      "INSERT INTO NM_PELMO (COD_EMPR, RMT_DIST, FEC_HIST) VALUES (9, 9, '2024-01-01')",
      "UPDATE NM_PELMO SET POR_DIST = 0",
      "DELETE FROM NM_PELMO",
      "DROP TABLE NM_PELMO",
      "CREATE TABLE X (A INTEGER)",
      "SELECT 1; DELETE FROM NM_PELMO",
      "SELECT 1;\r\nSELECT 2",
      "PRAGMA journal_mode=DELETE",
      "PRAGMA wal_checkpoint(TRUNCATE)",
      "EXPLAIN DELETE FROM NM_PELMO",
      "BEGIN",
      "ATTACH DATABASE ':memory:' AS OTRA",
      "WITH X AS (SELECT 1) DELETE FROM NM_PELMO RETURNING RMT_DIST",
      "PRAGMA table_info(NM_PELMO)",  // reads, but only queries of data are taken
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    const std::string msg = ErrorOf([&] { Open("DtsPTemporal", CommandText({sql})); });
    // The message must name the provider, so that the failing query can be identified.
    EXPECT_NE(msg.find("DtsPTemporal"), std::string::npos) << msg;
    // Either reason is accepted, because a text with two statements can be refused for their
    // number before its kind is looked at.
    EXPECT_TRUE(msg.find("solo ejecuta consultas de lectura") != std::string::npos ||
                msg.find("una sola instrucción") != std::string::npos)
        << msg;
  }
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO"), before);
  // A table created or dropped would change this count even if all rows of NM_PELMO were still
  // there.
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM sqlite_schema"), tables);
  // Shows that the refused BEGIN left no transaction open on the server's connection, where it
  // would have affected later updates.
  EXPECT_FALSE(dynamic_cast<TPelmoServer&>(*Server).Database().InTransaction());
  // Blanks, comments and a final semicolon are still one statement.
  EXPECT_EQ(Open("DtsPTemporal", "-- total\r\nSELECT count(*) AS N FROM NM_PELMO; \r\n -- fin\r\n").Rows[0][0],
            Variant(3));
}

TEST_F(AppServerTest, ClientTextReadsOnlyTheModulesTablesWithOrdinaryFunctions) {
  // A row of another user, without which the check on DtsPError at the end would prove nothing.
  Raw->Execute("INSERT INTO GN_ERROR (COD_USUA, NUM_ERRO, DES_ERRO) VALUES ('OTRO', 7, 'error de otro usuario')");
  // The parameter lists are named variables because Case keeps only a reference to them.
  const TParamValues none;
  const TParamValues user = {P("COD_USUA", TFieldType::ftString, kFixtureUser)};
  // Eight bytes, the size of a 64-bit pointer, which is the form in which fts3_tokenizer takes its
  // second argument.
  const TParamValues blob = {P("P", TFieldType::ftBlob, TBlob{std::string(8, '\x41')})};
  struct Case {
    const char* Provider;
    const char* Sql;
    // A reference, so the list must outlive the table of cases. A temporary written inside the
    // table would be gone by the time the loop reads it.
    const TParamValues& Params;
    const char* Refusal;  // nullptr: allowed
  };
  // The allowed queries come first and show that ordinary functions, LIKE and a recursive WITH
  // still work. The refused ones reach a table in different ways: by column, by a count that reads
  // no column, and inside a subquery. SQLite reports sqlite_schema under its older name
  // sqlite_master, so the refusal uses that name.
  const std::vector<Case> cases = {
      {"DtsPTemporal", "SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1", none, nullptr},
      {"DtsPTemporal", "SELECT count(*) AS N, max(NOM_EMPR) AS M FROM GN_EMPRE", none, nullptr},
      {"DtsPTemporal", "SELECT upper(NOM_EMPL) || ' ' || coalesce(APE_EMPL, '') AS N FROM BI_EMPLE", none, nullptr},
      {"DtsPTemporal", "SELECT RMT_DIST FROM NM_PELMO WHERE FEC_HIST > date('2024-01-01') AND NRO_CONT LIKE 'C%'",
       none, nullptr},
      {"DtsPTemporal",
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) SELECT sum(i) AS S FROM n", none,
       nullptr},
      {"DtsPTemporal", "SELECT HAS_USUA FROM GN_USUAR", none, "la tabla GN_USUAR no se puede consultar"},
      {"DtsPTemporal", "SELECT count(*) FROM GN_USUAR", none, "la tabla GN_USUAR"},
      // The very text the login reads with, which the server's own statements have cached.
      {"DtsPTemporal", "SELECT COD_USUA, HAS_USUA, TIP_USUA FROM GN_USUAR WHERE COD_USUA = :COD_USUA", user,
       "la tabla GN_USUAR"},
      {"DtsPTemporal", "SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR IN (SELECT length(HAS_USUA) FROM GN_USUAR)",
       none, "la tabla GN_USUAR"},
      {"DtsPError", "SELECT HAS_USUA FROM GN_USUAR", none, nullptr},  // its own query answers
      {"DtsPTemporal", "SELECT DES_ERRO FROM GN_ERROR", none, "la tabla GN_ERROR"},
      {"DtsPTemporal", "SELECT COD_EMPR FROM GN_UEMPR", none, "la tabla GN_UEMPR"},
      {"DtsPTemporal", "SELECT PAT_PROG FROM GN_PROGR", none, "la tabla GN_PROGR"},
      {"DtsPTemporal", "SELECT sql FROM sqlite_schema", none, "la tabla sqlite_master"},
      {"DtsPTemporal", "SELECT name FROM pragma_table_info('GN_USUAR')", none, "la tabla pragma_table_info"},
      {"DtsPNmPelmo", "SELECT HAS_USUA AS POR_DIST FROM GN_USUAR", none, "la tabla GN_USUAR"},
      {"DtsPTemporal", "SELECT hex(fts3_tokenizer('simple')) AS P", none, "la función fts3_tokenizer"},
      {"DtsPTemporal", "SELECT fts3_tokenizer('simple', :P) AS P", blob, "la función fts3_tokenizer"},
      {"DtsPTemporal", "SELECT load_extension('/tmp/no-existe.so') AS P", none, "la función load_extension"},
      {"DtsPTemporal", "SELECT sqlite_compileoption_get(0) AS P", none, "la función sqlite_compileoption_get"},
      {"DtsPTemporal", "SELECT length(randomblob(1000000000)) AS P", none, "la función randomblob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string msg = ErrorOf([&] { Open(c.Provider, c.Sql, c.Params); });
    // For an allowed case it is enough that no error is raised; the rows are not examined.
    if (!c.Refusal) {
      EXPECT_EQ(msg, "(sin error)");
      continue;
    }
    // rfind with position 0 matches only at the start, so the message must begin with the
    // provider's name followed by the reason.
    EXPECT_EQ(msg.rfind(std::string(c.Provider) + ": " + c.Refusal, 0), 0u) << msg;
  }
  // The error provider shows the user's own rows only, whatever it is sent.
  TDataPacket errors = Open("DtsPError", "SELECT * FROM GN_ERROR");
  // Exactly one row: the row of OTRO inserted above must not appear.
  ASSERT_EQ(errors.Rows.size(), 1u);
  EXPECT_EQ(Cell(errors, 0, "COD_USUA"), Variant(kFixtureUser));

  // The server's own statements call the same functions only, and every connection is defensive.
  for (TSqliteDatabase* db : {&dynamic_cast<TPelmoServer&>(*Server).Database(), Raw.get()}) {
    // This goes directly to the database class and not through a provider, so the function limit
    // holds for the server's own statements too.
    EXPECT_NE(ErrorOf([&] { db->Query("SELECT fts3_tokenizer('simple', :P)", blob); }).find("fts3_tokenizer"),
              std::string::npos);
    // Both options must be off on both connections.
    for (int option : {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER}) {
      // Starts at -1 so that a call that writes nothing is not mistaken for the value 0.
      int on = -1;
      // Passing -1 asks for the current setting without changing it.
      sqlite3_db_config(db->Handle(), option, -1, &on);
      EXPECT_EQ(on, 0) << option;
    }
    int defensive = -1;
    // The same kind of query for defensive mode, where 1 is the expected answer.
    sqlite3_db_config(db->Handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);
  }
  Raw->Execute("PRAGMA writable_schema = ON");
  EXPECT_NE(ErrorOf([&] { Raw->Execute("UPDATE sqlite_schema SET sql = 'x' WHERE name = 'NM_PELMO'"); }),
            "(sin error)");
}

// Each kind of bad read must produce a message that names the provider, parameter or column at
// fault, because that text is what a maintainer has to work with.
TEST_F(AppServerTest, BadReadsNameWhatIsWrong) {
  const std::string nccon =
      CommandText({"SELECT NOM_CONT FROM NM_NCCON", "WHERE COD_EMPR = :PCODEMPR AND COD_CONT = :PCODCONT"});
  // Compared in full, to fix both the provider prefix and the parameter's name.
  EXPECT_EQ(ErrorOf([&] { Open("DtsPNmNccon", nccon, {P("PCODEMPR", TFieldType::ftSmallint, 1)}); }),
            "DtsPNmNccon: Falta el valor del parámetro PCODCONT");
  // A parameter declared but never given a value is as missing as an absent one.
  EXPECT_NE(ErrorOf([&] {
              // The default Variant means no value was assigned. It is different from
              // Variant::Null(), which the update tests use as a real value.
              Open("DtsPNmNccon", nccon,
                   {P("PCODEMPR", TFieldType::ftSmallint, 1), P("PCODCONT", TFieldType::ftSmallint, Variant())});
            }).find("Falta el valor del parámetro PCODCONT"),
            std::string::npos);
  const std::string bad = ErrorOf([&] { Open("DtsPTemporal", "SELECT NO_EXISTE FROM NM_PELMO"); });
  EXPECT_NE(bad.find("DtsPTemporal"), std::string::npos) << bad;
  // SQLite's own explanation must survive inside the server's message.
  EXPECT_NE(bad.find("no such column: NO_EXISTE"), std::string::npos) << bad;
  // Fails at the lookup of the provider, before any text is sent.
  EXPECT_EQ(ErrorOf([&] { Server->Provider("DtsPNoExiste"); }),
            "El servidor VNmPelmo.VNmPelmoDmr no tiene el proveedor \"DtsPNoExiste\"");
  // A text of blanks and line ends counts as no text at all.
  EXPECT_NE(ErrorOf([&] { Open("DtsPTemporal", "  \r\n"); }).find("no recibió el texto"), std::string::npos);
  // An array has no SQL counterpart, so it is refused and not converted to something else.
  EXPECT_NE(ErrorOf([&] {
              Open("DtsPTemporal", "SELECT :A AS A", {P("A", TFieldType::ftInteger, VarArrayOf({1, 2}))});
            }).find("no admite un arreglo"),
            std::string::npos);
}

TEST_F(AppServerTest, TextThatIsNoNumberFindsNoRowInsteadOfFailing) {
  // A slot value typed by the user goes to an integer parameter; the module then says
  // "... No Existe." itself.
  const std::string tnomi =
      CommandText({"select nom_tnom ", "from nm_tnomi", "where cod_empr = :pcodempr and", "cod_tnom = :pcodtnom"});
  // Three ways of not being a valid code: a letter, a fraction, and a number far beyond the
  // integer range. Each must give an empty result and no exception, and none may be rounded or cut
  // to a code that exists.
  for (const char* value : {"X1", "1.5", "99999999999"}) {
    TDataPacket p = Open("DtsPTnomi", tnomi,
                         {P("pcodempr", TFieldType::ftSmallint, 1), P("pcodtnom", TFieldType::ftSmallint, value)});
    EXPECT_TRUE(p.Rows.empty()) << value;
  }
  // Blanks around a valid number are tolerated, so this finds the row of code 1.
  EXPECT_EQ(
      Open("DtsPTnomi", tnomi, {P("pcodempr", TFieldType::ftSmallint, 1), P("pcodtnom", TFieldType::ftSmallint, " 1 ")})
          .Rows.size(),
      1u);
}

// ---- date-times -------------------------------------------------------------------------

TEST_F(AppServerTest, DateTimesRoundTripToTheMillisecondAndMatchInWhere) {
  // Sorted by record number, so row 1 is certain to be record 2.
  TDataPacket pelmo =
      Open("DtsPNmPelmo", "SELECT RMT_DIST, FEC_HIST FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST");
  ASSERT_EQ(pelmo.Rows.size(), 2u);
  // A copy of the value exactly as the client would hold it; it is sent back as a parameter below.
  const Variant read = pelmo.Rows[1][1];
  ASSERT_EQ(read.VarType(), TVarType::varDate);
  // The last millisecond digit is checked, because a date kept as a fraction of a day can lose it
  // through rounding.
  EXPECT_EQ(DateTimeToISO(read.AsDateTime()), "2024-04-30 18:00:00.999");
  // The direct connection must agree with the provider on the type.
  EXPECT_EQ(Raw->Query("SELECT FEC_HIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 2").Rows[0][0].VarType(),
            TVarType::varDate);
  // The value as read finds its row; one millisecond off finds nothing.
  const std::string byDate = "SELECT RMT_DIST FROM NM_PELMO WHERE COD_EMPR = 1 AND FEC_HIST = :F";
  // Equality works only if the parameter is written in exactly the form in which the column is
  // stored.
  TDataPacket hit = Open("DtsPTemporal", byDate, {P("F", TFieldType::ftDateTime, read)});
  ASSERT_EQ(hit.Rows.size(), 1u);
  EXPECT_EQ(hit.Rows[0][0], Variant(2));
  // A TDateTime counts days and a day has 86,400,000 milliseconds, so this subtracts exactly one
  // of them.
  const TDateTime off(read.AsDateTime().Val - 1.0 / 86400000.0);
  EXPECT_TRUE(Open("DtsPTemporal", byDate, {P("F", TFieldType::ftDateTime, off)}).Rows.empty());
  // Ordering by the stored text is chronological.
  EXPECT_EQ(Open("DtsPTemporal", "SELECT RMT_DIST FROM NM_PELMO WHERE FEC_HIST > :F",
                 {P("F", TFieldType::ftDateTime, FixtureHist1())})
                .Rows.size(),
            1u);
}

// ---- resolving ----------------------------------------------------------------------------

TEST_F(AppServerTest, AppliesInsertUpdateAndDeleteInOneTransaction) {
  // The packet supplies the old values. Each change record is built from one of its rows, as a
  // client would do with the data it has read.
  TDataPacket pelmo = Pelmo();
  // Copies every field of record 1. The loop below replaces only the key and the values under
  // test, so the other fields must arrive unchanged.
  TDeltaRecord ins = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
  // Seven milliseconds test the padding: the stored text must end in .007.
  const TDateTime hist = EncodeDateTime(2024, 6, 30, 23, 59, 59, 7);
  for (TDeltaField& f : ins.Fields) {
    if (f.Name == "RMT_DIST") f.NewValue = 3;
    if (f.Name == "FEC_HIST") f.NewValue = hist;
    if (f.Name == "POR_DIST") f.NewValue = 24.5;
    // An explicit null must be stored as null, and not skipped as if the field had no new value.
    if (f.Name == "VAL_CAM2") f.NewValue = Variant::Null();
  }
  TDeltaRecord upd = RecordOf(pelmo, 1, TUpdateKind::ukModify);
  Set(upd, "POR_DIST", 40.25);
  Set(upd, "VAL_CA10", "P01");
  TDeltaRecord del = RecordOf(pelmo, 2, TUpdateKind::ukDelete);

  // The three changes travel in one call, and an empty list of errors means that all were applied.
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({ins, upd, del}).empty());

  TDataPacket inserted =
      Raw->Query("SELECT POR_DIST, FEC_HIST, VAL_CAM2, NRO_CONT FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 3");
  ASSERT_EQ(inserted.Rows.size(), 1u);
  EXPECT_EQ(inserted.Rows[0][0], Variant(24.5));
  EXPECT_EQ(DateTimeToISO(inserted.Rows[0][1].AsDateTime()), "2024-06-30 23:59:59.007");
  EXPECT_TRUE(inserted.Rows[0][2].IsNull());
  // NRO_CONT was never set above, so this shows that fields copied from the source row are
  // inserted too.
  EXPECT_EQ(inserted.Rows[0][3], Variant("C-01"));
  // Checks the update of record 2, which must not have touched its neighbours.
  EXPECT_EQ(PorDist(1, 2), 40.25);
  EXPECT_EQ(Raw->Query("SELECT VAL_CA10, VAL_CAM2 FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 2").Rows[0][0],
            Variant("P01"));
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 2"), 0);
  // Three rows at the start, one inserted and one deleted, leaves three.
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO"), 3);
}

TEST_F(AppServerTest, RowChangedOrDeletedBehindTheClientIsRefusedAndNothingApplied) {
  // Must be read before the two statements below, so that its old values are out of date when the
  // changes are sent.
  TDataPacket pelmo = Pelmo();
  // Another user changes record 1 and deletes record 2 after the client read them.
  Raw->Execute("UPDATE NM_PELMO SET POR_DIST = 55 WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  // Record 2 disappears as well; it is used for the delete at the end of the test.
  Raw->Execute("DELETE FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 2");

  TDeltaRecord first = RecordOf(pelmo, 2, TUpdateKind::ukModify);  // untouched: applies on its own
  Set(first, "POR_DIST", 90.0);
  TDeltaRecord changed = RecordOf(pelmo, 0, TUpdateKind::ukModify);
  Set(changed, "POR_DIST", 70.0);
  // The valid change comes first on purpose. It has already been applied when the second one
  // fails, so only a rollback can restore it.
  std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({first, changed});
  ASSERT_EQ(errors.size(), 1u);
  // The index is the position in the list that was sent, counted from 0.
  EXPECT_EQ(errors[0].Index, 1);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
  EXPECT_EQ(PorDist(1, 1), 55.0);   // the other user's value stays
  EXPECT_EQ(PorDist(2, 1), 100.0);  // and the first record was rolled back with it

  // Deleting a row that is already gone is also a conflict and not a silent success, and it gives
  // the same message as a changed row.
  errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({RecordOf(pelmo, 1, TUpdateKind::ukDelete)});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
}

TEST_F(AppServerTest, ResolverRefusesRowsOfCompaniesOutsideTheUsersAndAppliesNothing) {
  // This user may work with company 2 only, while the rows come from the fixture's usual user, who
  // sees both companies.
  AddUser(*Raw, "SOLODOS", "Solo empresa dos", FixtureUserHash(), "U", {2});
  std::unique_ptr<TAppServer> dos =
      TServerRegistry::Create(kFixtureGuid, kPelmoServerName, Db.Login("SOLODOS", kFixturePassword));
  // A reference to a provider of this second server, so dos must stay alive until the end of the
  // test.
  TProvider& pelmo = dos->Provider("DtsPNmPelmo");
  TDataPacket rows = Pelmo();  // rows 0 and 1 of company 1, row 2 of company 2
  // Makes a new record out of company 2's row. The company is a Variant so that a null can be
  // passed as well as a number.
  auto insertFor = [&](Variant company) {
    TDeltaRecord ins = RecordOf(rows, 2, TUpdateKind::ukInsert);
    for (TDeltaField& f : ins.Fields) {
      if (f.Name == "RMT_DIST") f.NewValue = 9;
      if (f.Name == "COD_EMPR") f.NewValue = company;
    }
    return ins;
  };
  // This change is acceptable by itself. It goes first in two of the cases to show that a later
  // refusal takes it back.
  TDeltaRecord own = RecordOf(rows, 2, TUpdateKind::ukModify);  // company 2: allowed on its own
  Set(own, "POR_DIST", 90.0);
  TDeltaRecord other = RecordOf(rows, 0, TUpdateKind::ukModify);
  Set(other, "POR_DIST", 1.0);
  // The old company is permitted and the new one is not, so checking the old value alone would let
  // the row move to company 1.
  TDeltaRecord moved = RecordOf(rows, 2, TUpdateKind::ukModify);
  Set(moved, "COD_EMPR", 1);
  // Without the company among the key conditions the server cannot tell whose row would be
  // deleted, so it has to refuse.
  TDeltaRecord blind = RecordOf(rows, 0, TUpdateKind::ukDelete);  // the company left out of the where
  for (TDeltaField& f : blind.Fields)
    if (f.Name == "COD_EMPR") f.Flags = pfInUpdate;
  struct Case {
    const char* What;
    std::vector<TDeltaRecord> Log;
    // Position of the refused record: 1 where the acceptable change precedes it, otherwise 0.
    int Index;
    const char* Message;
  };
  const char* const refused1 = "El usuario SOLODOS no tiene acceso a la empresa 1: el cambio fue rechazado";
  const std::vector<Case> cases = {
      {"update of company 1", {own, other}, 1, refused1},
      {"delete of company 1", {RecordOf(rows, 1, TUpdateKind::ukDelete)}, 0, refused1},
      {"moved to company 1", {moved}, 0, refused1},
      {"insert for company 3", {own, insertFor(3)}, 1, "no tiene acceso a la empresa 3"},
      {"insert for no company", {insertFor(77)}, 0, "no tiene acceso a la empresa 77"},
      {"insert without company", {insertFor(Variant::Null())}, 0, "no indica la empresa"},
      {"company not in the where", {blind}, 0, "no indica la empresa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<TApplyError> errors = pelmo.ApplyUpdates(c.Log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Index, c.Index);
    // Compared by content, because some cases give the whole message and others only its telling
    // part.
    EXPECT_NE(errors[0].Message.find(c.Message), std::string::npos) << errors[0].Message;
  }
  // Checked after all cases: no insert or delete has got through.
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO"), 3);
  EXPECT_EQ(PorDist(1, 1), 60.0);
  EXPECT_EQ(PorDist(2, 1), 100.0);  // the allowed change went back with the refused one
  // The counterpart: the same change together with an insert for company 2 is accepted, so the
  // refusals above were due to the company and not to the form of the records.
  EXPECT_TRUE(pelmo.ApplyUpdates({own, insertFor(2)}).empty());
  EXPECT_EQ(PorDist(2, 1), 90.0);
  // The original row plus the inserted one.
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 2"), 2);
}

TEST_F(AppServerTest, RowsWrittenInOtherFormsAreComparedByValueAndSavedAgain) {
  // Another tool wrote a date with a T, one without milliseconds, and (in a database of the
  // earlier schema, without the type guards) a text longer than its field.
  Raw->Execute("UPDATE NM_PELMO SET FEC_HIST = '2024-03-31T18:30:15.250' WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  // One date loses its milliseconds and the other its whole time of day. Both still have to be
  // read as dates and recognised when the old values are compared.
  Raw->Execute("UPDATE NM_PELMO SET FEC_HIST = '2024-04-30 18:00:00', ACT_HORA = '2024-04-30' WHERE RMT_DIST = 2");
  // The update trigger would reject the long text in the next statement, so it is removed first.
  Raw->ExecScript("DROP TRIGGER NM_PELMO_TIPOS_UPDATE");
  // The contract number has 16 characters in a field declared for 12. An old value of that length
  // must not prevent saving another field of the row.
  Raw->Execute("UPDATE NM_PELMO SET NRO_CONT = 'C-0123456789ABCD', POR_DIST = 100 WHERE COD_EMPR = 2");
  TDataPacket pelmo = Pelmo();
  std::vector<TDeltaRecord> log;
  // The new proportions are 10, 11 and 12, so each row can be recognised afterwards.
  for (size_t row = 0; row < 3; ++row) {
    log.push_back(RecordOf(pelmo, row, TUpdateKind::ukModify));
    Set(log.back(), "POR_DIST", 10.0 + static_cast<double>(row));
  }
  // Succeeds only if the old values are compared by meaning. Comparing the stored text with the
  // usual format would report all of these rows as changed by someone else.
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates(log).empty());
  EXPECT_EQ(PorDist(1, 1), 10.0);
  EXPECT_EQ(PorDist(1, 2), 11.0);
  EXPECT_EQ(PorDist(2, 1), 12.0);
  // A value changed behind the client's back is still found out.
  Raw->Execute("UPDATE NM_PELMO SET FEC_HIST = '2024-03-31 18:30:15.251' WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({log[0]});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
}

// The rules live in the database itself, so they also hold for writes that do not come through the
// providers. Each statement runs directly on Raw to show this.
TEST_F(AppServerTest, SchemaRefusesValuesOfAnotherTypeThanTheColumns) {
  struct Case {
    const char* Sql;
    const char* Refusal;  // nullptr: stored
  };
  // RMT_DIST = 1 matches a record in each company, so an accepted statement changes two rows. The
  // limits are tested just outside or by type: 40000 exceeds the smallint maximum of 32767,
  // 3000000000 exceeds 2147483647, and C-0123456789A has 13 characters. Dates are checked against
  // the calendar, so 31 February and hour 25 fail although their digits are well placed.
  const std::vector<Case> cases = {
      {"UPDATE NM_PELMO SET POR_DIST = 'mucho' WHERE RMT_DIST = 1", "NM_PELMO.POR_DIST debe ser un número"},
      {"UPDATE NM_PELMO SET POR_DIST = '12.5' WHERE RMT_DIST = 1", nullptr},  // the column's affinity makes it a number
      {"UPDATE NM_PELMO SET COD_CONT = 'diez' WHERE RMT_DIST = 1", "NM_PELMO.COD_CONT debe ser un entero entre"},
      {"UPDATE NM_PELMO SET COD_CONT = 1.5 WHERE RMT_DIST = 1", "NM_PELMO.COD_CONT"},
      {"UPDATE NM_PELMO SET COD_CONT = 40000 WHERE RMT_DIST = 1", "NM_PELMO.COD_CONT"},
      {"UPDATE NM_PELMO SET RMT_DIST = 3000000000 WHERE RMT_DIST = 1", "NM_PELMO.RMT_DIST debe ser un entero de 32"},
      {"UPDATE NM_PELMO SET NRO_CONT = 'C-0123456789A' WHERE RMT_DIST = 1", "texto de hasta 12 caracteres"},
      {"UPDATE NM_PELMO SET NRO_CONT = 'ÁÉÍÓÚÑáéíóúñ' WHERE RMT_DIST = 1", nullptr},
      {"UPDATE NM_PELMO SET VAL_CAM1 = x'00' WHERE RMT_DIST = 1", "NM_PELMO.VAL_CAM1 debe ser texto"},
      {"UPDATE NM_PELMO SET FEC_HIST = 'ayer' WHERE RMT_DIST = 1", "NM_PELMO.FEC_HIST debe ser una fecha"},
      {"UPDATE NM_PELMO SET FEC_HIST = '2024-02-31 00:00:00' WHERE RMT_DIST = 1", "NM_PELMO.FEC_HIST"},
      {"UPDATE NM_PELMO SET FEC_HIST = '2024-04-30 25:00:00' WHERE RMT_DIST = 1", "NM_PELMO.FEC_HIST"},
      {"UPDATE NM_PELMO SET FEC_HIST = 45000.5 WHERE RMT_DIST = 1", "NM_PELMO.FEC_HIST"},
      {"UPDATE NM_PELMO SET FEC_INIC = '2024-04-30' WHERE RMT_DIST = 1", nullptr},
      {"UPDATE NM_PELMO SET FEC_INIC = '2024-04-30T08:00:00' WHERE RMT_DIST = 1", nullptr},
      {"UPDATE GN_EMPRE SET BMP_REPO = 'logo' WHERE COD_EMPR = 1", "GN_EMPRE.BMP_REPO debe ser datos binarios"},
      {"INSERT INTO NM_NCCON (COD_EMPR, COD_CONT) VALUES (1, 'once')", "NM_NCCON.COD_CONT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string msg = ErrorOf([&] { Raw->Execute(c.Sql); });
    // A case with a refusal needs only the telling part of the message; one without must raise no
    // error.
    if (c.Refusal)
      EXPECT_NE(msg.find(c.Refusal), std::string::npos) << msg;
    else
      EXPECT_EQ(msg, "(sin error)");
  }
  // What was stored can be read back, the company whole.
  EXPECT_EQ(Open("DtsPNmPelmo", "SELECT * FROM NM_PELMO WHERE COD_EMPR = 1").Rows.size(), 2u);
  // The accepted and refused writes leave the recorded schema version as it was.
  EXPECT_EQ(SchemaVersion(*Raw), kPelmoSchemaVersion);
}

TEST_F(AppServerTest, TextWidthsCountCharactersNotBytes) {
  TDataPacket pelmo = Pelmo();
  struct Case {
    std::string NroCont;  // 2 bytes for every accented letter
    bool Accepted;
  };
  // The first value has 12 characters but 24 bytes and fits, and the second has 13 characters and
  // does not. The third mixes both kinds of letters: 11 characters in 13 bytes.
  const std::vector<Case> cases = {{"ÁÉÍÓÚÑáéíóúñ", true}, {"ÁÉÍÓÚÑáéíóúñü", false}, {"Ñandú-00001", true}};
  // Starts well above the fixture's record numbers, so that no insert fails because of a duplicate
  // key.
  int rmt = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.NroCont);
    TDeltaRecord ins = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
    for (TDeltaField& f : ins.Fields) {
      if (f.Name == "RMT_DIST") f.NewValue = rmt;
      if (f.Name == "NRO_CONT") f.NewValue = c.NroCont;
    }
    std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({ins});
    // The number is increased only after it has been used in both the insert and this key, so each
    // case looks for its own record.
    const TParamValues key = {P("R", TFieldType::ftInteger, rmt++)};
    if (c.Accepted) {
      // The message is read only when the check fails, and in that case the list has at least one
      // entry.
      EXPECT_TRUE(errors.empty()) << errors[0].Message;
      EXPECT_EQ(Raw->Query("SELECT NRO_CONT FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = :R", key).Rows.at(0).at(0),
                Variant(c.NroCont));  // whole, not cut
    } else {
      // Must be an ASSERT, because the next line reads the first entry.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].Message, "El valor del campo NRO_CONT excede 12 caracteres");
      // A refused text must not be stored in a shortened form either.
      EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = :R", key), 0);
    }
  }
}

TEST_F(AppServerTest, NullOldValuesMatchNullColumns) {
  TDataPacket pelmo = Pelmo();  // row 2 has null slots and null FEC_INIC
  TDeltaRecord upd = RecordOf(pelmo, 2, TUpdateKind::ukModify);
  // The slot was null before, so the old value sent to the server is null too.
  Set(upd, "VAL_CAM1", "3");
  // In SQL a comparison with = NULL is never true. If the server wrote it that way, this update
  // would find no row and be reported as changed by another user.
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({upd}).empty());
  EXPECT_EQ(Raw->Query("SELECT VAL_CAM1 FROM NM_PELMO WHERE COD_EMPR = 2").Rows[0][0], Variant("3"));
}

TEST_F(AppServerTest, BadChangesAreRefusedWithAClearMessageAndChangeNothing) {
  TDataPacket pelmo = Pelmo();
  struct Case {
    const char* Field;
    Variant Value;
    const char* Message;
  };
  // Covers a duplicate key, a missing required value, a text of 14 characters in a field of 12, a
  // number outside the smallint range, and a word where a number belongs.
  const std::vector<Case> cases = {
      {"RMT_DIST", 1, "Ya existe un registro con la misma llave (COD_EMPR, RMT_DIST, FEC_HIST) en NM_PELMO"},
      {"FEC_HIST", Variant::Null(), "Falta el valor obligatorio del campo FEC_HIST en NM_PELMO"},
      {"NRO_CONT", "C-0123456789AB", "El valor del campo NRO_CONT excede 12 caracteres"},
      {"COD_CONT", 40000, "no es un entero entre -32768 y 32767"},
      {"POR_DIST", "mucho", "no es un número"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    TDeltaRecord ins = RecordOf(pelmo, 0, TUpdateKind::ukInsert);  // a copy of record 1...
    for (TDeltaField& f : ins.Fields) {
      if (f.Name == "RMT_DIST") f.NewValue = 9;  // ...under a new number
      // Has to come after the assignment of 9. In the duplicate key case both conditions hold for
      // RMT_DIST, and the last one must win to bring back number 1.
      if (f.Name == c.Field) f.NewValue = c.Value;
    }
    std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({ins});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Index, 0);
    // Only the telling part is compared, since some messages also contain the value.
    EXPECT_NE(errors[0].Message.find(c.Message), std::string::npos) << errors[0].Message;
  }
  // Names from the client never reach the SQL unchecked.
  for (const char* name : {"NO_EXISTE", "POR_DIST\" = 0 --"}) {
    TDeltaRecord upd = RecordOf(pelmo, 0, TUpdateKind::ukModify);
    // Adds a field the table does not have. The second name contains a quote and a comment mark,
    // which would alter the statement if it were pasted in; the server must look the name up among
    // the table's columns instead.
    upd.Fields.push_back({name, TFieldType::ftFloat, DefaultProviderFlags, Variant(1.0), Variant(0.0), true});
    std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({upd});
    ASSERT_EQ(errors.size(), 1u);
    // The name is repeated exactly as it was sent.
    EXPECT_EQ(errors[0].Message, std::string("El campo ") + name + " no existe en la tabla NM_PELMO");
  }
  // An update without where-columns would touch every row.
  TDeltaRecord blind;
  blind.Kind = TUpdateKind::ukModify;
  // The field is marked for the SET part only, so no column is left to identify the row.
  blind.Fields.push_back({"POR_DIST", TFieldType::ftFloat, pfInUpdate, Variant(60.0), Variant(1.0), true});
  // One error is required; its wording is not fixed here.
  ASSERT_EQ(Server->Provider("DtsPNmPelmo").ApplyUpdates({blind}).size(), 1u);

  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO"), 3);
  // Still the original value, so neither the unknown fields nor the update without conditions
  // changed it.
  EXPECT_EQ(PorDist(1, 1), 60.0);
  EXPECT_EQ(PorDist(2, 1), 100.0);
  // Read-only providers refuse every record.
  EXPECT_EQ(Server->Provider("DtsPNmNccon").ApplyUpdates({RecordOf(pelmo, 0, TUpdateKind::ukDelete)}).size(), 1u);
  // The delete sent through the read-only provider had a valid record, yet nothing was removed.
  EXPECT_EQ(Count(*Raw, "SELECT count(*) FROM NM_PELMO"), 3);
}

// ---- login and connection -----------------------------------------------------------------

TEST(PelmoServerLogin, ChecksUserAndPasswordBeforeAnythingIsRead) {
  TFixtureDb db;
  RegisterPelmoServer();
  // The new server is not kept, so a successful login would close again at once. Only the error
  // matters here.
  auto connect = [&](TLoginInfo login) { TServerRegistry::Create(kFixtureGuid, kPelmoServerName, login); };
  for (const auto& [user, password] :
       std::vector<std::pair<std::string, std::string>>{{kFixtureUser, "clave equivocada"},
                                                        {kFixtureUser, ""},
                                                        {"NADIE", kFixturePassword},
                                                        {"", kFixturePassword}}) {
    const std::string msg = ErrorOf([&] { connect(db.Login(user, password)); });
    // The same sentence for a wrong password and an unknown user, so the answer does not reveal
    // which codes exist.
    EXPECT_EQ(msg, "Usuario o contraseña no válidos") << user;
  }
  // The user code is found whatever its case; the server answers it as stored.
  std::unique_ptr<TAppServer> server = TServerRegistry::Create(kFixtureGuid, kPelmoServerName, db.Login("prueba"));
  // The type comes from the user's row and not from the login data.
  EXPECT_EQ(server->UserType(), kFixtureUserType);
  // The order is part of the expectation, since vectors are compared element by element.
  EXPECT_EQ(server->CompaniesOfUser(), (std::vector<int>{1, 2}));
  // Returns the code as stored although the login used lower case.
  EXPECT_EQ(dynamic_cast<TPelmoServer&>(*server).UserCode(), kFixtureUser);
  // The company list shows only the user's companies.
  TDataPacket list = server->Provider("DtsPGnEmpreLista").Open("", {});
  ASSERT_EQ(list.Rows.size(), 2u);
  EXPECT_EQ(list.Rows[1][0], Variant(2));
  // The file keeps only the hash.
  std::ifstream in(db.Path, std::ios::binary);
  // The file is read in binary to the end. The extra parentheses around the first iterator are
  // needed, as without them the line would declare a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find(kFixturePassword), std::string::npos);
}

TEST(PelmoServerLogin, AnUnknownUserTakesAsLongAsAWrongPassword) {
  TFixtureDb db;
  // This user's hash is made by HashPassword with its default cost, and the real password is never
  // used to log in.
  AddUser(*db.OpenRaw(), "REAL", "Con el costo de la instalación", HashPassword("la de verdad"), "U", {1});
  RegisterPelmoServer();
  // Measures one failed login and also checks its message, so that both users are known to have
  // failed in the same way.
  auto timed = [&](const std::string& user) {
    const auto start = std::chrono::steady_clock::now();
    // Opening the database is part of the measured time for both users, so it does not favour
    // either.
    EXPECT_EQ(ErrorOf([&] { TServerRegistry::Create(kFixtureGuid, kPelmoServerName, db.Login(user, "equivocada")); }),
              "Usuario o contraseña no válidos");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Large starting values, so the first measurement always replaces them.
  double known = 1e9, unknown = 1e9;
  for (int i = 0; i < 3; ++i) {  // the fastest of three: a busy machine only adds time
    known = std::min(known, timed("REAL"));
    unknown = std::min(unknown, timed("NADIE"));
  }
  // Half of the known time is allowed for variation. If a wrong password takes 0.2 s, an unknown
  // user must take more than 0.1 s; a server that skipped the hash for unknown users would answer
  // much sooner.
  EXPECT_GT(unknown, known * 0.5) << "unknown " << unknown << " s, known " << known << " s";
}

TEST(PelmoServerLogin, RefusesDatabasesThatAreMissingOrNotDatabases) {
  TFixtureDb db;
  RegisterPelmoServer();
  // Uses a correct user and password every time, so a failure can only be due to the path or the
  // protocol.
  auto connect = [&](const std::string& path, const std::string& protocol = "sqlite") {
    return ErrorOf([&] {
      TServerRegistry::Create(kFixtureGuid, kPelmoServerName,
                              TLoginInfo{protocol, "", path, kFixtureUser, kFixturePassword});
    });
  };
  // The path is inside the fixture's folder, where no such file exists. SQLite can create missing
  // files when opening, so the next check confirms that it did not.
  const std::string missing = db.Dir + "/no-existe.db";
  EXPECT_EQ(connect(missing), "No existe la base de datos \"" + missing + "\"");
  EXPECT_FALSE(std::filesystem::exists(missing));  // never created on the way

  const std::string text = db.Dir + "/notas.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // connection is tried.
  std::ofstream(text) << "esto no es una base de datos, pero es lo bastante largo para tener una cabecera falsa\n";
  EXPECT_EQ(connect(text), "El archivo \"" + text + "\" no es una base de datos SQLite");

  // An empty file would be a valid empty database: it is refused, not filled.
  const std::string empty = db.Dir + "/vacia.db";
  // Creates a file of zero bytes, which SQLite itself accepts as a new database.
  std::ofstream(empty).close();
  EXPECT_NE(connect(empty).find("no tiene la tabla NM_PELMO"), std::string::npos);
  // The size shows that the attempt did not write a header or any table.
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  // The path is valid here, so the protocol is what gets refused.
  EXPECT_NE(connect(db.Path, "oracle").find("Protocolo de conexión no soportado: \"oracle\""), std::string::npos);
  EXPECT_NE(connect("").find("no indica el archivo"), std::string::npos);
  EXPECT_EQ(connect(db.Path, ""), "(sin error)");  // an empty protocol is sqlite
}

// ---- late-bound call ----------------------------------------------------------------------

TEST_F(AppServerTest, BuscarPathProgramaArregloAnswersPathsInKeyOrderByReference) {
  // The five arguments are passed by reference. The first is an array holding one quoted,
  // comma-separated list of keys; positions 2 and 3 go in with placeholder values and are
  // overwritten, and position 4 receives the result.
  std::vector<Variant> args = {VarArrayOf({Variant("\"VBiEmple\",\"VNmContr\",\"VGnTerce\",\"VNmNccon\"")}),
                               Variant(std::string(kFixtureUser) + " " + kFixturePassword + " 1A"), Variant("X"),
                               Variant("prueba"), Variant()};
  Server->Invoke("BuscarPathProgramaArreglo", args);
  ASSERT_TRUE(args[4].IsArray());
  // The result mirrors the request: an array with a single comma-separated text.
  ASSERT_EQ(args[4].ArrayLength(), 1);
  TStringList paths;
  // Splits the text in the same way as the client, so quoting is tested as well.
  paths.SetCommaText(args[4][0].AsString());
  ASSERT_EQ(paths.Count(), 4);
  EXPECT_EQ(paths[0], "/opt/prog/VBiEmple.odvl");
  // Compared with a fixture constant, as this path has a form of its own.
  EXPECT_EQ(paths[1], kFixtureContractsPath);
  EXPECT_EQ(paths[2], "/opt/prog/VGnTerce.odvl");
  EXPECT_EQ(paths[3], "/opt/prog/VNmNccon.odvl");
  // The X that was sent has been replaced by the user's type, and below it the lower-case code by
  // the stored one.
  EXPECT_EQ(args[2], Variant(kFixtureUserType));
  EXPECT_EQ(args[3], Variant(kFixtureUser));

  // An unknown key keeps its place, so the paths after it stay with their captions.
  std::vector<Variant> some = {VarArrayOf({Variant("\"VNoHay\",\"VNmNccon\"")}), Variant(""), Variant(""), Variant(""),
                               Variant()};
  // The method name is written in lower case to show that late-bound names ignore case.
  Server->Invoke("buscarpathprogramaarreglo", some);
  paths.SetCommaText(some[4][0].AsString());
  // Two keys give two entries even though one is unknown. Leaving it out would shift the second
  // path to the first caption.
  ASSERT_EQ(paths.Count(), 2);
  EXPECT_EQ(paths[0], "");
  EXPECT_EQ(paths[1], "/opt/prog/VNmNccon.odvl");

  std::vector<Variant> few = {Variant("x")};
  // One argument where five are expected is refused before the method can read beyond the list.
  EXPECT_NE(ErrorOf([&] { Server->Invoke("BuscarPathProgramaArreglo", few); }).find("espera 5 argumentos"),
            std::string::npos);
  // The arguments are valid, so the unknown method name alone causes the error.
  EXPECT_EQ(ErrorOf([&] { Server->Invoke("BorrarTodo", args); }),
            "El servidor VNmPelmo.VNmPelmoDmr no tiene el método \"BorrarTodo\"");
}

// ---- demo database ------------------------------------------------------------------------

TEST(DemoDatabase, AnEarlierSchemaIsSetAsideAndCreatedAnewNeverChangedInPlace) {
  TFixtureDb scratch;  // only for its folder
  const std::string path = scratch.Dir + "/demo.db";
  TDemoOptions demo;
  demo.Password = "demo1234";
  demo.PelmoRecords = 10;
  // The return value is the message for the user: the first call finds no file and reports that it
  // created one.
  EXPECT_EQ(RenewDemoDatabase(path, demo), "Base de datos de demostración creada: " + path);
  EXPECT_EQ(RenewDemoDatabase(path, demo), "");  // of this schema: left as it is
  // Removed so that an older database can be built under the same path.
  std::filesystem::remove(path);

  {  // the earlier schema: the tables without their type guards
    // The inner block closes this connection before the file is renewed, so it is not open while
    // being set aside.
    auto old = TSqliteDatabase::CreateNew(path);
    // Runs the table definitions only. Without guards and version mark the file reports version 0,
    // and the text in the numeric POR_DIST column below is accepted.
    old->ExecScript(kPelmoSchemaSql);
    old->Execute("INSERT INTO NM_PELMO (COD_EMPR, RMT_DIST, FEC_HIST, POR_DIST) VALUES (1, 1, '2024-01-01', 'mucho')");
  }
  const std::string msg = RenewDemoDatabase(path, demo);
  // The message has to state both versions, the one found and the current one.
  EXPECT_NE(msg.find("era de un esquema anterior (versión 0; la actual es la 1)"), std::string::npos) << msg;
  EXPECT_NE(msg.find("se guardó como \"" + path + ".anterior\" y se creó de nuevo"), std::string::npos) << msg;
  auto kept = TSqliteDatabase::OpenExisting(path + ".anterior");
  // The odd value is still there, which proves that the old file was moved and not converted.
  EXPECT_EQ(kept->Query("SELECT POR_DIST FROM NM_PELMO").Rows.at(0).at(0), Variant("mucho"));
  auto renewed = TSqliteDatabase::OpenExisting(path);
  EXPECT_EQ(SchemaVersion(*renewed), kPelmoSchemaVersion);
  // Equal to the PelmoRecords option set above, so the new file was filled as requested.
  EXPECT_EQ(Count(*renewed, "SELECT count(*) FROM NM_PELMO"), 10);
  // Not a database of this module: refused, untouched.
  const std::string other = scratch.Dir + "/otra.db";
  // The connection is a temporary and closes at the end of the statement, before the file is
  // examined.
  TSqliteDatabase::CreateNew(other)->ExecScript("CREATE TABLE X (A INTEGER)");
  EXPECT_NE(ErrorOf([&] { RenewDemoDatabase(other, demo); }).find("no es una base de datos de este módulo"),
            std::string::npos);
  // A refusal must happen before anything is renamed.
  EXPECT_FALSE(std::filesystem::exists(other + ".anterior"));
}

TEST(DemoDatabase, BuildsTheDataSetItClaims) {
  TFixtureDb scratch;  // only for its folder
  const std::string path = scratch.Dir + "/demo.db";
  TDemoOptions demo;
  demo.Password = "demo1234";
  // Without options there is no password, and the call is refused. It leaves no file behind
  // either, or the next call would fail because the path already exists.
  EXPECT_NE(ErrorOf([&] { CreateDemoDatabase(path); }).find("contraseña"), std::string::npos);
  CreateDemoDatabase(path, demo);
  // An existing file is never overwritten, even with valid options.
  EXPECT_NE(ErrorOf([&] { CreateDemoDatabase(path, demo); }).find("ya existe"), std::string::npos);

  RegisterPelmoServer();
  // Logs in with the password given in the options, so the demo user is tested along with the
  // data.
  std::unique_ptr<TAppServer> server =
      TServerRegistry::Create(kFixtureGuid, kPelmoServerName, TLoginInfo{"sqlite", "", path, "DEMO", "demo1234"});
  EXPECT_EQ(server->UserType(), "A");
  EXPECT_EQ(server->CompaniesOfUser(), (std::vector<int>{1, 2, 3}));
  // From here on the data is read through the server's own connection.
  TSqliteDatabase& db = dynamic_cast<TPelmoServer&>(*server).Database();

  // The default number of records, because PelmoRecords is not set in this test.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM NM_PELMO"), 300);
  // The picture is a BLOB, and SQLite never treats a BLOB and a text as equal. Without the CAST
  // the count would be 0 even with correct data.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM GN_EMPRE WHERE substr(BMP_REPO, 1, 2) = CAST('BM' AS BLOB)"), 3);
  // A code with the ten kinds, a code without slots, types C, P and none.
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT COD_CAMP) FROM NM_NCCDI WHERE COD_EMPR = 1 AND COD_CONT = 10"), 10);
  // Counts the codes that have no slot at all, over all companies.
  EXPECT_EQ(Count(db,
                  "SELECT count(*) FROM NM_NCCON c WHERE NOT EXISTS (SELECT 1 FROM NM_NCCDI d WHERE d.COD_EMPR = "
                  "c.COD_EMPR AND d.COD_CONT = c.COD_CONT)"),
            3);
  // COUNT(DISTINCT) skips nulls, so coalesce turns a missing type into a dash and lets it count as
  // the third kind.
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT coalesce(TIP_CONT, '-')) FROM NM_NCCON"), 3);
  // The demo needs people with two contracts, because the contract number is then required to tell
  // their records apart.
  EXPECT_GT(
      Count(db, "SELECT count(*) FROM (SELECT COD_EMPL FROM NM_CONTR GROUP BY COD_EMPR, COD_EMPL HAVING count(*) = 2)"),
      0);
  // For these tables it is enough that they are not empty; the table name in the output shows
  // which one failed.
  for (const char* table : {"NM_PREIN", "GN_TERCE", "NM_TNOMI", "NM_GPROT", "GN_CCOST", "NM_GACON", "NM_UNEST",
                            "GN_ARBOL", "GN_NIVEL", "GN_ANIVE", "NM_NCDIS", "NM_PARIC"})
    EXPECT_GT(Count(db, std::string("SELECT count(*) FROM ") + table), 0) << table;
  // Counts the kinds of tree that have at least one node below a root.
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT TAR_CODI) FROM IC_ARBOL WHERE ARB_PADR IS NOT NULL"), 3);
  // Every accounting code and both kinds of person appear in the history.
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT COD_CONT) FROM NM_PELMO"), 7);
  EXPECT_EQ(Count(db, "SELECT count(DISTINCT TIP_TERC) FROM NM_PELMO"), 2);
  // History dates are days: no time of day, so the record view shows them whole.
  EXPECT_EQ(Count(db, "SELECT count(*) FROM NM_PELMO WHERE substr(FEC_HIST, 12) <> '00:00:00.000'"), 0);
  // The current proportions of a person and code never pass 100.
  EXPECT_EQ(Count(db,
                  "SELECT count(*) FROM (SELECT sum(POR_DIST) s FROM NM_NCDIS GROUP BY COD_EMPR, COD_CONT, COD_EMPL, "
                  "NRO_CONT) WHERE s > 100.001"),
            0);
  // Every filled slot value names a row of its kind's table.
  const std::vector<std::pair<const char*, const char*>> kinds = {
      {"COD_TNOM", "SELECT 1 FROM NM_TNOMI t WHERE t.COD_EMPR = v.COD_EMPR AND t.COD_TNOM = v.VAL"},
      {"COD_GPRO", "SELECT 1 FROM NM_GPROT t WHERE t.COD_EMPR = v.COD_EMPR AND t.COD_GPRO = v.VAL"},
      {"COD_CCOS", "SELECT 1 FROM GN_CCOST t WHERE t.COD_EMPR = v.COD_EMPR AND t.COD_CCOS = v.VAL"},
      {"COD_GAST", "SELECT 1 FROM NM_GACON t WHERE t.COD_EMPR = v.COD_EMPR AND t.COD_GAST = v.VAL"},
      {"RMT_NIVE", "SELECT 1 FROM GN_ANIVE t WHERE t.COD_EMPR = v.COD_EMPR AND t.RMT_ANIV = v.VAL"},
      {"TIP_MANO", "SELECT 1 WHERE v.VAL IN ('A', 'V', 'D', 'I')"},
      {"COD_UNID", "SELECT 1 FROM NM_UNEST t WHERE t.COD_EMPR = v.COD_EMPR AND t.COD_UNES = v.VAL"},
      {"ARB_SUCU", "SELECT 1 FROM IC_ARBOL t WHERE t.EMP_CODI = v.COD_EMPR AND t.TAR_CODI = 2 AND t.ARB_CODI = v.VAL"},
      {"ARB_AREA", "SELECT 1 FROM IC_ARBOL t WHERE t.EMP_CODI = v.COD_EMPR AND t.TAR_CODI = 1 AND t.ARB_CODI = v.VAL"},
      {"ARB_PROY", "SELECT 1 FROM IC_ARBOL t WHERE t.EMP_CODI = v.COD_EMPR AND t.TAR_CODI = 4 AND t.ARB_CODI = v.VAL"},
  };
  // Turns the ten value columns of a record into ten rows with a position and a value, so that one
  // query can check every slot. The position in SEC is what links a value to its kind in NM_NCCDI.
  const std::string slots =
      "WITH v(COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, SEC, VAL) AS ("
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 1, VAL_CAM1 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 2, VAL_CAM2 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 3, VAL_CAM3 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 4, VAL_CAM4 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 5, VAL_CAM5 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 6, VAL_CAM6 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 7, VAL_CAM7 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 8, VAL_CAM8 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 9, VAL_CAM9 FROM NM_PELMO UNION ALL"
      " SELECT COD_EMPR, RMT_DIST, FEC_HIST, COD_CONT, 10, VAL_CA10 FROM NM_PELMO) ";
  int64_t checked = 0;
  // Each pass takes one kind and the query that proves that a value of this kind exists. Those
  // queries refer to the current row as v, so they work only inside the statement built here.
  for (const auto& [kind, exists] : kinds) {
    // Keeps only values whose position is assigned to this kind for the record's company and code.
    // It must end in a WHERE clause, since a further condition is appended below.
    const std::string from =
        slots +
        "SELECT count(*) FROM v JOIN NM_NCCDI d ON d.COD_EMPR = v.COD_EMPR AND d.COD_CONT = v.COD_CONT"
        " AND d.SEC_CAMP = v.SEC AND d.COD_CAMP = :K"
        " WHERE v.VAL IS NOT NULL";
    const TParamValues k = {P("K", TFieldType::ftString, kind)};
    const int64_t filled = Count(db, from, k);
    // Without any filled value the next check would pass without testing anything.
    EXPECT_GT(filled, 0) << kind;
    // Counts the values that lack a matching row; a single unknown code is enough to fail.
    EXPECT_EQ(Count(db, from + " AND NOT EXISTS (" + exists + ")", k), 0) << kind;
    // Adds up the values that were matched to a slot, for the comparison after the loop.
    checked += filled;
  }
  // Counts all filled values, whether or not they belong to a slot. With three slots defined and a
  // value in position 4, this total would be one higher than the sum.
  EXPECT_EQ(Count(db, slots + "SELECT count(*) FROM v WHERE VAL IS NOT NULL"), checked);  // no value outside a slot

  std::vector<Variant> args = {VarArrayOf({Variant("\"VBiEmple\",\"VNmContr\",\"VGnTerce\",\"VNmNccon\"")}),
                               Variant(""), Variant(""), Variant(""), Variant()};
  // Checks that the demo contains the program paths the client asks for.
  server->Invoke("BuscarPathProgramaArreglo", args);
  TStringList paths;
  paths.SetCommaText(args[4][0].AsString());
  ASSERT_EQ(paths.Count(), 4);
  // An unknown key would give an empty entry, so each of the four programs must be registered.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(paths[i].empty()) << i;

  // The same seed gives the same rows.
  const std::string again = scratch.Dir + "/demo2.db";
  // Uses the same options for a second file, so any difference would come from the generator.
  CreateDemoDatabase(again, demo);
  // Joins the records into one text in a fixed order. A null slot is replaced by an empty text,
  // because joining with null gives null and the record would then drop out of the comparison.
  const std::string dump =
      "SELECT group_concat(RMT_DIST || '|' || FEC_HIST || '|' || POR_DIST || '|' || coalesce(VAL_CAM1, ''), ';')"
      " FROM (SELECT * FROM NM_PELMO ORDER BY COD_EMPR, RMT_DIST, FEC_HIST)";
  EXPECT_EQ(db.Query(dump).Rows[0][0], TSqliteDatabase::OpenExisting(again)->Query(dump).Rows[0][0]);
}

}  // namespace
