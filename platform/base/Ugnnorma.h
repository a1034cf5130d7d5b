#pragma once
// The login globals of the base package, shared by the host and every module.
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"

// Written by a module's load.
extern std::string gStParSrv;
extern std::string gStParUsu;
extern std::string gStParPas;
extern std::string gStParEmp;
extern std::string gStParHpv;
extern std::string gStAliasCnx;
extern std::string gStProtocolo;
extern std::string gStServerGUID;
extern std::string gStServerName;
extern std::string gStServerGUIDNet;
extern std::string gStServerNameNet;
extern std::string gStPublicKeyToken;
extern std::string gStVersionCliente;
extern std::string gStFechaCliente;
extern std::unique_ptr<TStringList> gSlParams;

// Written by a screen's start-up.
extern std::u16string gStNombProg;
extern uint8_t gByParametro;

// Written by the base form's start-up from the login and the server.
extern std::string gStCodiUsua;
extern std::string gStPassUsua;
extern std::string gStCodiEmpr;
extern std::string gStTipoUsuario;
