// The application server's behaviour, the same cases on SQLite and on PostgreSQL: providers,
// typed columns, read-only refusals, resolving, conflicts, company rights, login and the
// program paths. PostgreSQL's own guards (row-level security, time limit, lost connection)
// follow.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "appserver/DemoData.h"
#include "appserver/PgProviders.h"
#include "backend_fixture.h"
#include "delta_helpers.h"
#include "rtl/Classes.h"

namespace {

// Runs f and hands back the message of the EDatabaseError it throws, so tests can compare the text
// itself. A call that completes yields "(sin error)", which matches none of the expected messages
// and shows up readably in the failure. An exception of an unrelated type passes through and fails
// the test.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "(sin error)";
}

TParamValue P(const std::string& name, TFieldType type, Variant v) { return {name, type, std::move(v)}; }

// Gives the position of the first column whose name matches by SameText, or -1 when there is none.
// Column and Cell turn the -1 into a test failure.
int ColumnIndex(const TDataPacket& p, const std::string& name) {
  for (size_t i = 0; i < p.Columns.size(); ++i)
    if (SameText(p.Columns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

// Returns a reference into p, so the packet must outlive its use. A missing column is recorded as
// a non-fatal failure and column 0 stands in for it, because a reference has to be returned; a
// packet without columns makes at() throw.
const TColumnDef& Column(const TDataPacket& p, const std::string& name) {
  const int c = ColumnIndex(p, name);
  EXPECT_GE(c, 0) << name;
  return p.Columns.at(static_cast<size_t>(c < 0 ? 0 : c));
}

const Variant& Cell(const TDataPacket& p, size_t row, const std::string& col) {
  const int c = ColumnIndex(p, col);
  EXPECT_GE(c, 0) << col;
  return p.Rows.at(row).at(static_cast<size_t>(c < 0 ? 0 : c));
}

// Runs each case against a database of its own, built for the backend given as the test's
// parameter, with a server already logged in as the fixture's default user. Cases act through the
// server and check the outcome through Db's owner queries, so a change that the server only claims
// to have made is noticed.
class BackendTest : public ::testing::TestWithParam<TBackend> {
protected:
  // Must stay declared before Server. Members are built in this order and destroyed in reverse, so
  // the server's connection closes before its database is removed.
  std::unique_ptr<TBackendDb> Db = MakeBackendDb(GetParam());
  std::unique_ptr<TAppServer> Server = Db->Connect();

  bool OnPostgres() const { return GetParam() == TBackend::Postgres; }
  TDataPacket Open(const std::string& provider, const std::string& text, const TParamValues& params = {}) {
    return Server->Provider(provider).Open(text, params);
  }
  // Puts a new value in a record made for an insert, leaving the Changed flag as it is. The name
  // has to match exactly, case included; a name that is not in the record changes nothing.
  static void SetInsert(TDeltaRecord& rec, const std::string& name, Variant v) {
    for (TDeltaField& f : rec.Fields)
      if (f.Name == name) f.NewValue = v;
  }
  // The fixed order lets tests speak of rows by index. In the untouched fixture row 0 is company
  // 1, RMT_DIST 1 with POR_DIST 60; row 1 is company 1, RMT_DIST 2 with 15.5; row 2 is company 2,
  // RMT_DIST 1.
  TDataPacket Pelmo(TAppServer& server) {
    return server.Provider("DtsPNmPelmo").Open("SELECT * FROM NM_PELMO ORDER BY COD_EMPR, RMT_DIST", {});
  }
  // Reads through the owner's connection and not through Server, so it sees what was really
  // stored, whatever the rights of the user under test. It throws from at() when the row does not
  // exist.
  double PorDist(int empr, int rmt) {
    return Db->AdminQuery("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R",
                          {P("E", TFieldType::ftInteger, empr), P("R", TFieldType::ftInteger, rmt)})
        .Rows.at(0)
        .at(0)
        .AsFloat();
  }
};

// Each TEST_P runs once per backend. The lambda makes the suffix "sqlite" or "postgresql" in place
// of an index, so one backend can be picked with a test filter; such names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ambos, BackendTest, ::testing::Values(TBackend::Sqlite, TBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// ---- reading ------------------------------------------------------------------------------

TEST_P(BackendTest, ProvidersAnswerTheirQueriesWithParametersByNameAndTypedColumns) {
  // The second parameter is sent as "pcodcont" while the text says :PCODCONT: names are matched
  // without regard to case.
  TDataPacket nccon = Open("DtsPNmNccon",
                           CommandText({"SELECT NOM_CONT, TIP_CONT FROM NM_NCCON",
                                        "WHERE COD_EMPR = :PCODEMPR AND COD_CONT = :PCODCONT"}),
                           {P("PCODEMPR", TFieldType::ftSmallint, 1), P("pcodcont", TFieldType::ftSmallint, 20)});
  ASSERT_EQ(nccon.Rows.size(), 1u);
  EXPECT_EQ(Cell(nccon, 0, "NOM_CONT"), Variant("Aportes"));

  // With an empty text the provider runs its own query, which takes the company from PSM_COD_EMPR.
  TDataPacket empresa = Open("DtsGnEmpre", "", {P("PSM_COD_EMPR", TFieldType::ftSmallint, 1)});
  ASSERT_EQ(empresa.Rows.size(), 1u);
  EXPECT_EQ(Cell(empresa, 0, "NOM_EMPR"), Variant("Empresa Uno S.A."));
  // The length 8 is given because the image has a zero byte after "BM"; built from the literal
  // alone, the string would stop at two bytes. The match shows that the blob is read whole, past
  // its zero.
  EXPECT_EQ(Cell(empresa, 0, "BMP_REPO").AsBlob().Bytes, std::string("BM\x00\x01logo", 8));
  EXPECT_EQ(Column(empresa, "BMP_REPO").DataType, TFieldType::ftBlob);
  EXPECT_EQ(Cell(empresa, 0, "NIT_EMPR"), Variant(800100200.0));

  // The lists of the login come for the connection's user, whatever the client sends.
  TDataPacket list = Open("DtsPGnEmpreLista", "SELECT * FROM GN_EMPRE");
  ASSERT_EQ(list.Rows.size(), 2u);
  EXPECT_EQ(list.Rows[1][0], Variant(2));
  TDataPacket uempr = Open("DtsPGnUempr", "");
  ASSERT_EQ(uempr.Rows.size(), 2u);
  EXPECT_EQ(Cell(uempr, 0, "COD_USUA"), Variant(kFixtureUser));
  // DtsPError answers for GN_ERROR here, while the same table is refused when it is asked for
  // through DtsPTemporal, as a later test checks. The right to read it goes with the provider.
  TDataPacket errors = Open("DtsPError", "SELECT * FROM GN_ERROR");
  ASSERT_EQ(errors.Rows.size(), 1u);
  EXPECT_EQ(Cell(errors, 0, "DES_ERRO"), Variant("Error de prueba"));

  TDataPacket pelmo = Pelmo(*Server);
  struct Col {
    const char* Name;
    TFieldType Type;
    int Size;
  };
  // A Size of 0 in this list means that the size is not compared. The declared types must come out
  // alike on both backends, since clients build their fields from them.
  for (const Col& c : {Col{"COD_EMPR", TFieldType::ftSmallint, 0}, Col{"RMT_DIST", TFieldType::ftInteger, 0},
                       Col{"NRO_CONT", TFieldType::ftString, 12}, Col{"VAL_CAM1", TFieldType::ftString, 20},
                       Col{"FEC_HIST", TFieldType::ftDateTime, 0}, Col{"POR_DIST", TFieldType::ftFloat, 0},
                       Col{"COD_EMPL", TFieldType::ftFloat, 0}}) {
    EXPECT_EQ(Column(pelmo, c.Name).DataType, c.Type) << c.Name;
    if (c.Size) {
      EXPECT_EQ(Column(pelmo, c.Name).Size, c.Size) << c.Name;
    }
  }
  ASSERT_EQ(pelmo.Rows.size(), 3u);
  // The time ends in .999 so that rounding shows: a value rounded to the second would read
  // 18:00:01.
  EXPECT_EQ(DateTimeToISO(Cell(pelmo, 1, "FEC_HIST").AsDateTime()), "2024-04-30 18:00:00.999");
  EXPECT_EQ(Cell(pelmo, 1, "POR_DIST"), Variant(15.5));

  // A date-time as read finds its row; one millisecond off finds nothing.
  const std::string byDate = "SELECT RMT_DIST FROM NM_PELMO WHERE COD_EMPR = 1 AND FEC_HIST = :F";
  // The value goes back as a parameter just as it was read, so storing, reading and binding must
  // agree to the millisecond. A TDateTime counts days, and a day has 86400000 milliseconds, so the
  // subtraction below moves it by exactly one of them.
  const Variant read = Cell(pelmo, 1, "FEC_HIST");
  EXPECT_EQ(Open("DtsPTemporal", byDate, {P("F", TFieldType::ftDateTime, read)}).Rows.size(), 1u);
  const TDateTime off(read.AsDateTime().Val - 1.0 / 86400000.0);
  EXPECT_TRUE(Open("DtsPTemporal", byDate, {P("F", TFieldType::ftDateTime, off)}).Rows.empty());
  // A text that is no number, for a numeric parameter, finds no row.
  EXPECT_TRUE(Open("DtsPNmNccon", "SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1 AND COD_CONT = :C",
                   {P("C", TFieldType::ftString, "diez")})
                  .Rows.empty());
  // Blanks, comments and a final semicolon are still one statement.
  EXPECT_EQ(Open("DtsPTemporal", "-- total\r\nSELECT count(*) AS N FROM NM_PELMO; \r\n -- fin\r\n").Rows[0][0],
            Variant(3));
}

TEST_P(BackendTest, BadReadsNameWhatIsWrong) {
  const std::string nccon =
      CommandText({"SELECT NOM_CONT FROM NM_NCCON", "WHERE COD_EMPR = :PCODEMPR AND COD_CONT = :PCODCONT"});
  // Two markers and one value: the error names the marker left without a value instead of binding
  // null, which would quietly find no row.
  EXPECT_EQ(ErrorOf([&] { Open("DtsPNmNccon", nccon, {P("PCODEMPR", TFieldType::ftSmallint, 1)}); }),
            "DtsPNmNccon: Falta el valor del parámetro PCODCONT");
  EXPECT_EQ(ErrorOf([&] { Server->Provider("DtsPNoExiste"); }),
            "El servidor VNmPelmo.VNmPelmoDmr no tiene el proveedor \"DtsPNoExiste\"");
  // DtsPTemporal has no query of its own to fall back on, and a text of blanks and line ends
  // counts as no text.
  EXPECT_NE(ErrorOf([&] { Open("DtsPTemporal", "  \r\n"); }).find("no recibió el texto"), std::string::npos);
  EXPECT_NE(ErrorOf([&] {
              Open("DtsPTemporal", "SELECT RMT_DIST FROM NM_PELMO WHERE RMT_DIST = :A",
                   {P("A", TFieldType::ftInteger, VarArrayOf({1, 2}))});
            }).find("no admite un arreglo"),
            std::string::npos);
  // Each engine words an unknown column in its own way, so only the provider's prefix and the
  // column name are compared. The name is looked for in upper case because PostgreSQL folds
  // unquoted names to lower case.
  const std::string bad = ErrorOf([&] { Open("DtsPTemporal", "SELECT NO_EXISTE FROM NM_PELMO"); });
  EXPECT_EQ(bad.rfind("DtsPTemporal: ", 0), 0u) << bad;
  EXPECT_NE(UpperCase(bad).find("NO_EXISTE"), std::string::npos) << bad;
  // After an error the connection serves the next read.
  EXPECT_EQ(Open("DtsPTemporal", "SELECT count(*) AS N FROM NM_PELMO").Rows[0][0], Variant(3));
}

TEST_P(BackendTest, CommandTextReadsOnlyTheModulesTablesAndChangesNothing) {
  const int64_t before = Db->Count("SELECT count(*) FROM NM_PELMO");
  struct Case {
    const char* Sql;
    const char* Refusal;  // the message after "DtsPTemporal: "; nullptr: either read-only refusal
  };
  // The first ten texts change something, control transactions or hold more than one statement.
  // They accept either refusal because a text such as "SELECT 1; DELETE FROM NM_PELMO" is wrong on
  // both counts. The others are plain reads of tables closed to this provider, also when the table
  // is named only in a subquery.
  const std::vector<Case> cases = {
      {"INSERT INTO NM_PELMO (COD_EMPR, RMT_DIST, FEC_HIST) VALUES (1, 9, '2024-01-01')", nullptr},
      {"UPDATE NM_PELMO SET POR_DIST = 0", nullptr},
      {"DELETE FROM NM_PELMO", nullptr},
      {"DROP TABLE NM_PELMO", nullptr},
      {"CREATE TABLE X (A INTEGER)", nullptr},
      {"SELECT 1; DELETE FROM NM_PELMO", nullptr},
      {"SELECT 1;\r\nSELECT 2", nullptr},
      {"EXPLAIN DELETE FROM NM_PELMO", nullptr},
      {"BEGIN", nullptr},
      {"WITH X AS (SELECT 1) DELETE FROM NM_PELMO RETURNING RMT_DIST", nullptr},
      {"SELECT NOM_USUA FROM GN_USUAR", "la tabla GN_USUAR no se puede consultar"},
      {"SELECT count(*) FROM GN_USUAR", "la tabla GN_USUAR"},
      {"SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR IN (SELECT length(COD_USUA) FROM GN_USUAR)",
       "la tabla GN_USUAR"},
      {"SELECT DES_ERRO FROM GN_ERROR", "la tabla GN_ERROR"},
      {"SELECT COD_EMPR FROM GN_UEMPR", "la tabla GN_UEMPR"},
      {"SELECT PAT_PROG FROM GN_PROGR", "la tabla GN_PROGR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string msg = ErrorOf([&] { Open("DtsPTemporal", CommandText({c.Sql})); });
    if (c.Refusal) {
      // rfind with position 0 tests whether the message starts with this text; what follows it may
      // differ by backend.
      EXPECT_EQ(msg.rfind(std::string("DtsPTemporal: ") + c.Refusal, 0), 0u) << msg;
    } else {
      EXPECT_NE(msg.find("DtsPTemporal"), std::string::npos) << msg;
      EXPECT_TRUE(msg.find("solo ejecuta consultas de lectura") != std::string::npos ||
                  msg.find("una sola instrucción") != std::string::npos)
          << msg;
    }
  }
  EXPECT_EQ(Db->Count("SELECT count(*) FROM NM_PELMO"), before);
  // The count alone would miss the UPDATE among the cases, which would have set POR_DIST to 0 in
  // the existing rows.
  EXPECT_EQ(PorDist(1, 1), 60.0);
}

// ---- resolving ----------------------------------------------------------------------------

TEST_P(BackendTest, AppliesInsertUpdateAndDeleteInOneTransaction) {
  TDataPacket pelmo = Pelmo(*Server);
  // The insert starts as a copy of row 0, so it needs a new RMT_DIST to get a key of its own.
  // Fields not set here keep row 0's values, which is why NRO_CONT is expected to be "C-01" below.
  TDeltaRecord ins = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
  SetInsert(ins, "RMT_DIST", 3);
  SetInsert(ins, "FEC_HIST", EncodeDateTime(2024, 6, 30, 23, 59, 59, 7));
  SetInsert(ins, "POR_DIST", 24.5);
  SetInsert(ins, "VAL_CAM2", Variant::Null());
  TDeltaRecord upd = RecordOf(pelmo, 1, TUpdateKind::ukModify);
  Set(upd, "POR_DIST", 40.25);
  Set(upd, "VAL_CA10", "P01");
  TDeltaRecord del = RecordOf(pelmo, 2, TUpdateKind::ukDelete);

  // The three kinds of change travel in one call, and an empty list of errors means that all of
  // them were applied.
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({ins, upd, del}).empty());

  TDataPacket inserted = Db->AdminQuery(
      "SELECT POR_DIST, FEC_HIST, VAL_CAM2, NRO_CONT FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 3");
  ASSERT_EQ(inserted.Rows.size(), 1u);
  EXPECT_EQ(inserted.Rows[0][0], Variant(24.5));
  EXPECT_EQ(DateTimeToISO(inserted.Rows[0][1].AsDateTime()), "2024-06-30 23:59:59.007");
  EXPECT_TRUE(inserted.Rows[0][2].IsNull());
  EXPECT_EQ(inserted.Rows[0][3], Variant("C-01"));
  EXPECT_EQ(PorDist(1, 2), 40.25);
  // Row 2 was company 2's only row, so its deletion leaves none.
  EXPECT_EQ(Db->Count("SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 2"), 0);

  // The record just inserted, as read back, is found again by its old values.
  TDataPacket again = Pelmo(*Server);
  // Index 2 now means another record: with company 2's row gone and RMT_DIST 3 added, the order is
  // (1,1), (1,2), (1,3). FEC_HIST is part of the key, so its .007 must survive the round trip for
  // the update to find the row.
  TDeltaRecord upd2 = RecordOf(again, 2, TUpdateKind::ukModify);
  ASSERT_EQ(Cell(again, 2, "RMT_DIST"), Variant(3));
  Set(upd2, "NRO_CONT", "C-02");
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({upd2}).empty());
  EXPECT_EQ(Db->Count("SELECT count(*) FROM NM_PELMO WHERE NRO_CONT = 'C-02'"), 1);
}

TEST_P(BackendTest, RefusedChangesNameTheFaultAndApplyNothing) {
  TDataPacket pelmo = Pelmo(*Server);
  // Builds an insert with a single fault. RMT_DIST 50 gives it an unused key, so the refusal can
  // come only from the field set last and not from a duplicate.
  auto insertWith = [&](const std::string& field, Variant v) {
    TDeltaRecord ins = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
    SetInsert(ins, "RMT_DIST", 50);
    SetInsert(ins, field, std::move(v));
    return ins;
  };
  // This valid change goes first in every batch below, at index 0, to show that it is undone along
  // with the bad one. It can be sent again on each turn because its old values still match the row
  // once the batch has been rolled back.
  TDeltaRecord good = RecordOf(pelmo, 1, TUpdateKind::ukModify);
  Set(good, "POR_DIST", 1.0);
  struct Case {
    TDeltaRecord Bad;
    const char* Message;
  };
  TDeltaRecord twice = RecordOf(pelmo, 0, TUpdateKind::ukInsert);  // the key of row 0 again
  TDeltaRecord third = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
  SetInsert(third, "COD_EMPR", 3);
  TDeltaRecord noKey = RecordOf(pelmo, 0, TUpdateKind::ukInsert);
  SetInsert(noKey, "RMT_DIST", 51);
  SetInsert(noKey, "FEC_HIST", Variant::Null());
  // Each fault is named in the user's terms, with the same words on both backends. 70000 is past
  // the smallint limit of 32767, and "C-0123456789ABC" has 15 characters for a field of 12.
  // Company 3 is refused because PRUEBA has only 1 and 2.
  const std::vector<Case> cases = {
      {insertWith("POR_DIST", "mucho"), "El valor \"mucho\" de POR_DIST no es un número"},
      {insertWith("COD_CONT", 70000), "El valor \"70000\" de COD_CONT no es un entero entre -32768 y 32767"},
      {insertWith("FEC_INIC", "ayer"), "El valor \"ayer\" de FEC_INIC no es una fecha y hora"},
      {insertWith("NRO_CONT", "C-0123456789ABC"), "El valor del campo NRO_CONT excede 12 caracteres"},
      {twice, "Ya existe un registro con la misma llave (COD_EMPR, RMT_DIST, FEC_HIST) en NM_PELMO"},
      {third, "El usuario PRUEBA no tiene acceso a la empresa 3: el cambio fue rechazado y no se aplicó nada"},
      {noKey, "Falta el valor obligatorio del campo FEC_HIST en NM_PELMO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({good, c.Bad});
    ASSERT_EQ(errors.size(), 1u);
    // Index is the position in the list that was sent, so 1 points at the bad record and not at
    // the good one before it.
    EXPECT_EQ(errors[0].Index, 1);
    EXPECT_EQ(errors[0].Message, c.Message);
    EXPECT_EQ(PorDist(1, 2), 15.5);  // the good change went back with the bad one
  }
  EXPECT_EQ(Db->Count("SELECT count(*) FROM NM_PELMO"), 3);
  // The read-only providers refuse every change.
  std::vector<TApplyError> ro = Server->Provider("DtsPTemporal").ApplyUpdates({good});
  ASSERT_EQ(ro.size(), 1u);
  EXPECT_NE(ro[0].Message.find("es de solo lectura"), std::string::npos);
}

TEST_P(BackendTest, ARowChangedBehindTheClientIsRefusedAndTheOthersChangesKept) {
  // Two clerks on one database read the same record; the first one saves, the second is refused.
  std::unique_ptr<TAppServer> second = Db->Connect();
  // Both read before either one saves, so both hold 60 as the old POR_DIST. After the first save
  // the row has 70, and the second change, still looking for 60, finds no row to update.
  TDataPacket mine = Pelmo(*Server), theirs = Pelmo(*second);
  TDeltaRecord first = RecordOf(mine, 0, TUpdateKind::ukModify);
  Set(first, "POR_DIST", 70.0);
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({first}).empty());
  TDeltaRecord late = RecordOf(theirs, 0, TUpdateKind::ukModify);
  Set(late, "POR_DIST", 80.0);
  std::vector<TApplyError> errors = second->Provider("DtsPNmPelmo").ApplyUpdates({late});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
  // A reload shows the first one's value; the refused log still holds the second one's.
  EXPECT_EQ(Cell(Pelmo(*second), 0, "POR_DIST"), Variant(70.0));
  EXPECT_EQ(late.Fields[static_cast<size_t>(ColumnIndex(theirs, "POR_DIST"))].NewValue, Variant(80.0));

  // A row deleted behind the client, likewise.
  Db->AdminExec("DELETE FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 2");
  // A delete that matches no row counts as a conflict and not as a success, even though the row is
  // gone as the client wanted.
  TDeltaRecord gone = RecordOf(mine, 1, TUpdateKind::ukDelete);
  errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({gone});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
}

TEST_P(BackendTest, AUserOfOneCompanyNeitherChangesNorSeesAnotherCompanysRows) {
  std::unique_ptr<TAppServer> two = Db->Connect(kOnlyTwoUser, kOnlyTwoPassword);
  EXPECT_EQ(two->CompaniesOfUser(), (std::vector<int>{2}));
  TDataPacket all = Pelmo(*Server);  // company 1's rows, as PRUEBA read them
  TDeltaRecord upd = RecordOf(all, 0, TUpdateKind::ukModify);
  Set(upd, "POR_DIST", 1.0);
  TDeltaRecord del = RecordOf(all, 1, TUpdateKind::ukDelete);
  // The old company, 2, is one that SOLO2 may use, but the new one is not. Checking only the old
  // values would let a row be moved into a foreign company.
  TDeltaRecord move = RecordOf(all, 2, TUpdateKind::ukModify);  // company 2's row into company 1
  Set(move, "COD_EMPR", 1);
  // Each record is sent in a call of its own, so every refusal stands by itself and none hides
  // behind an earlier one.
  for (const TDeltaRecord& rec : {upd, del, move}) {
    std::vector<TApplyError> errors = two->Provider("DtsPNmPelmo").ApplyUpdates({rec});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Message,
              "El usuario SOLO2 no tiene acceso a la empresa 1: el cambio fue rechazado y no se aplicó nada");
  }
  EXPECT_EQ(PorDist(1, 1), 60.0);
  EXPECT_EQ(Db->Count("SELECT count(*) FROM NM_PELMO"), 3);
  // Its own company's rows it changes.
  TDeltaRecord own = RecordOf(all, 2, TUpdateKind::ukModify);
  // The refused move left company 2's row as it was, so the old values read at the start still
  // find it.
  Set(own, "POR_DIST", 99.0);
  EXPECT_TRUE(two->Provider("DtsPNmPelmo").ApplyUpdates({own}).empty());
  EXPECT_EQ(PorDist(2, 1), 99.0);

  if (!OnPostgres()) return;
  // On PostgreSQL the database itself hides the other company's rows from hand-written text.
  for (const char* sql : {"SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 1", "SELECT count(*) FROM BI_EMPLE",
                          "SELECT count(*) FROM GN_EMPRE WHERE COD_EMPR <> 2",
                          "SELECT count(*) FROM IC_ARBOL", "SELECT count(*) FROM NM_NCCON WHERE COD_EMPR = 1"}) {
    SCOPED_TRACE(sql);
    // Hidden rows give a count of 0 and not an error. The texts on BI_EMPLE and IC_ARBOL have no
    // condition at all, so their zero comes from what SOLO2 may see and not from the query.
    EXPECT_EQ(two->Provider("DtsPTemporal").Open(sql, {}).Rows.at(0).at(0), Variant(0));
  }
  EXPECT_EQ(two->Provider("DtsPGnEmpreLista").Open("", {}).Rows.size(), 1u);
}

// ---- login and late-bound call ------------------------------------------------------------

TEST_P(BackendTest, AWrongLoginIsRefusedWithOneMessageThatShowsNoPassword) {
  // A wrong password, an empty one, an unknown user, an empty user and another user's password all
  // get the same message, so the answer does not tell which part was wrong.
  for (const auto& [user, password] :
       std::vector<std::pair<std::string, std::string>>{{kFixtureUser, "clave equivocada"},
                                                        {kFixtureUser, ""},
                                                        {"NADIE", kFixturePassword},
                                                        {"", kFixturePassword},
                                                        {kOnlyTwoUser, kFixturePassword}}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(ErrorOf([&] { Db->Connect(user, password); }), "Usuario o contraseña no válidos");
  }
  // The user code is found whatever its case; the server answers it as stored.
  std::unique_ptr<TAppServer> lower = Db->Connect("prueba", kFixturePassword);
  EXPECT_EQ(lower->UserCode(), kFixtureUser);
  EXPECT_EQ(lower->UserType(), kFixtureUserType);
  EXPECT_EQ(lower->CompaniesOfUser(), (std::vector<int>{1, 2}));
  // An unknown protocol names the ones there are.
  TLoginInfo other = Db->Login(kFixtureUser, kFixturePassword);
  // Only the protocol is changed in an otherwise valid login, so the refusal cannot come from the
  // user or the password.
  other.Protocolo = "oracle";
  EXPECT_NE(ErrorOf([&] { TServerRegistry::Create(kFixtureGuid, kPelmoServerName, other); }).find("Protocolo de conexión no soportado: \"oracle\""),
            std::string::npos);
}

TEST_P(BackendTest, BuscarPathProgramaArregloAnswersPathsInKeyOrderByReference) {
  // The five arguments go by position and Invoke writes its answers into this same vector. The
  // first holds one comma-separated list of three programs, and the last starts empty to receive
  // the paths.
  std::vector<Variant> args = {VarArrayOf({Variant("\"VBiEmple\",\"VNoHay\",\"VNmContr\"")}), Variant(""),
                               Variant("X"), Variant("prueba"), Variant()};
  Server->Invoke("BuscarPathProgramaArreglo", args);
  ASSERT_TRUE(args[4].IsArray());
  TStringList paths;
  paths.SetCommaText(args[4][0].AsString());
  // The answer has one entry per program asked for, in the order of the request. VNoHay is unknown
  // and leaves an empty entry at index 1, so VNmContr keeps index 2 and the caller can pair names
  // with paths.
  ASSERT_EQ(paths.Count(), 3);
  EXPECT_EQ(paths[0], "/opt/prog/VBiEmple.odvl");
  EXPECT_EQ(paths[1], "");
  EXPECT_EQ(paths[2], kFixtureContractsPath);
  // The third and fourth arguments are outputs too: "X" is replaced by the user's type, and
  // "prueba" by the code as stored.
  EXPECT_EQ(args[2], Variant(kFixtureUserType));
  EXPECT_EQ(args[3], Variant(kFixtureUser));
}

// ---- PostgreSQL's own guards --------------------------------------------------------------

class PostgresTest : public ::testing::Test {
protected:
  // The concrete type gives access to Admin(), the owner's connection. It comes before Server for
  // the same reason as in BackendTest: the server must disconnect before the database is dropped.
  TPgBackendDb Db;
  std::unique_ptr<TAppServer> Server = Db.Connect();
  // The server's own connection, under the role of the logged-in user, as opposed to Db.Admin().
  // Tests use it to go round the providers' checks. The cast throws if the server is of another
  // class.
  TPgDatabase& Pg() { return *dynamic_cast<TPelmoServer&>(*Server).PgDatabase(); }
};

TEST_F(PostgresTest, TheConnectionStringCarriesNoCredentialsAndNoneIsKept) {
  TLoginInfo login = Db.Login(kFixtureUser, kFixturePassword);
  for (const char* extra : {" password=secreto", " user=pelmo_admin", " passfile=/tmp/x"}) {
    TLoginInfo bad = login;
    bad.Server += extra;
    const std::string msg = ErrorOf([&] { TServerRegistry::Create(kFixtureGuid, kPelmoServerName, bad); });
    EXPECT_EQ(msg, "El parámetro del servidor no debe llevar usuario ni contraseña: se toman del ingreso al módulo");
  }
  EXPECT_EQ(Pg().ConnInfo(), login.Server);
  EXPECT_EQ(Pg().ConnInfo().find(kFixturePassword), std::string::npos);
  // The role logged in with SCRAM; the server keeps only the verifier.
  EXPECT_EQ(Db.Admin().Query("SELECT rolpassword LIKE 'SCRAM-SHA-256$%' FROM pg_authid WHERE rolname = 'PRUEBA'")
                .Rows.at(0)
                .at(0),
            Variant(true));
  EXPECT_NE(ErrorOf([&] {
              TLoginInfo nowhere = login;
              nowhere.Server = "host=/tmp/no-hay-servidor port=5432 dbname=x";
              TServerRegistry::Create(kFixtureGuid, kPelmoServerName, nowhere);
            }).find("No se pudo conectar con el servidor de base de datos"),
            std::string::npos);
}

TEST_F(PostgresTest, TheRoleReadsOnlyTheModulesTablesAndWritesOnlyNmPelmo) {
  struct Case {
    const char* Sql;
    const char* Refusal;
  };
  // The last two texts look like reads by their first word, yet FOR UPDATE locks rows and the WITH
  // clause hides a DELETE. Recognising a read takes more than checking for SELECT or WITH at the
  // start.
  for (const Case& c : std::vector<Case>{
           {"SELECT rolpassword FROM pg_authid", "la tabla PG_AUTHID no se puede consultar"},
           {"SELECT pg_read_file('/etc/passwd') AS P", "la función PG_READ_FILE no está permitida"},
           {"SELECT lo_import('/etc/passwd') AS P", "la función LO_IMPORT no está permitida"},
           {"SELECT * FROM NM_PELMO FOR UPDATE", "solo ejecuta consultas de lectura"},
           {"WITH D AS (DELETE FROM NM_PELMO RETURNING RMT_DIST) SELECT count(*) FROM D",
            "solo ejecuta consultas de lectura"},
       }) {
    SCOPED_TRACE(c.Sql);
    const std::string msg = ErrorOf([&] { Server->Provider("DtsPTemporal").Open(c.Sql, {}); });
    EXPECT_EQ(msg.rfind(std::string("DtsPTemporal: ") + c.Refusal, 0), 0u) << msg;
  }
  // Even past the providers, the role itself may not change another table.
  for (const char* sql : {"DELETE FROM NM_NCCON", "UPDATE GN_EMPRE SET NOM_EMPR = 'x'", "DELETE FROM GN_UEMPR",
                          "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('PRUEBA', 3)"}) {
    SCOPED_TRACE(sql);
    EXPECT_NE(ErrorOf([&] { Pg().Execute(sql); }).find("no se puede consultar"), std::string::npos);
  }
  EXPECT_EQ(Db.Count("SELECT count(*) FROM NM_NCCON"), 4);
  // The three rows are the template's: companies 1 and 2 for PRUEBA and 2 for SOLO2. A successful
  // INSERT or DELETE above would change the count.
  EXPECT_EQ(Db.Count("SELECT count(*) FROM GN_UEMPR"), 3);
  // Company 3 is not the user's: the database refuses the row even without the server's check.
  EXPECT_NE(ErrorOf([&] {
              Pg().Execute("INSERT INTO NM_PELMO (COD_EMPR, RMT_DIST, FEC_HIST) VALUES (3, 1, '2024-01-01')");
            }).find("no tiene acceso a la empresa"),
            std::string::npos);
  // An insert into a company outside the user's is an error, whereas an update there simply finds
  // no row and reports 0.
  EXPECT_EQ(Pg().Execute("UPDATE NM_PELMO SET POR_DIST = 0 WHERE COD_EMPR = 3"), 0);
}

TEST_F(PostgresTest, AReadPastTheTimeLimitIsCancelledAndTheConnectionServesOn) {
  // 200 ms against a sleep of 5 s leaves a wide margin on slow machines. The bound of 3 s below
  // proves that the query was cut short and not waited for.
  Pg().SetStatementLimitMs(200);
  const auto start = std::chrono::steady_clock::now();
  const std::string msg =
      ErrorOf([&] { Server->Provider("DtsPTemporal").Open("SELECT pg_sleep(5) IS NULL AS P", {}); });
  EXPECT_EQ(msg, "DtsPTemporal: la consulta excedió el tiempo permitido y fue cancelada");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // A client's text cannot lift the limit for the statements after it.
  Server->Provider("DtsPTemporal").Open("SELECT set_config('statement_timeout', '0', false) AS P", {});
  // The false in set_config makes the setting last for the session and not just for the
  // transaction. This read is still cut off, so the server must put its own limit back after a
  // client's text.
  EXPECT_NE(ErrorOf([&] { Server->Provider("DtsPTemporal").Open("SELECT pg_sleep(5) IS NULL AS P", {}); })
                .find("excedió el tiempo"),
            std::string::npos);
  // A cancelled statement leaves its transaction failed, and PostgreSQL refuses further work until
  // it is rolled back, so none may stay open.
  EXPECT_FALSE(Pg().InTransaction());
  // Nor change how the server reads dates and numbers for the statements after it.
  Server->Provider("DtsPTemporal")
      .Open("SELECT set_config('DateStyle', 'SQL, DMY', false) AS A, set_config('extra_float_digits', '-15', false) AS B",
            {});
  TDataPacket p = Server->Provider("DtsPTemporal")
                      .Open("SELECT FEC_HIST, COD_EMPL / 7 AS X FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST", {});
  // Under 'SQL, DMY' PostgreSQL writes this date in day-first form, and with extra_float_digits at
  // -15 it writes 1001 / 7 = 143 as 1e+02. Both values come out right only if the client's
  // settings did not last.
  EXPECT_EQ(DateTimeToISO(p.Rows.at(1).at(0).AsDateTime()), "2024-04-30 18:00:00.999");
  EXPECT_EQ(p.Rows.at(1).at(1), Variant(1001.0 / 7));
}

TEST_F(PostgresTest, ALostConnectionKeepsTheChangeAndTheNextActionReconnects) {
  TDataPacket pelmo = Server->Provider("DtsPNmPelmo").Open("SELECT * FROM NM_PELMO ORDER BY COD_EMPR, RMT_DIST", {});
  // The number of the session's process on the database server. It tells the owner which session
  // to end, and later shows whether a new connection was made.
  const int pid = PQbackendPID(Pg().Handle());
  // The second argument makes the call wait up to 5000 ms for the process to end, so the next
  // statement surely meets a dead connection.
  Db.Admin().Query("SELECT pg_terminate_backend(:P, 5000)", {P("P", TFieldType::ftInteger, pid)});
  TDeltaRecord rec;
  rec.Kind = TUpdateKind::ukModify;
  for (size_t c = 0; c < pelmo.Columns.size(); ++c) {
    TDeltaField f;
    f.Name = pelmo.Columns[c].Name;
    const bool key = f.Name == "COD_EMPR" || f.Name == "RMT_DIST" || f.Name == "FEC_HIST";
    // The key fields identify the row, and the rest keep the default flags. Only POR_DIST is
    // marked as changed, from 60 to 12.
    f.Flags = key ? (pfInUpdate | pfInWhere | pfInKey) : DefaultProviderFlags;
    f.OldValue = pelmo.Rows[0][c];
    if (f.Name == "POR_DIST") {
      f.NewValue = 12.0;
      f.Changed = true;
    }
    rec.Fields.push_back(f);
  }
  // The server may notice only at the first statement; either way the change is refused whole.
  std::string msg;
  // The loss may arrive as an exception or as an entry in the list of errors, so both ways lead to
  // msg. "(aplicado)" makes an unexpected success fail the check below with a clear text.
  try {
    std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({rec});
    msg = errors.empty() ? "(aplicado)" : errors[0].Message;
  } catch (const EDatabaseError& e) {
    msg = e.Message();
  }
  EXPECT_NE(msg.find("se perdió la conexión"), std::string::npos) << msg;
  // The owner's connection is a separate session that was not ended, so it can tell that nothing
  // was stored.
  EXPECT_EQ(Db.Count("SELECT count(*) FROM NM_PELMO WHERE POR_DIST = 12"), 0);
  // Tried again, it applies on a new connection.
  EXPECT_TRUE(Server->Provider("DtsPNmPelmo").ApplyUpdates({rec}).empty());
  EXPECT_EQ(Db.Count("SELECT count(*) FROM NM_PELMO WHERE POR_DIST = 12"), 1);
  // The handle is asked for again because the old one belonged to the lost connection; a different
  // process number proves that the server reconnected.
  EXPECT_NE(PQbackendPID(Pg().Handle()), pid);

  // A read, likewise: refused with the message, served again at the next one.
  Db.Admin().Query("SELECT pg_terminate_backend(:P, 5000)",
                   {P("P", TFieldType::ftInteger, static_cast<int>(PQbackendPID(Pg().Handle())))});
  const char* count = "SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = :E";
  const TParamValues one = {P("E", TFieldType::ftSmallint, 1)};
  // The read that meets the dead connection fails and is not repeated behind the caller's back.
  // The same call made once more gets company 1's two rows.
  EXPECT_NE(ErrorOf([&] { Server->Provider("DtsPTemporal").Open(count, one); }).find("se perdió la conexión"),
            std::string::npos);
  EXPECT_EQ(Server->Provider("DtsPTemporal").Open(count, one).Rows.at(0).at(0), Variant(2));
}

TEST_F(PostgresTest, TwoProcessesEditingOneRecordTheSecondIsRefusedAndKeepsItsValues) {
  auto pelmo = [](TAppServer& s) {
    return s.Provider("DtsPNmPelmo").Open("SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 1", {});
  };
  // Builds the change of POR_DIST from a packet as read. Here the fields outside the key also
  // carry pfInWhere, so each old value takes part in finding the row and a change by someone else
  // is noticed.
  auto edit = [](const TDataPacket& p, double por) {
    TDeltaRecord rec;
    rec.Kind = TUpdateKind::ukModify;
    for (size_t c = 0; c < p.Columns.size(); ++c) {
      TDeltaField f;
      f.Name = p.Columns[c].Name;
      f.DataType = p.Columns[c].DataType;
      const bool key = f.Name == "COD_EMPR" || f.Name == "RMT_DIST" || f.Name == "FEC_HIST";
      f.Flags = key ? (pfInUpdate | pfInWhere | pfInKey) : (pfInUpdate | pfInWhere);
      f.OldValue = p.Rows.at(0).at(c);
      if (f.Name == "POR_DIST") {
        f.NewValue = por;
        f.Changed = true;
      }
      rec.Fields.push_back(f);
    }
    return rec;
  };
  // Has to be read before the fork: it is the stale copy, with POR_DIST 60, that the parent tries
  // to save after the child has stored 70.
  const TDataPacket mine = pelmo(*Server);
  // The other clerk's process reads the same record and saves it first.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child inherits the parent's open connections but must not use them, since two processes
  // talking on one socket would mix their messages. It opens its own with Db.Connect().
  if (child == 0) {
    // The exit code tells the parent what happened: 0 for applied, 2 for a refused change and 3
    // for an exception.
    int rc = 1;
    try {
      std::unique_ptr<TAppServer> other = Db.Connect();
      rc = other->Provider("DtsPNmPelmo").ApplyUpdates({edit(pelmo(*other), 70.0)}).empty() ? 0 : 2;
    } catch (...) {
      rc = 3;
    }
    // Leaving the normal way would destroy the fixture in the child, which drops the database that
    // the parent is still using, and would go on to run the remaining tests a second time.
    _exit(rc);  // no destructor of this process's copy runs
  }
  int status = -1;
  // Waiting fixes the order of the two saves: the child's is finished before the parent tries its
  // own.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const TDeltaRecord late = edit(mine, 80.0);
  std::vector<TApplyError> errors = Server->Provider("DtsPNmPelmo").ApplyUpdates({late});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "El registro fue cambiado o borrado por otro usuario");
  EXPECT_EQ(late.Fields[static_cast<size_t>(ColumnIndex(mine, "POR_DIST"))].NewValue, Variant(80.0));
  EXPECT_EQ(Cell(pelmo(*Server), 0, "POR_DIST"), Variant(70.0));
}

TEST_F(PostgresTest, StatementsArePreparedOncePerTextAndConnection) {
  // The count is compared with its value before the loop because logging in may already have
  // prepared statements. Five runs of one text add just one.
  const int before = Pg().CachedStatements();
  for (int i = 0; i < 5; ++i)
    Server->Provider("DtsPNmNccon")
        .Open("SELECT NOM_CONT FROM NM_NCCON WHERE COD_EMPR = :E", {P("E", TFieldType::ftSmallint, 1)});
  EXPECT_EQ(Pg().CachedStatements(), before + 1);
  // The marker translation leaves casts, quotes and comments alone.
  TDataPacket p = Server->Provider("DtsPTemporal")
                      .Open("SELECT ':no' AS A, '1'::integer AS B, \"cod_empr\" AS C /* :nada */ FROM NM_NCCON"
                            " WHERE COD_EMPR = :E -- :otra\n LIMIT 1",
                            {P("E", TFieldType::ftSmallint, 1)});
  ASSERT_EQ(p.Rows.size(), 1u);
  // Only :E is a marker here. ':no' is a literal, ::integer a cast, and :nada and :otra stand in
  // comments; taking any of them for a parameter would fail for want of a value. The quoted
  // "cod_empr" must also keep its lower case to name the column.
  EXPECT_EQ(p.Rows[0][0], Variant(":no"));
  EXPECT_EQ(p.Rows[0][1], Variant(1));
  EXPECT_EQ(p.Rows[0][2], Variant(1));
  // A column of a type read as text (numeric) takes the whole statement to text: the same values.
  TDataPacket t = Server->Provider("DtsPTemporal")
                      .Open("SELECT avg(RMT_DIST) AS A, max(FEC_HIST) AS F, min(COD_EMPL) AS E, count(*) AS N"
                            " FROM NM_PELMO WHERE COD_EMPR = 1",
                            {});
  ASSERT_EQ(t.Rows.size(), 1u);
  // RMT_DIST is 1 and 2 in company 1, so the average is 1.5, and avg over integers gives numeric.
  // The date, the float and the count beside it must come out the same as when read in their own
  // types.
  EXPECT_EQ(t.Rows[0][0], Variant(1.5));
  EXPECT_EQ(DateTimeToISO(t.Rows[0][1].AsDateTime()), "2024-04-30 18:00:00.999");
  EXPECT_EQ(t.Rows[0][2], Variant(1001.0));
  EXPECT_EQ(t.Rows[0][3], Variant(2));
}

}  // namespace

namespace {

TEST(PostgresDemo, BuildsTheDemoWithItsTwoUsersOnAnEmptyDatabaseAndNeverOverwrites) {
  TPgCluster& cluster = TPgCluster::Get();
  // The process number keeps test processes that share one cluster from using the same name. The
  // database is made empty and not from the template, because creating the tables is part of what
  // is tested.
  const std::string name = "demo_" + std::to_string(::getpid());
  cluster.Admin("postgres")->ExecScript("CREATE DATABASE " + name);
  // Drops the database however the test ends. It is declared before the servers, so it is
  // destroyed after them, and it swallows the error because a destructor that throws would end the
  // program.
  struct TDrop {
    std::string Name;
    ~TDrop() {
      try {
        TPgCluster::Get().Admin("postgres")->ExecScript("DROP DATABASE IF EXISTS " + Name + " WITH (FORCE)");
      } catch (const Exception&) {
      }
    }
  } drop{name};
  TDemoOptions options;
  options.PelmoRecords = 60;
  options.Password = "clave de la demo";
  const std::string admin = cluster.AdminPassword();
  CreatePgDemoDatabase(cluster.ConnInfo(name), "pelmo_admin", admin, options);
  // The same call again finds the tables of the first one and refuses. The counts below show that
  // the demo's records are still the 60 of the first run.
  EXPECT_EQ(ErrorOf([&] { CreatePgDemoDatabase(cluster.ConnInfo(name), "pelmo_admin", admin, options); }),
            "La base de datos ya tiene las tablas del módulo; no se sobrescribe");

  // The fixture's Connect does this by itself; here Create is called directly, so the server class
  // has to be registered first.
  RegisterPelmoServer();
  auto login = [&](const char* user) {
    return TServerRegistry::Create(kFixtureGuid, kPelmoServerName,
                                   TLoginInfo{"postgresql", "", cluster.ConnInfo(name), user, options.Password});
  };
  std::unique_ptr<TAppServer> demo = login(kDemoUser), two = login(kDemoUserOneCompany);
  EXPECT_EQ(demo->CompaniesOfUser(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(two->CompaniesOfUser(), (std::vector<int>{2}));
  // Both users send the same text with no condition on the company, so the difference in the
  // counts comes from the database's row rules.
  const char* count = "SELECT count(*) FROM NM_PELMO";
  const Variant all = demo->Provider("DtsPTemporal").Open(count, {}).Rows.at(0).at(0);
  const Variant mine = two->Provider("DtsPTemporal").Open(count, {}).Rows.at(0).at(0);
  EXPECT_EQ(all, Variant(60));
  // Company 2's share of the 60 records is left to the demo's generator, so only its bounds are
  // checked: some rows, but not all.
  EXPECT_GT(mine.AsInt64(), 0);
  EXPECT_LT(mine.AsInt64(), 60);
  // If the count without a condition equals the count for company 2, no row of another company is
  // visible to this user.
  EXPECT_EQ(mine, two->Provider("DtsPTemporal").Open("SELECT count(*) FROM NM_PELMO WHERE COD_EMPR = 2", {}).Rows[0][0]);
}

}  // namespace
