// The client dataset over the application server against raw sqlite3 twins doing the same work
// on the same connection options, in one run. Each *_Client benchmark has a *_Sqlite twin of
// the same name and size; the table printed at the end gives ours / raw for each pair.
//
//   pelmo_bench                 10k and 100k rows, repetitions interleaved at random
//   pelmo_bench --pelmo_1m      also 1M rows (the database takes a while to build)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "appserver/Login.h"
#include "appserver/PelmoServer.h"
#include "appserver/Schema.h"
#include "appserver/SqliteBackend.h"
#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/Fields.h"

// ---- allocator counter: every operator new of the process, so a peak is a peak -----------------

namespace {
// Plain counters: the benchmarks run on one thread, and a locked add on every allocation would
// slow ours more than the raw twins, which allocate less.
size_t gLive = 0, gPeak = 0, gAllocations = 0;

// Sizes are taken from malloc_usable_size, not from n, so the amount added here is the amount
// Uncounted takes off for the same block and gLive returns to its old value. aligned_alloc wants a
// size that is a multiple of the alignment, so n is rounded up: 100 bytes at alignment 64 become
// 128. A plain request of zero bytes asks malloc for one, so a null result can be read as out of
// memory.
void* Counted(size_t n, size_t align = 0) {
  void* p = align ? aligned_alloc(align, (n + align - 1) / align * align) : malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  gLive += malloc_usable_size(p);
  ++gAllocations;
  if (gLive > gPeak) gPeak = gLive;
  return p;
}

// Null is turned away first, since deleting null is legal. The usable size has to be read before
// free, while the block still exists. Blocks from malloc and from aligned_alloc both go back
// through free, so one function serves every form of delete below.
void Uncounted(void* p) {
  if (!p) return;
  gLive -= malloc_usable_size(p);
  free(p);
}
}  // namespace

// The replacements have to stay a complete set: a block that came from an uncounted new but left
// through a counted delete would pull gLive below the truth, and being unsigned it could wrap.
void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
// The nothrow forms report failure as null, so the bad_alloc thrown by Counted must be caught
// here; letting it out of a noexcept function would end the process.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(size_t n, std::align_val_t a) { return Counted(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return Counted(n, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
// The size the compiler passes is ignored: it is the requested size, while the counter was raised
// by the usable size.
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }

namespace {

// What the heap holds now, ours and SQLite's; Peak() is the most it held since ResetPeak().
struct TMemory {
  size_t Live, SqliteLive;
  // The two figures do not overlap: gLive sees operator new, and SQLite reports its own
  // allocations, which do not pass through operator new.
  static TMemory Now() { return {gLive, static_cast<size_t>(sqlite3_memory_used())}; }
  // Lowers both high-water marks to the present level. sqlite3_memory_highwater(1) resets SQLite's
  // mark, whereas the (0) in PeakSince reads it and leaves it alone.
  static void ResetPeak() {
    gPeak = gLive;
    sqlite3_memory_highwater(1);
  }
  // `before` must be taken right beside ResetPeak: the subtractions are unsigned and rely on each
  // peak being at least the earlier live figure. The two peaks may fall at different moments, so
  // their sum is an upper bound on what was held at once.
  static size_t PeakSince(const TMemory& before) {
    return (gPeak - before.Live) + (static_cast<size_t>(sqlite3_memory_highwater(0)) - before.SqliteLive);
  }
};

constexpr const char* kGuid = "{6B1D2F0A-3C4E-4A5B-9D8E-1F2A3B4C5D6E}";
constexpr const char* kUser = "BENCH";
constexpr const char* kPassword = "bench";
constexpr const char* kPelmoSql = "SELECT * FROM NM_PELMO\r\n";
constexpr const char* kNcconSql =
    "SELECT NOM_CONT, TIP_CONT\r\nFROM NM_NCCON\r\nWHERE COD_EMPR = :PCODEMPR AND\r\n"
    "               COD_CONT = :PCODCONT\r\n";
constexpr const char* kLocateSql = "SELECT * FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R";
constexpr int kEdits = 1000;

// One database per size: 200 accounting codes and `rows` distribution records.
struct TBenchDb {
  std::string Dir, Path;
  explicit TBenchDb(int rows) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelmo-bench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so tmpl holds the real directory name only after
    // this call.
    if (!mkdtemp(tmpl.data())) throw Exception("no temp dir");
    Dir = tmpl;
    Path = Dir + "/bench.db";
    auto db = TSqliteDatabase::CreateNew(Path);
    CreateSchema(*db);
    // One transaction covers all the inserts, since a commit per row would make the large
    // databases far slower to build. It is declared after db, so it is destroyed before the
    // connection it refers to, and the connection itself closes when the constructor ends.
    TTransaction tx(*db);
    InsertRow(*db, "GN_EMPRE", {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR"}, {1, "UNO", "Empresa Uno", 1.0});
    // The lowest hashing limits keep the cost of a login small, as each TClient logs in while a
    // benchmark is being set up.
    AddUser(*db, kUser, "Banco de pruebas", HashPassword(kPassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
            "A", {1});
    for (int c = 1; c <= 200; ++c)
      InsertRow(*db, "NM_NCCON", {"COD_EMPR", "COD_CONT", "NOM_CONT", "TIP_CONT"},
                {1, c, "Contabilización " + IntToStr(c), c % 2 ? "C" : "P"});
    const std::vector<std::string> cols = {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "RMT_DIST", "COD_CONT",
                                           "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST", "FEC_HIST", "VAL_CAM1",
                                           "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "COD_ARBO", "DIS_FIJA"};
    // Values are derived from i, so each build gives the same rows, and RMT_DIST is i itself,
    // which makes 1..rows a gapless key for the Locate benchmarks. The day stays within 1..28 and
    // so is valid in each month. Row 12345 gets ACT_HORA 2024-10-26 08:45:00.345, COD_CONT 146 and
    // NRO_CONT "C-0".
    for (int i = 1; i <= rows; ++i)
      InsertRow(*db, "NM_PELMO", cols,
                {"ADMIN", EncodeDateTime(2024, 1 + i % 12, 1 + i % 28, 8, i % 60, 0, i % 1000), "A", 1, i, 1 + i % 200,
                 1000.0 + i % 5000, "C-" + IntToStr(i % 3), "E", 12.5, EncodeDate(2020 + i % 5, 1 + i % 12, 1), "1", "5",
                 IntToStr(100 + i % 50), "S01", 1, "N"});
    tx.Commit();
  }
  ~TBenchDb() {
    std::error_code ec;
    // The whole directory goes, including whatever SQLite left beside the database file. The
    // error_code overload is used so that a failed removal does not throw out of a destructor.
    std::filesystem::remove_all(Dir, ec);
  }
};

// Builds the database on the first request for a size and hands back the same one afterwards, so
// repetitions share a file and see the edits earlier runs left in it. The reference stays good
// until the program exits, when the static map is destroyed and the directories are removed.
TBenchDb& Db(int rows) {
  static std::map<int, std::unique_ptr<TBenchDb>> dbs;
  auto& db = dbs[rows];
  if (!db) db = std::make_unique<TBenchDb>(rows);
  return *db;
}

// A logged-in client for one benchmark run. Owner is declared first because the initialisers of
// Conn and Libre take its address; the struct deletes neither of them itself, nor the datasets it
// hands out.
struct TClient {
  TComponent Owner{nullptr};
  SDCOMConnection* Conn = new SDCOMConnection(&Owner);
  TDtmGnLibre* Libre = new TDtmGnLibre(&Owner);
  explicit TClient(int rows) {
    // The server class is registered before the connection is opened, because Open needs the GUID
    // and name set below to lead to a server.
    RegisterPelmoServer();
    Conn->SetServerGUID(kGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin({"sqlite", "", Db(rows).Path, kUser, kPassword});
    Conn->Open();
  }
  // The dataset is returned closed. The caller opens it, or lets ReConsultar do the query, so the
  // benchmark decides which part is timed.
  SClientDataSet* Dataset(const char* provider, const char* text) {
    auto* ds = new SClientDataSet(&Owner);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    ds->SetCommandText(text);
    return ds;
  }
};

// The raw twin's connection is opened as the server opens its own: same flags, same pragmas.
struct TRaw {
  std::unique_ptr<TSqliteDatabase> Conn;
  std::vector<sqlite3_stmt*> Statements;
  explicit TRaw(int rows) : Conn(TSqliteDatabase::OpenExisting(Db(rows).Path, "NM_PELMO")) {}
  // Statements are finalized in the destructor body, which runs before the members are destroyed.
  // SQLite does not fully close a connection that still has live statements, so this order
  // matters.
  ~TRaw() {
    for (sqlite3_stmt* st : Statements) sqlite3_finalize(st);
  }
  sqlite3* Handle() const { return Conn->Handle(); }
  // The statement belongs to TRaw: callers reset it between passes but must not finalize it.
  // SQLITE_PREPARE_PERSISTENT tells SQLite that it will be kept and reused many times. A failed
  // prepare throws before anything is added to Statements.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      throw Exception(sqlite3_errmsg(Handle()));
    Statements.push_back(st);
    return st;
  }
};

// What a column of NM_PELMO is, as its declared type says.
std::vector<TFieldType> DeclaredTypes(sqlite3_stmt* st) {
  std::vector<TFieldType> types;
  for (int c = 0; c < sqlite3_column_count(st); ++c) {
    TFieldType t = TFieldType::ftUnknown;
    int size = 0;
    // SQLite gives no declared type for an expression, only for a real table column, so such a
    // column stays ftUnknown and its texts are read as plain strings.
    if (const char* decl = sqlite3_column_decltype(st, c)) FieldTypeOfDecl(decl, t, size);
    types.push_back(t);
  }
  return types;
}

// The raw twin's conversions: integers, doubles, ISO texts parsed to date-times, texts copied.
size_t ReadColumn(sqlite3_stmt* st, int c, TFieldType type) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); return 8;
    case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); return 8;
    default: break;
  }
  // The text is asked for before its length, so that the byte count is that of the UTF-8 form. The
  // pointer is good only until the next step or reset, hence the copy below.
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  const auto n = static_cast<size_t>(sqlite3_column_bytes(st, c));
  if (type == TFieldType::ftDateTime) {
    TDateTime d;
    TryISOToDateTime(std::string_view(p, n), d);
    benchmark::DoNotOptimize(d);
    return n;
  }
  std::string s(p, n);
  benchmark::DoNotOptimize(s.data());
  return n;
}

// Every field read the way a form reads it, by its type.
size_t ReadField(TField* f) {
  switch (f->DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: benchmark::DoNotOptimize(f->AsInteger()); return 8;
    case TFieldType::ftFloat: benchmark::DoNotOptimize(f->AsFloat()); return 8;
    case TFieldType::ftDateTime: benchmark::DoNotOptimize(f->AsDateTime()); return 8;
    default: {
      // The string is built and its data pinned with DoNotOptimize, so the compiler cannot drop
      // the copy that the raw twin also pays for.
      std::string s = f->AsString();
      benchmark::DoNotOptimize(s.data());
      return s.size();
    }
  }
}

int64_t Rows(const benchmark::State& state) { return state.range(0); }

// ---- open all rows ------------------------------------------------------------------------------

void Open_Client(benchmark::State& state) {
  TClient client(static_cast<int>(Rows(state)));
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", kPelmoSql);
  ds->Open();  // the statement is prepared and the pages read once, as for the raw twin
  ds->Close();
  double peak = 0, held = 0, closeNs = 0;
  for (auto _ : state) {
    const TMemory before = TMemory::Now();
    TMemory::ResetPeak();
    ds->Open();
    // Timing stops here so that the memory figures and the Close are left out of the open time;
    // Close gets its own clock and is reported as close_ms. Both memory figures must be taken
    // while the rows are still loaded. Each pass overwrites them, so the counters show the last
    // pass.
    state.PauseTiming();
    peak = static_cast<double>(TMemory::PeakSince(before));
    // Counts the operator new heap alone, while the peak above also includes SQLite's memory.
    held = static_cast<double>(TMemory::Now().Live - before.Live);
    const auto t0 = std::chrono::steady_clock::now();
    ds->Close();
    closeNs = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
    state.ResumeTiming();
  }
  const double rows = static_cast<double>(Rows(state));
  state.counters["peak_B_row"] = peak / rows;
  state.counters["held_B_row"] = held / rows;
  state.counters["peak_held"] = peak / held;
  state.counters["close_ms"] = closeNs / 1e6;
  // The flags multiply rows by the iterations, divide by the measured time and invert the result,
  // giving seconds per row. 10000 rows opened in 5 ms is 2 million rows a second, inverted to 5e-7
  // s, which the console prints as 500n.
  state.counters["ns_row"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Open_Sqlite(benchmark::State& state) {
  TRaw raw(static_cast<int>(Rows(state)));
  sqlite3_stmt* st = raw.Prepare(kPelmoSql);
  const std::vector<TFieldType> types = DeclaredTypes(st);
  const int n = sqlite3_column_count(st);
  double rawPerRow = 0, peak = 0;
  for (auto _ : state) {
    const TMemory before = TMemory::Now();
    TMemory::ResetPeak();
    size_t bytes = 0, rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      // Each column is converted and dropped at once, so the peak of this twin is that of reading
      // a row at a time and not of holding the whole table.
      for (int c = 0; c < n; ++c) bytes += ReadColumn(st, c, types[static_cast<size_t>(c)]);
    }
    sqlite3_reset(st);
    peak = static_cast<double>(TMemory::PeakSince(before));
    rawPerRow = static_cast<double>(bytes) / static_cast<double>(rows);
  }
  const double rows = static_cast<double>(Rows(state));
  state.counters["raw_B_row"] = rawPerRow;
  state.counters["peak_B_row"] = peak / rows;
  state.counters["ns_row"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Locate on the key, and a case-insensitive partial scan -------------------------------------

void Locate_Client(benchmark::State& state) {
  const int rows = static_cast<int>(Rows(state));
  TClient client(rows);
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", kPelmoSql);
  ds->Open();
  TField* nro = ds->FieldByName("NRO_CONT");
  uint32_t k = 12345;
  size_t bytes = 0;
  for (auto _ : state) {
    // A linear congruential step on unsigned arithmetic, where overflow wraps by definition. Both
    // twins start from 12345 and so look up the same sequence of keys. The first step gives
    // 3554416254; with 10000 rows the remainder is 6254 and the key 6255. Keys fall in 1..rows,
    // all of which were inserted, so a miss is an error.
    k = k * 1103515245u + 12345u;
    if (!ds->Locate("COD_EMPR;RMT_DIST", VarArrayOf({1, static_cast<int>(1 + k % rows)}))) state.SkipWithError("not found");
    bytes += nro->AsString().size();
  }
  benchmark::DoNotOptimize(bytes);
}

void Locate_Sqlite(benchmark::State& state) {
  const int rows = static_cast<int>(Rows(state));
  TRaw raw(rows);
  sqlite3_stmt* st = raw.Prepare(kLocateSql);
  uint32_t k = 12345;
  size_t bytes = 0;
  for (auto _ : state) {
    k = k * 1103515245u + 12345u;
    sqlite3_bind_int(st, 1, 1);
    sqlite3_bind_int(st, 2, static_cast<int>(1 + k % rows));
    if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("not found");
    // The text is copied before the reset, which invalidates the pointer. The reset in turn must
    // come before the next pass, because SQLite refuses to bind to a statement that is still in
    // the middle of a row.
    std::string nro(reinterpret_cast<const char*>(sqlite3_column_text(st, 7)));
    bytes += nro.size();
    sqlite3_reset(st);
  }
  benchmark::DoNotOptimize(bytes);
}

// A partial, case-insensitive key no row has: the whole dataset is scanned.
void LocatePartial_Client(benchmark::State& state) {
  TClient client(static_cast<int>(Rows(state)));
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", kPelmoSql);
  ds->Open();
  for (auto _ : state)
    if (ds->Locate("NRO_CONT", "c-9", loCaseInsensitive | loPartialKey)) state.SkipWithError("found");
}

void LocatePartial_Sqlite(benchmark::State& state) {
  TRaw raw(static_cast<int>(Rows(state)));
  sqlite3_stmt* st = raw.Prepare("SELECT RMT_DIST FROM NM_PELMO WHERE NRO_CONT LIKE :P LIMIT 1");
  for (auto _ : state) {
    // LIKE ignores ASCII case by default and the trailing % makes the key partial, matching the
    // two options given to the client's Locate. The stored values are C-0, C-1 and C-2, so nothing
    // matches and LIMIT 1 does not cut the scan short. SQLITE_STATIC is enough because a literal
    // outlives the statement.
    sqlite3_bind_text(st, 1, "c-9%", -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) state.SkipWithError("found");
    sqlite3_reset(st);
  }
}

// ---- Edit/Post x N, then ApplyUpdates -----------------------------------------------------------

void EditPost_Client(benchmark::State& state) {
  const int edits = static_cast<int>(state.range(1));
  TClient client(static_cast<int>(Rows(state)));
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", kPelmoSql);
  ds->Open();
  TField* por = ds->FieldByName("POR_DIST");
  double value = 1;
  for (auto _ : state) {
    // The base value alternates between 2 and 1, so each pass posts a different number from the
    // pass before: row 0 gets 2, then 1, then 2, and row 5 gets 7, then 6. Without this, later
    // passes would post values already in place and there would be no change to apply.
    value = value == 1 ? 2 : 1;
    ds->First();
    for (int i = 0; i < edits; ++i) {
      ds->Edit();
      por->SetAsFloat(value + i);
      ds->Post();
      ds->Next();
    }
    // The argument 0 and the test for a result of 0 mean that a single refused change fails the
    // benchmark instead of yielding a time for less work.
    if (ds->ApplyUpdates(0) != 0) state.SkipWithError(ds->LastUpdateError().c_str());
  }
  state.counters["us_post"] = benchmark::Counter(edits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The statement the resolver sends for a change of POR_DIST: every column in the where clause.
struct TRawRow {
  std::vector<int> Types;  // SQLite storage class of each value
  std::vector<int64_t> Ints;
  std::vector<double> Reals;
  std::vector<std::string> Texts;
};

void EditPost_Sqlite(benchmark::State& state) {
  const int edits = static_cast<int>(state.range(1));
  TRaw raw(static_cast<int>(Rows(state)));
  sqlite3_stmt* read = raw.Prepare(kPelmoSql);
  const std::vector<TFieldType> types = DeclaredTypes(read);
  const int n = sqlite3_column_count(read);
  std::vector<std::string> names;
  int por = -1;
  for (int c = 0; c < n; ++c) {
    names.push_back(sqlite3_column_name(read, c));
    if (names.back() == "POR_DIST") por = c;
  }
  std::string sql = "UPDATE " + QuoteIdent("NM_PELMO") + " SET " + QuoteIdent("POR_DIST") + " = ?1 WHERE ";
  // Parameter ?1 is the new value, so column c takes ?(c + 2): column 0 is ?2. IS is used in place
  // of = because it also matches null with null; with =, one null column would keep the row from
  // being found.
  for (int c = 0; c < n; ++c) sql += (c ? " AND " : "") + QuoteIdent(names[static_cast<size_t>(c)]) + " IS ?" + std::to_string(c + 2);
  sqlite3_stmt* update = raw.Prepare(sql.c_str());
  // The rows as the client holds them (read before timing, as the client's open is).
  std::vector<TRawRow> rows;
  // The count is tested before the step, so reading stops after exactly `edits` rows. The timed
  // loop indexes rows up to that number and relies on the table having at least as many, which
  // holds for the registered sizes: 1000 edits on 10000 rows, 4000 on 100000.
  while (static_cast<int>(rows.size()) < edits && sqlite3_step(read) == SQLITE_ROW) {
    TRawRow r;
    for (int c = 0; c < n; ++c) {
      // The storage class must be read first: asking for the value as an integer, a double or a
      // text can convert it, after which the reported type is undefined.
      const int t = sqlite3_column_type(read, c);
      r.Types.push_back(t);
      r.Ints.push_back(sqlite3_column_int64(read, c));
      r.Reals.push_back(sqlite3_column_double(read, c));
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(read, c));
      // A null column gives a null pointer, which std::string does not accept. The empty text
      // keeps the vectors in step and is not bound, since Types still says null.
      r.Texts.emplace_back(p ? p : "");
    }
    rows.push_back(std::move(r));
  }
  // Ends the read before the timed loop, so that no open cursor stays on the table while it is
  // updated.
  sqlite3_reset(read);
  double value = 1;
  for (auto _ : state) {
    value = value == 1 ? 2 : 1;
    // One transaction holds all the edits of a pass, and IMMEDIATE takes the write lock at the
    // start instead of at the first update.
    sqlite3_exec(raw.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < edits; ++i) {
      TRawRow& r = rows[static_cast<size_t>(i)];
      sqlite3_bind_double(update, 1, value + i);
      for (int c = 0; c < n; ++c) {
        const auto ci = static_cast<size_t>(c);
        switch (r.Types[ci]) {
          case SQLITE_NULL: sqlite3_bind_null(update, c + 2); break;
          case SQLITE_INTEGER: sqlite3_bind_int64(update, c + 2, r.Ints[ci]); break;
          case SQLITE_FLOAT: sqlite3_bind_double(update, c + 2, r.Reals[ci]); break;
          default:
            if (types[ci] == TFieldType::ftDateTime) {  // the client holds a date-time and binds its ISO text
              TDateTime d;
              TryISOToDateTime(r.Texts[ci], d);
              const std::string iso = DateTimeToISO(d);
              // SQLITE_TRANSIENT makes SQLite copy the text now, which is required here because
              // iso is destroyed at the end of this block, before the step.
              sqlite3_bind_text(update, c + 2, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
            } else {
              sqlite3_bind_text(update, c + 2, r.Texts[ci].data(), static_cast<int>(r.Texts[ci].size()), SQLITE_TRANSIENT);
            }
        }
      }
      // The where clause names every column, so a change count other than 1 means that the held
      // copy no longer agrees with the stored row.
      if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(raw.Handle()) != 1) state.SkipWithError("not updated");
      sqlite3_reset(update);
      // The held row takes over the value just written, with its class set to a real. The next
      // pass compares against it, and with the old value left in place its update would match no
      // row.
      r.Types[static_cast<size_t>(por)] = SQLITE_FLOAT;
      r.Reals[static_cast<size_t>(por)] = value + i;
    }
    sqlite3_exec(raw.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  }
  state.counters["us_post"] = benchmark::Counter(edits, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- scrolling First..Eof -----------------------------------------------------------------------

void Scroll_Client(benchmark::State& state) {
  TClient client(static_cast<int>(Rows(state)));
  SClientDataSet* ds = client.Dataset("DtsPNmPelmo", kPelmoSql);
  ds->Open();
  std::vector<TField*> fields;
  // Field pointers are gathered before timing, so that the loop measures moving and reading and
  // not looking fields up.
  for (int i = 0; i < ds->FieldCount(); ++i) fields.push_back(ds->Fields(i));
  const bool all = state.range(1) != 0;
  TField* one = ds->FieldByName("NRO_CONT");
  size_t bytes = 0;
  for (auto _ : state) {
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (all)
        for (TField* f : fields) bytes += ReadField(f);
      else
        bytes += ReadField(one);
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["ns_row"] = benchmark::Counter(static_cast<double>(Rows(state)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Scroll_Sqlite(benchmark::State& state) {
  TRaw raw(static_cast<int>(Rows(state)));
  sqlite3_stmt* st = raw.Prepare(kPelmoSql);
  const std::vector<TFieldType> types = DeclaredTypes(st);
  const int n = sqlite3_column_count(st);
  const bool all = state.range(1) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (all)
        for (int c = 0; c < n; ++c) bytes += ReadColumn(st, c, types[static_cast<size_t>(c)]);
      else
        bytes += ReadColumn(st, 7, types[7]);
    }
    sqlite3_reset(st);
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["ns_row"] = benchmark::Counter(static_cast<double>(Rows(state)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- point read through ReConsultar -------------------------------------------------------------

void PointRead_Client(benchmark::State& state) {
  TClient client(static_cast<int>(Rows(state)));
  SClientDataSet* ds = client.Dataset("DtsPNmNccon", kNcconSql);
  ds->Params()[0].SetDataType(TFieldType::ftSmallint);
  ds->Params()[1].SetDataType(TFieldType::ftSmallint);
  int code = 0;
  size_t bytes = 0;
  // The snapshot comes after the set-up, so the login and the creation of the dataset are not in
  // the figure. kAvgIterations divides the difference by the iterations, giving allocations per
  // point read; memory SQLite takes for itself is not counted.
  const size_t allocations = gAllocations;
  for (auto _ : state) {
    // The values stand in the order of the parameters in kNcconSql, company and then code. The
    // code cycles through 1..200, the ones each database holds, so every read finds a row; the raw
    // twin follows the same cycle.
    client.Libre->ReConsultar(ds, {1, 1 + code++ % 200});
    bytes += ds->FieldByName("NOM_CONT")->AsString().size() + ds->FieldByName("TIP_CONT")->AsString().size();
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocations - allocations), benchmark::Counter::kAvgIterations);
}

void PointRead_Sqlite(benchmark::State& state) {
  TRaw raw(static_cast<int>(Rows(state)));
  sqlite3_stmt* st = raw.Prepare(kNcconSql);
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
}

// ---- registration and the table of ratios -------------------------------------------------------

void Register(const std::vector<int64_t>& sizes) {
  using Fn = void (*)(benchmark::State&);
  // Registers the two halves of a pair under one base name and applies the same shape to both,
  // which guarantees equal arguments and units. The reporter pairs them by these two suffixes, so
  // they must match the ones it searches for.
  auto both = [&](const char* name, Fn client, Fn raw, auto&& shape) {
    for (auto [suffix, fn] : {std::pair<const char*, Fn>{"_Client", client}, {"_Sqlite", raw}})
      shape(benchmark::RegisterBenchmark((std::string(name) + suffix).c_str(), fn));
  };
  both("Open", Open_Client, Open_Sqlite, [&](auto* b) {
    for (int64_t n : sizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
  });
  both("Locate", Locate_Client, Locate_Sqlite, [&](auto* b) {
    for (int64_t n : sizes) b->Arg(n);
  });
  both("LocatePartial", LocatePartial_Client, LocatePartial_Sqlite, [&](auto* b) {
    for (int64_t n : sizes) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
  });
  both("EditPost", EditPost_Client, EditPost_Sqlite, [&](auto* b) {
    for (int64_t n : sizes) b->Args({n, kEdits});
    // Four times the edits on the second size shows how the cost grows with the number of changes
    // rather than of rows. It needs at least two sizes in the list, which main provides.
    b->Args({sizes[1], 4 * kEdits});
    b->Unit(benchmark::kMillisecond);
  });
  both("Scroll", Scroll_Client, Scroll_Sqlite, [&](auto* b) {
    for (int64_t n : sizes) b->Args({n, 1})->Args({n, 0});
    b->ArgNames({"rows", "all"})->Unit(benchmark::kMillisecond);
  });
  // One size is enough, since the table read here has the same 200 codes in each database.
  both("PointRead", PointRead_Client, PointRead_Sqlite, [&](auto* b) { b->Arg(sizes[0]); });
}

// Prints every run as the console does, then ours / raw for each pair (medians when repeated).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const std::string name = r.run_name.str();
      // Of the aggregates only the median is used; the mean and the deviations would otherwise
      // overwrite it. Single runs pass through.
      if (!median && r.run_type == Run::RT_Aggregate) continue;
      TTimes& t = FTimes[name];
      const double ns = r.GetAdjustedRealTime() * Scale(r.time_unit);
      // Best is the fastest single repetition, with 0 standing for none seen yet.
      if (r.run_type == Run::RT_Iteration && (t.Best == 0 || ns < t.Best)) t.Best = ns;
      // Single runs fill the entry until a median arrives, and from then on only a median may
      // replace it. Without repetitions there is no median and the last run stands.
      if (median || !t.Median) {
        t.Ns = r.GetAdjustedRealTime() * Scale(r.time_unit);
        t.Median = median;
        auto it = r.counters.find("peak_B_row");
        if (it != r.counters.end()) t.Peak = it->second.value;
        it = r.counters.find("peak_held");
        if (it != r.counters.end()) t.PeakHeld = it->second.value;
        it = r.counters.find("raw_B_row");
        if (it != r.counters.end()) t.RawBytes = it->second.value;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-34s %14s %14s %8s %8s %s\n", "operation", "ours", "raw", "ratio", "best", "memory");
    for (const auto& [name, ours] : FTimes) {
      const size_t at = name.find("_Client");
      // Client names drive the table. "Open_Client/10000" is looked up as "Open_Sqlite/10000" and
      // shown as "Open/10000"; the 7 works for both because the suffixes are equally long. A pair
      // with one half filtered out or failed has no entry for it and is left out.
      if (at == std::string::npos) continue;
      std::string rawName = name;
      rawName.replace(at, 7, "_Sqlite");
      auto raw = FTimes.find(rawName);
      if (raw == FTimes.end()) continue;
      std::string op = name;
      op.erase(at, 7);
      char memory[96] = "";
      // Only Open_Client sets peak_held, so other operations leave this column blank. The raw
      // bytes come from the twin's entry, and 0 is printed if they are absent, to avoid dividing
      // by zero.
      if (ours.PeakHeld > 0)
        std::snprintf(memory, sizeof memory, "peak %.0f B/row: %.2fx what it holds, %.1fx the raw bytes", ours.Peak,
                      ours.PeakHeld, raw->second.RawBytes > 0 ? ours.Peak / raw->second.RawBytes : 0.0);
      std::printf("%-34s %11.3f us %11.3f us %7.2fx %7.2fx %s\n", op.c_str(), ours.Ns / 1e3, raw->second.Ns / 1e3,
                  ours.Ns / raw->second.Ns, ours.Best / raw->second.Best, memory);
    }
  }

private:
  struct TTimes {
    double Ns = 0, Best = 0, Peak = 0, PeakHeld = 0, RawBytes = 0;
    bool Median = false;
  };
  // Run times come in the unit each benchmark was registered with, so they are brought to
  // nanoseconds before being stored: 2.5 ms becomes 2500000.
  static double Scale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::map<std::string, TTimes> FTimes;
};

}  // namespace

int main(int argc, char** argv) {
  bool full = false, interleave = false, repetitions = false;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // This option is the program's own and is kept out of args, because the library would report
    // it as unrecognized and the run would stop.
    if (a == "--pelmo_1m") {
      full = true;
      continue;
    }
    interleave = interleave || a.starts_with("--benchmark_enable_random_interleaving");
    repetitions = repetitions || a.starts_with("--benchmark_repetitions");
    args.push_back(argv[i]);
  }
  // Repetitions interleaved at random unless told otherwise, so no pair is favoured by its slot.
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  static char kRepetitions[] = "--benchmark_repetitions=3";
  // The defaults are added only when the caller gave no such option, so a choice on the command
  // line is respected.
  if (!interleave) args.push_back(kInterleave);
  if (!repetitions) args.push_back(kRepetitions);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Arguments are checked before the databases are built, so a mistyped option ends the run at
  // once and not after a long build.
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  std::vector<int64_t> sizes{10000, 100000};
  if (full) sizes.push_back(1000000);
  for (int64_t s : sizes) Db(static_cast<int>(s));  // built before any timing
  Register(sizes);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
