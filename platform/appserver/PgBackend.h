#pragma once
// The PostgreSQL backend: one libpq connection per server object, logged in as the clerk's own
// role, so the database enforces the rights (grants, row-level security by company). Every
// statement goes through the extended protocol with bound parameters, prepared once per text
// and connection; `:name` markers are turned into `$n`.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/AppServer.h"
#include "appserver/SqliteBackend.h"  // TTableColumn, FieldTypeOfDecl

struct pg_conn;
typedef struct pg_conn PGconn;

// A statement prepared on the connection, with what the server said about it.
struct TPgStatement {
  std::string Name;                  // of the prepared statement, "p1", "p2", ...
  std::vector<std::string> Markers;  // the `:name` of every `$n`, in order
  std::vector<unsigned> ParamTypes;  // as the server inferred them
  std::vector<TColumnDef> Columns;
  std::vector<unsigned> ColumnTypes;
  bool Binary = true;  // every column of a type read in its binary form
};

class TPgDatabase {
public:
  // Connects to the server named by a libpq connection string, as the given role. The string
  // may not carry a password; the password goes to libpq only, never into our memory beyond
  // this call. A wrong role or password raises "Usuario o contraseña no válidos".
  static std::unique_ptr<TPgDatabase> Connect(const std::string& conninfo, const std::string& user,
                                              const std::string& password);
  ~TPgDatabase();
  TPgDatabase(const TPgDatabase&) = delete;
  TPgDatabase& operator=(const TPgDatabase&) = delete;

  PGconn* Handle() const { return FConn; }
  const std::string& ConnInfo() const { return FConnInfo; }  // as given, without credentials

  TPgStatement& Prepare(std::string_view sql, std::string_view context = {});
  TDataPacket Query(std::string_view sql, const TParamValues& params = {}, std::string_view context = {});
  // In a read-only transaction of its own under the statement time limit; refused while a
  // transaction is open.
  TDataPacket ReadOnlyQuery(std::string_view sql, const TParamValues& params, std::string_view context = {});
  // Answers the rows changed.
  int Execute(std::string_view sql, const TParamValues& params = {}, std::string_view context = {});
  // A script of statements without parameters, in the simple protocol (the schema).
  void ExecScript(std::string_view script, std::string_view context = {});

  const std::vector<TTableColumn>* TableColumns(std::string_view table);

  // readOnly: the transaction may not change anything; limitMs > 0: every statement in it is
  // cancelled after that time.
  void Begin(bool readOnly = false, int limitMs = 0);
  void Commit();
  void Rollback() noexcept;
  bool InTransaction() const;
  int CachedStatements() const { return static_cast<int>(FCache.size()); }
  // How long one statement of the providers may run.
  int StatementLimitMs() const { return FLimitMs; }
  void SetStatementLimitMs(int ms) { FLimitMs = ms; }

  // The SQLSTATE and column of the last error the server reported.
  const std::string& LastState() const { return FLastState; }
  const std::string& LastColumn() const { return FLastColumn; }

  // Raises the error of a failed result in the module's words; `res` is freed.
  [[noreturn]] void RaiseResult(void* res, std::string_view context);

private:
  explicit TPgDatabase(PGconn* conn, std::string conninfo) : FConn(conn), FConnInfo(std::move(conninfo)) {}
  void EnsureConnected();
  void Simple(std::string_view sql, std::string_view context = {});
  void* Run(TPgStatement& st, const TParamValues& params, std::string_view context, bool lenient, bool& noRow);

  PGconn* FConn = nullptr;
  std::string FConnInfo;
  std::map<std::string, TPgStatement, std::less<>> FCache;
  std::map<std::string, std::vector<TTableColumn>> FTables;
  int FNextStatement = 0;
  std::string FLastState, FLastColumn;
  int FLimitMs = 10000;
  bool FHelpersPrepared = false;
};

// Rolls back unless committed.
class TPgTransaction {
public:
  explicit TPgTransaction(TPgDatabase& db, bool readOnly = false, int limitMs = 0) : FDb(db) {
    FDb.Begin(readOnly, limitMs);
  }
  ~TPgTransaction() {
    if (!FDone) FDb.Rollback();
  }
  void Commit() {
    FDb.Commit();
    FDone = true;
  }
  TPgTransaction(const TPgTransaction&) = delete;
  TPgTransaction& operator=(const TPgTransaction&) = delete;

private:
  TPgDatabase& FDb;
  bool FDone = false;
};

// Raises EDatabaseError naming the value when it is not of the field type.
void PgCheckValue(const Variant& v, TFieldType type, std::string_view name);

// The group role every clerk's role belongs to.
inline constexpr const char* kPgGroupRole = "pelmo_usuarios";

// The schema of every module table for PostgreSQL, with the group role, its grants, the
// row-level security by company and the functions through which the server reads the login's
// own rows. Run by an owner of the database (the demo command, the tests).
std::string PgSchemaScript();
// Creates a login role in the group, allowed in the given companies; the password reaches
// the server as a SCRAM verifier only. Replaces the role's password when it exists.
void PgAddUser(TPgDatabase& admin, const std::string& code, const std::string& name, const std::string& userType,
               const std::string& password, const std::vector<int>& companies);
// Copies every row of the module's tables from an SQLite database of this schema, in one
// transaction (the users' hashes stay behind: roles log in on PostgreSQL).
void PgCopyFromSqlite(TSqliteDatabase& from, TPgDatabase& to);

// The server class of the module on PostgreSQL.
std::unique_ptr<TAppServer> MakePelmoPgServer(const TLoginInfo& login);
