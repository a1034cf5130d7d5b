// pelmo_demo FILE [--registros N]: builds the demo database; never overwrites a file. The demo
// user's password is a setting: the environment variable PELMO_DEMO_CLAVE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "appserver/DemoData.h"
#include "rtl/SysUtils.h"

int main(int argc, char** argv) {
  std::string path;
  TDemoOptions options;
  for (int i = 1; i < argc; ++i) {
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
    std::fprintf(stderr, "Uso: pelmo_demo ARCHIVO [--registros N]\n");
    return 2;
  }
  const char* clave = std::getenv("PELMO_DEMO_CLAVE");
  if (!clave || !*clave) {
    std::fprintf(stderr, "pelmo_demo: falta la contraseña del usuario de demostración (PELMO_DEMO_CLAVE)\n");
    return 2;
  }
  options.Password = clave;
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
