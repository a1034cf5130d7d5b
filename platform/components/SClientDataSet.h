#pragma once
// A dataset bound to a named provider of the application server. Posted changes go to a change
// log that ApplyUpdates sends to the provider.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "appserver/AppServer.h"
#include "db/DataSet.h"
#include "db/Params.h"
#include "rtl/Classes.h"

class SDCOMConnection;

class SClientDataSet : public TDataSet {
public:
  explicit SClientDataSet(TComponent* AOwner);
  ~SClientDataSet() override;

  const std::string& ProviderName() const { return FProviderName; }
  void SetProviderName(std::string v) { FProviderName = std::move(v); }
  SDCOMConnection* RemoteServer() const { return FRemoteServer; }
  void SetRemoteServer(SDCOMConnection* c);

  // The query text, as lines; replacing it makes one parameter per ":name" marker.
  TStringList& SQL() { return FSQL; }
  const TStringList& SQL() const { return FSQL; }
  // The lines joined by CR LF, with a final CR LF: what is sent to the provider.
  const std::string& CommandText() const { return FCommandText; }
  void SetCommandText(std::string_view text) { FSQL.SetText(text); }

  TParams& Params() { return FParams; }
  const TParams& Params() const { return FParams; }
  TParam* ParamByName(std::string_view name) const { return FParams.ParamByName(name); }

  // Settings the maker's resources carry; kept, not acted on.
  int Company() const { return FCompany; }
  void SetCompany(int v) { FCompany = v; }
  const std::string& SMainTable() const { return FSMainTable; }
  void SetSMainTable(std::string v) { FSMainTable = std::move(v); }
  bool SAuditFields() const { return FSAuditFields; }
  void SetSAuditFields(bool v) { FSAuditFields = v; }

  // Send every posted change at once, inside the post or delete that made it; a refusal is
  // raised there, so the record stays as the user left it.
  bool ApplyOnPost() const { return FApplyOnPost; }
  void SetApplyOnPost(bool v) { FApplyOnPost = v; }

  struct TChange {
    TUpdateKind Kind;
    uint64_t RowId;                 // the row in this dataset (none for a delete)
    std::vector<Variant> OldValues; // as the server has them (modify, delete)
    std::vector<Variant> NewValues; // as posted (modify, insert)
    std::string Error;              // the server's message, when it refused the change
  };
  const std::vector<TChange>& ChangeLog() const { return FLog; }
  int ChangeCount() const { return static_cast<int>(FLog.size()); }
  // Sends the log; on success it is merged and emptied. A refusal leaves the whole log as it
  // was, the refused change carrying the server's message. Answers the number of refusals.
  int ApplyUpdates(int maxErrors = 0);
  // The message of the first refused change of the last ApplyUpdates, empty when none.
  const std::string& LastUpdateError() const { return FLastError; }
  // Drops the log and brings the rows back to what the server sent.
  void CancelUpdates();

protected:
  void InternalFetchRows(TFetchWriter& out) override;
  void InternalClose() override;
  void RowInserted(int row, const std::vector<Variant>& newValues) override;
  void RowModified(int row, const std::vector<Variant>& oldValues, const std::vector<Variant>& newValues) override;
  void RowDeleted(int row, const std::vector<Variant>& oldValues) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TProvider& Provider() const;
  // A refusal of the server as the clerk reads it: fields by their labels, no table names.
  std::string EnPalabras(const std::string& message) const;
  TChange* FindChange(uint64_t rowId);
  void Log(TChange change);
  std::vector<TDeltaRecord> BuildDelta();
  void RestoreLog(std::vector<TDeltaRecord>& delta);
  void ApplyNow(std::vector<TChange> before);

  std::string FProviderName;
  SDCOMConnection* FRemoteServer = nullptr;
  TStringList FSQL;
  std::string FCommandText;  // FSQL's lines joined, kept in step with them
  TParams FParams;
  int FCompany = 0;
  std::string FSMainTable;
  bool FSAuditFields = false;
  bool FApplyOnPost = false;
  std::vector<TChange> FLog;
  std::unordered_map<uint64_t, size_t> FLogRows;  // row id -> its insert or modify in FLog
  bool FLogRowsValid = false;
  std::string FLastError;
};
