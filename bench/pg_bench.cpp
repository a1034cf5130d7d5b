// The client dataset over the application server on PostgreSQL against the same statements on
// raw libpq, in one run, on a throwaway cluster of its own. Compare each *_ClientPg benchmark
// with its *_Libpq twin.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <memory>

#include "appserver/PelmoServer.h"
#include "appserver/PgBackend.h"
#include "backends/backend_fixture.h"
#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/Fields.h"

namespace {

// Sizes the generate_series in TPgBenchDb and also feeds the "rows" counter, so the loaded data
// and the reported figure change together.
constexpr int kRows = 100000;
constexpr const char* kUser = "BENCH";
constexpr const char* kPassword = "bench pg";
constexpr const char* kNcconSql =
    "SELECT NOM_CONT, TIP_CONT\r\nFROM NM_NCCON\r\nWHERE COD_EMPR = :PCODEMPR AND\r\n"
    "               COD_CONT = :PCODCONT\r\n";
// Same text and line breaks as kNcconSql, with the named parameters made positional: $1 is the
// company, $2 the code.
constexpr const char* kNcconLibpq =
    "SELECT NOM_CONT, TIP_CONT\r\nFROM NM_NCCON\r\nWHERE COD_EMPR = $1 AND\r\n               COD_CONT = $2\r\n";

// One database for the whole run: 200 accounting codes and kRows distribution records.
struct TPgBenchDb {
  std::string ConnInfo;
  TPgBenchDb() {
    TPgCluster& cluster = TPgCluster::Get();
    // Both statements run from the "postgres" database, since PostgreSQL refuses to drop the
    // database a session is connected to. Dropping first lets a run start clean if an earlier one
    // left its copy.
    cluster.Admin("postgres")->ExecScript("DROP DATABASE IF EXISTS pelmo_bench");
    cluster.Admin("postgres")->ExecScript("CREATE DATABASE pelmo_bench");
    ConnInfo = cluster.ConnInfo("pelmo_bench");
    auto db = cluster.Admin("pelmo_bench");
    db->ExecScript(PgSchemaScript());
    // Row i derives its values by modulo: i = 7 gives COD_CONT 8, COD_EMPL 1007, NRO_CONT 'C-1',
    // FEC_HIST 2022-08-01 and VAL_CAM3 '107'. COD_CONT stays within the 200 codes inserted just
    // before, and days stop at 28 so that every month accepts them. ANALYZE gives the planner
    // statistics before the first timed read.
    db->ExecScript(
        "INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (1, 'UNO', 'Empresa Uno', 1);"
        "INSERT INTO NM_NCCON (COD_EMPR, COD_CONT, NOM_CONT, TIP_CONT)"
        " SELECT 1, c, 'Contabilización ' || c, CASE WHEN c % 2 = 1 THEN 'C' ELSE 'P' END FROM generate_series(1, 200) c;"
        "INSERT INTO NM_PELMO (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_DIST, COD_CONT, COD_EMPL, NRO_CONT, TIP_TERC,"
        " POR_DIST, FEC_HIST, VAL_CAM1, VAL_CAM2, VAL_CAM3, VAL_CAM4, COD_ARBO, DIS_FIJA)"
        " SELECT 'ADMIN', make_timestamp(2024, 1 + i % 12, 1 + i % 28, 8, i % 60, (i % 1000) / 1000.0), 'A', 1, i,"
        " 1 + i % 200, 1000 + i % 5000, 'C-' || i % 3, 'E', 12.5, make_date(2020 + i % 5, 1 + i % 12, 1), '1', '5',"
        " (100 + i % 50)::text, 'S01', 1, 'N' FROM generate_series(1, " + std::to_string(kRows) + ") i;"
        "ANALYZE");
    PgAddUser(*db, kUser, "Banco de pruebas", "A", kPassword, {1});
  }
};

// Built on the first call, which each benchmark makes before its loop, so loading the rows is
// never timed.
TPgBenchDb& Db() {
  static TPgBenchDb db;
  return db;
}

struct TClient {
  // Declared before Conn and Libre because their initializers take its address, and members are
  // built in declaration order.
  TComponent Owner{nullptr};
  SDCOMConnection* Conn = new SDCOMConnection(&Owner);
  TDtmGnLibre* Libre = new TDtmGnLibre(&Owner);
  TClient() {
    RegisterPelmoServer();
    Conn->SetServerGUID("{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E}");
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin({"postgresql", "", Db().ConnInfo, kUser, kPassword});
    Conn->Open();
  }
  // Returns the dataset still closed; parameter types and opening are left to the caller.
  SClientDataSet* Dataset(const char* provider, const char* text) {
    auto* ds = new SClientDataSet(&Owner);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    ds->SetCommandText(text);
    return ds;
  }
};

// The same role, straight through libpq.
PGconn* ConnectDirect() {
  // The password holds a space, so it needs the quotes: without them libpq would end the value at
  // "bench" and reject the rest.
  const std::string info = Db().ConnInfo + " user=" + kUser + " password='" + kPassword + "'";
  PGconn* c = PQconnectdb(info.c_str());
  if (PQstatus(c) != CONNECTION_OK) throw Exception(PQerrorMessage(c));
  return c;
}

void PointRead_ClientPg(benchmark::State& state) {
  TClient client;
  SClientDataSet* ds = client.Dataset("DtsPNmNccon", kNcconSql);
  ds->Params()[0].SetDataType(TFieldType::ftSmallint);
  ds->Params()[1].SetDataType(TFieldType::ftSmallint);
  int code = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // The code runs from 1 to 200 and wraps, so counter values 0, 199 and 200 ask for codes 1, 200
    // and 1, and each read finds one row.
    client.Libre->ReConsultar(ds, {1, 1 + code++ % 200});
    bytes += ds->FieldByName("NOM_CONT")->AsString().size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(PointRead_ClientPg);

void PointRead_Libpq(benchmark::State& state) {
  PGconn* c = ConnectDirect();
  // Prepared once outside the loop, with the parameter types left for the server to infer.
  PQclear(PQprepare(c, "p", kNcconLibpq, 0, nullptr));
  int code = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    // Named strings, because values holds only pointers into them and they must live until
    // PQexecPrepared returns.
    const std::string a = "1", b = std::to_string(1 + code++ % 200);
    const char* values[] = {a.c_str(), b.c_str()};
    PGresult* r = PQexecPrepared(c, "p", 2, values, nullptr, nullptr, 0);
    for (int i = 0; i < PQntuples(r); ++i) {
      std::string nom(PQgetvalue(r, i, 0)), tip(PQgetvalue(r, i, 1));
      bytes += nom.size() + tip.size();
    }
    PQclear(r);
  }
  benchmark::DoNotOptimize(bytes);
  PQfinish(c);
}
BENCHMARK(PointRead_Libpq);

void OpenAllRows_ClientPg(benchmark::State& state) {
  TClient client;
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", "SELECT * FROM NM_PELMO\r\n");
  for (auto _ : state) {
    ds->Open();
    // Closing is kept out of the timing, yet has to happen on each pass so that the next Open
    // starts from a closed dataset.
    state.PauseTiming();
    ds->Close();
    state.ResumeTiming();
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(OpenAllRows_ClientPg)->Unit(benchmark::kMillisecond);

// The server's part alone: the provider's packet, without the client dataset.
void OpenAllRows_ServerPg(benchmark::State& state) {
  // No TClient is built here, so the registration its constructor does must be made before Create
  // looks the server up.
  RegisterPelmoServer();
  std::unique_ptr<TAppServer> server =
      TServerRegistry::Create("{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E}", kPelmoServerName,
                              {"postgresql", "", Db().ConnInfo, kUser, kPassword});
  for (auto _ : state) benchmark::DoNotOptimize(server->Provider("DtsPNmPelmo").Open("SELECT * FROM NM_PELMO\r\n", {}));
}
BENCHMARK(OpenAllRows_ServerPg)->Unit(benchmark::kMillisecond);

void OpenAllRows_Libpq(benchmark::State& state) {
  PGconn* c = ConnectDirect();
  PQclear(PQprepare(c, "t", "SELECT * FROM NM_PELMO", 0, nullptr));
  for (auto _ : state) {
    PGresult* r = PQexecPrepared(c, "t", 0, nullptr, nullptr, nullptr, 0);
    const int rows = PQntuples(r), cols = PQnfields(r);
    size_t raw = 0;
    // Each non-null field is copied into a string by its reported length. Nulls are tested first
    // because PQgetvalue gives an empty string for them too.
    for (int i = 0; i < rows; ++i)
      for (int f = 0; f < cols; ++f)
        if (!PQgetisnull(r, i, f)) raw += std::string(PQgetvalue(r, i, f), static_cast<size_t>(PQgetlength(r, i, f))).size();
    benchmark::DoNotOptimize(raw);
    // Freed on each pass, within the timing; otherwise whole-table results would pile up in
    // memory.
    PQclear(r);
  }
  PQfinish(c);
}
BENCHMARK(OpenAllRows_Libpq)->Unit(benchmark::kMillisecond);

}  // namespace
