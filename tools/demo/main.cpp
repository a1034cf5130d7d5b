// pelmo_demo FILE [--registros N] [--renovar]: builds the demo database; never overwrites a
// file. With --renovar, a file of this schema is left as it is and one of an earlier schema
// is set aside and built anew, saying so. The demo user's password is a setting: the
// environment variable PELMO_DEMO_CLAVE.
//
// pelmo_demo --postgresql "host=... dbname=..." [--administrador ROLE] [--registros N]: the same
// demo on an empty PostgreSQL database, created by its owner role (default "postgres") whose
// password comes from PELMO_PG_ADMIN_CLAVE, never from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appserver/DemoData.h"
#include "rtl/SysUtils.h"

int main(int argc, char** argv) {
  std::string path;
  TDemoOptions options;
  bool renovar = false;
  std::string postgres, admin = "postgres";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--postgresql") == 0 && i + 1 < argc) {
      postgres = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--administrador") == 0 && i + 1 < argc) {
      admin = argv[++i];
      continue;
    }
    if (std::strcmp(argv[i], "--renovar") == 0) {
      renovar = true;
      continue;
    }
    if (std::strcmp(argv[i], "--registros") == 0 && i + 1 < argc) {
      int32_t n = 0;
      if (!TryStrToInt(argv[++i], n) || n < 0) {
        std::fprintf(stderr, "pelmo_demo: número de registros no válido: %s\n", argv[i]);
        return 2;
      }
      options.PelmoRecords = n;
    } else if (path.empty() && argv[i][0] != '-') {
      path = argv[i];
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty() == postgres.empty() || (!postgres.empty() && renovar)) {
    std::fprintf(stderr,
                 "Uso: pelmo_demo ARCHIVO [--registros N] [--renovar]\n"
                 "     pelmo_demo --postgresql \"host=... dbname=...\" [--administrador ROL] [--registros N]\n");
    return 2;
  }
  const char* clave = std::getenv("PELMO_DEMO_CLAVE");
  if (!clave || !*clave) {
    std::fprintf(stderr, "pelmo_demo: falta la contraseña del usuario de demostración (PELMO_DEMO_CLAVE)\n");
    return 2;
  }
  options.Password = clave;
  if (!postgres.empty()) {
    const char* adminClave = std::getenv("PELMO_PG_ADMIN_CLAVE");
    if (!adminClave || !*adminClave) {
      std::fprintf(stderr, "pelmo_demo: falta la contraseña del administrador de la base de datos (PELMO_PG_ADMIN_CLAVE)\n");
      return 2;
    }
    try {
      CreatePgDemoDatabase(postgres, admin, adminClave, options);
    } catch (const Exception& e) {
      std::fprintf(stderr, "pelmo_demo: %s\n", e.Message().c_str());
      return 1;
    }
    std::printf("Demostración creada en PostgreSQL: %s (%d registros de NM_PELMO, usuarios %s y %s)\n", postgres.c_str(),
                options.PelmoRecords, kDemoUser, kDemoUserOneCompany);
    return 0;
  }
  if (renovar) {
    try {
      const std::string done = RenewDemoDatabase(path, options);
      if (!done.empty()) std::printf("%s\n", done.c_str());
      return 0;
    } catch (const Exception& e) {
      std::fprintf(stderr, "pelmo_demo: %s\n", e.Message().c_str());
      return 1;
    }
  }
  try {
    CreateDemoDatabase(path, options);
  } catch (const Exception& e) {
    std::fprintf(stderr, "pelmo_demo: %s\n", e.Message().c_str());
    return 1;
  }
  std::printf("Base de datos de demostración creada: %s (%d registros de NM_PELMO, usuario %s)\n", path.c_str(),
              options.PelmoRecords, kDemoUser);
  return 0;
}
