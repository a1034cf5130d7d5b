/*
 * Keeps at most one server object, created on first need from the GUID, name and login, and
 * dropped when the GUID or the name changes.
 */
#include "SDCOMConnection.h"

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::SetServerGUID(std::string v) {
  if (v != FServerGUID) Close();
  FServerGUID = std::move(v);
}

void SDCOMConnection::SetServerName(std::string v) {
  if (v != FServerName) Close();
  FServerName = std::move(v);
}

void SDCOMConnection::SetConnected(bool v) {
  if (v == Connected()) return;
  if (v)
    FServer = TServerRegistry::Create(FServerGUID, FServerName, FLogin);
  else
    FServer.reset();
}

TAppServer& SDCOMConnection::AppServer() {
  Open();
  return *FServer;
}

void SDCOMConnection::CallMethod(std::string_view method, std::vector<TDispArg> args) {
  // The server works on this list; by-reference variables are written back only after Invoke
  // returns normally.
  std::vector<Variant> values;
  values.reserve(args.size());
  for (auto& a : args) values.push_back(a.Ref ? *a.Ref : a.Value);
  AppServer().Invoke(method, values);
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].Ref) *args[i].Ref = values[i];
}
