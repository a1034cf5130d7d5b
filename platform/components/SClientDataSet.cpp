/*
 * Feeds a dataset from a remote provider and logs the user's changes until the server takes them.
 * Opening sends the command text and parameters, and the rows stream back through a sink into the
 * packed store. Changes to one row are merged into a single log entry; ApplyUpdates turns the log
 * into a delta and empties it on success. With FApplyOnPost a change is sent as it is made, and
 * errors the provider reports put the log back and are raised. FLogRows indexes the log by row id
 * and is rebuilt when FLogRowsValid is false.
 */
#include "SClientDataSet.h"

#include "components/SDCOMConnection.h"
#include "db/Fields.h"
#include "rtl/SysUtils.h"

SClientDataSet::SClientDataSet(TComponent* AOwner) : TDataSet(AOwner), FParams(this) {
  // Each edit of FSQL rebuilds the command text and parses its parameters again, so callers need
  // only change the lines.
  FSQL.OnChange = [this] {
    FCommandText = FSQL.TextWith("\r\n");
    FParams.ParseSQL(FCommandText, true);
  };
}

SClientDataSet::~SClientDataSet() {
  // The handler captures this and writes other members, so it is detached before they are
  // destroyed.
  FSQL.OnChange = nullptr;
}

void SClientDataSet::SetRemoteServer(SDCOMConnection* c) {
  if (FRemoteServer) RemoveFreeNotification(FRemoteServer);
  FRemoteServer = c;
  // Asks to be told when the connection is freed, so that Notification can clear the pointer
  // instead of leaving it dangling.
  if (c) FreeNotification(c);
}

void SClientDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TDataSet::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FRemoteServer) FRemoteServer = nullptr;
}

TProvider& SClientDataSet::Provider() const {
  if (!FRemoteServer) DatabaseError("No tiene asignada una conexión al servidor de aplicaciones", this);
  if (FProviderName.empty()) DatabaseError("No tiene asignado un proveedor", this);
  return FRemoteServer->AppServer().Provider(FProviderName);
}

namespace {

// The provider's rows straight into the dataset's packed rows.
class TFetchSink : public TRowSink {
public:
  // The typed calls hand numbers and text on as they are, without wrapping them in a Variant
  // first.
  explicit TFetchSink(TFetchWriter& out) : FOut(out) {}
  void Columns(const std::vector<TColumnDef>& columns) override {
    std::vector<TFieldDef> defs;
    defs.reserve(columns.size());
    for (const TColumnDef& c : columns) defs.push_back({c.Name, c.DataType, c.Size, false});
    FOut.SetColumns(std::move(defs));
  }
  void Value(const Variant& v) override { FOut.Put(v); }
  void Text(std::string_view text) override { FOut.PutText(text); }
  void Null() override { FOut.PutNull(); }
  void Integer(int64_t v) override { FOut.PutInteger(v); }
  void Float(double v) override { FOut.PutFloat(v); }
  void DateTime(TDateTime v) override { FOut.PutDateTime(v); }
  void EndRow() override { FOut.EndRow(); }

private:
  TFetchWriter& FOut;
};

}  // namespace

void SClientDataSet::InternalFetchRows(TFetchWriter& out) {
  TParamValues params;
  params.reserve(FParams.Count());
  for (int i = 0; i < FParams.Count(); ++i) {
    const TParam& p = FParams[i];
    params.push_back({p.Name(), p.DataType(), p.Value()});
  }
  TFetchSink sink(out);
  Provider().Open(CommandText(), params, sink);
}

void SClientDataSet::InternalClose() {
  // Closing drops the changes not yet applied; nothing is sent.
  FLog.clear();
  FLogRowsValid = false;
  FLastError.clear();
}

// The result points into FLog and holds only until an entry is added or erased.
SClientDataSet::TChange* SClientDataSet::FindChange(uint64_t rowId) {
  // Deletes are logged with id 0, so 0 must not match an entry.
  if (rowId == 0) return nullptr;
  // Which change each row has, so a post costs the same however long the log is.
  if (!FLogRowsValid) {
    FLogRows.clear();
    for (size_t i = 0; i < FLog.size(); ++i)
      if (FLog[i].RowId != 0 && FLog[i].Kind != TUpdateKind::ukDelete) FLogRows[FLog[i].RowId] = i;
    FLogRowsValid = true;
  }
  auto it = FLogRows.find(rowId);
  return it == FLogRows.end() ? nullptr : &FLog[it->second];
}

void SClientDataSet::Log(TChange change) {
  FLog.push_back(std::move(change));
  const TChange& c = FLog.back();
  // A valid index is extended in place rather than rebuilt.
  if (FLogRowsValid && c.RowId != 0 && c.Kind != TUpdateKind::ukDelete) FLogRows[c.RowId] = FLog.size() - 1;
}

void SClientDataSet::RowInserted(int row, const std::vector<Variant>& newValues) {
  // Only a change sent at once needs the log as it was, to go back to it when refused.
  auto before = FApplyOnPost ? FLog : std::vector<TChange>{};
  Log({TUpdateKind::ukInsert, RowId(row), {}, newValues, {}});
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::RowModified(int row, const std::vector<Variant>& oldValues, const std::vector<Variant>& newValues) {
  auto before = FApplyOnPost ? FLog : std::vector<TChange>{};
  // A row already logged keeps its kind and first OldValues. An inserted row edited later is still
  // one insert with the latest values, and a field changed from 1 to 2 and then to 3 is sent as 1
  // to 3.
  if (TChange* c = FindChange(RowId(row))) {
    c->NewValues = newValues;
    c->Error.clear();
  } else {
    Log({TUpdateKind::ukModify, RowId(row), oldValues, newValues, {}});
  }
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::RowDeleted(int row, const std::vector<Variant>& oldValues) {
  auto before = FApplyOnPost ? FLog : std::vector<TChange>{};
  if (TChange* c = FindChange(RowId(row))) {
    // Both cases below outdate the index: erasing shifts the later positions, and turning the
    // entry into a delete removes its row id.
    FLogRowsValid = false;
    if (c->Kind == TUpdateKind::ukInsert) {
      // Never reached the server: forgetting the insert is the whole delete.
      FLog.erase(FLog.begin() + (c - FLog.data()));
      return;
    }
    // OldValues stays untouched: it holds the row from before its first logged edit, not the
    // values the user last saw.
    c->Kind = TUpdateKind::ukDelete;
    c->NewValues.clear();
    c->RowId = 0;
    c->Error.clear();
  } else {
    Log({TUpdateKind::ukDelete, 0, oldValues, {}, {}});
  }
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::ApplyNow(std::vector<TChange> before) {
  if (ApplyUpdates(0) == 0) return;
  std::string msg = FLastError;
  // The dataset keeps the user's record as it was; the log goes back to before this change.
  FLog = std::move(before);
  FLogRowsValid = false;
  throw EDatabaseError(msg);
}

// The log's values are moved into the delta, not copied, and moved back unless it was applied.
std::vector<TDeltaRecord> SClientDataSet::BuildDelta() {
  std::vector<TDeltaRecord> delta;
  delta.reserve(FLog.size());
  // One record per entry, in log order, so that an error's Index leads back to its entry in FLog.
  for (TChange& c : FLog) {
    TDeltaRecord rec;
    rec.Kind = c.Kind;
    rec.Fields.reserve(DataFieldCount());
    for (int i = 0; i < DataFieldCount(); ++i) {
      TField* f = DataFields(i);
      TDeltaField df;
      df.Name = f->FieldName();
      df.DataType = f->DataType();
      df.Flags = f->ProviderFlags();
      // An insert has no old values and a delete no new ones; the size tests leave those fields of
      // the delta unset.
      if (i < static_cast<int>(c.OldValues.size())) df.OldValue = std::move(c.OldValues[i]);
      if (i < static_cast<int>(c.NewValues.size())) df.NewValue = std::move(c.NewValues[i]);
      // Compared inside the delta, because the log's own values have just been moved out. An
      // insert marks every field, a modify those that differ, a delete none.
      df.Changed = c.Kind == TUpdateKind::ukInsert || (c.Kind == TUpdateKind::ukModify && df.OldValue != df.NewValue);
      rec.Fields.push_back(std::move(df));
    }
    delta.push_back(std::move(rec));
  }
  return delta;
}

// Moving the values out left the vectors at their old length, so their sizes still tell which
// values to take back.
void SClientDataSet::RestoreLog(std::vector<TDeltaRecord>& delta) {
  for (size_t r = 0; r < delta.size() && r < FLog.size(); ++r) {
    TChange& c = FLog[r];
    std::vector<TDeltaField>& fields = delta[r].Fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < c.OldValues.size()) c.OldValues[i] = std::move(fields[i].OldValue);
      if (i < c.NewValues.size()) c.NewValues[i] = std::move(fields[i].NewValue);
    }
  }
}

int SClientDataSet::ApplyUpdates(int) {
  FLastError.clear();
  if (FLog.empty()) return 0;
  // Obtained before BuildDelta, so a missing connection or provider name raises while the log
  // still holds its values.
  TProvider& provider = Provider();
  std::vector<TDeltaRecord> delta = BuildDelta();
  std::vector<TApplyError> errors;
  try {
    errors = provider.ApplyUpdates(delta);
  } catch (...) {
    RestoreLog(delta);
    throw;
  }
  if (!errors.empty()) RestoreLog(delta);
  if (errors.empty()) {
    FLog.clear();
    FLogRowsValid = false;
    return 0;
  }
  // Any error keeps the whole log for another try. An index outside the log marks no entry but
  // still counts, and FLastError keeps the first message.
  for (const TApplyError& e : errors) {
    const std::string message = EnPalabras(e.Message);
    if (e.Index >= 0 && e.Index < static_cast<int>(FLog.size())) FLog[e.Index].Error = message;
    if (FLastError.empty()) FLastError = message;
  }
  return static_cast<int>(errors.size());
}

// Puts a server message in the user's terms, word by word: field names become display labels and
// the main table's name is dropped with the "en" or "de" before it. With NM_PELMO as main table,
// "Falta el dato en NM_PELMO" becomes "Falta el dato".
std::string SClientDataSet::EnPalabras(const std::string& message) const {
  auto word = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  std::string out;
  for (size_t i = 0; i < message.size();) {
    if (!word(message[i])) {
      out += message[i++];
      continue;
    }
    size_t end = i;
    while (end < message.size() && word(message[end])) ++end;
    const std::string token = message.substr(i, end - i);
    i = end;
    // "... en NM_PELMO", "... de NM_PELMO": the clerk is at the record already.
    if (!FSMainTable.empty() && SameText(token, FSMainTable)) {
      for (const char* joint : {" en", " de"})
        if (out.size() >= 4 && out.compare(out.size() - 4, 4, std::string(joint) + " ") == 0) {
          out.resize(out.size() - 4);
          break;
        }
      continue;
    }
    TField* f = FindField(token);
    // The exact comparison leaves a word alone when it differs from the field's name in case.
    out += f && f->FieldName() == token ? f->DisplayLabel() : token;
  }
  return out;
}

void SClientDataSet::CancelUpdates() {
  // Settles a record still being edited first, so that the log is complete before it is undone.
  CheckBrowseMode();
  // Undone from the newest entry to the oldest. Deletes carry id 0, so no row is looked up for
  // them.
  for (auto it = FLog.rbegin(); it != FLog.rend(); ++it) {
    int row = it->RowId ? FindRowById(it->RowId) : -1;
    switch (it->Kind) {
      case TUpdateKind::ukInsert:
        if (row >= 0) RemoveRow(row);
        break;
      case TUpdateKind::ukModify:
        if (row >= 0) SetRowValues(row, it->OldValues);
        break;
      case TUpdateKind::ukDelete:
        // A deleted row comes back after the last row, not in its former place.
        InsertRow(RowCount(), it->OldValues);
        break;
    }
  }
  FLog.clear();
  FLogRowsValid = false;
  FLastError.clear();
}
