#pragma once
// The embedded SQLite backend: one connection, statements prepared once per text and reused,
// values only through bound parameters, date-times stored as ISO text to the millisecond.
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "appserver/AppServer.h"

struct sqlite3;
struct sqlite3_stmt;

// A column of a table as the schema declares it.
struct TTableColumn {
  std::string Name;
  std::string DeclType;  // as written in CREATE TABLE, e.g. "VARCHAR(12)"
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  bool NotNull = false;
  int KeyPos = 0;  // 1-based position in the primary key, 0 when not part of it
};

// Maps a declared column type to the field type and width the clients see.
void FieldTypeOfDecl(std::string_view declType, TFieldType& type, int& size);

// A cached prepared statement and what was learnt about it when it was prepared.
struct TSqliteStatement {
  sqlite3_stmt* Handle = nullptr;
  std::string Text;
  bool IsQuery = false;         // a read-only SELECT / WITH / VALUES that returns columns
  bool SingleStatement = true;  // nothing but blanks, comments and semicolons after it
  // Its columns as their declared types say, learnt on first use and again after SQLite
  // prepared it anew (a change of the schema).
  std::vector<TColumnDef> Columns;
  std::vector<bool> Declared;  // a type that needs no look at the values
  int ColumnsAt = -1;          // the statement's re-prepare count when they were learnt
};

// Who wrote the statement being prepared and run: the server's own code, or a client's
// command text. The connection's authorizer lets a client's text read only the tables in
// kClientTables; every statement may call only the ordinary functions of kAllowedFunctions.
enum class TSqlOrigin { Server, Client };

// The tables a client's command text may read: those the module reads, and the companies.
extern const char* const kClientTables[];
extern const char* const kAllowedFunctions[];

class TSqliteDatabase {
public:
  // Opens a database file that exists. A missing file, a file that is not a database, or,
  // when requiredTable is given, a database without that table, raise EDatabaseError naming
  // the file. Switches the file to WAL mode and sets the busy timeout.
  static std::unique_ptr<TSqliteDatabase> OpenExisting(const std::string& path, std::string_view requiredTable = {});
  // Creates a new, empty database file; refuses a path that already exists.
  static std::unique_ptr<TSqliteDatabase> CreateNew(const std::string& path);

  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  const std::string& Path() const { return FPath; }
  sqlite3* Handle() const { return FDb; }

  // The cached statement for this text, prepared on first use. Errors of the database
  // raise EDatabaseError prefixed by context (a provider's name, for instance).
  TSqliteStatement& Prepare(std::string_view sql, std::string_view context = {});

  // Runs a statement with its `:name` markers bound from params (names case-insensitive)
  // and returns every row. A marker without a value raises EDatabaseError.
  TDataPacket Query(TSqliteStatement& st, const TParamValues& params, std::string_view context = {});
  TDataPacket Query(std::string_view sql, const TParamValues& params = {}, std::string_view context = {});
  // The same, each row handed to the sink as it is stepped. Columns without a declared type
  // (or text without a width) take theirs from all the values, so those rows are read first.
  void Query(TSqliteStatement& st, const TParamValues& params, TRowSink& rows, std::string_view context = {});
  // Runs a statement that returns no rows; answers the rows changed.
  int Execute(std::string_view sql, const TParamValues& params = {}, std::string_view context = {});
  // Runs a script of statements without parameters (the schema).
  void ExecScript(std::string_view script, std::string_view context = {});

  // The columns of a table, in their order; nullptr for an unknown table.
  const std::vector<TTableColumn>* TableColumns(std::string_view table);
  bool HasTable(std::string_view table) { return TableColumns(table) != nullptr; }

  void Begin();  // BEGIN IMMEDIATE: the writer lock is taken at once, not at the first write
  void Commit();
  void Rollback() noexcept;
  bool InTransaction() const;

  int CachedStatements() const { return static_cast<int>(FCache.size()); }

  TSqlOrigin Origin() const { return FOrigin; }
  // Statements prepared and run meanwhile are a client's; cached apart from the server's own.
  class TClientScope {
  public:
    explicit TClientScope(TSqliteDatabase& db) : FDb(db), FBefore(db.FOrigin) { db.FOrigin = TSqlOrigin::Client; }
    ~TClientScope() { FDb.FOrigin = FBefore; }
    TClientScope(const TClientScope&) = delete;
    TClientScope& operator=(const TClientScope&) = delete;

  private:
    TSqliteDatabase& FDb;
    TSqlOrigin FBefore;
  };

  // Raises EDatabaseError with the database's last message.
  [[noreturn]] void RaiseError(std::string_view context, int rc) const;

private:
  TSqliteDatabase(sqlite3* db, std::string path) : FDb(db), FPath(std::move(path)) {}
  void Configure();
  void EvictIfFull();
  static int Authorize(void* self, int action, const char* a, const char* b, const char* dbName, const char* trigger);

  sqlite3* FDb = nullptr;
  std::string FPath;
  // Most recently used first; the map points into the list.
  std::list<TSqliteStatement> FLru;
  // Looked up by the text as given, without a copy of it.
  struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, std::list<TSqliteStatement>::iterator, TTextHash, std::equal_to<>> FCache;
  std::unordered_map<std::string, std::vector<TTableColumn>> FTables;  // by upper-case name
  TSqlOrigin FOrigin = TSqlOrigin::Server;
  std::string FDenied;  // why the authorizer refused the statement being prepared
};

// Binds one value to a statement parameter, typed by the declared type of the target when
// known: integers, doubles, ISO text for date-times, bytes for blobs. Raises EDatabaseError
// naming the parameter when the value does not convert.
void BindValue(sqlite3_stmt* st, int index, const Variant& v, TFieldType type, std::string_view name);

// Resets a statement for reuse, whatever happened while stepping it.
class TStatementUse {
public:
  explicit TStatementUse(sqlite3_stmt* st) : FSt(st) {}
  ~TStatementUse();
  TStatementUse(const TStatementUse&) = delete;
  TStatementUse& operator=(const TStatementUse&) = delete;

private:
  sqlite3_stmt* FSt;
};

// Rolls back unless committed.
class TTransaction {
public:
  explicit TTransaction(TSqliteDatabase& db) : FDb(db) { FDb.Begin(); }
  ~TTransaction() {
    if (!FDone) FDb.Rollback();
  }
  void Commit() {
    FDb.Commit();
    FDone = true;
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

private:
  TSqliteDatabase& FDb;
  bool FDone = false;
};

// Double-quoted identifier, for names already checked against the schema.
std::string QuoteIdent(std::string_view name);

// Inserts one row; table and columns are checked against the schema, values bound.
void InsertRow(TSqliteDatabase& db, std::string_view table, const std::vector<std::string>& cols,
               const std::vector<Variant>& values);
