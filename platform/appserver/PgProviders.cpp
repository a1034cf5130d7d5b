/*
 * Serves query results to clients and writes their changes back to one table. Reading passes a
 * keyword check, then runs in a read-only transaction, and the rows go to the sink. Writing takes
 * a batch of change records in one transaction: each is checked against the allowed companies,
 * turned into a single INSERT, UPDATE or DELETE with bound values, and must change exactly one
 * row. The first database error in a record undoes the whole batch.
 */
#include "appserver/PgProviders.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "appserver/SqlValues.h"
#include "rtl/SysUtils.h"

namespace {




}  // namespace

TPgCommandTextProvider::TPgCommandTextProvider(std::string name, TPgDatabase& db, std::string ownSql,
                                               TParamValues ownParams)
    : TProvider(std::move(name)), FDb(db), FOwnSql(std::move(ownSql)), FOwnParams(std::move(ownParams)) {}

void TPgCommandTextProvider::Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) {
  const std::string& text = FOwnSql.empty() ? commandText : FOwnSql;
  if (Trim(text).empty()) throw EDatabaseError("El proveedor " + Name() + " no recibió el texto de la consulta");
  // Only the first word is tested here. A WITH can still carry an INSERT or DELETE, which the
  // read-only transaction of ReadOnlyQuery makes the server refuse.
  const std::string kw = LeadingKeyword(text);
  if (kw != "SELECT" && kw != "WITH" && kw != "VALUES")
    throw EDatabaseError("El proveedor " + Name() +
                         " solo ejecuta consultas de lectura: la instrucción fue rechazada y no se cambió nada");
  // The provider's own values come first, so a client cannot replace them.
  TParamValues all = FOwnParams;
  all.insert(all.end(), params.begin(), params.end());
  // The whole result is fetched before the sink gets its columns, so a failing query leaves the
  // sink untouched.
  TDataPacket packet = FDb.ReadOnlyQuery(text, all, Name());
  rows.Columns(packet.Columns);
  for (auto& row : packet.Rows) {
    for (const Variant& v : row) rows.Value(v);
    rows.EndRow();
    std::vector<Variant>().swap(row);  // each row given back as it is handed over
  }
}

TPgResolvingProvider::TPgResolvingProvider(std::string name, TPgDatabase& db, std::string table, TCompanyGuard guard)
    : TPgCommandTextProvider(std::move(name), db), FTable(std::move(table)), FGuard(std::move(guard)) {}

std::vector<TApplyError> TPgResolvingProvider::ApplyUpdates(const std::vector<TDeltaRecord>& delta) {
  if (delta.empty()) return {};
  const std::vector<TTableColumn>* found = FDb.TableColumns(FTable);
  if (!found) throw EDatabaseError(Name() + ": no existe la tabla " + FTable);
  // A copy, so the loop does not depend on the list held by the connection.
  const std::vector<TTableColumn> cols = *found;
  TPgTransaction tx(FDb, false, FDb.StatementLimitMs());
  // Asked once per batch, so every record is judged by the same companies.
  if (FGuard.Companies) FCompanies = FGuard.Companies();
  for (size_t i = 0; i < delta.size(); ++i) {
    try {
      CheckChangeCompany(delta[i], FGuard, FCompanies, FTable);
      ApplyRecord(delta[i], cols);
    } catch (const EDatabaseError& e) {
      // Reports the position in the batch and stops: if record 2 of 5 fails, the answer is {2,
      // message}, records 0 and 1 are undone and 3 and 4 are never tried. Other exception types
      // pass through, rolling back too.
      return {{static_cast<int>(i), e.Message()}};  // the transaction rolls back on leaving
    }
  }
  tx.Commit();
  return {};
}

void TPgResolvingProvider::ApplyRecord(const TDeltaRecord& rec, const std::vector<TTableColumn>& cols) {
  std::vector<TBoundValue> sets, wheres;
  std::set<std::string> seen;
  for (const TDeltaField& f : rec.Fields) {
    const bool update = (f.Flags & pfInUpdate) != 0;
    const bool where = (f.Flags & (pfInWhere | pfInKey)) != 0;
    if (!update && !where) continue;
    const TTableColumn* col = FindColumn(cols, f.Name);
    if (!col) throw EDatabaseError("El campo " + f.Name + " no existe en la tabla " + FTable);
    // Compared in upper case, so two spellings of one column count as a duplicate.
    if (!seen.insert(UpperCase(col->Name)).second)
      throw EDatabaseError("El campo " + col->Name + " aparece más de una vez en el cambio");
    BindChangeField(rec.Kind, f, col, sets, wheres);
  }
  TParamValues params;
  // Names each value by its position in params, so the text holds markers and never values: two
  // changed fields and one key give SET a = :V0, b = :V1 WHERE id = :V2.
  auto marker = [&](const TBoundValue& b) {
    std::string name(1, 'V');
    name += IntToStr(static_cast<int64_t>(params.size()));
    params.push_back({name, b.Col->DataType, *b.Value});
    return std::string(1, ':') + name;
  };
  std::string sql;
  switch (rec.Kind) {
    case TUpdateKind::ukInsert: {
      if (sets.empty()) throw EDatabaseError("El registro nuevo no trae campos para " + FTable);
      std::string names, values;
      for (const TBoundValue& b : sets) {
        // Lower case comes before quoting because PostgreSQL stores unquoted names in lower case
        // and matches quoted ones exactly.
        names += (names.empty() ? "" : ", ") + QuoteIdent(LowerCase(b.Col->Name));
        values += (values.empty() ? "" : ", ") + marker(b);
      }
      sql = "INSERT INTO " + LowerCase(FTable) + " (" + names + ") VALUES (" + values + ")";
      break;
    }
    case TUpdateKind::ukModify:
      // Nothing to set counts as success, without looking whether the row still exists.
      if (sets.empty()) return;
      sql = "UPDATE " + LowerCase(FTable) + " SET ";
      for (size_t i = 0; i < sets.size(); ++i)
        sql += (i ? ", " : "") + QuoteIdent(LowerCase(sets[i].Col->Name)) + " = " + marker(sets[i]);
      break;
    case TUpdateKind::ukDelete:
      sql = "DELETE FROM " + LowerCase(FTable);
      break;
  }
  if (rec.Kind != TUpdateKind::ukInsert) {
    // Without a condition the statement would reach every row the role may change.
    if (wheres.empty()) throw EDatabaseError("El cambio no trae los campos que identifican el registro de " + FTable);
    // The parameter takes the column's own type: a date-time compares as an instant, a
    // number as a number. A null old value matches a null column; `=` keeps the key's index.
    sql += " WHERE ";
    for (size_t i = 0; i < wheres.size(); ++i) {
      const std::string col = QuoteIdent(LowerCase(wheres[i].Col->Name));
      // A null old value adds no parameter, so the next marker still takes the next free number.
      sql += (i ? " AND " : "") + (wheres[i].Value->IsEmptyOrNull() ? col + " IS NULL" : col + " = " + marker(wheres[i]));
    }
  }
  for (const TBoundValue& b : sets) {
    const Variant& v = *b.Value;
    if (b.Col->DataType == TFieldType::ftString && b.Col->Size > 0 && !v.IsEmptyOrNull() &&
        v.VarType() == TVarType::varString && Length(v.AsString()) > b.Col->Size)
      throw EDatabaseError("El valor del campo " + b.Col->Name + " excede " + IntToStr(b.Col->Size) + " caracteres");
  }
  // Every value is checked against its column's type before anything is sent.
  for (const TBoundValue& b : sets) PgCheckValue(*b.Value, b.Col->DataType, b.Col->Name);
  for (const TBoundValue& b : wheres) PgCheckValue(*b.Value, b.Col->DataType, b.Col->Name);
  // An unset value is sent as an SQL NULL.
  for (TParamValue& p : params)
    if (p.Value.IsEmpty()) p.Value = Variant::Null();
  int changed = 0;
  try {
    changed = FDb.Execute(sql, params, Name());
  } catch (const EDatabaseError&) {
    // Read straight after the failure, before the caller's rollback uses the connection again.
    // 23505 is a unique violation, 23502 a missing NOT NULL value.
    if (FDb.LastState() == "23505")
      throw EDatabaseError("Ya existe un registro con la misma llave (" + KeyList(cols) + ") en " + FTable);
    if (FDb.LastState() == "23502")
      throw EDatabaseError("Falta el valor obligatorio del campo " + FDb.LastColumn() + " en " + FTable);
    throw;
  }
  // Old values in the WHERE detect concurrent edits: if one no longer matches, 0 rows change. With
  // several rows they are already changed at this point, and the exception makes ApplyUpdates roll
  // them back.
  if (changed == 1) return;
  if (changed == 0) throw EDatabaseError("El registro fue cambiado o borrado por otro usuario");
  throw EDatabaseError("Los campos del cambio no identifican un único registro de " + FTable + " (" +
                       IntToStr(changed) + " registros); el cambio fue rechazado");
}
