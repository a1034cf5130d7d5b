#pragma once
// The providers of the application server over one SQLite connection.
#include <functional>
#include <string>
#include <vector>

#include "appserver/AppServer.h"
#include "appserver/SqliteBackend.h"

// Runs the one read-only statement its client sends, parameters bound by name. Statements
// that would change data, and texts with more than one statement, are refused before
// anything runs. A provider may carry a default text for clients that send none, and
// parameters of its own (the login's user, for instance) that the client cannot override.
class TCommandTextProvider : public TProvider {
public:
  TCommandTextProvider(std::string name, TSqliteDatabase& db, std::string defaultText = {},
                       TParamValues ownParams = {});
  using TProvider::Open;
  void Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) override;

protected:
  void RunQuery(const std::string& text, const TParamValues& params, TRowSink& rows);
  TSqliteDatabase& FDb;

private:
  std::string FDefaultText;
  TParamValues FOwnParams;
};

// Holds its own query and ignores the client's text; only the parameters come from the client.
class TOwnQueryProvider : public TCommandTextProvider {
public:
  TOwnQueryProvider(std::string name, TSqliteDatabase& db, std::string sql, TParamValues ownParams = {});
  using TProvider::Open;
  void Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) override;

private:
  std::string FSql;
};

struct TResolveCache;

// A command-text provider that also resolves change logs into one table, from the fields'
// provider flags: inserts take the in-update fields, updates set the changed in-update fields,
// updates and deletes find their row by the old values of the in-where and key fields.
// Whose rows a resolver may change: those whose company column holds one of the user's
// companies, before and after the change.
struct TCompanyGuard {
  std::string Column;  // e.g. "COD_EMPR"
  std::string User;
  std::function<std::vector<int>()> Companies;  // read anew for every change log
};

// Raises EDatabaseError when the change's company, as read or as written, is not one of the
// user's, or the change does not say it.
void CheckChangeCompany(const TDeltaRecord& rec, const TCompanyGuard& guard, const std::vector<int>& companies,
                        const std::string& table);

class TResolvingProvider : public TCommandTextProvider {
public:
  TResolvingProvider(std::string name, TSqliteDatabase& db, std::string table, TCompanyGuard guard = {});
  // Record-level refusals come back as errors (the first one; nothing is kept). A failure of
  // the transaction itself (the database busy past its timeout) raises EDatabaseError.
  std::vector<TApplyError> ApplyUpdates(const std::vector<TDeltaRecord>& delta) override;
  const std::string& Table() const { return FTable; }

private:
  void ApplyRecord(const TDeltaRecord& rec, const std::vector<TTableColumn>& cols, TResolveCache& cache);
  void CheckCompany(const TDeltaRecord& rec) const;
  std::string FTable;
  TCompanyGuard FGuard;
  std::vector<int> FCompanies;  // of the change log being applied
};
