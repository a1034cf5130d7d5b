#include "SClientDataSet.h"

#include "components/SDCOMConnection.h"
#include "db/Fields.h"
#include "rtl/SysUtils.h"

SClientDataSet::SClientDataSet(TComponent* AOwner) : TDataSet(AOwner), FParams(this) {
  FSQL.OnChange = [this] { FParams.ParseSQL(CommandText(), true); };
}

SClientDataSet::~SClientDataSet() {
  FSQL.OnChange = nullptr;
}

void SClientDataSet::SetRemoteServer(SDCOMConnection* c) {
  if (FRemoteServer) RemoveFreeNotification(FRemoteServer);
  FRemoteServer = c;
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

void SClientDataSet::InternalFetch(std::vector<TFieldDef>& columns, std::vector<std::vector<Variant>>& rows) {
  TParamValues params;
  params.reserve(FParams.Count());
  for (int i = 0; i < FParams.Count(); ++i) {
    const TParam& p = FParams[i];
    params.push_back({p.Name(), p.DataType(), p.Value()});
  }
  TDataPacket packet = Provider().Open(CommandText(), params);
  columns.clear();
  columns.reserve(packet.Columns.size());
  for (auto& c : packet.Columns) columns.push_back({c.Name, c.DataType, c.Size, false});
  rows = std::move(packet.Rows);
}

void SClientDataSet::InternalClose() {
  FLog.clear();
  FLastError.clear();
}

SClientDataSet::TChange* SClientDataSet::FindChange(uint64_t rowId) {
  if (rowId == 0) return nullptr;
  for (auto& c : FLog)
    if (c.RowId == rowId && c.Kind != TUpdateKind::ukDelete) return &c;
  return nullptr;
}

void SClientDataSet::RowInserted(int row, const std::vector<Variant>& newValues) {
  auto before = FLog;
  FLog.push_back({TUpdateKind::ukInsert, RowId(row), {}, newValues, {}});
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::RowModified(int row, const std::vector<Variant>& oldValues, const std::vector<Variant>& newValues) {
  auto before = FLog;
  if (TChange* c = FindChange(RowId(row))) {
    c->NewValues = newValues;
    c->Error.clear();
  } else {
    FLog.push_back({TUpdateKind::ukModify, RowId(row), oldValues, newValues, {}});
  }
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::RowDeleted(int row, const std::vector<Variant>& oldValues) {
  auto before = FLog;
  uint64_t id = RowId(row);
  bool sent = true;
  for (auto it = FLog.begin(); it != FLog.end(); ++it) {
    if (it->RowId != id || it->Kind == TUpdateKind::ukDelete) continue;
    if (it->Kind == TUpdateKind::ukInsert) {
      // Never reached the server: forgetting the insert is the whole delete.
      FLog.erase(it);
      sent = false;
    } else {
      it->Kind = TUpdateKind::ukDelete;
      it->NewValues.clear();
      it->RowId = 0;
      it->Error.clear();
    }
    if (FApplyOnPost && sent) ApplyNow(std::move(before));
    return;
  }
  FLog.push_back({TUpdateKind::ukDelete, 0, oldValues, {}, {}});
  if (FApplyOnPost) ApplyNow(std::move(before));
}

void SClientDataSet::ApplyNow(std::vector<TChange> before) {
  if (ApplyUpdates(0) == 0) return;
  std::string msg = FLastError;
  // The dataset keeps the user's record as it was; the log goes back to before this change.
  FLog = std::move(before);
  throw EDatabaseError(msg);
}

std::vector<TDeltaRecord> SClientDataSet::BuildDelta() const {
  std::vector<TDeltaRecord> delta;
  delta.reserve(FLog.size());
  for (const TChange& c : FLog) {
    TDeltaRecord rec;
    rec.Kind = c.Kind;
    for (int i = 0; i < DataFieldCount(); ++i) {
      TField* f = DataFields(i);
      TDeltaField df;
      df.Name = f->FieldName();
      df.DataType = f->DataType();
      df.Flags = f->ProviderFlags();
      if (i < static_cast<int>(c.OldValues.size())) df.OldValue = c.OldValues[i];
      if (i < static_cast<int>(c.NewValues.size())) df.NewValue = c.NewValues[i];
      df.Changed = c.Kind == TUpdateKind::ukInsert || (c.Kind == TUpdateKind::ukModify && df.OldValue != df.NewValue);
      rec.Fields.push_back(std::move(df));
    }
    delta.push_back(std::move(rec));
  }
  return delta;
}

int SClientDataSet::ApplyUpdates(int) {
  FLastError.clear();
  if (FLog.empty()) return 0;
  std::vector<TApplyError> errors = Provider().ApplyUpdates(BuildDelta());
  if (errors.empty()) {
    FLog.clear();
    return 0;
  }
  for (const TApplyError& e : errors) {
    const std::string message = EnPalabras(e.Message);
    if (e.Index >= 0 && e.Index < static_cast<int>(FLog.size())) FLog[e.Index].Error = message;
    if (FLastError.empty()) FLastError = message;
  }
  return static_cast<int>(errors.size());
}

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
    out += f && f->FieldName() == token ? f->DisplayLabel() : token;
  }
  return out;
}

void SClientDataSet::CancelUpdates() {
  CheckBrowseMode();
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
        InsertRow(RowCount(), it->OldValues);
        break;
    }
  }
  FLog.clear();
  FLastError.clear();
}
