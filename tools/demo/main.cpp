// pelmo_demo FILE [--registros N] [--renovar]: builds the demo database; never overwrites a
// file. With --renovar, a file of this schema is left as it is and one of an earlier schema
// is set aside and built anew, saying so. The demo user's password is a setting: the
// environment variable PELMO_DEMO_CLAVE.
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
  for (int i = 1; i < argc; ++i) {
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
  if (path.empty()) {
    std::fprintf(stderr, "Uso: pelmo_demo ARCHIVO [--registros N] [--renovar]\n");
    return 2;
  }
  const char* clave = std::getenv("PELMO_DEMO_CLAVE");
  if (!clave || !*clave) {
    std::fprintf(stderr, "pelmo_demo: falta la contraseña del usuario de demostración (PELMO_DEMO_CLAVE)\n");
    return 2;
  }
  options.Password = clave;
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
