/*
 * Finds the module's configuration file, reads it and checks the identity values in it. The first
 * call to ModuleSettings runs the whole chain: a path is chosen, the lines go into a map, and the
 * required names are then taken from it through a format check. If that call throws, the static
 * stays unset and the next call tries again.
 */
#include "Settings.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "rtl/SysUtils.h"

bool IsBracedGuid(const std::string& s) {
  // Two braces, 32 hexadecimal digits in groups of 8-4-4-4-12 and four dashes make 38; with the
  // brace at 0, the dashes fall at 9, 14, 19 and 24.
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

bool IsPublicKeyToken(const std::string& s) {
  if (s.size() != 16) return false;
  // Stricter than the GUID check: uppercase A to F is refused here.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  return true;
}

std::string ModuleSettingsPath() {
  if (const char* env = std::getenv("CNMPELMO_SETTINGS"); env && *env) return env;
  Dl_info info{};
  // The address of a function in this module makes dladdr name the module's own file, not the
  // host's executable.
  if (dladdr(reinterpret_cast<void*>(&ModuleSettingsPath), &info) && info.dli_fname)
    return (std::filesystem::path(info.dli_fname).parent_path() / "CNmPelmo.conf").string();
  return "CNmPelmo.conf";
}

TModuleSettings ReadModuleSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Exception("No se encuentra el archivo de configuración del módulo: " + path);
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=', so a value may contain more of them; a repeated name keeps
    // its last value.
    values[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  auto take = [&](const char* name, bool (*valid)(const std::string&), const char* form) {
    auto it = values.find(name);
    if (it == values.end() || it->second.empty())
      throw Exception(std::string("Falta el valor ") + name + " en " + path);
    if (!valid(it->second))
      throw Exception(std::string("El valor ") + name + " de " + path + " no es " + form + ": " + it->second);
    return it->second;
  };
  TModuleSettings s;
  s.ServerGUID = take("ServerGUID", IsBracedGuid, "un GUID entre llaves");
  s.ServerGUIDNet = take("ServerGUIDNet", IsBracedGuid, "un GUID entre llaves");
  s.PublicKeyToken = take("PublicKeyToken", IsPublicKeyToken, "de 16 dígitos hexadecimales en minúscula");
  return s;
}

const TModuleSettings& ModuleSettings() {
  // Read once: the W identity functions hand out addresses into it.
  static const TModuleSettings settings = ReadModuleSettings(ModuleSettingsPath());
  return settings;
}
