#pragma once
// The fixture's rows on either backend of the application server, for tests that run the same
// cases on both. SQLite: a fresh file per test. PostgreSQL: a fresh database per test, copied
// from a template made once per cluster, on a throwaway cluster started once per test run
// (by CTest's fixture, whose folder comes in PELMO_PG_CLUSTER, or else by this binary).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "../fixture_db.h"
#include "appserver/PgBackend.h"

enum class TBackend { Sqlite, Postgres };

inline const char* BackendName(TBackend b) { return b == TBackend::Sqlite ? "sqlite" : "postgresql"; }
inline void PrintTo(TBackend b, std::ostream* os) { *os << BackendName(b); }

// A second user, allowed in company 2 only.
inline constexpr const char* kOnlyTwoUser = "SOLO2";
inline constexpr const char* kOnlyTwoPassword = "clave de la empresa dos";

class TBackendDb {
public:
  virtual ~TBackendDb() = default;
  virtual TBackend Backend() const = 0;
  virtual TLoginInfo Login(const std::string& user, const std::string& password) const = 0;
  std::unique_ptr<TAppServer> Connect(const std::string& user = kFixtureUser,
                                      const std::string& password = kFixturePassword) const {
    RegisterPelmoServer();
    return TServerRegistry::Create(kFixtureGuid, kPelmoServerName, Login(user, password));
  }
  // As the owner of the database, past every right of the module: another tool's view.
  virtual TDataPacket AdminQuery(const std::string& sql, const TParamValues& params = {}) = 0;
  virtual int AdminExec(const std::string& sql, const TParamValues& params = {}) = 0;
  int64_t Count(const std::string& sql) { return AdminQuery(sql).Rows.at(0).at(0).AsInt64(); }
};

class TSqliteBackendDb final : public TBackendDb {
public:
  TSqliteBackendDb() : FRaw(FDb.OpenRaw()) {
    static const std::string hash =
        HashPassword(kOnlyTwoPassword, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    AddUser(*FRaw, kOnlyTwoUser, "Usuario de la empresa dos", hash, "U", {2});
  }
  TBackend Backend() const override { return TBackend::Sqlite; }
  TLoginInfo Login(const std::string& user, const std::string& password) const override {
    return FDb.Login(user, password);
  }
  TDataPacket AdminQuery(const std::string& sql, const TParamValues& params) override { return FRaw->Query(sql, params); }
  int AdminExec(const std::string& sql, const TParamValues& params) override { return FRaw->Execute(sql, params); }

private:
  TFixtureDb FDb;
  std::unique_ptr<TSqliteDatabase> FRaw;
};

// The throwaway cluster of this test run.
class TPgCluster {
public:
  static TPgCluster& Get() {
    static TPgCluster cluster;
    return cluster;
  }
  // "host=DIR port=5432": the unix socket in the cluster's folder.
  std::string ConnInfo(const std::string& dbname) const { return "host=" + FDir + " port=5432 dbname=" + dbname; }
  const std::string& AdminPassword() const { return FAdminPassword; }
  std::unique_ptr<TPgDatabase> Admin(const std::string& dbname) const {
    return TPgDatabase::Connect(ConnInfo(dbname), "pelmo_admin", FAdminPassword);
  }
  // Stops the cluster when this binary started it.
  void StopOwn() {
    if (FOwnState.empty()) return;
    const std::string cmd = std::string("bash '") + PELMO_PG_CLUSTER_SCRIPT + "' stop '" + FOwnState + "'";
    if (std::system(cmd.c_str()) != 0) fprintf(stderr, "no se pudo detener el servidor de prueba\n");
    FOwnState.clear();
  }
  ~TPgCluster() { StopOwn(); }

  // The template database with the schema, the fixture's rows and both users; made once per
  // cluster, whichever test process comes first.
  void EnsureTemplate() {
    std::call_once(FTemplateOnce, [this] {
      const std::string lockPath = FDir + "/plantilla.lock";
      const int fd = ::open(lockPath.c_str(), O_CREAT | O_RDWR, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw Exception("No se pudo bloquear " + lockPath);
      struct TUnlock {
        int Fd;
        ~TUnlock() { ::close(Fd); }
      } unlock{fd};
      auto admin = Admin("postgres");
      if (!admin->Query("SELECT 1 FROM pg_database WHERE datname = 'pelmo_plantilla'").Rows.empty()) return;
      admin->ExecScript("CREATE DATABASE pelmo_plantilla_nueva");
      {
        auto tpl = Admin("pelmo_plantilla_nueva");
        tpl->ExecScript(PgSchemaScript());
        TFixtureDb rows;
        auto from = rows.OpenRaw();
        PgCopyFromSqlite(*from, *tpl);
        PgAddUser(*tpl, kFixtureUser, "Usuario de prueba", kFixtureUserType, kFixturePassword, {1, 2});
        PgAddUser(*tpl, kOnlyTwoUser, "Usuario de la empresa dos", "U", kOnlyTwoPassword, {2});
      }
      // Renamed only when complete, so a failed run leaves no half template behind.
      admin->ExecScript("ALTER DATABASE pelmo_plantilla_nueva RENAME TO pelmo_plantilla");
    });
  }

private:
  TPgCluster() {
    const char* given = std::getenv("PELMO_PG_CLUSTER");
    std::string state;
    if (given && *given) {
      state = given;
    } else {
      char tmpl[] = "/tmp/pelmo-pg-estado-XXXXXX";
      const int fd = mkstemp(tmpl);
      if (fd < 0) throw Exception("No se pudo crear el archivo de estado del servidor de prueba");
      ::close(fd);
      state = tmpl;
      const std::string cmd = std::string("bash '") + PELMO_PG_CLUSTER_SCRIPT + "' start '" + state + "' >&2";
      if (std::system(cmd.c_str()) != 0)
        throw Exception("No se pudo iniciar el servidor PostgreSQL de prueba (¿faltan los paquetes? scripts/deps.sh)");
      FOwnState = state;
    }
    std::ifstream in(state);
    std::getline(in, FDir);
    if (FDir.empty()) throw Exception("El servidor PostgreSQL de prueba no está iniciado: " + state);
    std::ifstream pw(FDir + "/admin.clave");
    std::getline(pw, FAdminPassword);
  }
  std::string FDir, FAdminPassword, FOwnState;
  std::once_flag FTemplateOnce;
};

class TPgBackendDb final : public TBackendDb {
public:
  TPgBackendDb() {
    TPgCluster& cluster = TPgCluster::Get();
    cluster.EnsureTemplate();
    static int counter = 0;
    FName = "prueba_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    auto admin = cluster.Admin("postgres");
    admin->ExecScript("CREATE DATABASE " + FName + " TEMPLATE pelmo_plantilla");
    // The rights on the database itself are not the template's: set again.
    admin->ExecScript("REVOKE ALL ON DATABASE " + FName + " FROM PUBLIC; GRANT CONNECT ON DATABASE " + FName + " TO " +
                      kPgGroupRole);
    FAdmin = cluster.Admin(FName);
  }
  ~TPgBackendDb() override {
    FAdmin.reset();
    try {
      TPgCluster::Get().Admin("postgres")->ExecScript("DROP DATABASE IF EXISTS " + FName + " WITH (FORCE)");
    } catch (const Exception&) {
    }
  }
  TBackend Backend() const override { return TBackend::Postgres; }
  TLoginInfo Login(const std::string& user, const std::string& password) const override {
    return TLoginInfo{"postgresql", "", TPgCluster::Get().ConnInfo(FName), user, password};
  }
  TDataPacket AdminQuery(const std::string& sql, const TParamValues& params) override {
    return FAdmin->Query(sql, params);
  }
  int AdminExec(const std::string& sql, const TParamValues& params) override { return FAdmin->Execute(sql, params); }
  TPgDatabase& Admin() { return *FAdmin; }
  const std::string& Name() const { return FName; }

private:
  std::string FName;
  std::unique_ptr<TPgDatabase> FAdmin;
};

inline std::unique_ptr<TBackendDb> MakeBackendDb(TBackend b) {
  if (b == TBackend::Sqlite) return std::make_unique<TSqliteBackendDb>();
  return std::make_unique<TPgBackendDb>();
}
