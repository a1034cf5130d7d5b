/*
 * Fills a PostgreSQL database that lacks the module's tables with the demo data. The rows are
 * first built in a temporary SQLite file; one transaction then creates the schema, copies the rows
 * and adds two login roles, so an exception on the way leaves no half-made demo behind.
 */
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "appserver/DemoData.h"
#include "appserver/PgBackend.h"
#include "rtl/SysUtils.h"

// The demo rows are made once, by the same code as the SQLite demo, in a file of a temporary
// folder, and copied: both demos hold the same data.
void CreatePgDemoDatabase(const std::string& conninfo, const std::string& adminRole, const std::string& adminPassword,
                          const TDemoOptions& options) {
  if (options.Password.empty()) throw EDatabaseError("Falta la contraseña del usuario de demostración");
  std::unique_ptr<TPgDatabase> db = TPgDatabase::Connect(conninfo, adminRole, adminPassword);
  if (db->Query("SELECT to_regclass('nm_pelmo') IS NOT NULL").Rows.at(0).at(0).AsBoolean())
    throw EDatabaseError("La base de datos ya tiene las tablas del módulo; no se sobrescribe");

  std::string dir = (std::filesystem::temp_directory_path() / "pelmo-demo-XXXXXX").string();
  // mkdtemp replaces the X's inside dir itself, so the paths built below name the real folder.
  if (!mkdtemp(dir.data())) throw EDatabaseError("No se pudo crear la carpeta temporal de la demostración");
  // Declared before rows, hence destroyed after it: the SQLite file is closed before its folder
  // goes, also when an exception leaves the function.
  struct TRemove {
    std::string Dir;
    ~TRemove() {
      std::error_code ec;
      std::filesystem::remove_all(Dir, ec);
    }
  } remove{dir};
  CreateDemoDatabase(dir + "/demo.db", options);
  std::unique_ptr<TSqliteDatabase> rows = TSqliteDatabase::OpenExisting(dir + "/demo.db", "NM_PELMO");

  TPgTransaction tx(*db);
  db->ExecScript(PgSchemaScript(), "Esquema");
  PgCopyFromSqlite(*rows, *db);
  std::vector<int> all;
  // Read back inside the transaction, since the rows just copied are not committed yet.
  for (const auto& r : db->Query("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR").Rows) all.push_back(r[0].AsInteger());
  PgAddUser(*db, kDemoUser, "Usuario de demostración", kDemoUserType, options.Password, all);
  PgAddUser(*db, kDemoUserOneCompany, "Usuario de la empresa 2", "U", options.Password, {2});
  tx.Commit();
}
