// Any extra parameter text and any version text: no crash, no hang, no sanitizer report, and
// the results keep their shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Ugnnorma.h"
#include "host/CNmPelmoUnit.h"
#include "rtl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string version, fecha;
  DividirVersionFecha(text, version, fecha);
  if (version.find(';') != std::string::npos || fecha.find(';') != std::string::npos) std::abort();
  if (!Trim(text).empty()) {
    ProcesarParametros(text);
    if (!text.empty() && UpperCase(text).rfind("AND", 0) != 0) std::abort();
    for (int i = 0; i < gSlParams->Count(); ++i)
      if (UpperCase((*gSlParams)[i]).rfind("AND", 0) == 0) std::abort();
  }
  return 0;
}
