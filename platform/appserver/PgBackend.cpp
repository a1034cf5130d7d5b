/*
 * Runs the module's SQL on PostgreSQL through libpq and converts between Variant values and the
 * server's types. A statement goes through Prepare, which translates its markers and caches it
 * under its original text, then BindAll turns the parameters into what libpq sends, and the result
 * becomes a TDataPacket. ReadOnlyQuery takes the same path but sends its transaction as one
 * pipeline. Most server errors end in RaiseResult, which words them for the user. The last part
 * builds the schema script with its roles and row policies, and fills users and tables.
 */
#include "appserver/PgBackend.h"

#include <libpq-fe.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "appserver/Schema.h"
#include "appserver/SqlValues.h"
#include "rtl/SysUtils.h"

namespace {

// Type identifiers of the server's built-in types.
enum : Oid {
  // These numbers are fixed in PostgreSQL's catalog, so no lookup at run time is needed. A type
  // added here has to be considered in TypeOfOid, BinaryReadable, ReadBinary, ReadValue and
  // ParamText, which each choose by it; a type without a case there is handled as text.
  kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
  kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184,
  kNumeric = 1700,
};

const char* const kRefused = "Usuario o contraseña no válidos";
// Set again in every transaction: what a client's text may have changed in its session lasts
// no longer than its own statement.
// limitMs < 0: the limit is the statement's parameter $1.
std::string LocalSettings(int limitMs) {
  // With 5000 the first call becomes set_config('statement_timeout', '5000', true), in
  // milliseconds, and 0 switches the limit off. Begin needs the literal because its text is sent
  // without parameters; ReadOnlyQuery needs $1 so that one prepared statement serves different
  // limits. The final true makes each setting end with the transaction.
  std::string limit = "$1";
  if (limitMs >= 0) limit = std::string(1, '\'').append(std::to_string(limitMs)).append(1, '\'');
  return std::string("SELECT set_config('statement_timeout', ") + limit +
         ", true), set_config('DateStyle', 'ISO, YMD', true), set_config('TimeZone', 'UTC', true),"
         " set_config('extra_float_digits', '1', true), set_config('search_path', 'public', true)";
}

// Dates and texts as the module reads them, whatever the server's defaults.
const char* const kSessionSettings =
    "SET datestyle = 'ISO, YMD'; SET TimeZone = 'UTC'; SET search_path = public; SET extra_float_digits = 1";

std::string Prefixed(std::string_view context, const std::string& msg) {
  if (context.empty()) return msg;
  return std::string(context) + ": " + msg;
}

[[noreturn]] void Fail(std::string_view context, const std::string& msg) { throw EDatabaseError(Prefixed(context, msg)); }

// libpq ends its messages with a newline, which would break the sentences and parentheses the text
// is placed in.
std::string Chomp(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Owns one result and frees it on every way out; copying is disabled because two owners would free
// it twice. Wrap a result only after its status was checked, since RaiseResult frees the one it is
// given.
struct TResult {
  PGresult* R;
  explicit TResult(PGresult* r) : R(r) {}
  ~TResult() { PQclear(R); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
};

// Turns `:name` markers into `$n`, leaving quotes, comments and `::` casts alone.
std::string Translate(std::string_view s, std::vector<std::string>& markers) {
  // Markers are numbered by first appearance and compared without regard to case, so "A = :COD AND
  // B = :cod AND C = :X" becomes "A = $1 AND B = $1 AND C = $2" with the markers COD and X.
  // BindAll relies on that order: the marker at index i is parameter $i+1.
  std::string out;
  out.reserve(s.size() + 8);
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      // A doubled quote belongs to the text and is stepped over as a pair, so 'it''s :x' is copied
      // whole and :x is no marker there. An unclosed quote runs to the end, where min keeps j
      // within the text.
      size_t j = i + 1;
      while (j < n && !(s[j] == c && (j + 1 >= n || s[j + 1] != c))) j += s[j] == c ? 2 : 1;
      j = std::min(n, j + 1);
      out.append(s.substr(i, j - i));
      i = j;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      size_t j = s.find('\n', i);
      j = j == std::string_view::npos ? n : j;
      out.append(s.substr(i, j - i));
      i = j;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      j = j == std::string_view::npos ? n : j + 2;
      out.append(s.substr(i, j - i));
      i = j;
    } else if (c == ':' && i + 1 < n && s[i + 1] == ':') {
      // Both colons are consumed together. Taken singly, the second colon of x::date would start a
      // marker named date.
      out += "::";
      i += 2;
    } else if (c == ':' && i + 1 < n && (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '_')) {
      // A marker has to begin with a letter or an underscore, so an array slice such as a[1:2]
      // passes through unchanged.
      size_t j = i + 1;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      const std::string name(s.substr(i + 1, j - i - 1));
      size_t k = 0;
      while (k < markers.size() && !SameText(markers[k], name)) ++k;
      if (k == markers.size()) markers.push_back(name);
      out += "$" + std::to_string(k + 1);
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Sets the module's field type and, for character types, the declared width. A size of 0 means
// that no width is known; SetTextWidths later fills it in from the rows.
void TypeOfOid(Oid oid, int mod, TFieldType& type, int& size) {
  size = 0;
  switch (oid) {
    case kInt2: type = TFieldType::ftSmallint; break;
    case kInt4: type = TFieldType::ftInteger; break;
    case kInt8: type = TFieldType::ftLargeint; break;
    case kFloat4:
    case kFloat8:
    case kNumeric: type = TFieldType::ftFloat; break;
    case kBool: type = TFieldType::ftBoolean; break;
    case kTimestamp:
    case kTimestampTz:
    case kDate: type = TFieldType::ftDateTime; break;
    case kBytea: type = TFieldType::ftBlob; break;
    case kVarchar:
    case kBpchar:
      type = TFieldType::ftString;
      // The server reports the modifier as the width plus 4: VARCHAR(8) comes as 12 and gives 8. A
      // column without a width comes as -1 and gives 0.
      size = mod > 4 ? mod - 4 : 0;
      break;
    default: type = TFieldType::ftString; break;  // text, name and the rest read as text
  }
}

// The types whose binary form the server's results are read in; a statement with a column of
// any other type is read as text.
bool BinaryReadable(Oid oid) {
  // NUMERIC is left out, so a single NUMERIC column turns the whole result to text: libpq takes
  // one result format for the statement, not one per column. A type may be added here only
  // together with its case in ReadBinary.
  switch (oid) {
    case kInt2: case kInt4: case kInt8: case kFloat4: case kFloat8: case kBool: case kTimestamp:
    case kTimestampTz: case kDate: case kBytea: case kText: case kVarchar: case kBpchar: case kName:
      return true;
    default:
      return false;
  }
}

// Binary values arrive with the high byte first, and shifting byte by byte gives the same number
// on any processor. The result is unsigned; the callers cast to the type's width to get the sign
// back, as FF FF gives 65535 and then -1 as int16_t.
uint64_t BigEndian(const char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Days and milliseconds since the server's epoch, 2000-01-01, as a TDateTime (whose day 0 is
// 1899-12-30), exact to the millisecond.
TDateTime DateTimeOfPg(int64_t days, int64_t ms) {
  // 36526 is the TDateTime of 2000-01-01. Below day 0 the time of day is added to the magnitude,
  // not to the signed number: day -1 at 06:00 is -1.25, not -0.75. Adding whole milliseconds
  // before the single division keeps rounding to one step.
  const int64_t day = days + 36526;
  if (day >= 0) return TDateTime(static_cast<double>(day * 86400000 + ms) / 86400000.0);
  return TDateTime(-static_cast<double>(-day * 86400000 + ms) / 86400000.0);
}

Variant ReadBinary(const char* p, size_t len, Oid oid) {
  // Expects a type accepted by BinaryReadable and a value that is not null. The fixed-width cases
  // read as many bytes as the type has; only bytea and the text types depend on len.
  switch (oid) {
    case kInt2: return Variant(static_cast<long long>(static_cast<int16_t>(BigEndian(p, 2))));
    case kInt4: return Variant(static_cast<long long>(static_cast<int32_t>(BigEndian(p, 4))));
    case kInt8: return Variant(static_cast<long long>(static_cast<int64_t>(BigEndian(p, 8))));
    case kFloat4: {
      const uint32_t bits = static_cast<uint32_t>(BigEndian(p, 4));
      float f;
      // The bits are copied because reading the integer's memory through a float pointer is
      // undefined behaviour.
      std::memcpy(&f, &bits, 4);
      return Variant(static_cast<double>(f));
    }
    case kFloat8: {
      const uint64_t bits = BigEndian(p, 8);
      double d;
      std::memcpy(&d, &bits, 8);
      return Variant(d);
    }
    case kBool: return Variant(p[0] != 0);
    case kDate: return Variant(DateTimeOfPg(static_cast<int32_t>(BigEndian(p, 4)), 0));
    case kTimestamp:
    case kTimestampTz: {
      const int64_t us = static_cast<int64_t>(BigEndian(p, 8));
      // C++ division rounds toward zero, so a moment before 2000 leaves a negative rest. One
      // second before, -1000000 microseconds, gives day 0 and rest -1000000; the correction makes
      // it day -1 and 86399000000, which is 1999-12-31 23:59:59.
      int64_t days = us / 86400000000LL, rest = us % 86400000000LL;
      if (rest < 0) {
        rest += 86400000000LL;
        --days;
      }
      // Microseconds below the millisecond are cut off, not rounded, as the text form does in
      // ReadValue.
      return Variant(DateTimeOfPg(days, rest / 1000));
    }
    case kBytea: return Variant(TBlob{std::string(p, len)});
    default: return Variant(std::string(p, len));
  }
}

Variant ReadValue(const PGresult* r, int row, int col, Oid oid, std::string_view colName, std::string_view context) {
  // Null has to be asked for first: libpq returns an empty string for a null value, which would
  // otherwise pass for an empty text.
  if (PQgetisnull(r, row, col)) return Variant::Null();
  const char* p = PQgetvalue(r, row, col);
  const size_t len = static_cast<size_t>(PQgetlength(r, row, col));
  if (PQfformat(r, col) == 1) return ReadBinary(p, len, oid);
  switch (oid) {
    case kInt2:
    case kInt4:
    case kInt8: return Variant(static_cast<long long>(std::strtoll(p, nullptr, 10)));
    case kFloat4:
    case kFloat8:
    case kNumeric: return Variant(std::strtod(p, nullptr));
    case kBool: return Variant(p[0] == 't');
    case kTimestamp:
    case kTimestampTz:
    case kDate: {
      // The server writes "2024-03-31 18:30:15.25": fractions without their trailing zeros.
      std::string s(p, len);
      if (oid == kTimestampTz) {
        // The offset is dropped because the session's time zone is UTC. The dashes of the date
        // stand at positions 4 and 7, hence the test for more than 10: in "2024-03-31 18:30:15+00"
        // the sign is at 19.
        const size_t sign = s.find_last_of("+-");
        if (sign != std::string::npos && sign > 10) s.resize(sign);
      }
      const size_t dot = s.find('.');
      // The fraction is brought to exactly three digits before parsing: ".25" becomes ".250" and
      // ".123456" becomes ".123". A value without a fraction is left alone.
      if (dot != std::string::npos) {
        s.resize(std::min(s.size(), dot + 4));
        while (s.size() < dot + 4) s += '0';
      }
      TDateTime d;
      if (!TryISOToDateTime(s, d))
        Fail(context, "el valor \"" + s + "\" de la columna " + std::string(colName) + " no es una fecha y hora válida");
      return Variant(d);
    }
    case kBytea: {
      size_t n = 0;
      // The decoded buffer belongs to libpq and is released with PQfreemem after the copy. The
      // copy uses the length n because the bytes may contain zeros.
      unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &n);
      TBlob b{std::string(reinterpret_cast<const char*>(raw), n)};
      PQfreemem(raw);
      return Variant(std::move(b));
    }
    default: return Variant(std::string(p, len));
  }
}



// Infinity and NaN held in a Variant are refused, so they do not reach the server as numbers. When
// the answer is false, out must not be used.
bool ToDouble(const Variant& v, double& out) {
  switch (v.VarType()) {
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varDouble: out = v.AsFloat(); return std::isfinite(out);
    case TVarType::varString: return TryStrToFloat(Trim(v.AsString()), out);
    default: return false;
  }
}


std::string DoubleText(double d) {
  char buf[40];
  // Seventeen significant digits are enough for the server to read back the same double, though
  // 0.1 is written as 0.10000000000000001. The longest such text, with sign and exponent, fits
  // easily in 40 characters.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// A value as the text (or, for bytea, the bytes) of a parameter of the server's type.
// Raises EDatabaseError naming the parameter when it does not convert.
std::string ParamText(const Variant& v, Oid type, std::string_view name, int& format) {
  // Text is the normal format; bytea alone switches to 1, binary, so its bytes need no escaping.
  // Null values must be sorted out before the call, as BindAll and PgCheckValue do.
  format = 0;
  if (v.IsArray()) BadValue(name, v, "un valor simple");
  switch (type) {
    case kInt2:
    case kInt4:
    case kInt8: {
      int64_t i = 0;
      if (!ToInt64(v, i)) BadValue(name, v, "un número entero");
      // The range is checked here so that the message can name the parameter: 40000 is refused for
      // a SMALLINT and accepted for an INTEGER.
      if (type == kInt2 && (i < -32768 || i > 32767)) BadValue(name, v, "un entero entre -32768 y 32767");
      if (type == kInt4 && (i < INT32_MIN || i > INT32_MAX)) BadValue(name, v, "un entero de 32 bits");
      return std::to_string(i);
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
      double d = 0;
      if (!ToDouble(v, d)) BadValue(name, v, "un número");
      return DoubleText(d);
    }
    case kBool: {
      // A value that is not a boolean counts as a whole number, where anything but 0 is true.
      int64_t i = 0;
      if (v.VarType() == TVarType::varBoolean) return v.AsBoolean() ? "true" : "false";
      if (!ToInt64(v, i)) BadValue(name, v, "un valor lógico");
      return i ? "true" : "false";
    }
    case kTimestamp:
    case kTimestampTz:
    case kDate: {
      TDateTime d;
      if (!ToDateTime(v, d)) BadValue(name, v, "una fecha y hora");
      return DateTimeToISO(d);
    }
    case kBytea:
      format = 1;
      return v.VarType() == TVarType::varBlob ? v.AsBlob().Bytes : v.AsString();
    default:
      // For text and types without a case above, the kind of the value decides its form. Dates go
      // in ISO form, so the result does not depend on a local date format.
      switch (v.VarType()) {
        case TVarType::varDate: return DateTimeToISO(v.AsDateTime());
        case TVarType::varDouble: return DoubleText(v.AsFloat());
        case TVarType::varBlob: return v.AsBlob().Bytes;
        case TVarType::varBoolean: return v.AsBoolean() ? "true" : "false";
        default: return v.AsString();
      }
  }
}

// Takes the word after the prefix, up to a space, newline or parenthesis, in capitals and without
// surrounding quotes: from 'policy for table "nm_pelmo"' with the prefix "table " it answers
// NM_PELMO. When the prefix is not found the answer is empty.
std::string ObjectAfter(const std::string& msg, const char* prefix) {
  const size_t at = msg.find(prefix);
  if (at == std::string::npos) return {};
  std::string rest = msg.substr(at + std::strlen(prefix));
  const size_t end = rest.find_first_of(" \n(");
  std::string name = UpperCase(rest.substr(0, end));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

}  // namespace

// ---- connecting ---------------------------------------------------------------------------

std::unique_ptr<TPgDatabase> TPgDatabase::Connect(const std::string& conninfo, const std::string& user,
                                                  const std::string& password) {
  // The text is parsed before anything is contacted, so that its keys can be examined. On failure
  // libpq allocates the message, which may be null when memory ran out.
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) {
    const std::string msg = err ? Chomp(err) : "texto no válido";
    PQfreemem(err);
    throw EDatabaseError("El parámetro del servidor no es una cadena de conexión válida: " + msg);
  }
  bool hasSecret = false;
  // The parsed list holds the known keywords whether given or not, with a null value for those
  // absent, so a keyword counts only when it has a value that is not empty.
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val && *o->val && (std::strcmp(o->keyword, "password") == 0 || std::strcmp(o->keyword, "user") == 0 ||
                              std::strcmp(o->keyword, "passfile") == 0))
      hasSecret = true;
  PQconninfoFree(opts);
  if (hasSecret)
    throw EDatabaseError(
        "El parámetro del servidor no debe llevar usuario ni contraseña: se toman del ingreso al módulo");
  // An empty password is no login, whatever the server's rules would allow.
  if (Trim(user).empty() || password.empty()) throw EDatabaseError(kRefused);

  const std::string role = Trim(user);
  // The connection string comes first so that the role and password of the login override it;
  // no password file is read.
  const char* keys[] = {"dbname", "user", "password", "passfile", "application_name", "client_encoding", nullptr};
  const char* vals[] = {conninfo.c_str(), role.c_str(), password.c_str(), "/dev/null", "CNmPelmo", "UTF8", nullptr};
  // The final 1 lets libpq expand the value of dbname as a whole connection string; with 0 it
  // would be taken for the name of a database. Keys and values are parallel arrays ended by a
  // null.
  PGconn* conn = PQconnectdbParams(keys, vals, 1);
  if (!conn) throw EDatabaseError("No se pudo conectar con el servidor de base de datos: memoria insuficiente");
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message is stored inside the connection object, so it is copied before PQfinish. A
    // failed attempt still returns an object that has to be finished.
    const std::string msg = Chomp(PQerrorMessage(conn));
    PQfinish(conn);
    if (msg.find("authentication failed") != std::string::npos || msg.find("no password supplied") != std::string::npos)
      throw EDatabaseError(kRefused);
    throw EDatabaseError("No se pudo conectar con el servidor de base de datos: " + msg);
  }
  // From here the object owns the connection, so an error in the session settings closes it
  // through the destructor.
  std::unique_ptr<TPgDatabase> db(new TPgDatabase(conn, conninfo));
  db->Simple(kSessionSettings);
  return db;
}

TPgDatabase::~TPgDatabase() {
  if (FConn) PQfinish(FConn);
}

// After a lost connection the next action connects again, with the statements prepared anew.
void TPgDatabase::EnsureConnected() {
  if (PQstatus(FConn) == CONNECTION_OK) return;
  // Prepared statements exist only within the server session that made them, so the cache and the
  // helper flag are emptied before reconnecting. A TPgStatement reference obtained earlier is
  // invalid after this.
  FCache.clear();
  FHelpersPrepared = false;
  PQreset(FConn);
  if (PQstatus(FConn) != CONNECTION_OK)
    throw EDatabaseError("No hay conexión con el servidor de base de datos; intente de nuevo (" +
                         Chomp(PQerrorMessage(FConn)) + ")");
  // The connection is good at this point, so Simple does not come back into EnsureConnected.
  Simple(kSessionSettings);
}

// Takes ownership of the result and ends in an exception on each path. A null result is allowed:
// the message then comes from the connection. The error code and column stay in FLastState and
// FLastColumn for whoever catches the exception.
void TPgDatabase::RaiseResult(void* resPtr, std::string_view context) {
  auto* res = static_cast<PGresult*>(resPtr);
  const char* stateRaw = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const std::string state = stateRaw ? stateRaw : "";
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string msg = primary ? primary : Chomp(PQerrorMessage(FConn));
  const char* colRaw = res ? PQresultErrorField(res, PG_DIAG_COLUMN_NAME) : nullptr;
  const char* tabRaw = res ? PQresultErrorField(res, PG_DIAG_TABLE_NAME) : nullptr;
  const std::string column = colRaw ? UpperCase(colRaw) : "", table = tabRaw ? UpperCase(tabRaw) : "";
  // The pointers read above lead into the result, so it may be freed only now that their texts are
  // copied into strings.
  PQclear(res);
  FLastState = state;
  FLastColumn = column;
  // Tested before the codes, because whatever code came along, the next action has to connect
  // again.
  if (PQstatus(FConn) != CONNECTION_OK)
    Fail(context, "se perdió la conexión con el servidor de base de datos; nada se aplicó y los valores se "
                  "conservan: la próxima acción vuelve a conectar (" + Chomp(PQerrorMessage(FConn)) + ")");
  const std::string where = context.empty() ? std::string("Error de la base de datos") : std::string(context);
  // Insufficient privilege covers three situations, told apart by the message. The row policy
  // comes first because its message names a table too and would otherwise be reported as a table
  // that cannot be read.
  if (state == "42501") {
    if (msg.find("row-level security") != std::string::npos)
      Fail(where, "el usuario no tiene acceso a la empresa del registro de " + ObjectAfter(msg, "table ") +
                      ": el cambio fue rechazado y no se aplicó nada");
    if (msg.find("function") != std::string::npos)
      Fail(where, "la función " + ObjectAfter(msg, "function ") + " no está permitida; la consulta no se ejecutó");
    Fail(where, "la tabla " + ObjectAfter(msg, "table ") + " no se puede consultar desde este módulo");
  }
  // A write was attempted in a read-only transaction, the kind ReadOnlyQuery runs client texts in.
  if (state == "25006")
    Fail(where, "solo ejecuta consultas de lectura de las tablas del módulo: la instrucción fue rechazada y no se "
                "cambió nada");
  if (state == "57014") Fail(where, "la consulta excedió el tiempo permitido y fue cancelada");
  // Deadlock, serialization failure and lock not available: conflicts with other sessions, which
  // can disappear on another try.
  if (state == "40P01" || state == "40001" || state == "55P03")
    Fail(where, "la base de datos está ocupada por otro usuario; intente de nuevo (" + msg + ")");
  if (state == "23502") Fail(where, "Falta el valor obligatorio del campo " + column + " en " + table);
  Fail(where, "error de la base de datos: " + msg);
}

// ---- statements ---------------------------------------------------------------------------

TPgStatement& TPgDatabase::Prepare(std::string_view sql, std::string_view context) {
  // Before the cache: connecting again empties it.
  EnsureConnected();
  auto it = FCache.find(sql);
  if (it != FCache.end()) return it->second;
  TPgStatement st;
  const std::string text = Translate(sql, st.Markers);
  // The counter goes on after a reconnection, so a name is not used twice by this object.
  st.Name = "p" + std::to_string(++FNextStatement);
  // No parameter types are given, so the server infers them from the text. The description below
  // reads them back, and ParamText converts the values accordingly.
  PGresult* r = PQprepare(FConn, st.Name.c_str(), text.c_str(), 0, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    const char* s = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // A prepared statement holds a single command, so a text such as "SELECT 1; SELECT 2" is
    // turned down while it is parsed, before either part runs. It shares its code with ordinary
    // syntax errors, hence the look at the message.
    if (s && std::strcmp(s, "42601") == 0 &&
        std::string(PQresultErrorMessage(r)).find("multiple commands") != std::string::npos) {
      PQclear(r);
      Fail(context, "ejecuta una sola instrucción por consulta: el texto enviado tiene más de una y no se ejecutó");
    }
    RaiseResult(r, context);
  }
  PQclear(r);
  PGresult* described = PQdescribePrepared(FConn, st.Name.c_str());
  if (PQresultStatus(described) != PGRES_COMMAND_OK) RaiseResult(described, context);
  TResult d(described);
  for (int i = 0; i < PQnparams(d.R); ++i) st.ParamTypes.push_back(PQparamtype(d.R, i));
  for (int c = 0; c < PQnfields(d.R); ++c) {
    TColumnDef def;
    // The server folds unquoted names to lower case, while the module uses capitals: cod_empr
    // becomes COD_EMPR.
    def.Name = UpperCase(PQfname(d.R, c));
    TypeOfOid(PQftype(d.R, c), PQfmod(d.R, c), def.DataType, def.Size);
    st.Columns.push_back(def);
    st.ColumnTypes.push_back(PQftype(d.R, c));
    if (!BinaryReadable(PQftype(d.R, c))) st.Binary = false;
  }
  // Only a statement that was prepared and described completely enters the cache; an error above
  // leaves no entry behind.
  return FCache.emplace(std::string(sql), std::move(st)).first->second;
}

// Tests whether a value would convert, without sending it, by running the same ParamText that
// BindAll uses and dropping the text. Empty and null values pass, so a required field has to be
// checked elsewhere.
void PgCheckValue(const Variant& v, TFieldType type, std::string_view name) {
  if (v.IsEmptyOrNull()) return;
  Oid oid = 0;
  switch (type) {
    case TFieldType::ftSmallint: oid = kInt2; break;
    case TFieldType::ftInteger: oid = kInt4; break;
    case TFieldType::ftLargeint: oid = kInt8; break;
    case TFieldType::ftFloat: oid = kFloat8; break;
    case TFieldType::ftBoolean: oid = kBool; break;
    case TFieldType::ftDateTime: oid = kTimestamp; break;
    case TFieldType::ftBlob: oid = kBytea; break;
    default: oid = kText; break;
  }
  int format = 0;
  (void)ParamText(v, oid, name, format);
}

// The values of a statement's parameters, as the texts (bytes, for bytea) libpq sends.
struct TPgBound {
  // Values points into the strings of Texts, so Texts must not grow or change once BindAll has
  // filled it, and the whole struct must live until libpq has taken the parameters. A null pointer
  // in Values is an SQL NULL.
  std::vector<std::string> Texts;
  std::vector<const char*> Values;
  std::vector<int> Lengths, Formats;
};

namespace {

// Answers false when a value does not convert and lenient: the statement then finds no row.
bool BindAll(const TPgStatement& st, const TParamValues& params, std::string_view context, bool lenient,
             TPgBound& out) {
  const size_t n = st.Markers.size();
  // The vectors get their final size before any pointer is taken; growing Texts later would leave
  // Values pointing at freed strings.
  out.Texts.assign(n, {});
  out.Values.assign(n, nullptr);
  out.Lengths.assign(n, 0);
  out.Formats.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = st.Markers[i];
    const TParamValue* found = nullptr;
    // The first parameter with the name wins, whatever its case, and parameters the text does not
    // mention are ignored.
    for (const TParamValue& p : params)
      if (SameText(p.Name, name)) {
        found = &p;
        break;
      }
    // An empty value counts as not supplied and is an error, whereas a null value is a real SQL
    // NULL: it leaves its pointer null.
    if (!found || found->Value.IsEmpty()) Fail(context, "Falta el valor del parámetro " + name);
    if (found->Value.IsArray()) Fail(context, "el parámetro " + name + " no admite un arreglo de valores");
    if (found->Value.IsNull()) continue;
    try {
      out.Texts[i] = ParamText(found->Value, i < st.ParamTypes.size() ? st.ParamTypes[i] : 0, name, out.Formats[i]);
    } catch (const EDatabaseError& e) {
      // With "ABC" for a SMALLINT, Query and ReadOnlyQuery answer an empty packet, while Execute
      // raises the error, so a write is not silently skipped.
      if (!lenient) Fail(context, e.Message());
      // A text that is no number, for a numeric parameter, matches no row: the callers report
      // a value that is not found in their own words.
      return false;
    }
    out.Values[i] = out.Texts[i].data();
    out.Lengths[i] = static_cast<int>(out.Texts[i].size());
  }
  return true;
}

void AppendRows(TDataPacket& packet, const PGresult* r, const TPgStatement& st, std::string_view context) {
  // Adds to the rows already there, because ReadOnlyQuery calls it once per arriving row and Query
  // once for the whole result. A row with an unreadable value is not added.
  const int rows = PQntuples(r), cols = PQnfields(r);
  for (int i = 0; i < rows; ++i) {
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c)
      row.push_back(ReadValue(r, i, c, st.ColumnTypes[static_cast<size_t>(c)], packet.Columns[static_cast<size_t>(c)].Name,
                              context));
    packet.Rows.push_back(std::move(row));
  }
}

// Text without a width (expressions, text columns): the widest value.
void SetTextWidths(TDataPacket& packet) {
  for (size_t c = 0; c < packet.Columns.size(); ++c) {
    TColumnDef& def = packet.Columns[c];
    if (def.DataType != TFieldType::ftString || def.Size > 0) continue;
    // Widths start at 1, so a column with no rows or only empty texts still gets a usable size.
    // With "AB" and "ABCDE" the size is 5. This has to run after the last row was added.
    int widest = 1;
    for (const auto& row : packet.Rows)
      if (row[c].VarType() == TVarType::varString) widest = std::max(widest, Length(row[c].AsString()));
    def.Size = widest;
  }
}

// A null result means that no statement was run; the packet then still has its columns, as callers
// expect from a query that finds nothing.
TDataPacket PacketOf(const PGresult* r, const TPgStatement& st, std::string_view context) {
  TDataPacket packet;
  packet.Columns = st.Columns;
  if (r) {
    packet.Rows.reserve(static_cast<size_t>(PQntuples(r)));
    AppendRows(packet, r, st, context);
  }
  SetTextWidths(packet);
  return packet;
}

}  // namespace

void* TPgDatabase::Run(TPgStatement& st, const TParamValues& params, std::string_view context, bool lenient,
                       bool& noRow) {
  // Cleared first, so that after a success no state of an earlier error remains.
  FLastState.clear();
  FLastColumn.clear();
  TPgBound b;
  noRow = !BindAll(st, params, context, lenient, b);
  // The caller owns the returned result. A null can also mean that libpq failed to produce one, so
  // noRow tells the two apart.
  if (noRow) return nullptr;
  return PQexecPrepared(FConn, st.Name.c_str(), static_cast<int>(b.Values.size()), b.Values.data(), b.Lengths.data(),
                        b.Formats.data(), st.Binary ? 1 : 0);
}

TDataPacket TPgDatabase::Query(std::string_view sql, const TParamValues& params, std::string_view context) {
  TPgStatement& st = Prepare(sql, context);
  bool noRow = false;
  PGresult* r = static_cast<PGresult*>(Run(st, params, context, true, noRow));
  if (noRow) return PacketOf(nullptr, st, context);
  const ExecStatusType status = PQresultStatus(r);
  // COMMAND_OK is accepted too: a statement without rows gives an empty packet.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) RaiseResult(r, context);
  TResult res(r);
  return PacketOf(r, st, context);
}

// BEGIN READ ONLY, the time limit, the statement and COMMIT go in one pipeline: one round trip.
TDataPacket TPgDatabase::ReadOnlyQuery(std::string_view sql, const TParamValues& params, std::string_view context) {
  // Inside a transaction that may write, a client's text would not be read-only: refused.
  if (InTransaction()) Fail(context, "no se puede consultar mientras se aplican cambios; intente de nuevo");
  TPgStatement& st = Prepare(sql, context);
  FLastState.clear();
  FLastColumn.clear();
  TPgBound b;
  if (!BindAll(st, params, context, true, b)) return PacketOf(nullptr, st, context);
  // The transaction's own statements are prepared once per connection, like the others.
  if (!FHelpersPrepared) {
    const std::string settings = LocalSettings(-1);
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"pelmo_inicio", "BEGIN READ ONLY"},
                                     {"pelmo_ajustes", settings},
                                     {"pelmo_fin", "COMMIT"}}) {
      // Preparing waits for its answer, which libpq does not allow in pipeline mode, so this has
      // to be done before entering it.
      PGresult* r = PQprepare(FConn, name, text.c_str(), 0, nullptr);
      if (PQresultStatus(r) != PGRES_COMMAND_OK) RaiseResult(r, context);
      PQclear(r);
    }
    FHelpersPrepared = true;
  }
  // A limit of zero or less is sent as "0", which PostgreSQL takes as no limit.
  const std::string limitText = std::to_string(FLimitMs > 0 ? FLimitMs : 0);
  const char* limit[] = {limitText.c_str()};
  auto lost = [&]() -> void {
    Fail(context, "se perdió la conexión con el servidor de base de datos; la próxima acción vuelve a conectar (" +
                      Chomp(PQerrorMessage(FConn)) + ")");
  };
  if (!PQenterPipelineMode(FConn)) lost();
  // The order matters: the settings are local to a transaction, so they follow BEGIN, and the time
  // limit must be in force before the client's statement starts. After an error the server skips
  // everything up to the sync, COMMIT included. The sync also makes libpq send what was queued.
  const bool sent = PQsendQueryPrepared(FConn, "pelmo_inicio", 0, nullptr, nullptr, nullptr, 0) &&
                    PQsendQueryPrepared(FConn, "pelmo_ajustes", 1, limit, nullptr, nullptr, 0) &&
                    PQsendQueryPrepared(FConn, st.Name.c_str(), static_cast<int>(b.Values.size()), b.Values.data(),
                                        b.Lengths.data(), b.Formats.data(), st.Binary ? 1 : 0) &&
                    PQsendQueryPrepared(FConn, "pelmo_fin", 0, nullptr, nullptr, nullptr, 0) && PQpipelineSync(FConn);
  // The rows come one result each: no result of every row at once beside the packet.
  TDataPacket packet;
  packet.Columns = st.Columns;
  bool complete = false, single = false;
  PGresult* failed = nullptr;
  std::string unreadable;  // a value the module cannot read; the pipeline is drained first
  if (sent) {
    // Four commands, then the sync; each command's results end with a null.
    for (int command = 0; command < 5;) {
      // Single-row mode can be requested only once the earlier commands are finished and before
      // the first result of this one is fetched. If it is refused, the rows arrive in one result
      // and the code below reads them just the same.
      if (command == 2 && !single) single = PQsetSingleRowMode(FConn) == 1;
      PGresult* r = PQgetResult(FConn);
      if (!r) {
        // A broken connection also yields null, which must not be counted as the end of a command.
        if (PQstatus(FConn) != CONNECTION_OK) break;
        ++command;
        continue;
      }
      const ExecStatusType status = PQresultStatus(r);
      if (status == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        break;
      }
      if (status == PGRES_FATAL_ERROR && !failed) {
        // The first error is the cause, and the results after it merely say that the pipeline was
        // aborted. It is kept without PQclear because RaiseResult frees it later.
        failed = r;
        continue;
      }
      if (command == 2 && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && unreadable.empty()) {
        try {
          AppendRows(packet, r, st, context);
        } catch (const EDatabaseError& e) {
          // Throwing here would leave the connection in pipeline mode with results still pending,
          // useless for the next statement. Reading goes on to the sync, without adding further
          // rows.
          unreadable = e.Message();
        }
        // In single-row mode the rows are followed by a result with none, which marks the set as
        // complete. A command that returns no row set never gets here, so complete stays false.
        if (status == PGRES_TUPLES_OK) complete = true;
      }
      PQclear(r);
    }
  }
  // Leaving pipeline mode works only when the results have been consumed, which is why the loop
  // drains them even after an error.
  PQexitPipelineMode(FConn);
  // A failed statement skipped COMMIT and left the transaction open. It is ended before an
  // exception leaves, otherwise the next ReadOnlyQuery would be refused by its own InTransaction
  // test.
  if (PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) != PQTRANS_IDLE) PQclear(PQexec(FConn, "ROLLBACK"));
  if (failed) RaiseResult(failed, context);
  if (!unreadable.empty()) throw EDatabaseError(unreadable);
  if (!sent || !complete) {
    if (PQstatus(FConn) != CONNECTION_OK) lost();
    Fail(context, "la consulta no devolvió filas: " + Chomp(PQerrorMessage(FConn)));
  }
  SetTextWidths(packet);
  return packet;
}

int TPgDatabase::Execute(std::string_view sql, const TParamValues& params, std::string_view context) {
  TPgStatement& st = Prepare(sql, context);
  bool noRow = false;
  PGresult* r = static_cast<PGresult*>(Run(st, params, context, false, noRow));
  // BindAll was strict, so a value that does not convert has already thrown and r comes from an
  // execution.
  const ExecStatusType status = PQresultStatus(r);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) RaiseResult(r, context);
  // The count comes as text, "3" for three rows, and is empty for statements that count none,
  // which atoi turns into 0.
  const int changed = std::atoi(PQcmdTuples(r));
  PQclear(r);
  return changed;
}

void TPgDatabase::ExecScript(std::string_view script, std::string_view context) {
  FTables.clear();  // a script may change the tables
  Simple(script, context);
}

void TPgDatabase::Simple(std::string_view sql, std::string_view context) {
  // Unlike Prepare, this sends the text as it is: no markers are translated and several statements
  // separated by semicolons are allowed. Begin and ExecScript depend on that. The result of the
  // last statement is the one checked, since a failure stops the rest.
  if (PQstatus(FConn) != CONNECTION_OK) EnsureConnected();
  const std::string text(sql);
  PGresult* r = PQexec(FConn, text.c_str());
  const ExecStatusType status = PQresultStatus(r);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) RaiseResult(r, context);
  PQclear(r);
}

// Answers null for an unknown table and does not remember it, so a table created later is found.
// The returned pointer leads into FTables and is invalid after ExecScript, which empties that
// cache.
const std::vector<TTableColumn>* TPgDatabase::TableColumns(std::string_view table) {
  const std::string key = UpperCase(table);
  auto it = FTables.find(key);
  if (it != FTables.end()) return &it->second;
  // A missing table makes to_regclass null, so no row comes back. The last column is the place in
  // the primary key, counted from 1, or 0 outside it: indkey starts at subscript 0, so its first
  // column gives 0 - 0 + 1 = 1.
  TDataPacket info = Query(
      "SELECT upper(a.attname::text), format_type(a.atttypid, a.atttypmod), a.attnotnull,"
      " coalesce(array_position(i.indkey::int2[], a.attnum) - array_lower(i.indkey::int2[], 1) + 1, 0)"
      " FROM pg_attribute a LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary"
      " WHERE a.attrelid = to_regclass(lower(:TABLA)) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      {{"TABLA", TFieldType::ftString, Variant(std::string(table))}}, "Esquema");
  if (info.Rows.empty()) return nullptr;
  std::vector<TTableColumn> cols;
  for (const auto& r : info.Rows) {
    TTableColumn c;
    c.Name = r[0].AsString();
    c.DeclType = r[1].AsString();
    // The server's own name for binary data is handled here; other declarations are interpreted
    // from their text by FieldTypeOfDecl.
    if (UpperCase(c.DeclType) == "BYTEA")
      c.DataType = TFieldType::ftBlob;
    else
      FieldTypeOfDecl(c.DeclType, c.DataType, c.Size);
    c.NotNull = r[2].AsBoolean();
    c.KeyPos = static_cast<int>(r[3].AsInt64());
    cols.push_back(std::move(c));
  }
  return &FTables.emplace(key, std::move(cols)).first->second;
}

void TPgDatabase::Begin(bool readOnly, int limitMs) {
  std::string sql = readOnly ? "BEGIN READ ONLY; " : "BEGIN; ";
  // BEGIN and the settings travel in one text, so no statement runs in the transaction before they
  // hold. limitMs must be 0 or more: a negative one would put $1 into a text that is sent without
  // parameters.
  Simple(sql + LocalSettings(limitMs));
}
void TPgDatabase::Commit() { Simple("COMMIT"); }
void TPgDatabase::Rollback() noexcept {
  // With the connection gone there is nothing to undo from here, since the server drops the open
  // transaction of a lost session. Being noexcept, this can be called while another exception is
  // on its way.
  if (PQstatus(FConn) != CONNECTION_OK || PQtransactionStatus(FConn) == PQTRANS_IDLE) return;
  PQclear(PQexec(FConn, "ROLLBACK"));
}
bool TPgDatabase::InTransaction() const {
  const PGTransactionStatusType s = PQtransactionStatus(FConn);
  // A transaction in error counts as open, because it blocks other statements until it is rolled
  // back.
  return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

// ---- schema -------------------------------------------------------------------------------

namespace {

void Replace(std::string& s, const std::string& from, const std::string& to) {
  // The search continues behind the inserted text, so a replacement that contains the searched
  // text does not loop for ever.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// The tables readers of the module may read with their own text; the rest only through the
// server's functions.
const char* const kCompanyColumn[][2] = {
    {"GN_EMPRE", "COD_EMPR"}, {"NM_PELMO", "COD_EMPR"}, {"NM_NCDIS", "COD_EMPR"}, {"NM_NCCON", "COD_EMPR"},
    {"NM_NCCDI", "COD_EMPR"}, {"BI_EMPLE", "COD_EMPR"}, {"NM_CONTR", "COD_EMPR"}, {"NM_PREIN", "COD_EMPR"},
    {"GN_TERCE", "COD_EMPR"}, {"NM_TNOMI", "COD_EMPR"}, {"NM_GPROT", "COD_EMPR"}, {"GN_CCOST", "COD_EMPR"},
    {"NM_GACON", "COD_EMPR"}, {"NM_UNEST", "COD_EMPR"}, {"IC_ARBOL", "EMP_CODI"}, {"GN_ARBOL", "COD_EMPR"},
    {"GN_NIVEL", "COD_EMPR"}, {"GN_ANIVE", "COD_EMPR"}, {"NM_PARIC", "COD_EMPR"},
};

}  // namespace

std::string PgSchemaScript() {
  // The same tables as on SQLite, in the server's own types. Users log in as roles: their
  // table keeps the name and type only, no password hash.
  std::string tables = kPelmoSchemaSql;
  // These are exact text replacements: a pattern that is not found changes nothing and raises no
  // error, so a change of spelling or spacing in kPelmoSchemaSql has to be followed here. The
  // leading space keeps a type name from matching at the end of a longer word.
  Replace(tables, " COLLATE NOCASE", "");
  Replace(tables, "  HAS_USUA VARCHAR(128) NOT NULL,\n", "");
  Replace(tables, " DATETIME", " TIMESTAMP(3)");
  Replace(tables, " FLOAT", " DOUBLE PRECISION");
  Replace(tables, " BLOB", " BYTEA");

  std::string s;
  // Roles belong to the whole server, not to one database, so the group role may already exist
  // from another database and is created only when missing. It comes first because later grants
  // and policies name it.
  s += "DO $$ BEGIN\n"
       "  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + std::string(kPgGroupRole) + "') THEN\n"
       "    CREATE ROLE " + kPgGroupRole + " NOLOGIN;\n"
       "  END IF;\n"
       "  EXECUTE format('REVOKE ALL ON DATABASE %I FROM PUBLIC', current_database());\n"
       "  EXECUTE format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO " + kPgGroupRole + "', current_database());\n"
       "END $$;\n"
       "REVOKE CREATE ON SCHEMA public FROM PUBLIC;\n"
       "GRANT USAGE ON SCHEMA public TO " + kPgGroupRole + ";\n";
  // The tables precede the functions because PostgreSQL checks the body of an SQL function against
  // existing tables when it is created.
  s += tables;
  // What the server reads for the login, always for the session's own role: the role cannot
  // read those tables itself.
  s += R"SQL(
CREATE FUNCTION pelmo_empresas() RETURNS SETOF SMALLINT LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = public, pg_temp AS $$ SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = session_user $$;
CREATE FUNCTION pelmo_usuario(OUT COD_USUA VARCHAR, OUT TIP_USUA VARCHAR) RETURNS SETOF RECORD LANGUAGE sql STABLE
  SECURITY DEFINER SET search_path = public, pg_temp AS
  $$ SELECT COD_USUA, TIP_USUA FROM GN_USUAR WHERE COD_USUA = session_user $$;
CREATE FUNCTION pelmo_errores(OUT COD_USUA VARCHAR, OUT NUM_ERRO INTEGER, OUT NOM_PROG VARCHAR,
  OUT FEC_ERRO TIMESTAMP(3), OUT DES_ERRO VARCHAR) RETURNS SETOF RECORD LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = public, pg_temp AS
  $$ SELECT COD_USUA, NUM_ERRO, NOM_PROG, FEC_ERRO, DES_ERRO FROM GN_ERROR WHERE COD_USUA = session_user $$;
CREATE FUNCTION pelmo_path_programa(PROGRAMA VARCHAR) RETURNS VARCHAR LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = public, pg_temp AS $$ SELECT PAT_PROG FROM GN_PROGR WHERE COD_PROG = PROGRAMA $$;
)SQL";
  // PUBLIC may execute a new function by default, hence the REVOKE before the GRANT. The functions
  // run with their owner's rights, where current_user would be the owner; session_user remains the
  // role that logged in.
  for (const char* f : {"pelmo_empresas()", "pelmo_usuario()", "pelmo_errores()", "pelmo_path_programa(VARCHAR)"})
    s += std::string("REVOKE ALL ON FUNCTION ") + f + " FROM PUBLIC;\nGRANT EXECUTE ON FUNCTION " + f + " TO " +
         kPgGroupRole + ";\n";
  for (const char* const* t = kClientTables; *t; ++t)
    s += std::string("GRANT SELECT ON ") + *t + " TO " + kPgGroupRole + ";\n";
  // NM_PELMO is the one table this script lets the group role write; its row policy below limits
  // which rows.
  s += std::string("GRANT INSERT, UPDATE, DELETE ON NM_PELMO TO ") + kPgGroupRole + ";\n";
  for (const auto& tc : kCompanyColumn) {
    const std::string t = tc[0], c = tc[1];
    s += "ALTER TABLE " + t + " ENABLE ROW LEVEL SECURITY;\n";
    // USING selects the rows a user can see, update or delete, and WITH CHECK tests the row as
    // written, so a user of company 2 cannot move a row to company 1. The tables' owner is not
    // bound by these policies, which lets PgCopyFromSqlite load all companies.
    s += "CREATE POLICY " + t + "_EMPRESAS ON " + t + " TO " + kPgGroupRole + " USING (" + c +
         " IN (SELECT pelmo_empresas())) WITH CHECK (" + c + " IN (SELECT pelmo_empresas()));\n";
  }
  return s;
}

namespace {

// Role names cannot be sent as parameters in CREATE ROLE, so they are quoted into the text: A"B
// becomes "A""B". Quoting also keeps the capitals, which the server would otherwise fold to lower
// case.
std::string Ident(PGconn* c, const std::string& s) {
  char* q = PQescapeIdentifier(c, s.data(), s.size());
  if (!q) throw EDatabaseError("Nombre no válido: " + s);
  std::string r = q;
  PQfreemem(q);
  return r;
}

std::string Literal(PGconn* c, const std::string& s) {
  char* q = PQescapeLiteral(c, s.data(), s.size());
  if (!q) throw EDatabaseError("Texto no válido");
  std::string r = q;
  PQfreemem(q);
  return r;
}

}  // namespace

void PgAddUser(TPgDatabase& admin, const std::string& code, const std::string& name, const std::string& userType,
               const std::string& password, const std::vector<int>& companies) {
  if (password.empty()) throw EDatabaseError("La contraseña del usuario " + code + " no puede estar vacía");
  // The name must be in capitals: the server connects with the login in capitals, and the schema's
  // functions compare COD_USUA with session_user exactly.
  const std::string role = UpperCase(code);
  PGconn* c = admin.Handle();
  // The verifier is computed on this side, so the statement that sets the password does not
  // contain it in plain form. The returned text belongs to libpq and is freed once quoted.
  char* verifier = PQencryptPasswordConn(c, password.c_str(), role.c_str(), "scram-sha-256");
  if (!verifier) throw EDatabaseError("No se pudo calcular el verificador de la contraseña: " + Chomp(PQerrorMessage(c)));
  const std::string secret = Literal(c, verifier);
  PQfreemem(verifier);
  const std::string id = Ident(c, role);
  const bool exists = !admin.Query("SELECT 1 FROM pg_roles WHERE rolname = :R", {{"R", TFieldType::ftString, Variant(role)}})
                           .Rows.empty();
  // A role that exists is altered instead, so calling this again for the same code sets the new
  // password. Membership of the group role brings the table and function rights.
  admin.ExecScript((exists ? "ALTER ROLE " + id + " LOGIN PASSWORD " : "CREATE ROLE " + id + " LOGIN PASSWORD ") + secret +
                   "; GRANT " + kPgGroupRole + " TO " + id);
  // The old rows are removed first, so a repeated call replaces the user's name, type and
  // companies instead of adding to them.
  admin.Execute("DELETE FROM GN_UEMPR WHERE COD_USUA = :C", {{"C", TFieldType::ftString, Variant(role)}});
  admin.Execute("DELETE FROM GN_USUAR WHERE COD_USUA = :C", {{"C", TFieldType::ftString, Variant(role)}});
  admin.Execute("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA) VALUES (:C, :N, :T)",
                {{"C", TFieldType::ftString, Variant(role)},
                 {"N", TFieldType::ftString, Variant(name)},
                 {"T", TFieldType::ftString, Variant(userType)}});
  // pelmo_empresas() reads these rows, so this list decides which companies the row policies open;
  // with an empty list the user can log in but sees no company's rows.
  for (int company : companies)
    admin.Execute("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (:C, :E)",
                  {{"C", TFieldType::ftString, Variant(role)}, {"E", TFieldType::ftSmallint, Variant(company)}});
}

void PgCopyFromSqlite(TSqliteDatabase& from, TPgDatabase& to) {
  TDataPacket tables = from.Query(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name", {}, "Copia");
  std::optional<TPgTransaction> tx;
  // Within a transaction of the caller the copy joins it and leaves the commit to the caller;
  // otherwise it opens its own.
  if (!to.InTransaction()) tx.emplace(to);
  for (const auto& t : tables.Rows) {
    const std::string table = t[0].AsString();
    // The server's columns decide what is copied, so HAS_USUA, which the server's table lacks,
    // stays behind.
    const std::vector<TTableColumn>* target = to.TableColumns(table);
    if (!target) throw EDatabaseError("La tabla " + table + " no existe en el servidor");
    std::string names, markers, select;
    std::vector<std::string> cols;
    // The three lists are built in the same order, so row[i] below belongs to cols[i] and to the
    // type at the same index.
    for (const TTableColumn& c : *target) {
      names += (names.empty() ? "" : ", ") + c.Name;
      markers += (markers.empty() ? ":" : ", :") + c.Name;
      select += (select.empty() ? "" : ", ") + QuoteIdent(c.Name);
      cols.push_back(c.Name);
    }
    // The text is the same for all rows of a table, so Prepare does its work on the first row and
    // finds it in the cache afterwards.
    const std::string insert = "INSERT INTO " + table + " (" + names + ") VALUES (" + markers + ")";
    TDataPacket rows = from.Query("SELECT " + select + " FROM " + QuoteIdent(table), {}, "Copia");
    for (const auto& row : rows.Rows) {
      TParamValues params;
      for (size_t i = 0; i < cols.size(); ++i) params.push_back({cols[i], (*target)[i].DataType, row[i]});
      to.Execute(insert, params, "Copia de " + table);
    }
  }
  if (tx) tx->Commit();
}
