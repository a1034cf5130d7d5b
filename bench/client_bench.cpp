// The client dataset over the application server against the same reads stepped directly on
// sqlite3, in one run. Compare each *_Client benchmark with its *_Sqlite twin.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "appserver/Login.h"
#include "appserver/PelmoServer.h"
#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/Fields.h"

namespace {

constexpr int kRows = 100000;
constexpr const char* kGuid = "{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E}";
constexpr const char* kUser = "BENCH";
constexpr const char* kPassword = "bench";
constexpr const char* kNcconSql =
    "SELECT NOM_CONT, TIP_CONT\r\nFROM NM_NCCON\r\nWHERE COD_EMPR = :PCODEMPR AND\r\n"
    "               COD_CONT = :PCODCONT\r\n";

// One database for the whole run: 200 accounting codes and kRows distribution records.
struct TBenchDb {
  std::string Dir, Path;
  TBenchDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmo-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Exception("no temp dir");
    Dir = tmpl;
    Path = Dir + "/bench.db";
    auto db = TSqliteDatabase::CreateNew(Path);
    CreateSchema(*db);
    TTransaction tx(*db);
    InsertRow(*db, "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR"}, {1, "UNO", "Empresa Uno", 1.0});
    AddUser(*db, kUser, "Banco de pruebas", HashPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
            "A", {1});
    for (int c = 1; c <= 200; ++c)
      InsertRow(*db, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"},
                {1, c, "Contabilización " + IntToStr(c), c % 2 ? "C" : "P"});
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "VAL_CAM1",
                                           "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "COD_ARBO", "DIS_FIJA"};
    for (int i = 1; i <= kRows; ++i)
      InsertRow(*db, "NM_PELMO", cols,
                {"ADMIN", EncodeDateTime(2024, 1 + i % 12, 1 + i % 28, 8, i % 60, 0, i % 1000), "A", 1, i, 1 + i % 200,
                 1000.0 + i % 5000, "C-" + IntToStr(i % 3), "E", 12.5, EncodeDate(2020 + i % 5, 1 + i % 12, 1), "1", "5",
                 IntToStr(100 + i % 50), "S01", 1, "N"});
    tx.Commit();
  }
  ~TBenchDb() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TBenchDb& Db() {
  static TBenchDb db;
  return db;
}

struct TClient {
  TComponent Owner{nullptr};
  SDCOMConnection* Conn = new SDCOMConnection(&Owner);
  TDtmGnLibre* Libre = new TDtmGnLibre(&Owner);
  TClient() {
    RegisterPelmoServer();
    Conn->SetServerGUID(kGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin({"sqlite", "", Db().Path, kUser, kPassword});
    Conn->Open();
  }
  SClientDataSet* Dataset(const char* provider, const char* text) {
    auto* ds = new SClientDataSet(&Owner);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    ds->SetCommandText(text);
    return ds;
  }
};

sqlite3* OpenDirect() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Db().Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  return db;
}

void PointRead_Client(benchmark::State& state) {
  TClient client;
  SClientDataSet* ds = client.Dataset("DtsPNmNccon", kNcconSql);
  ds->Params()[0].SetDataType(TFieldType::ftSmallint);
  ds->Params()[1].SetDataType(TFieldType::ftSmallint);
  int code = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    client.Libre->ReConsultar(ds, {1, 1 + code++ % 200});
    bytes += ds->FieldByName("NOM_CONT")->AsString().size();
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(PointRead_Client);

void PointRead_Sqlite(benchmark::State& state) {
  sqlite3* db = OpenDirect();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(db, kNcconSql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  int code = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_bind_int(st, 1, 1);
    sqlite3_bind_int(st, 2, 1 + code++ % 200);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string nom(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      std::string tip(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      bytes += nom.size() + tip.size();
    }
    sqlite3_reset(st);
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(PointRead_Sqlite);

// Blocks big enough to be mapped on their own (a whole arena of rows) count as well.
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void OpenAllRows_Client(benchmark::State& state) {
  TClient client;
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", "SELECT * FROM NM_PELMO\r\n");
  double held = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    ds->Open();
    held = static_cast<double>(HeapInUse() - before) / ds->RecordCount();
    state.PauseTiming();
    ds->Close();
    state.ResumeTiming();
  }
  state.counters["bytes_per_row"] = held;
  state.counters["rows"] = kRows;
}
BENCHMARK(OpenAllRows_Client)->Unit(benchmark::kMillisecond);

void OpenAllRows_Sqlite(benchmark::State& state) {
  sqlite3* db = OpenDirect();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(db, "SELECT * FROM NM_PELMO", -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  double rawPerRow = 0;
  for (auto _ : state) {
    size_t raw = 0, rows = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); raw += 8; break;
          case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); raw += 8; break;
          case SQLITE_NULL: break;
          default:
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            raw += static_cast<size_t>(sqlite3_column_bytes(st, c));
        }
      }
    }
    sqlite3_reset(st);
    rawPerRow = static_cast<double>(raw) / static_cast<double>(rows);
  }
  state.counters["raw_bytes_per_row"] = rawPerRow;
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(OpenAllRows_Sqlite)->Unit(benchmark::kMillisecond);

}  // namespace
