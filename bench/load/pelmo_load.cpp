// pelmo_load [SECONDS]: 20 simulated clerks, each with its own connection and login, insert,
// edit and delete distribution records of two companies for SECONDS (default 30), some of them
// on the same records; on PostgreSQL (a throwaway cluster of its own) and then on SQLite (every
// clerk on one file). Afterwards it checks that every applied change is in the database exactly
// once, every refused one was refused with its message, and no row of a company no clerk may
// use was touched, and prints the figures. Exits non-zero when a check fails.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "appserver/PelmoServer.h"
#include "appserver/PgBackend.h"
#include "backends/backend_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClerks = 20;
constexpr int kHotRows = 8;  // per company: every clerk of the company edits these
const TDateTime kHist = EncodeDateTime(2025, 1, 31, 0, 0, 0, 0);

std::string ClerkName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "CLK%02d", i % 100 + 1);
  return b;
}
int CompanyOf(int clerk) { return clerk % 2 ? 2 : 1; }

// The backend under load: how to log in, and the owner's view for the checks.
struct TTarget {
  std::string Name;
  std::function<TLoginInfo(const std::string&)> Login;
  std::function<TDataPacket(const std::string&)> Admin;
};

struct TEdit {
  int Company, Rmt;
  std::string Old, New;  // VAL_CAM1 before and after
};

struct TClerkLog {
  std::vector<std::string> Inserted, Deleted, RefusedInserts;
  std::vector<TEdit> Edits;
  std::map<std::string, int> Refusals;  // by message
  std::vector<TDeltaRecord> Kept;       // the refused changes, as the client keeps them
  std::vector<double> ApplyMs;
  std::string Fault;                    // an error that is no refusal
};

TDeltaField Field(const std::string& name, TFieldType type, Variant oldV, Variant newV, bool key) {
  TDeltaField f;
  f.Name = name;
  f.DataType = type;
  f.Flags = key ? (pfInUpdate | pfInWhere | pfInKey) : DefaultProviderFlags;
  f.OldValue = std::move(oldV);
  f.NewValue = std::move(newV);
  f.Changed = !f.NewValue.IsEmpty();
  return f;
}

void RunClerk(const TTarget& target, int clerk, Clock::time_point until, TClerkLog& log) {
  const int company = CompanyOf(clerk);
  const std::string name = ClerkName(clerk);
  std::mt19937 rnd(static_cast<unsigned>(clerk * 7919 + 1));
  std::unique_ptr<TAppServer> server;
  try {
    server = TServerRegistry::Create(kFixtureGuid, kPelmoServerName, target.Login(name));
  } catch (const Exception& e) {
    log.Fault = "ingreso: " + e.Message();
    return;
  }
  TProvider& pelmo = server->Provider("DtsPNmPelmo");
  TProvider& temp = server->Provider("DtsPTemporal");
  const TParamValues byCompany = {{"E", TFieldType::ftSmallint, Variant(company)}};
  std::vector<std::pair<int, std::string>> mine;  // inserted and not yet deleted: RMT_DIST, tag
  int seq = 0;
  auto apply = [&](TDeltaRecord rec) -> std::string {
    const auto start = Clock::now();
    std::vector<TApplyError> errors;
    try {
      errors = pelmo.ApplyUpdates({rec});
    } catch (const EDatabaseError& e) {  // the transaction itself failed: refused whole, kept
      errors = {{0, e.Message()}};
    }
    log.ApplyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (errors.empty()) return {};
    log.Refusals[errors[0].Message]++;
    log.Kept.push_back(std::move(rec));
    return errors[0].Message;
  };
  while (Clock::now() < until) {
    try {
      const int op = static_cast<int>(rnd() % 10);
      const std::string tag = name + "-" + std::to_string(++seq);
      if (op < 4) {  // insert, numbered as the screen does: the greatest number plus one
        const int rmt = static_cast<int>(
            temp.Open("SELECT COALESCE(MAX(RMT_DIST), 0) + 1 AS N FROM NM_PELMO WHERE COD_EMPR = :E", byCompany)
                .Rows.at(0)
                .at(0)
                .AsInt64());
        TDeltaRecord rec;
        rec.Kind = TUpdateKind::ukInsert;
        rec.Fields = {Field("COD_EMPR", TFieldType::ftSmallint, {}, company, true),
                      Field("RMT_DIST", TFieldType::ftInteger, {}, rmt, true),
                      Field("FEC_HIST", TFieldType::ftDateTime, {}, kHist, true),
                      Field("NRO_CONT", TFieldType::ftString, {}, tag, false),
                      Field("POR_DIST", TFieldType::ftFloat, {}, 10.0, false),
                      Field("ACT_USUA", TFieldType::ftString, {}, name, false)};
        if (apply(rec).empty()) {
          log.Inserted.push_back(tag);
          mine.emplace_back(rmt, tag);
        } else {
          log.RefusedInserts.push_back(tag);
        }
      } else if (op < 8) {  // edit one of the company's shared records
        const int rmt = 1 + static_cast<int>(rnd() % kHotRows);
        TDataPacket p = temp.Open(
            "SELECT COD_EMPR, RMT_DIST, FEC_HIST, VAL_CAM1 FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R",
            {{"E", TFieldType::ftSmallint, Variant(company)}, {"R", TFieldType::ftInteger, Variant(rmt)}});
        if (p.Rows.empty()) continue;
        const std::string old = p.Rows[0][3].AsString();
        TDeltaRecord rec;
        rec.Kind = TUpdateKind::ukModify;
        rec.Fields = {Field("COD_EMPR", TFieldType::ftSmallint, p.Rows[0][0], {}, true),
                      Field("RMT_DIST", TFieldType::ftInteger, p.Rows[0][1], {}, true),
                      Field("FEC_HIST", TFieldType::ftDateTime, p.Rows[0][2], {}, true),
                      Field("VAL_CAM1", TFieldType::ftString, p.Rows[0][3], tag, false)};
        rec.Fields.back().Flags = pfInUpdate | pfInWhere;  // where-all on the edited value
        if (apply(rec).empty()) log.Edits.push_back({company, rmt, old, tag});
      } else if (op < 9 && !mine.empty()) {  // delete one of its own new records
        const auto [rmt, tag2] = mine.back();
        TDeltaRecord rec;
        rec.Kind = TUpdateKind::ukDelete;
        rec.Fields = {Field("COD_EMPR", TFieldType::ftSmallint, company, {}, true),
                      Field("RMT_DIST", TFieldType::ftInteger, rmt, {}, true),
                      Field("FEC_HIST", TFieldType::ftDateTime, kHist, {}, true)};
        if (apply(rec).empty()) {
          log.Deleted.push_back(tag2);
          mine.pop_back();
        }
      } else {  // a change of company 3's record, which no clerk may use
        TDeltaRecord rec;
        rec.Kind = TUpdateKind::ukModify;
        rec.Fields = {Field("COD_EMPR", TFieldType::ftSmallint, 3, {}, true),
                      Field("RMT_DIST", TFieldType::ftInteger, 1, {}, true),
                      Field("FEC_HIST", TFieldType::ftDateTime, kHist, {}, true),
                      Field("VAL_CAM1", TFieldType::ftString, Variant(), tag, false)};
        (void)apply(rec);
      }
    } catch (const Exception& e) {
      log.Fault = e.Message();
      return;
    }
  }
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// Answers the faults found; prints the figures.
int RunLoad(const TTarget& target, int seconds) {
  auto fingerprint = [&] {
    TDataPacket p = target.Admin(
        "SELECT count(*), COALESCE(SUM(POR_DIST), 0), COALESCE(MAX(VAL_CAM1), '') FROM NM_PELMO WHERE COD_EMPR = 3");
    return p.Rows[0][0].AsString() + "/" + p.Rows[0][1].AsString() + "/" + p.Rows[0][2].AsString();
  };
  const std::string before3 = fingerprint();
  std::vector<TClerkLog> logs(kClerks);
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  {
    std::vector<std::thread> clerks;
    for (int i = 0; i < kClerks; ++i) clerks.emplace_back(RunClerk, std::cref(target), i, until, std::ref(logs[i]));
    for (std::thread& t : clerks) t.join();
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  int faults = 0;
  auto fault = [&](const std::string& what) {
    if (faults++ < 10) std::fprintf(stderr, "  FALLA: %s\n", what.c_str());
  };
  size_t applied = 0, refused = 0, conflicts = 0, duplicates = 0, rights = 0, busy = 0;
  std::vector<double> times;
  std::map<std::pair<int, int>, std::vector<const TEdit*>> editsByRow;
  // How many times each record's tag is in the database, read at once.
  std::map<std::string, int64_t> stored;
  for (const auto& row : target.Admin("SELECT NRO_CONT, count(*) FROM NM_PELMO WHERE NRO_CONT IS NOT NULL GROUP BY NRO_CONT").Rows)
    stored[row[0].AsString()] = row[1].AsInt64();
  auto times_stored = [&](const std::string& tag) {
    auto it = stored.find(tag);
    return it == stored.end() ? int64_t(0) : it->second;
  };
  for (int i = 0; i < kClerks; ++i) {
    const TClerkLog& log = logs[static_cast<size_t>(i)];
    if (!log.Fault.empty()) fault(ClerkName(i) + ": " + log.Fault);
    applied += log.Inserted.size() + log.Deleted.size() + log.Edits.size();
    times.insert(times.end(), log.ApplyMs.begin(), log.ApplyMs.end());
    size_t kept = 0;
    for (const auto& [msg, n] : log.Refusals) {
      refused += static_cast<size_t>(n);
      kept += static_cast<size_t>(n);
      if (msg == "El registro fue cambiado o borrado por otro usuario")
        conflicts += static_cast<size_t>(n);
      else if (msg.rfind("Ya existe un registro con la misma llave", 0) == 0)
        duplicates += static_cast<size_t>(n);
      else if (msg.find("la base de datos está ocupada por otro usuario") != std::string::npos)
        busy += static_cast<size_t>(n);
      else if (msg == "El usuario " + ClerkName(i) + " no tiene acceso a la empresa 3: el cambio fue rechazado y no se aplicó nada")
        rights += static_cast<size_t>(n);
      else
        fault(ClerkName(i) + " rechazado con un mensaje inesperado: " + msg);
    }
    if (kept != log.Kept.size()) fault(ClerkName(i) + ": un cambio rechazado no quedó en su registro de cambios");
    // Inserted once, deleted ones gone, refused ones never there.
    std::set<std::string> deleted(log.Deleted.begin(), log.Deleted.end());
    for (const std::string& tag : log.Inserted) {
      const int64_t n = times_stored(tag);
      if (n != (deleted.count(tag) ? 0 : 1)) fault("el registro " + tag + " está " + std::to_string(n) + " veces");
    }
    for (const std::string& tag : log.RefusedInserts)
      if (times_stored(tag) != 0)
        fault("el registro rechazado " + tag + " quedó en la base de datos");
    for (const TEdit& e : log.Edits) editsByRow[{e.Company, e.Rmt}].push_back(&e);
  }
  // Nothing beyond the applied inserts: the rows of the two companies are the first ones plus
  // those inserted and not deleted.
  int64_t expected = 2 * kHotRows;
  for (const TClerkLog& log : logs)
    expected += static_cast<int64_t>(log.Inserted.size()) - static_cast<int64_t>(log.Deleted.size());
  const int64_t rows12 = target.Admin("SELECT count(*) FROM NM_PELMO WHERE COD_EMPR IN (1, 2)").Rows[0][0].AsInt64();
  if (rows12 != expected)
    fault("hay " + std::to_string(rows12) + " registros de las empresas 1 y 2; se esperaban " + std::to_string(expected));
  // The applied edits of a record form one chain from its first value to its last: none lost.
  for (auto& [row, edits] : editsByRow) {
    std::map<std::string, const TEdit*> byOld;
    for (const TEdit* e : edits)
      if (!byOld.emplace(e->Old, e).second) fault("dos cambios aplicados sobre el mismo valor de un registro");
    TDataPacket p = target.Admin("SELECT VAL_CAM1 FROM NM_PELMO WHERE COD_EMPR = " + std::to_string(row.first) +
                                 " AND RMT_DIST = " + std::to_string(row.second));
    std::string v = "inicial";
    size_t steps = 0;
    for (auto it = byOld.find(v); it != byOld.end(); it = byOld.find(v), ++steps) v = it->second->New;
    if (steps != edits.size() || p.Rows.empty() || p.Rows[0][0].AsString() != v)
      fault("los cambios del registro " + std::to_string(row.first) + "/" + std::to_string(row.second) +
            " no están todos, una vez cada uno");
  }
  if (fingerprint() != before3) fault("se tocaron registros de la empresa 3");

  std::printf("%-10s %d oficinistas, %.1f s: %zu cambios aplicados (%.0f por segundo), %zu rechazados "
              "(%zu conflictos, %zu llaves repetidas, %zu sin derecho, %zu base ocupada); aplicar: p50 %.2f ms, p99 %.2f ms; %s\n",
              target.Name.c_str(), kClerks, elapsed, applied, static_cast<double>(applied) / elapsed, refused,
              conflicts, duplicates, rights, busy, Percentile(times, 0.5), Percentile(times, 0.99),
              faults ? "CON FALLAS" : "todo verificado");
  return faults;
}

// The rows every run starts from: companies 1, 2 and 3, each with kHotRows records.
std::vector<std::string> SeedStatements() {
  std::vector<std::string> s;
  for (int c = 1; c <= 3; ++c) {
    s.push_back("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR) VALUES (" + std::to_string(c) + ", 'E" +
                std::to_string(c) + "', 'Empresa " + std::to_string(c) + "', 1)");
    for (int r = 1; r <= kHotRows; ++r)
      s.push_back("INSERT INTO NM_PELMO (COD_EMPR, RMT_DIST, FEC_HIST, VAL_CAM1, POR_DIST) VALUES (" +
                  std::to_string(c) + ", " + std::to_string(r) + ", '2025-01-31 00:00:00.000', 'inicial', 5)");
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  RegisterPelmoServer();
  int faults = 0;
  try {
    // PostgreSQL: one database on a throwaway cluster, a role per clerk.
    TPgCluster& cluster = TPgCluster::Get();
    cluster.Admin("postgres")->ExecScript("DROP DATABASE IF EXISTS pelmo_carga");
    cluster.Admin("postgres")->ExecScript("CREATE DATABASE pelmo_carga");
    auto admin = cluster.Admin("pelmo_carga");
    admin->ExecScript(PgSchemaScript());
    for (const std::string& sql : SeedStatements()) admin->ExecScript(sql);
    for (int i = 0; i < kClerks; ++i)
      PgAddUser(*admin, ClerkName(i), "Oficinista", "U", "clave " + ClerkName(i), {CompanyOf(i)});
    std::mutex adminLock;
    const std::string conn = cluster.ConnInfo("pelmo_carga");
    faults += RunLoad({"postgresql",
                       [&](const std::string& user) { return TLoginInfo{"postgresql", "", conn, user, "clave " + user}; },
                       [&](const std::string& sql) {
                         std::lock_guard<std::mutex> g(adminLock);
                         return admin->Query(sql);
                       }},
                      seconds);
    admin.reset();
    cluster.StopOwn();

    // SQLite: every clerk on one file.
    TFixtureDb file;  // the schema, with the fixture's rows of companies 1 to 3 replaced below
    auto raw = file.OpenRaw();
    raw->ExecScript("DELETE FROM NM_PELMO; DELETE FROM GN_EMPRE; DELETE FROM GN_UEMPR; DELETE FROM GN_USUAR");
    for (const std::string& sql : SeedStatements()) raw->Execute(sql);
    for (int i = 0; i < kClerks; ++i)
      AddUser(*raw, ClerkName(i), "Oficinista",
              HashPassword("clave " + ClerkName(i), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), "U",
              {CompanyOf(i)});
    std::mutex rawLock;
    faults += RunLoad({"sqlite",
                       [&](const std::string& user) { return file.Login(user, "clave " + user); },
                       [&](const std::string& sql) {
                         std::lock_guard<std::mutex> g(rawLock);
                         return raw->Query(sql);
                       }},
                      seconds);
  } catch (const Exception& e) {
    std::fprintf(stderr, "pelmo_load: %s\n", e.Message().c_str());
    return 2;
  }
  return faults ? 1 : 0;
}
