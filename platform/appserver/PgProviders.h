#pragma once
// The providers of the application server over one PostgreSQL connection: the same behaviour
// as over SQLite, with the database enforcing what the role may read and change.
#include <string>
#include <vector>

#include "appserver/PgBackend.h"
#include "appserver/Providers.h"  // TCompanyGuard

// Runs the one read-only statement its client sends (or its own text when it holds one), in a
// read-only transaction under the statement time limit.
class TPgCommandTextProvider : public TProvider {
public:
  TPgCommandTextProvider(std::string name, TPgDatabase& db, std::string ownSql = {}, TParamValues ownParams = {});
  using TProvider::Open;
  void Open(const std::string& commandText, const TParamValues& params, TRowSink& rows) override;

protected:
  TPgDatabase& FDb;

private:
  std::string FOwnSql;
  TParamValues FOwnParams;
};

// Also resolves change logs into one table, from the fields' provider flags, as on SQLite.
class TPgResolvingProvider : public TPgCommandTextProvider {
public:
  TPgResolvingProvider(std::string name, TPgDatabase& db, std::string table, TCompanyGuard guard);
  std::vector<TApplyError> ApplyUpdates(const std::vector<TDeltaRecord>& delta) override;

private:
  void ApplyRecord(const TDeltaRecord& rec, const std::vector<TTableColumn>& cols);
  std::string FTable;
  TCompanyGuard FGuard;
  std::vector<int> FCompanies;
};
