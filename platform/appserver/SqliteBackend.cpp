/*
 * Runs SQL on one SQLite connection and turns the rows into typed columns and values. OpenExisting
 * and CreateNew hand out a connection on which Configure has installed the authorizer. The text
 * given to Query or Execute goes through Prepare, which compiles it under the current origin or
 * takes it from the cache, then through BindParams, and then through a step loop that fills a
 * packet, feeds a sink or just runs to the end. BindValue and ReadValue convert between field
 * types and SQLite's storage classes. The methods share the statement cache, the table cache and
 * the reason of the last refusal.
 */
#include "appserver/SqliteBackend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "appserver/SqlValues.h"
#include "rtl/SysUtils.h"

namespace {

// Counts both origins together: the same SELECT sent once by a client and once by the server takes
// two of the 256 places.
constexpr size_t kMaxCachedStatements = 256;
// A connection belongs to one server object, used by one thread: SQLite's own mutex on it is
// never needed.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;

std::string Prefixed(std::string_view context, const std::string& msg) {
  if (context.empty()) return msg;
  return std::string(context) + ": " + msg;
}

[[noreturn]] void Fail(std::string_view context, const std::string& msg) {
  throw EDatabaseError(Prefixed(context, msg));
}




// Dates and blobs give false. A date sent for a float parameter therefore makes BindValue raise,
// and BindParams then binds it as ISO text.
bool ToDouble(const Variant& v, double& out) {
  switch (v.VarType()) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varDouble:
      out = v.AsFloat();
      return true;
    case TVarType::varString:
      return TryStrToFloat(Trim(v.AsString()), out);
    default:
      return false;
  }
}


// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. It is needed because callers pass
// temporaries, such as the result of DateTimeToISO, that are gone before the statement is stepped.
void BindText(sqlite3_stmt* st, int index, const std::string& s) {
  sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A column's value as a variant, converted by the declared type when there is one.
Variant ReadValue(sqlite3_stmt* st, int col, TFieldType declared, std::string_view colName, std::string_view context) {
  // Must be read before the value itself: once sqlite3_column_text has converted a number, SQLite
  // no longer defines what sqlite3_column_type returns.
  const int storage = sqlite3_column_type(st, col);
  if (storage == SQLITE_NULL) return Variant::Null();
  auto textView = [&] {
    // The text is fetched before its length, since this call may convert the value and so change
    // its byte count. The view points into SQLite's own memory and dies with the next step or
    // reset.
    const unsigned char* p = sqlite3_column_text(st, col);
    return std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, col)));
  };
  auto text = [&] { return std::string(textView()); };
  // The declared type is only a wish, as SQLite may store any kind of value in a column. A case
  // that breaks out falls to the second switch, which goes by the storage: 2.5 in an INTEGER
  // column comes back as a double, not cut to 2.
  switch (declared) {
    case TFieldType::ftDateTime: {
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return Variant(TDateTime(sqlite3_column_double(st, col)));
      const std::string_view s = textView();  // parsed in place: no string per date
      TDateTime d;
      // Dates are stricter than the other types: text that does not parse raises an error instead
      // of being returned as text.
      if (!TryISOToDateTime(s, d))
        Fail(context, "el valor \"" + std::string(s) + "\" de la columna " + std::string(colName) +
                          " no es una fecha y hora válida");
      return Variant(d);
    }
    case TFieldType::ftFloat:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Variant(sqlite3_column_double(st, col));
      break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
      if (storage == SQLITE_INTEGER) return Variant(static_cast<long long>(sqlite3_column_int64(st, col)));
      break;
    case TFieldType::ftString:
      if (storage != SQLITE_BLOB) return Variant(text());
      break;
    case TFieldType::ftBlob: {
      const void* p = sqlite3_column_blob(st, col);
      const int n = sqlite3_column_bytes(st, col);
      return Variant(TBlob{std::string(static_cast<const char*>(p), static_cast<size_t>(n))});
    }
    default:
      break;
  }
  switch (storage) {
    case SQLITE_INTEGER:
      return Variant(static_cast<long long>(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(st, col));
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, col);
      const int n = sqlite3_column_bytes(st, col);
      return Variant(TBlob{std::string(static_cast<const char*>(p), static_cast<size_t>(n))});
    }
    default:
      return Variant(text());
  }
}

// Reads the column definitions once and keeps them with the statement. SQLite counts how often it
// has compiled a statement anew after a schema change; while that count equals ColumnsAt, the kept
// columns still hold. Call it after the first step, because that is when such a recompilation
// happens.
const std::vector<TColumnDef>& ColumnsOf(TSqliteStatement& st) {
  sqlite3_stmt* h = st.Handle;
  const int prepared = sqlite3_stmt_status(h, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (st.ColumnsAt == prepared) return st.Columns;
  const int ncol = sqlite3_column_count(h);
  st.Columns.assign(static_cast<size_t>(ncol), TColumnDef{});
  st.Declared.assign(static_cast<size_t>(ncol), false);
  for (int c = 0; c < ncol; ++c) {
    TColumnDef& def = st.Columns[static_cast<size_t>(c)];
    def.Name = sqlite3_column_name(h, c);
    // Null for an expression such as count(*), which has no declared type. A declaration that
    // FieldTypeOfDecl does not recognise counts as undeclared as well, and Query then derives the
    // type from the values.
    const char* decl = sqlite3_column_decltype(h, c);
    if (decl) FieldTypeOfDecl(decl, def.DataType, def.Size);
    st.Declared[static_cast<size_t>(c)] = def.DataType != TFieldType::ftUnknown;
  }
  st.ColumnsAt = prepared;
  return st.Columns;
}

// Walks the statement's parameters, not the caller's list, so entries the SQL does not mention are
// ignored, and a name that occurs twice in the SQL is bound once. If the list holds a name twice,
// the first entry wins.
void BindParams(sqlite3_stmt* st, const TParamValues& params, std::string_view context) {
  const int n = sqlite3_bind_parameter_count(st);
  for (int i = 1; i <= n; ++i) {
    const char* raw = sqlite3_bind_parameter_name(st, i);
    if (!raw) Fail(context, "la consulta tiene un parámetro sin nombre; use :nombre");
    // SQLite returns the name with its prefix character: ":ID" becomes "ID".
    const std::string_view name(raw + 1);
    const TParamValue* found = nullptr;
    for (const TParamValue& p : params)
      if (SameText(p.Name, name)) {
        found = &p;
        break;
      }
    // Empty and null differ here: an empty variant means that no value was given and raises, while
    // a null one passes and is bound as NULL.
    if (!found || found->Value.IsEmpty()) Fail(context, "Falta el valor del parámetro " + std::string(name));
    if (found->Value.IsArray()) Fail(context, "el parámetro " + std::string(name) + " no admite un arreglo de valores");
    // BindValue checks before it binds, so a failed first try leaves nothing behind. 40000 for an
    // ftSmallint parameter fails the range check and is then bound as the plain integer 40000.
    try {
      BindValue(st, i, found->Value, found->DataType, name);
    } catch (const EDatabaseError&) {
      // A text that is no number, for a numeric parameter, simply matches no row: the
      // callers report a value that is not found in their own words.
      BindValue(st, i, found->Value, TFieldType::ftUnknown, name);
    }
  }
}

bool InList(const char* const* list, std::string_view name) {
  for (const char* const* p = list; *p; ++p)
    if (SameText(*p, name)) return true;
  return false;
}

}  // namespace

const char* const kClientTables[] = {
    "NM_PELMO", "NM_NCCON", "NM_NCCDI", "NM_NCDIS", "NM_CONTR", "NM_PREIN", "BI_EMPLE",
    "GN_TERCE", "NM_TNOMI", "NM_GPROT", "GN_CCOST", "NM_GACON", "NM_UNEST", "GN_ANIVE",
    "GN_NIVEL", "GN_ARBOL", "IC_ARBOL", "NM_PARIC", "GN_EMPRE",
    "GN_NOTAS",  // the notes buttons' own table
    nullptr};

// Scalar, date, aggregate, window and math functions without side effects. Left out on
// purpose: load_extension, fts3_tokenizer (it hands out and takes code addresses), the
// sqlite_* introspection, randomblob and zeroblob (memory at the client's asking).
const char* const kAllowedFunctions[] = {
    "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
    "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length",
    "printf", "quote", "random", "replace", "round", "rtrim", "sign", "soundex", "substr", "substring",
    "trim", "typeof", "unhex", "unicode", "unlikely", "upper",
    "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff",
    "avg", "count", "group_concat", "string_agg", "sum", "total",
    "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead",
    "first_value", "last_value", "nth_value",
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh",
    "degrees", "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians",
    "sin", "sinh", "sqrt", "tan", "tanh", "trunc", nullptr};
// What SQLite's own ALTER TABLE runs inside; user text cannot call these internal functions,
// and only the server's statements get them.
const char* const kAlterTableFunctions[] = {"sqlite_rename_column", "sqlite_rename_table", "sqlite_rename_test",
                                            "sqlite_rename_quotefix", "sqlite_drop_column", nullptr};

// SQLite calls this while it compiles a statement, not for each row, so the verdict stays with the
// compiled statement; that is why Prepare keeps the two origins apart. Functions are checked first
// and for both origins, against a list of names. A refusal leaves its reason in FDenied, since
// SQLite itself reports only that the statement was not authorized.
int TSqliteDatabase::Authorize(void* self, int action, const char* a, const char* b, const char*, const char*) {
  auto* db = static_cast<TSqliteDatabase*>(self);
  if (action == SQLITE_FUNCTION) {
    const std::string_view name = b ? b : "";
    if (InList(kAllowedFunctions, name)) return SQLITE_OK;
    if (db->FOrigin == TSqlOrigin::Server && InList(kAlterTableFunctions, name)) return SQLITE_OK;
    db->FDenied = "la función " + std::string(name) + " no está permitida; la consulta no se ejecutó";
    return SQLITE_DENY;
  }
  if (db->FOrigin == TSqlOrigin::Server) return SQLITE_OK;
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    // Raised for the columns a statement reads, with the table's name in a. A join is thus refused
    // as soon as one of its tables is not listed, and so is a read of sqlite_schema.
    case SQLITE_READ: {
      const std::string_view table = a ? a : "";
      if (InList(kClientTables, table)) return SQLITE_OK;
      db->FDenied = "la tabla " + std::string(table) + " no se puede consultar desde este módulo";
      return SQLITE_DENY;
    }
    default:
      db->FDenied = "solo ejecuta consultas de lectura de las tablas del módulo: la instrucción fue rechazada y no se cambió nada";
      return SQLITE_DENY;
  }
}

// Looks for words inside the declaration, so the order of the tests matters. SMALLINT and BIGINT
// must come before INT, which both contain, and DATE and TIME come first so that DATETIME and
// TIMESTAMP count as dates.
void FieldTypeOfDecl(std::string_view declType, TFieldType& type, int& size) {
  const std::string d = UpperCase(Trim(declType));
  size = 0;
  auto has = [&](const char* w) { return d.find(w) != std::string::npos; };
  if (d.empty())
    type = TFieldType::ftUnknown;
  else if (has("DATE") || has("TIME"))
    type = TFieldType::ftDateTime;
  else if (has("CHAR") || has("TEXT") || has("CLOB")) {
    type = TFieldType::ftString;
    const size_t open = d.find('(');
    // VARCHAR(30) gives 30. Plain TEXT keeps 0, which Query takes as a width still to be found
    // from the values.
    if (open != std::string::npos) size = std::atoi(d.c_str() + open + 1);
  } else if (has("BLOB"))
    type = TFieldType::ftBlob;
  else if (has("SMALLINT"))
    type = TFieldType::ftSmallint;
  else if (has("BIGINT"))
    type = TFieldType::ftLargeint;
  else if (has("INT"))
    type = TFieldType::ftInteger;
  else if (has("BOOL"))
    type = TFieldType::ftBoolean;
  else if (has("FLOA") || has("DOUB") || has("REAL") || has("NUMERIC") || has("DECIMAL"))
    type = TFieldType::ftFloat;
  else
    type = TFieldType::ftUnknown;
}

// Doubles each quote inside the name, so a"b becomes "a""b" and remains a single identifier.
std::string QuoteIdent(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// The field type decides the stored form: whole numbers and booleans go as integers, dates as the
// ISO text that ReadValue parses. Null is handled first and is valid for every type. A value that
// does not fit raises through BadValue before anything is bound.
void BindValue(sqlite3_stmt* st, int index, const Variant& v, TFieldType type, std::string_view name) {
  if (v.IsEmptyOrNull()) {
    sqlite3_bind_null(st, index);
    return;
  }
  if (v.IsArray()) BadValue(name, v, "un valor simple");
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean: {
      int64_t i = 0;
      // 2.0 passes as 2 and 2.5 raises; the range checks below then apply to the converted number.
      if (!ToInt64(v, i)) BadValue(name, v, "un número entero");
      if (type == TFieldType::ftSmallint && (i < -32768 || i > 32767))
        BadValue(name, v, "un entero entre -32768 y 32767");
      if (type == TFieldType::ftInteger && (i < INT32_MIN || i > INT32_MAX)) BadValue(name, v, "un entero de 32 bits");
      sqlite3_bind_int64(st, index, i);
      return;
    }
    case TFieldType::ftFloat: {
      double d = 0;
      if (!ToDouble(v, d)) BadValue(name, v, "un número");
      sqlite3_bind_double(st, index, d);
      return;
    }
    case TFieldType::ftDateTime: {
      TDateTime d;
      if (!ToDateTime(v, d)) BadValue(name, v, "una fecha y hora");
      BindText(st, index, DateTimeToISO(d));
      return;
    }
    case TFieldType::ftString:
      // A date gets the same ISO form as in a date column, so both compare alike as text. A blob's
      // bytes are bound unchanged, but as text.
      if (v.VarType() == TVarType::varDate)
        BindText(st, index, DateTimeToISO(v.AsDateTime()));
      else if (v.VarType() == TVarType::varBlob)
        BindText(st, index, v.AsBlob().Bytes);
      else
        BindText(st, index, v.AsString());
      return;
    case TFieldType::ftBlob: {
      const std::string bytes = v.VarType() == TVarType::varBlob ? v.AsBlob().Bytes : v.AsString();
      sqlite3_bind_blob(st, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      return;
    }
    default:
      break;
  }
  // Reached without a usable field type, as in the second try of BindParams: the value's own kind
  // picks the storage, and what has no case of its own goes as text.
  switch (v.VarType()) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
      sqlite3_bind_int64(st, index, v.AsInt64());
      return;
    case TVarType::varDouble:
      sqlite3_bind_double(st, index, v.AsFloat());
      return;
    case TVarType::varDate:
      BindText(st, index, DateTimeToISO(v.AsDateTime()));
      return;
    case TVarType::varBlob: {
      const std::string bytes = v.AsBlob().Bytes;
      sqlite3_bind_blob(st, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      return;
    }
    default:
      BindText(st, index, v.AsString());
      return;
  }
}

// Runs on every way out, exceptions included. The statement stays in the cache, so it must be
// reset: an unfinished one would hold its read lock and refuse new bindings. Clearing the bindings
// frees the copied values and keeps them from leaking into the next use.
TStatementUse::~TStatementUse() {
  sqlite3_reset(FSt);
  sqlite3_clear_bindings(FSt);
}

// ---- opening ------------------------------------------------------------------------------

std::unique_ptr<TSqliteDatabase> TSqliteDatabase::OpenExisting(const std::string& path,
                                                               std::string_view requiredTable) {
  namespace fs = std::filesystem;
  if (Trim(path).empty()) throw EDatabaseError("No se indicó el archivo de la base de datos");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) throw EDatabaseError("No existe la base de datos \"" + path + "\"");
  if (fs::is_directory(status)) throw EDatabaseError("\"" + path + "\" es una carpeta, no una base de datos");

  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite may hand back a connection even when opening fails. Its message belongs to that
    // connection, so it is copied before the close.
    const std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    throw EDatabaseError("No se pudo abrir la base de datos \"" + path + "\": " + msg);
  }
  // From here the object owns the handle, and each throw below closes it.
  std::unique_ptr<TSqliteDatabase> db(new TSqliteDatabase(raw, path));
  // Waits up to 5000 milliseconds for a lock before reporting it as busy. It is set before the
  // probe, which may already meet a writer.
  sqlite3_busy_timeout(raw, 5000);
  // The first read tells a database from any other file.
  const int probe = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (probe != SQLITE_OK) {
    // Result codes are extended ones here, with the primary code in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    if ((probe & 0xff) == SQLITE_NOTADB)
      throw EDatabaseError("El archivo \"" + path + "\" no es una base de datos SQLite");
    throw EDatabaseError("No se pudo leer la base de datos \"" + path + "\": " + sqlite3_errmsg(raw));
  }
  // Checked before Configure, which switches the journal mode and so writes to the file: a
  // database that belongs to something else is turned away without that change.
  if (!requiredTable.empty() && !db->HasTable(requiredTable))
    throw EDatabaseError("La base de datos \"" + path + "\" no tiene la tabla " + std::string(requiredTable) +
                         ": no es una base de datos de este módulo");
  db->Configure();
  return db;
}

std::unique_ptr<TSqliteDatabase> TSqliteDatabase::CreateNew(const std::string& path) {
  if (Trim(path).empty()) throw EDatabaseError("No se indicó el archivo de la base de datos");
  // O_EXCL: an existing file is never overwritten, not even one created a moment ago.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw EDatabaseError("El archivo \"" + path + "\" ya existe; no se sobrescribe");
    throw EDatabaseError("No se pudo crear el archivo \"" + path + "\": " + std::strerror(errno));
  }
  ::close(fd);
  sqlite3* raw = nullptr;
  // kOpenFlags does not let SQLite create files, so the empty file made above is what it opens;
  // SQLite takes a file of zero bytes as a database without tables.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    throw EDatabaseError("No se pudo crear la base de datos \"" + path + "\": " + msg);
  }
  std::unique_ptr<TSqliteDatabase> db(new TSqliteDatabase(raw, path));
  sqlite3_busy_timeout(raw, 5000);
  db->Configure();
  return db;
}

void TSqliteDatabase::Configure() {
  // No statement may reach the file's structure, load code, or plant a tokenizer pointer;
  // the authorizer confines what clients send.
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  // Views and triggers stored in the file may then call only those functions that SQLite marks as
  // harmless.
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_set_authorizer(FDb, &TSqliteDatabase::Authorize, this);
  // WAL lets several module instances read while one writes.
  TDataPacket mode = Query("PRAGMA journal_mode=WAL", {}, "");
  (void)mode;
}

// Statements are finalized before the connection is closed: sqlite3_close_v2 would otherwise keep
// the connection alive until the last of them is gone.
TSqliteDatabase::~TSqliteDatabase() {
  for (TSqliteStatement& s : FLru) sqlite3_finalize(s.Handle);
  FLru.clear();
  FCache.clear();
  sqlite3_close_v2(FDb);
}

// The refusal is tested here as well as in Prepare, because a step that recompiles its statement
// after a schema change runs the authorizer again. Busy and locked get their own wording, as
// trying again may help there.
void TSqliteDatabase::RaiseError(std::string_view context, int rc) const {
  if ((rc & 0xff) == SQLITE_AUTH && !FDenied.empty())
    Fail(context.empty() ? std::string_view("Error de la base de datos") : context, FDenied);
  const std::string msg = sqlite3_errmsg(FDb);
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
    Fail(context, "la base de datos está ocupada por otro usuario; intente de nuevo (" + msg + ")");
  Fail(context.empty() ? std::string_view("Error de la base de datos") : context,
       context.empty() ? msg : "error de la base de datos: " + msg);
}

// ---- statements ---------------------------------------------------------------------------

void TSqliteDatabase::EvictIfFull() {
  // Drops statements from the back, the least recently used end. The key is erased while last.Text
  // still exists, and references that Prepare gave out for a dropped statement become invalid.
  while (FCache.size() >= kMaxCachedStatements && !FLru.empty()) {
    TSqliteStatement& last = FLru.back();
    FCache.erase(last.Text);
    sqlite3_finalize(last.Handle);
    FLru.pop_back();
  }
}

// Returns a reference into the cache, good until the statement is evicted, so do not keep it
// across many other calls to Prepare. The statement is compiled only on a miss; what Authorize
// decides depends on FOrigin at that moment.
TSqliteStatement& TSqliteDatabase::Prepare(std::string_view sql, std::string_view context) {
  // A client's statement is authorized as the client's, never taken from the server's cache.
  const size_t mark = FOrigin == TSqlOrigin::Client ? 1 : 0;
  // A client's key starts with the byte 1, so its "SELECT 1" and the server's are two entries. The
  // mark is skipped when the text goes to SQLite.
  std::string key = mark ? std::string(1, '\x01') : std::string();
  key += sql;
  auto it = FCache.find(key);
  if (it != FCache.end()) {
    // Moves the node to the front without copying it, so the iterators in FCache and references
    // already given out stay valid.
    FLru.splice(FLru.begin(), FLru, it->second);
    return *it->second;
  }
  sqlite3_stmt* h = nullptr;
  const char* tail = nullptr;
  // Cleared first, so that a reason found after the call belongs to this statement and not to an
  // earlier refusal.
  FDenied.clear();
  const int rc = sqlite3_prepare_v3(FDb, key.data() + mark, static_cast<int>(key.size() - mark),
                                    SQLITE_PREPARE_PERSISTENT, &h, &tail);
  if (rc != SQLITE_OK && !FDenied.empty())
    Fail(context.empty() ? std::string_view("Error de la base de datos") : context, FDenied);
  if (rc != SQLITE_OK) RaiseError(context, rc);
  // SQLite reports success without a statement when the text holds only blanks or comments.
  if (!h) Fail(context, "la consulta está vacía");

  TSqliteStatement st;
  st.Handle = h;
  st.Text = key;
  st.IsQuery = sqlite3_stmt_readonly(h) && sqlite3_column_count(h) > 0;
  if (st.IsQuery) {
    const std::string kw = LeadingKeyword(sql);
    st.IsQuery = kw == "SELECT" || kw == "WITH" || kw == "VALUES";
  }
  // Anything after the first statement besides blanks, comments and semicolons makes a second one.
  const char* end = key.data() + key.size();
  // Compiles what is left, piece by piece. After "SELECT 1; -- end" no statement comes out and the
  // flag stays as it was; after "SELECT 1; SELECT 2" one does, and it is finalized without being
  // run. A remainder that does not compile counts as a second statement too. The pointers lead
  // into key, so key may be moved only after this loop.
  while (tail && tail < end) {
    sqlite3_stmt* next = nullptr;
    const char* nextTail = nullptr;
    const int rc2 = sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &next, &nextTail);
    if (rc2 != SQLITE_OK || next) {
      sqlite3_finalize(next);
      st.SingleStatement = false;
      break;
    }
    if (nextTail == tail) break;
    tail = nextTail;
  }
  // Room is made before the insertion, so the new statement cannot be the one evicted.
  EvictIfFull();
  FLru.push_front(std::move(st));
  FCache.emplace(std::move(key), FLru.begin());
  return FLru.front();
}

TDataPacket TSqliteDatabase::Query(std::string_view sql, const TParamValues& params, std::string_view context) {
  return Query(Prepare(sql, context), params, context);
}

// Reads the whole result into memory. The packet gets its own copy of the columns, because the
// types and widths worked out below hold for these rows only and must not alter the cached
// statement.
TDataPacket TSqliteDatabase::Query(TSqliteStatement& st, const TParamValues& params, std::string_view context) {
  sqlite3_stmt* h = st.Handle;
  TStatementUse use(h);
  BindParams(h, params, context);

  // The first step prepares the statement anew when the schema changed: only then are its
  // columns known for sure.
  int rc = sqlite3_step(h);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseError(context, rc);
  TDataPacket packet;
  packet.Columns = ColumnsOf(st);
  const std::vector<bool> declared = st.Declared;
  const int ncol = static_cast<int>(packet.Columns.size());
  for (; rc != SQLITE_DONE; rc = sqlite3_step(h)) {
    if (rc != SQLITE_ROW) RaiseError(context, rc);
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
      const TColumnDef& def = packet.Columns[static_cast<size_t>(c)];
      row.push_back(ReadValue(h, c, def.DataType, def.Name, context));
    }
    packet.Rows.push_back(std::move(row));
  }

  // Columns without a declared type (expressions) take the storage of their values.
  for (int c = 0; c < ncol; ++c) {
    const size_t ci = static_cast<size_t>(c);
    TColumnDef& def = packet.Columns[ci];
    // A declared type stands, except for text without a width, which still needs one.
    if (declared[ci] && !(def.DataType == TFieldType::ftString && def.Size == 0)) continue;
    bool anyInt = false, anyFloat = false, anyText = false, anyBlob = false, wide = false;
    int maxLen = 0;
    for (const auto& row : packet.Rows) {
      const Variant& v = row[ci];
      switch (v.VarType()) {
        case TVarType::varInteger: {
          anyInt = true;
          const int64_t i = v.AsInt64();
          // One value outside 32 bits, such as 3000000000, makes the whole column ftLargeint.
          if (i < INT32_MIN || i > INT32_MAX) wide = true;
          break;
        }
        case TVarType::varDouble:
          anyFloat = true;
          break;
        case TVarType::varBlob:
          anyBlob = true;
          break;
        case TVarType::varString:
          anyText = true;
          maxLen = std::max(maxLen, Length(v.AsString()));
          break;
        default:
          break;
      }
    }
    if (declared[ci]) {  // text without a width: the widest value
      def.Size = std::max(maxLen, 1);
      continue;
    }
    // The widest kind wins: text over blob, blob over float, float over integer. A column with 1
    // and 2.5 becomes ftFloat. Only the definition is set; the values in the rows keep their own
    // kinds.
    if (anyText) {
      def.DataType = TFieldType::ftString;
      def.Size = std::max(maxLen, 1);
    } else if (anyBlob)
      def.DataType = TFieldType::ftBlob;
    else if (anyFloat)
      def.DataType = TFieldType::ftFloat;
    else if (anyInt)
      def.DataType = wide ? TFieldType::ftLargeint : TFieldType::ftInteger;
    else
      def.DataType = TFieldType::ftFloat;  // only nulls: sums and maxima over no rows
  }
  return packet;
}

// Streams rows to the sink without building a packet, which works only if every column's type and
// width are known beforehand. Columns comes first, even for an empty result, then one call per
// value and EndRow after each row. An error in a later step is raised after earlier rows have
// already been handed over.
void TSqliteDatabase::Query(TSqliteStatement& st, const TParamValues& params, TRowSink& rows,
                            std::string_view context) {
  sqlite3_stmt* h = st.Handle;
  TStatementUse use(h);
  BindParams(h, params, context);
  // The first step prepares the statement anew when the schema changed: only then are its
  // columns known for sure.
  int rc = sqlite3_step(h);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseError(context, rc);
  const std::vector<TColumnDef>& columns = ColumnsOf(st);
  for (size_t c = 0; c < columns.size(); ++c)
    if (!st.Declared[c] || (columns[c].DataType == TFieldType::ftString && columns[c].Size == 0)) {
      // Types taken from the values: read whole first.
      sqlite3_reset(h);
      TDataPacket packet = Query(st, params, context);
      rows.Columns(packet.Columns);
      for (auto& row : packet.Rows) {
        for (const Variant& v : row) rows.Value(v);
        rows.EndRow();
        // Swapping with an empty vector frees each row once it is handed over, so the packet
        // shrinks while the sink fills.
        std::vector<Variant>().swap(row);
      }
      return;
    }
  rows.Columns(columns);
  const int ncol = static_cast<int>(columns.size());
  for (; rc != SQLITE_DONE; rc = sqlite3_step(h)) {
    if (rc != SQLITE_ROW) RaiseError(context, rc);
    for (int c = 0; c < ncol; ++c) {
      const TColumnDef& def = columns[static_cast<size_t>(c)];
      const int storage = sqlite3_column_type(h, c);
      if (storage == SQLITE_NULL) {
        rows.Null();
        continue;
      }
      // The values ReadValue would make, handed over without one: text as it lies in SQLite's row.
      switch (def.DataType) {
        case TFieldType::ftString:
          // Leaves the switch, not the loop: storage that does not match the declared type goes to
          // ReadValue below, as do dates kept as text.
          if (storage == SQLITE_BLOB) break;
          rows.Text(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(h, c)),
                                     static_cast<size_t>(sqlite3_column_bytes(h, c))));
          continue;
        case TFieldType::ftDateTime:
          if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
            rows.DateTime(TDateTime(sqlite3_column_double(h, c)));
            continue;
          }
          break;
        case TFieldType::ftFloat:
          if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT) break;
          rows.Float(sqlite3_column_double(h, c));
          continue;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftBoolean:
          if (storage != SQLITE_INTEGER) break;
          rows.Integer(sqlite3_column_int64(h, c));
          continue;
        default:
          break;
      }
      const Variant v = ReadValue(h, c, def.DataType, def.Name, context);
      if (v.VarType() == TVarType::varDate) rows.DateTime(v.AsDateTime());
      else rows.Value(v);
    }
    rows.EndRow();
  }
}

// Steps to the end and discards any rows, so a statement that returns some still completes its
// work.
int TSqliteDatabase::Execute(std::string_view sql, const TParamValues& params, std::string_view context) {
  TSqliteStatement& st = Prepare(sql, context);
  TStatementUse use(st.Handle);
  BindParams(st.Handle, params, context);
  for (;;) {
    const int rc = sqlite3_step(st.Handle);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) RaiseError(context, rc);
  }
  // Counts the rows of the latest INSERT, UPDATE or DELETE on the connection. Other statements
  // leave it unchanged, so after BEGIN the number is still the earlier one.
  return sqlite3_changes(FDb);
}

void TSqliteDatabase::ExecScript(std::string_view script, std::string_view context) {
  const std::string text(script);
  char* err = nullptr;
  const int rc = sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &err);
  // Done before the result is looked at, because statements ahead of the failing one may already
  // have changed tables. SQLite's recompilation count is never negative, so -1 makes ColumnsOf
  // read the columns again.
  FTables.clear();
  for (TSqliteStatement& s : FLru) s.ColumnsAt = -1;  // the tables may have changed
  if (rc != SQLITE_OK) {
    const std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    Fail(context.empty() ? std::string_view("Error de la base de datos") : context, msg);
  }
}

// The pointer leads into FTables, which ExecScript clears, so do not hold it across a script. Keys
// are upper-cased, so "nm_contr" and "NM_CONTR" share an entry.
const std::vector<TTableColumn>* TSqliteDatabase::TableColumns(std::string_view table) {
  const std::string key = UpperCase(table);
  auto it = FTables.find(key);
  if (it != FTables.end()) return &it->second;
  TDataPacket info = Query("SELECT name, type, \"notnull\", pk FROM pragma_table_info(:TABLA)",
                           {{"TABLA", TFieldType::ftString, Variant(std::string(table))}});
  // A missing table is not remembered, so one created later is found on the next call.
  if (info.Rows.empty()) return nullptr;
  std::vector<TTableColumn> cols;
  for (const auto& r : info.Rows) {
    TTableColumn c;
    c.Name = r[0].AsString();
    c.DeclType = r[1].AsString();
    FieldTypeOfDecl(c.DeclType, c.DataType, c.Size);
    c.NotNull = r[2].AsInt64() != 0;
    // SQLite numbers the key's columns from 1 and gives 0 to the others, which is what KeyList
    // relies on.
    c.KeyPos = static_cast<int>(r[3].AsInt64());
    cols.push_back(std::move(c));
  }
  return &FTables.emplace(key, std::move(cols)).first->second;
}

// ---- transactions -------------------------------------------------------------------------

void TSqliteDatabase::Begin() { Execute("BEGIN IMMEDIATE"); }
void TSqliteDatabase::Commit() { Execute("COMMIT"); }
// SQLite may already have ended the transaction itself after an error, and a second ROLLBACK would
// fail, hence the test. It avoids Execute, which can raise, so it can run while another exception
// is being handled.
void TSqliteDatabase::Rollback() noexcept {
  if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}
bool TSqliteDatabase::InTransaction() const { return !sqlite3_get_autocommit(FDb); }

// Names are matched against the table's real columns and values travel as parameters, so neither
// reaches the SQL text unquoted. A null variant is stored as NULL, while an empty one raises in
// BindParams.
void InsertRow(TSqliteDatabase& db, std::string_view table, const std::vector<std::string>& cols,
               const std::vector<Variant>& values) {
  if (cols.size() != values.size()) throw EDatabaseError("InsertRow: columnas y valores no coinciden");
  const std::vector<TTableColumn>* known = db.TableColumns(table);
  if (!known) throw EDatabaseError("No existe la tabla " + std::string(table));
  std::string names, markers;
  TParamValues params;
  for (size_t i = 0; i < cols.size(); ++i) {
    const TTableColumn* col = nullptr;
    for (const TTableColumn& c : *known)
      if (SameText(c.Name, cols[i])) col = &c;
    if (!col) throw EDatabaseError("El campo " + cols[i] + " no existe en la tabla " + std::string(table));
    names += (i ? ", " : "") + QuoteIdent(col->Name);
    // The marker's number is the column's index: columns A and B give ("A", "B") VALUES (:P0,
    // :P1), with the parameters named P0 and P1 to match.
    markers += (i ? ", :P" : ":P") + std::to_string(i);
    params.push_back({std::string("P").append(std::to_string(i)), col->DataType, values[i]});
  }
  db.Execute("INSERT INTO " + QuoteIdent(table) + " (" + names + ") VALUES (" + markers + ")", params, table);
}
