/*
 * Keeps a process-wide table of server factories and creates servers from it by name. Register
 * stores or replaces a factory; Create checks the GUID's form, looks the name up without regard to
 * case, and calls the factory with the login. The GUID is not used to choose the class.
 */
#include <cctype>
#include <map>
#include <mutex>

#include "appserver/AppServer.h"
#include "rtl/SysUtils.h"

namespace {

struct TRegistryData {
  std::mutex Lock;
  std::map<std::string, TServerFactory> Factories;  // by upper-case name: class names ignore case
};

// Built on first use, so a registration made during static initialisation finds the table ready.
TRegistryData& Data() {
  static TRegistryData data;
  return data;
}

}  // namespace

void TServerRegistry::Register(std::string_view name, TServerFactory factory) {
  TRegistryData& d = Data();
  std::lock_guard<std::mutex> guard(d.Lock);
  d.Factories[UpperCase(name)] = std::move(factory);
}

bool TServerRegistry::IsGuid(std::string_view s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

std::unique_ptr<TAppServer> TServerRegistry::Create(std::string_view guid, std::string_view name,
                                                    const TLoginInfo& login) {
  if (!IsGuid(guid))
    throw EDatabaseError("El identificador de clase \"" + std::string(guid) +
                         "\" no es válido: se espera un GUID entre llaves, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
  TServerFactory factory;
  {
    TRegistryData& d = Data();
    std::lock_guard<std::mutex> guard(d.Lock);
    auto it = d.Factories.find(UpperCase(name));
    if (it == d.Factories.end()) throw EDatabaseError("Clase de servidor no registrada: " + std::string(name));
    // Copied so that the factory runs after the lock is released; a slow factory, or one that uses
    // the registry, does not block on it.
    factory = it->second;
  }
  return factory(login);
}
