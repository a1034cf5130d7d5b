/*
 * Gives clients read access to one SQLite connection and resolves their change logs into single
 * tables. Each read goes through Open, which picks the statement text, then RunQuery, which
 * refuses anything but one read-only statement and streams the rows to a sink. Each log goes
 * through ApplyUpdates inside one transaction: every record is checked for its company, turned
 * into an INSERT, UPDATE or DELETE, and must touch exactly one row. The first refused record ends
 * the log and undoes the records before it. Records of one log share resolved columns and SQL text
 * through TResolveCache.
 */
#include "appserver/Providers.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "appserver/SqlValues.h"
#include "rtl/SysUtils.h"

namespace {

// Holds every row, for the callers that want them all at once.
class TPacketSink : public TRowSink {
public:
  explicit TPacketSink(TDataPacket& packet) : FPacket(packet) {}
  void Columns(const std::vector<TColumnDef>& columns) override { FPacket.Columns = columns; }
  void Value(const Variant& v) override { FRow.push_back(v); }
  void Text(std::string_view text) override { FRow.emplace_back(text); }
  void EndRow() override {
    FPacket.Rows.push_back(std::move(FRow));
    // A moved-from vector has no guaranteed content, so it is emptied before the next row is
    // gathered.
    FRow.clear();
  }

private:
  TDataPacket& FPacket;
  std::vector<Variant> FRow;
};

}  // namespace

// Adapts the streaming Open, which the derived provider supplies, to callers that want a whole
// packet.
TDataPacket TProvider::Open(const std::string& commandText, const TParamValues& params) {
  TDataPacket packet;
  TPacketSink sink(packet);
  Open(commandText, params, sink);
  return packet;
}

// Default for providers that cannot write: one error per record, so three records give indexes 0,
// 1 and 2. An empty log gives an empty list, which is also how success looks.
std::vector<TApplyError> TProvider::ApplyUpdates(const std::vector<TDeltaRecord>& delta) {
  std::vector<TApplyError> errors;
  for (size_t i = 0; i < delta.size(); ++i)
    errors.push_back({static_cast<int>(i), "El proveedor " + Name() + " es de solo lectura: no admite cambios"});
  return errors;
}

// ---- command text -------------------------------------------------------------------------

TCommandTextProvider::TCommandTextProvider(std::string name, TSqliteDatabase& db, std::string defaultText,
                                           TParamValues ownParams)
    : TProvider(std::move(name)), FDb(db), FDefaultText(std::move(defaultText)), FOwnParams(std::move(ownParams)) {}

// Text of blanks alone counts as no text and falls back to the default. Only the client's own text
// runs under the client scope, which lasts until RunQuery returns; the default text runs outside
// it.
void TCommandTextProvider::Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) {
  if (!Trim(commandText).empty()) {
    // What a client sends reads only the module's tables, whatever it says.
    TSqliteDatabase::TClientScope client(FDb);
    return RunQuery(commandText, params, rows);
  }
  if (FDefaultText.empty()) throw EDatabaseError("El proveedor " + Name() + " no recibió el texto de la consulta");
  return RunQuery(FDefaultText, params, rows);
}

// Both checks look at the prepared statement, before any row is read. The text is examined as
// SQLite compiled it, not by searching for words in it.
void TCommandTextProvider::RunQuery(const std::string& text, const TParamValues& params, TRowSink& rows) {
  TSqliteStatement& st = FDb.Prepare(text, Name());
  if (!st.SingleStatement)
    throw EDatabaseError(
        "El proveedor " + Name() +
        " ejecuta una sola instrucción por consulta: el texto enviado tiene más de una y no se ejecutó");
  if (!st.IsQuery)
    throw EDatabaseError("El proveedor " + Name() +
                         " solo ejecuta consultas de lectura: la instrucción fue rechazada y no se cambió nada");
  if (FOwnParams.empty()) return FDb.Query(st, params, rows, Name());
  // The provider's own values come first, so a client cannot replace them.
  TParamValues all = FOwnParams;
  all.insert(all.end(), params.begin(), params.end());
  FDb.Query(st, all, rows, Name());
}

TOwnQueryProvider::TOwnQueryProvider(std::string name, TSqliteDatabase& db, std::string sql, TParamValues ownParams)
    : TCommandTextProvider(std::move(name), db, {}, std::move(ownParams)), FSql(std::move(sql)) {}

// The base Open is bypassed, so the query runs outside the client scope, yet RunQuery still holds
// it to a single read-only statement.
void TOwnQueryProvider::Open(const std::string&, const TParamValues& params, TRowSink& rows) {
  RunQuery(FSql, params, rows);
}

// ---- resolving ----------------------------------------------------------------------------

namespace {



}  // namespace

// What the records of one log share: their fields' columns (nullptr for a field not sent to
// the table), checked once for every record that names the same fields with the same flags,
// and the statement for each shape of change.
struct TResolveCache {
  std::vector<std::string> Names;
  std::vector<TProviderFlags> Flags;
  std::vector<const TTableColumn*> Cols;
  std::unordered_map<std::string, std::string> Sql;
  // Order, flags and exact spelling must all match, because Cols and the shape letters are read by
  // field position.
  bool Fits(const TDeltaRecord& rec) const {
    if (rec.Fields.size() != Names.size()) return false;
    for (size_t i = 0; i < Names.size(); ++i)
      if (rec.Fields[i].Flags != Flags[i] || rec.Fields[i].Name != Names[i]) return false;
    return true;
  }
};

TResolvingProvider::TResolvingProvider(std::string name, TSqliteDatabase& db, std::string table, TCompanyGuard guard)
    : TCommandTextProvider(std::move(name), db), FTable(std::move(table)), FGuard(std::move(guard)) {}

// The client checks the company too, but only the server can be trusted to: the row as read
// and the row as written must both belong to one of the user's companies.
void TResolvingProvider::CheckCompany(const TDeltaRecord& rec) const { CheckChangeCompany(rec, FGuard, FCompanies, FTable); }

// Throws to refuse and returns quietly to accept. A guard with no column name switches the check
// off.
void CheckChangeCompany(const TDeltaRecord& rec, const TCompanyGuard& guard, const std::vector<int>& companies,
                        const std::string& table) {
  if (guard.Column.empty()) return;
  const TDeltaField* field = nullptr;
  for (const TDeltaField& f : rec.Fields)
    if (SameText(f.Name, guard.Column)) field = &f;
  // The second argument says whether the value really takes part in the statement. A company that
  // is only mentioned, and neither written nor compared with the row, would prove nothing about
  // the row being changed.
  auto check = [&](const Variant& v, bool identifies) {
    int64_t company = 0;
    bool known = false;
    if (!v.IsEmptyOrNull()) {
      switch (v.VarType()) {
        case TVarType::varInteger: company = v.AsInt64(); known = true; break;
        // A whole number held as a double is accepted: 3.0 gives company 3. With 3.5 the cast
        // gives 3, which differs from 3.5, so the company stays unknown and the change is refused.
        case TVarType::varDouble: {
          const double d = v.AsFloat();
          known = d == static_cast<double>(static_cast<int64_t>(d));
          company = static_cast<int64_t>(d);
          break;
        }
        case TVarType::varString: known = TryStrToInt64(Trim(v.AsString()), company); break;
        default: break;
      }
    }
    if (!known || !identifies)
      throw EDatabaseError("El cambio no indica la empresa del registro de " + table + ": fue rechazado");
    if (std::find(companies.begin(), companies.end(), company) == companies.end())
      throw EDatabaseError("El usuario " + guard.User + " no tiene acceso a la empresa " + IntToStr(company) +
                           ": el cambio fue rechazado y no se aplicó nada");
  };
  const bool inWhere = field && (field->Flags & (pfInWhere | pfInKey)) != 0;
  const bool inUpdate = field && (field->Flags & pfInUpdate) != 0;
  const Variant none;
  // An update is checked twice when it moves a row between companies. For a user with company 1
  // only, a change from 1 to 2 passes on the old value and is refused on the new one.
  switch (rec.Kind) {
    case TUpdateKind::ukInsert:
      check(field ? field->NewValue : none, inUpdate);
      break;
    case TUpdateKind::ukModify:
      check(field ? field->OldValue : none, inWhere);
      if (inUpdate && field->Changed) check(field->NewValue, true);
      break;
    case TUpdateKind::ukDelete:
      check(field ? field->OldValue : none, inWhere);
      break;
  }
}

std::vector<TApplyError> TResolvingProvider::ApplyUpdates(const std::vector<TDeltaRecord>& delta) {
  if (delta.empty()) return {};
  const std::vector<TTableColumn>* found = FDb.TableColumns(FTable);
  if (!found) throw EDatabaseError(Name() + ": no existe la tabla " + FTable);
  const std::vector<TTableColumn> cols = *found;  // the cache may be rebuilt while applying
  TTransaction tx(FDb);
  // Read once per log, so all its records are judged by the same list. A guard with a column but
  // no Companies function leaves the list empty, and every change is refused.
  if (FGuard.Companies) FCompanies = FGuard.Companies();
  TResolveCache cache;
  for (size_t i = 0; i < delta.size(); ++i) {
    // Only EDatabaseError becomes a record error; other exceptions pass to the caller. If record 2
    // of five fails, the answer holds index 2 alone, and records 0 and 1 are undone with it.
    try {
      CheckCompany(delta[i]);
      ApplyRecord(delta[i], cols, cache);
    } catch (const EDatabaseError& e) {
      return {{static_cast<int>(i), e.Message()}};  // the transaction rolls back on leaving
    }
  }
  // Outside the try block, so a failed commit is raised and not blamed on a record.
  tx.Commit();
  return {};
}

// Works in a fixed order: resolve the fields, sort their values into sets and wheres, find or
// build the SQL, bind, run, and count the rows. Any refusal is thrown, for ApplyUpdates to report.
void TResolvingProvider::ApplyRecord(const TDeltaRecord& rec, const std::vector<TTableColumn>& cols,
                                     TResolveCache& cache) {
  if (!cache.Fits(rec)) {
    // The SQL goes too: its keys describe fields by position and would mean other columns under a
    // new field list.
    cache = TResolveCache{};
    std::set<std::string> seen;
    for (const TDeltaField& f : rec.Fields) {
      const bool update = (f.Flags & pfInUpdate) != 0;
      const bool where = (f.Flags & (pfInWhere | pfInKey)) != 0;
      const TTableColumn* col = nullptr;
      if (update || where) {  // else not sent to the table
        col = FindColumn(cols, f.Name);
        if (!col) throw EDatabaseError("El campo " + f.Name + " no existe en la tabla " + FTable);
        // Compares the table's own column name, so two spellings that resolve to one column are
        // caught as a duplicate.
        if (!seen.insert(UpperCase(col->Name)).second)
          throw EDatabaseError("El campo " + col->Name + " aparece más de una vez en el cambio");
      }
      // Fields not sent to the table are stored as well, with a null column, to keep the indexes
      // level with rec.Fields.
      cache.Names.push_back(f.Name);
      cache.Flags.push_back(f.Flags);
      cache.Cols.push_back(col);
    }
  }
  std::vector<TBoundValue> sets, wheres;
  sets.reserve(rec.Fields.size());
  wheres.reserve(rec.Fields.size());
  // The key is a digit for the kind, then a letter per field sent: a for unused, b for set, c for
  // where, d for both. An update that sets the second of two fields and finds its row by the first
  // ends in "cb".
  std::string shape(1, static_cast<char>('0' + static_cast<int>(rec.Kind)));
  for (size_t i = 0; i < rec.Fields.size(); ++i) {
    const TDeltaField& f = rec.Fields[i];
    const TTableColumn* col = cache.Cols[i];
    if (!col) continue;
    const size_t setsBefore = sets.size(), wheresBefore = wheres.size();
    BindChangeField(rec.Kind, f, col, sets, wheres);
    shape += static_cast<char>('a' + (sets.size() > setsBefore ? 1 : 0) + (wheres.size() > wheresBefore ? 2 : 0));
  }

  std::string& sql = cache.Sql[shape];  // the same shape of change, the same statement
  int n = 0;
  // Numbers run on from the SET list into the WHERE list: one set and two wheres give ?1, then ?2
  // and ?3. The binding below must follow the same order.
  auto marker = [&n] {
    std::string m(1, '?');
    m += std::to_string(++n);
    return m;
  };
  if (rec.Kind == TUpdateKind::ukInsert && sets.empty())
    throw EDatabaseError("El registro nuevo no trae campos para " + FTable);
  // Leaves an empty entry in the cache, but a later record of this shape returns here too, before
  // the entry is used.
  if (rec.Kind == TUpdateKind::ukModify && sets.empty()) return;  // nothing of the table changed
  // Never an unbounded update or delete.
  if (rec.Kind != TUpdateKind::ukInsert && wheres.empty())
    throw EDatabaseError("El cambio no trae los campos que identifican el registro de " + FTable);
  const bool fresh = sql.empty();
  if (fresh) switch (rec.Kind) {
    case TUpdateKind::ukInsert: {
      std::string names, values;
      for (const TBoundValue& b : sets) {
        names += (names.empty() ? "" : ", ") + QuoteIdent(b.Col->Name);
        values += (values.empty() ? "" : ", ") + marker();
      }
      sql = "INSERT INTO " + QuoteIdent(FTable) + " (" + names + ") VALUES (" + values + ")";
      break;
    }
    case TUpdateKind::ukModify: {
      sql = "UPDATE " + QuoteIdent(FTable) + " SET ";
      for (size_t i = 0; i < sets.size(); ++i)
        sql += (i ? ", " : "") + QuoteIdent(sets[i].Col->Name) + " = " + marker();
      break;
    }
    case TUpdateKind::ukDelete:
      sql = "DELETE FROM " + QuoteIdent(FTable);
      break;
  }
  if (fresh && rec.Kind != TUpdateKind::ukInsert) {
    sql += " WHERE ";
    // IS compares a null old value as equal to a null column, and a value as =. The stored
    // value is compared as the client saw it: a date-time as an instant, whatever text form
    // another tool wrote it in, and a text cut to its field's width.
    for (size_t i = 0; i < wheres.size(); ++i) {
      const TTableColumn& c = *wheres[i].Col;
      const std::string col = QuoteIdent(c.Name);
      std::string term;
      // The day "2024-01-05" and "2024-01-05 00:00:00.000" give the same Julian day and so match.
      // For text of size 5, a stored "ABCDEFG" matches the old value "ABCDE".
      if (c.DataType == TFieldType::ftDateTime) {
        term = "julianday(" + col + ") IS julianday(" + marker() + ")";
      } else if (c.DataType == TFieldType::ftString && c.Size > 0) {
        const std::string w = IntToStr(c.Size);
        term = "substr(" + col + ", 1, " + w + ") IS substr(" + marker() + ", 1, " + w + ")";
      } else {
        term = col + " IS " + marker();
      }
      sql += (i ? " AND " : "") + term;
    }
  }

  sqlite3_stmt* st = FDb.Prepare(sql, Name()).Handle;
  TStatementUse use(st);
  int index = 0;
  // The width is checked for written values only; old values are cut to the width by the WHERE
  // clause instead.
  auto bind = [&](const TBoundValue& b, bool written) {
    const Variant& v = *b.Value;
    if (written && b.Col->DataType == TFieldType::ftString && b.Col->Size > 0 && !v.IsEmptyOrNull() &&
        v.VarType() == TVarType::varString && Length(v.AsString()) > b.Col->Size)
      throw EDatabaseError("El valor del campo " + b.Col->Name + " excede " + IntToStr(b.Col->Size) + " caracteres");
    BindValue(st, ++index, v, b.Col->DataType, b.Col->Name);
  };
  for (const TBoundValue& b : sets) bind(b, true);
  for (const TBoundValue& b : wheres) bind(b, false);

  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) {
    // Read at once, since another call on the connection could replace the error. The trigger case
    // passes on the message of the type guards made in Schema.cpp, which is already meant for the
    // user.
    const int ext = sqlite3_extended_errcode(FDb.Handle());
    if (ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE)
      throw EDatabaseError("Ya existe un registro con la misma llave (" + KeyList(cols) + ") en " + FTable);
    if (ext == SQLITE_CONSTRAINT_TRIGGER) throw EDatabaseError(sqlite3_errmsg(FDb.Handle()));
    if (ext == SQLITE_CONSTRAINT_NOTNULL) {
      std::string msg = sqlite3_errmsg(FDb.Handle());
      // SQLite ends this message with table and column, so "NOT NULL constraint failed:
      // NM_PELMO.COD_EMPR" is cut to "COD_EMPR".
      const size_t dot = msg.rfind('.');
      throw EDatabaseError("Falta el valor obligatorio del campo " +
                           (dot == std::string::npos ? msg : msg.substr(dot + 1)) + " en " + FTable);
    }
    FDb.RaiseError(Name(), rc);
  }
  // Counts rows changed by the statement itself, not by triggers. Zero means the old values no
  // longer match a row; with more than one, the exception makes ApplyUpdates roll the change back.
  const int changed = sqlite3_changes(FDb.Handle());
  if (changed == 1) return;
  if (changed == 0) throw EDatabaseError("El registro fue cambiado o borrado por otro usuario");
  throw EDatabaseError("Los campos del cambio no identifican un único registro de " + FTable + " (" +
                       IntToStr(changed) + " registros); el cambio fue rechazado");
}
