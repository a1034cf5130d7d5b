#pragma once
// The connection to the application-server object, found by class identifier and name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/AppServer.h"
#include "vcl/Component.h"

// An argument of a late-bound call: a value, or a variable the server may change.
struct TDispArg {
  Variant Value;
  Variant* Ref = nullptr;
  static TDispArg ByVal(Variant v) { return TDispArg{std::move(v), nullptr}; }
  static TDispArg ByRef(Variant& v) { return TDispArg{Variant(), &v}; }
};

class SDCOMConnection : public TComponent {
public:
  explicit SDCOMConnection(TComponent* AOwner) : TComponent(AOwner) {}
  ~SDCOMConnection() override;

  const std::string& ServerGUID() const { return FServerGUID; }
  void SetServerGUID(std::string v);
  const std::string& ServerName() const { return FServerName; }
  void SetServerName(std::string v);
  // What the server is created with; set before connecting.
  void SetLogin(TLoginInfo login) { FLogin = std::move(login); }
  const std::string& LoginUser() const { return FLogin.User; }

  bool Connected() const { return FServer != nullptr; }
  // Connecting creates the server object, which checks the login; errors reach the caller.
  void SetConnected(bool v);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The server object; connects first when needed.
  TAppServer& AppServer();
  // Calls a method of the server object by name; by-reference arguments come back changed.
  void CallMethod(std::string_view method, std::vector<TDispArg> args);

private:
  std::string FServerGUID;
  std::string FServerName;
  TLoginInfo FLogin;
  std::unique_ptr<TAppServer> FServer;
};
