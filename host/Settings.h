#pragma once
// The installation settings of the module: the identities of its application-server object.
#include <string>

struct TModuleSettings {
  std::string ServerGUID;      // DCOM class identifier, a GUID in braces
  std::string ServerGUIDNet;   // identifier on the .NET side, a GUID in braces
  std::string PublicKeyToken;  // 16 lowercase hexadecimal digits
};

// Read once from the file named by CNMPELMO_SETTINGS, else CNmPelmo.conf beside the module:
// lines "name=value", '#' starts a comment. A missing file, a missing or malformed value
// raises an Exception naming the file and the setting.
const TModuleSettings& ModuleSettings();
TModuleSettings ReadModuleSettings(const std::string& path);
std::string ModuleSettingsPath();
bool IsBracedGuid(const std::string& s);
bool IsPublicKeyToken(const std::string& s);
