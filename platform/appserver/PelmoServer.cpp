#include "appserver/PelmoServer.h"

#include "appserver/Login.h"
#include "appserver/PgProviders.h"
#include "appserver/Providers.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace {

// Parameter the server fills itself with the logged-in user.
constexpr const char* kSessionUser = "USUARIO_SESION";

// Read-only providers whose clients send their own query text.
const char* const kCommandTextProviders[] = {
    "DtsPTemporal", "DtsPNmNccon", "DtsPBiEmple", "DtsPGnTerce", "DtsPNmContr",     "DtsPExisDepen", "DtsPDepenEmpl",
    "DtsPTnomi",    "DtsPNmGprot", "DtsPGnCcost", "DtsPNmGacon", "DtsPDependencia", "DtsPNmUnest",   "DtsPIcArbSu",
    "DtsPIcArbAr",  "DtsPIcArbPr", "DtsPNmNccdi", "DtsPRmt",     "DtsPDistProp",    "DtsPNmParic",   "DtsPTipCont",
};

}  // namespace

void RegisterPelmoServer() {
  TServerRegistry::Register(kPelmoServerName,
                            [](const TLoginInfo& login) { return std::make_unique<TPelmoServer>(login); });
}

TPelmoServer::TPelmoServer(const TLoginInfo& login) {
  const std::string protocol = Trim(login.Protocolo);
  if (SameText(protocol, "postgresql")) {
    OpenPostgres(login);
    return;
  }
  if (!protocol.empty() && !SameText(protocol, "sqlite"))
    throw EDatabaseError("Protocolo de conexión no soportado: \"" + protocol +
                         "\"; el servidor conoce \"sqlite\" y \"postgresql\"");
  if (Trim(login.Server).empty())
    throw EDatabaseError("El parámetro del servidor no indica el archivo de la base de datos");
  FDb = TSqliteDatabase::OpenExisting(login.Server, "NM_PELMO");
  const TLoggedUser user = CheckLogin(*FDb, login.User, login.Password);
  FUserCode = user.Code;
  FUserType = user.Type;

  const TParamValues session{{kSessionUser, TFieldType::ftString, Variant(FUserCode)}};
  AddProvider(std::make_unique<TResolvingProvider>("DtsPNmPelmo", *FDb, "NM_PELMO",
                                                   TCompanyGuard{"COD_EMPR", FUserCode, [this] { return CompaniesOfUser(); }}));
  // The notes of the notes buttons, per program, field and record value.
  AddProvider(std::make_unique<TResolvingProvider>("DtsPGnNotas", *FDb, "GN_NOTAS"));
  AddProvider(std::make_unique<TOwnQueryProvider>("DtsGnEmpre", *FDb,
                                                  "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR "
                                                  "FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
  AddProvider(std::make_unique<TOwnQueryProvider>(
      "DtsPGnEmpreLista", *FDb,
      "SELECT E.COD_EMPR, E.NOM_EMPR FROM GN_EMPRE E JOIN GN_UEMPR U ON U.COD_EMPR = E.COD_EMPR"
      " WHERE U.COD_USUA = :USUARIO_SESION ORDER BY E.COD_EMPR",
      session));
  for (const char* name : kCommandTextProviders) AddProvider(std::make_unique<TCommandTextProvider>(name, *FDb));
  // The screen declares these two without a text; they answer only their own query, for
  // the connection's user.
  AddProvider(std::make_unique<TOwnQueryProvider>(
      "DtsPError", *FDb,
      "SELECT COD_USUA, NUM_ERRO, NOM_PROG, FEC_ERRO, DES_ERRO FROM GN_ERROR WHERE COD_USUA = :USUARIO_SESION"
      " ORDER BY NUM_ERRO",
      session));
  AddProvider(std::make_unique<TOwnQueryProvider>(
      "DtsPGnUempr", *FDb, "SELECT COD_USUA, COD_EMPR FROM GN_UEMPR WHERE COD_USUA = :USUARIO_SESION ORDER BY COD_EMPR",
      session));
}

// The same providers over PostgreSQL. The role reads the login's own rows (user, companies,
// errors, program paths) only through the schema's functions, and every row of a company
// through its row-level security.
void TPelmoServer::OpenPostgres(const TLoginInfo& login) {
  if (Trim(login.Server).empty())
    throw EDatabaseError("El parámetro del servidor no indica la conexión (por ejemplo \"host=... dbname=...\")");
  // Roles of the module are written in capitals, as its user codes.
  FPg = TPgDatabase::Connect(login.Server, UpperCase(Trim(login.User)), login.Password);
  TDataPacket module =
      FPg->Query("SELECT to_regclass('nm_pelmo') IS NOT NULL AND to_regprocedure('pelmo_usuario()') IS NOT NULL");
  if (!module.Rows.at(0).at(0).AsBoolean())
    throw EDatabaseError("La base de datos del servidor no tiene la tabla NM_PELMO: no es una base de datos de este "
                         "módulo");
  TDataPacket user = FPg->Query("SELECT COD_USUA, TIP_USUA FROM pelmo_usuario()", {}, "Ingreso");
  // A role of the server that is no user of the module is refused like a wrong password.
  if (user.Rows.empty()) throw EDatabaseError("Usuario o contraseña no válidos");
  FUserCode = user.Rows[0][0].AsString();
  FUserType = user.Rows[0][1].AsString();

  TPgDatabase& db = *FPg;
  AddProvider(std::make_unique<TPgResolvingProvider>(
      "DtsPNmPelmo", db, "NM_PELMO", TCompanyGuard{"COD_EMPR", FUserCode, [this] { return CompaniesOfUser(); }}));
  AddProvider(std::make_unique<TPgCommandTextProvider>(
      "DtsGnEmpre", db,
      "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
  AddProvider(std::make_unique<TPgCommandTextProvider>(
      "DtsPGnEmpreLista", db,
      "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT pelmo_empresas()) ORDER BY COD_EMPR"));
  for (const char* name : kCommandTextProviders) AddProvider(std::make_unique<TPgCommandTextProvider>(name, db));
  AddProvider(std::make_unique<TPgCommandTextProvider>(
      "DtsPError", db,
      "SELECT COD_USUA, NUM_ERRO, NOM_PROG, FEC_ERRO, DES_ERRO FROM pelmo_errores() ORDER BY NUM_ERRO"));
  AddProvider(std::make_unique<TPgCommandTextProvider>(
      "DtsPGnUempr", db,
      "SELECT CAST(session_user AS VARCHAR(8)) AS COD_USUA, E.E AS COD_EMPR FROM pelmo_empresas() AS E(E) ORDER BY 2"));
}

TPelmoServer::~TPelmoServer() {
  FProviders.clear();  // before the database they point to
}

void TPelmoServer::AddProvider(std::unique_ptr<TProvider> p) {
  const std::string key = UpperCase(p->Name());
  FProviders[key] = std::move(p);
}

TProvider& TPelmoServer::Provider(std::string_view name) {
  auto it = FProviders.find(UpperCase(name));
  if (it == FProviders.end())
    throw EDatabaseError("El servidor " + std::string(kPelmoServerName) + " no tiene el proveedor \"" +
                         std::string(name) + "\"");
  return *it->second;
}

std::vector<int> TPelmoServer::CompaniesOfUser() const {
  TDataPacket p = FPg ? FPg->Query("SELECT E.E FROM pelmo_empresas() AS E(E) ORDER BY 1", {}, "Empresas del usuario")
                      : FDb->Query("SELECT COD_EMPR FROM GN_UEMPR WHERE COD_USUA = :COD_USUA ORDER BY COD_EMPR",
                             {{"COD_USUA", TFieldType::ftString, Variant(FUserCode)}}, "Empresas del usuario");
  std::vector<int> r;
  for (const auto& row : p.Rows) r.push_back(row[0].AsInteger());
  return r;
}

void TPelmoServer::Invoke(std::string_view method, std::vector<Variant>& args) {
  if (SameText(method, "BuscarPathProgramaArreglo")) return BuscarPathProgramaArreglo(args);
  throw EDatabaseError("El servidor " + std::string(kPelmoServerName) + " no tiene el método \"" + std::string(method) +
                       "\"");
}

std::string TPelmoServer::ProgramPath(const std::string& key) {
  const TParamValues params{{"COD_PROG", TFieldType::ftString, Variant(key)}};
  TDataPacket p = FPg ? FPg->Query("SELECT pelmo_path_programa(:COD_PROG)", params, "BuscarPathProgramaArreglo")
                      : FDb->Query("SELECT PAT_PROG FROM GN_PROGR WHERE COD_PROG = :COD_PROG", params,
                                   "BuscarPathProgramaArreglo");
  return p.Rows.empty() ? std::string() : p.Rows[0][0].AsString();
}

// args: 0 keys (by reference, array of one comma text), 1 user text (unused: the login was
// checked when connecting), 2 user type and 3 user code (by reference, set to the server's),
// 4 reply (by reference): array whose element 0 is the comma text of the paths, key order.
void TPelmoServer::BuscarPathProgramaArreglo(std::vector<Variant>& args) {
  if (args.size() != 5)
    throw EDatabaseError("BuscarPathProgramaArreglo espera 5 argumentos y recibió " +
                         IntToStr(static_cast<int64_t>(args.size())));
  const Variant& keysArg = args[0];
  std::string keysText;
  if (keysArg.IsArray()) {
    if (keysArg.ArrayLength() < 1)
      throw EDatabaseError("BuscarPathProgramaArreglo: el arreglo de programas está vacío");
    keysText = keysArg[0].AsString();
  } else {
    keysText = keysArg.AsString();
  }
  TStringList keys;
  keys.SetCommaText(keysText);
  TStringList paths;
  for (int i = 0; i < keys.Count(); ++i) {
    // An unknown program keeps its place with an empty path, so later paths stay in order.
    paths.Add(ProgramPath(keys[i]));
  }
  args[4] = VarArrayOf({Variant(paths.CommaText())});
  args[2] = Variant(FUserType);
  args[3] = Variant(FUserCode);
}
