// Preparing the records' report through the loaded module against the same reads stepped
// directly on sqlite3, in one run. The SQLite twin runs first; the report benchmark prints its
// time as a ratio to it and the pages it prepares per second.
//
// The twin reads the records first, as the record dataset holds them once open, then does, per
// record, what walking the record dataset asks of the server, each read a statement of its own
// (so each takes its own read lock, as the server's reads do): the accounting code's name, the
// person's names, the slot kinds when the accounting code changes and the name of every filled
// slot value. The screen's controls, and with them its proportion gauge, do not follow the walk.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "appserver/Login.h"
#include "appserver/PelmoServer.h"
#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"

namespace {

constexpr int kRecords = 10000;
constexpr const char* kUser = "BENCH";
constexpr const char* kPassword = "bench";

struct TReportDb {
  std::string Dir, Path;
  TReportDb() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmo-rptbench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw Exception("no temp dir");
    Dir = tmpl;
    Path = Dir + "/bench.db";
    auto db = TSqliteDatabase::CreateNew(Path);
    CreateSchema(*db);
    TTransaction tx(*db);
    InsertRow(*db, "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR"}, {1, "UNO", "Empresa Uno", 800100200.0});
    AddUser(*db, kUser, "Banco de pruebas", HashPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
            "A", {1});
    // 20 accounting codes, each with three slots: payroll class, cost centre, branch.
    for (int c = 1; c <= 20; ++c) {
      InsertRow(*db, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"},
                {1, c, std::string("Contabilización ") + IntToStr(c), "C"});
      int sec = 1;
      for (const char* kind : {"COD_TNOM", "COD_CCOS", "ARB_SUCU"})
        InsertRow(*db, "NM_NCCDI", {"COD_EMPR", "COD_CONT", "SEC_CAMP", "COD_CAMP"}, {1, c, sec++, kind});
    }
    for (int t = 1; t <= 5; ++t) InsertRow(*db, "NM_TNOMI", {"COD_EMPR", "COD_TNOM", "NOM_TNOM"}, {1, t, std::string("Nómina ") + IntToStr(t)});
    for (int c = 100; c < 150; ++c)
      InsertRow(*db, "GN_CCOST", {"COD_EMPR", "COD_CCOS", "NOM_CCOS"}, {1, c, std::string("Centro ") + IntToStr(c)});
    for (int s = 0; s < 10; ++s)
      InsertRow(*db, "IC_ARBOL", {"EMP_CODI", "TAR_CODI", "ARB_CODI", "ARB_NOMB"},
                {1, 2, std::string("S0") + IntToStr(s), std::string("Sucursal ") + IntToStr(s)});
    for (int e = 0; e < 1000; ++e)
      InsertRow(*db, "BI_EMPLE", {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "COD_INTE"},
                {1, 1000.0 + e, std::string("Nombre ") + IntToStr(e), std::string("Apellido ") + IntToStr(e), std::string("E") + IntToStr(e)});
    for (int t = 0; t < 100; ++t)
      InsertRow(*db, "GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"},
                {1, 900000.0 + t, std::string("Tercero ") + IntToStr(t), Variant::Null()});
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "VAL_CAM1",
                                           "VAL_CAM2", "VAL_CAM3", "DIS_FIJA"};
    for (int i = 1; i <= kRecords; ++i) {
      const bool tercero = i % 4 == 0;
      InsertRow(*db, "NM_PELMO", cols,
                {"ADMIN", EncodeDateTime(2024, 1 + i % 12, 1 + i % 28, 8, 0, 0, 0), "A", 1, i, 1 + i % 20,
                 tercero ? 900000.0 + i % 100 : 1000.0 + i % 1000, tercero ? " " : std::string("C-") + IntToStr(i % 3),
                 tercero ? "T" : "E", 12.5, EncodeDate(2020 + i % 5, 1 + i % 12, 1), IntToStr(1 + i % 5),
                 IntToStr(100 + i % 50), std::string("S0") + IntToStr(i % 10), "N"});
    }
    tx.Commit();
  }
  ~TReportDb() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TReportDb& Db() {
  static TReportDb db;
  return db;
}

double gSqliteSeconds = 0;  // one pass of the twin

struct TStatement {
  sqlite3_stmt* St = nullptr;
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &St, nullptr); }
  ~TStatement() { sqlite3_finalize(St); }
  // Runs with the company and one more value; answers the bytes read.
  size_t Run(int empresa, const std::string* text, double number = 0) {
    sqlite3_bind_int(St, 1, empresa);
    if (text)
      sqlite3_bind_text(St, 2, text->c_str(), -1, SQLITE_TRANSIENT);
    else
      sqlite3_bind_double(St, 2, number);
    size_t bytes = 0;
    while (sqlite3_step(St) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(St); ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(St, c));
    sqlite3_reset(St);
    return bytes;
  }
};

void PrepareReport_Sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Db().Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  TStatement records(db, "SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY TIP_TERC, COD_CONT");
  TStatement nccon(db, "SELECT NOM_CONT, TIP_CONT FROM NM_NCCON WHERE COD_EMPR = ? AND COD_CONT = ?");
  TStatement emple(db, "SELECT NOM_EMPL, APE_EMPL, COD_INTE FROM BI_EMPLE WHERE COD_EMPR = ? AND COD_EMPL = ?");
  TStatement terce(db, "SELECT COD_TERC, NOM_TERC, APE_TERC FROM GN_TERCE WHERE COD_EMPR = ? AND COD_TERC = ?");
  TStatement depen(db, "SELECT COD_CAMP FROM NM_NCCDI WHERE COD_EMPR = ? AND COD_CAMP = 'RMT_NIVE' AND COD_CONT = ?");
  TStatement nccdi(db, "SELECT COD_CAMP FROM NM_NCCDI WHERE COD_EMPR = ? AND COD_CONT = ? ORDER BY SEC_CAMP");
  TStatement tnomi(db, "SELECT NOM_TNOM FROM NM_TNOMI WHERE COD_EMPR = ? AND COD_TNOM = ?");
  TStatement ccost(db, "SELECT NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = ? AND COD_CCOS = ?");
  TStatement sucu(db, "SELECT ARB_NOMB FROM IC_ARBOL WHERE EMP_CODI = ? AND TAR_CODI = 2 AND ARB_CODI = ?");
  TStatement header(db, "SELECT * FROM GN_EMPRE WHERE COD_EMPR = ?");
  size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bytes += header.Run(1, nullptr, 1);
    // The records first, as the record dataset holds them once opened; then, record by
    // record, the reads of its names, each a statement of its own as the server runs them.
    struct TFila {
      int Cont;
      double Empl;
      bool Empleado;
      std::string Cam1, Cam2, Cam3;
    };
    std::vector<TFila> filas;
    sqlite3_stmt* r = records.St;
    while (sqlite3_step(r) == SQLITE_ROW) {
      // Column order of the schema: ..., COD_EMPR 3, RMT_DIST 4, COD_CONT 5, COD_EMPL 6, NRO_CONT 7, TIP_TERC 8.
      filas.push_back({sqlite3_column_int(r, 5), sqlite3_column_double(r, 6),
                       std::string(reinterpret_cast<const char*>(sqlite3_column_text(r, 8))) == "E",
                       reinterpret_cast<const char*>(sqlite3_column_text(r, 11)),
                       reinterpret_cast<const char*>(sqlite3_column_text(r, 12)),
                       reinterpret_cast<const char*>(sqlite3_column_text(r, 13))});
    }
    sqlite3_reset(r);
    int laidOut = -1;
    for (const TFila& f : filas) {
      bytes += nccon.Run(1, nullptr, f.Cont);
      bytes += (f.Empleado ? emple : terce).Run(1, nullptr, f.Empl);
      bytes += depen.Run(1, nullptr, f.Cont);
      if (f.Cont != laidOut) {
        bytes += nccdi.Run(1, nullptr, f.Cont);
        laidOut = f.Cont;
      }
      bytes += tnomi.Run(1, &f.Cam1) + ccost.Run(1, &f.Cam2) + sucu.Run(1, &f.Cam3);
    }
    gSqliteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_close(db);
}
BENCHMARK(PrepareReport_Sqlite)->Unit(benchmark::kMillisecond);

void PrepareReport_Module(benchmark::State& state) {
  RegisterPelmoServer();
  auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
  std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db().Path), p5 = w(kUser), p6 = w(kPassword), p7 = w("1"),
                 p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
  VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(), p9.c_str());
  // The order the launch gives the records.
  SClientDataSet* q = DtmNmPelmo->QryNmPelmo;
  q->Close();
  q->SQL().Add("ORDER BY TIP_TERC, COD_CONT");
  q->Open();
  TfrxReport* rpt = DtmNmPelmo->frxRptNmPelmo;
  double pages = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rpt->PrepareReport();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pages = rpt->PreparedPages().Count();
  }
  // The server reads of one more preparing, per record.
  int lecturas = 0;
  for (int i = 0; i < DtmNmPelmo->ComponentCount(); ++i)
    if (auto* ds = dynamic_cast<SClientDataSet*>(DtmNmPelmo->Components(i)); ds && ds != q)
      ds->BeforeOpen = [&lecturas](TDataSet*) { ++lecturas; };
  rpt->PrepareReport();
  for (int i = 0; i < DtmNmPelmo->ComponentCount(); ++i)
    if (auto* ds = dynamic_cast<SClientDataSet*>(DtmNmPelmo->Components(i)); ds && ds != q) ds->BeforeOpen = nullptr;
  state.counters["reads_per_record"] = static_cast<double>(lecturas) / kRecords;
  state.counters["pages"] = pages;
  state.counters["pages_per_second"] = pages / seconds;
  if (gSqliteSeconds > 0) state.counters["ratio_to_sqlite"] = seconds / gSqliteSeconds;
  VOpUnLoadDll();
}
BENCHMARK(PrepareReport_Module)->Unit(benchmark::kMillisecond);

}  // namespace
