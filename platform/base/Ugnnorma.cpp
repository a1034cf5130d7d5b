/*
 * Defines the globals shared by the login, the screens and the base form; the strings start empty
 * and the byte zero.
 */
#include "Ugnnorma.h"

std::string gStParSrv;
std::string gStParUsu;
std::string gStParPas;
std::string gStParEmp;
std::string gStParHpv;
std::string gStAliasCnx;
std::string gStProtocolo;
std::string gStServerGUID;
std::string gStServerName;
std::string gStServerGUIDNet;
std::string gStServerNameNet;
std::string gStPublicKeyToken;
std::string gStVersionCliente;
std::string gStFechaCliente;
// Null until a list is assigned.
std::unique_ptr<TStringList> gSlParams;

std::u16string gStNombProg;
uint8_t gByParametro = 0;

std::string gStCodiUsua;
std::string gStPassUsua;
std::string gStCodiEmpr;
std::string gStTipoUsuario;
