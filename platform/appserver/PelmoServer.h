#pragma once
// The application server of the module: class "VNmPelmo.VNmPelmoDmr".
#include <map>
#include <memory>
#include <string>

#include "appserver/AppServer.h"
#include "appserver/SqliteBackend.h"

class TPgDatabase;

inline constexpr const char* kPelmoServerName = "VNmPelmo.VNmPelmoDmr";

// Registers the server class in TServerRegistry under kPelmoServerName. Explicit, so that
// nothing depends on the order of static initialisation; calling it again does no harm.
void RegisterPelmoServer();

class TPelmoServer final : public TAppServer {
public:
  // Opens the database of the login and checks its user; raises EDatabaseError when either
  // fails, before any table of the module is read.
  explicit TPelmoServer(const TLoginInfo& login);
  ~TPelmoServer() override;

  TProvider& Provider(std::string_view name) override;
  void Invoke(std::string_view method, std::vector<Variant>& args) override;
  std::string UserType() const override { return FUserType; }
  std::vector<int> CompaniesOfUser() const override;

  std::string UserCode() const override { return FUserCode; }
  TSqliteDatabase& Database() { return *FDb; }
  TPgDatabase* PgDatabase() { return FPg.get(); }  // null on SQLite

private:
  void BuscarPathProgramaArreglo(std::vector<Variant>& args);
  void AddProvider(std::unique_ptr<TProvider> p);
  void OpenPostgres(const TLoginInfo& login);
  std::string ProgramPath(const std::string& key);

  std::unique_ptr<TSqliteDatabase> FDb;
  std::unique_ptr<TPgDatabase> FPg;  // instead of FDb, when the login's protocol is "postgresql"
  std::string FUserCode;
  std::string FUserType;
  std::map<std::string, std::unique_ptr<TProvider>> FProviders;  // by upper-case name
};
