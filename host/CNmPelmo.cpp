// The module's exported entry points: load, unload, server identity and resize.
#include "CNmPelmo.h"

#include "CNmPelmoUnit.h"
#include "Settings.h"
#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "lookup/DLLUFORM.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"

TFrmNmPelmo* gFrmPrincipal = nullptr;

namespace {

constexpr const char* kServerName = "VNmPelmo.VNmPelmoDmr";
constexpr const char* kServerNameNet = "VNmPelmoBD.VNmPelmo";

// The texts the W identity functions hand out: made once, never freed or changed. Each is
// made on its own, so the name, a constant, needs no settings.
const std::u16string& GuidNetText() {
  static const std::u16string text = Utf8ToUtf16(ModuleSettings().ServerGUIDNet);
  return text;
}
const std::u16string& NameNetText() {
  static const std::u16string text = Utf8ToUtf16(kServerNameNet);
  return text;
}
const std::u16string& PublicTokenText() {
  static const std::u16string text = Utf8ToUtf16(ModuleSettings().PublicKeyToken);
  return text;
}

struct TLoadTexts {
  std::string Protocolo, Alias, Servidor, Usuario, Clave, Empresa, Parametros, VersionFecha;
};

// A failed load earlier may have left some objects; they go before a new load.
void LiberarFormas() {
  if (FrmNmPelmo) {
    FrmNmPelmo->Close();
    delete FrmNmPelmo;
    FrmNmPelmo = nullptr;
    gFrmPrincipal = nullptr;
  }
  if (DtmGnLibre) {
    delete DtmGnLibre;
    DtmGnLibre = nullptr;
  }
  if (Captura) {
    delete Captura;
    Captura = nullptr;
  }
  if (DtmNmPelmo) {
    delete DtmNmPelmo;
    DtmNmPelmo = nullptr;
  }
}

// The login's user and password are compared as given: a replacement character would make
// two different passwords one.
void RevisarIngreso(std::u16string_view usuario, std::u16string_view clave) {
  if (!IsWellFormedUtf16(usuario))
    throw Exception("El usuario del ingreso tiene caracteres no válidos (UTF-16 mal formado)");
  if (!IsWellFormedUtf16(clave))
    throw Exception("La contraseña del ingreso tiene caracteres no válidos (UTF-16 mal formado)");
}

std::u16string_view BStrView(const BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }
std::u16string_view ZView(const WideChar* z) { return z ? std::u16string_view(z) : std::u16string_view(); }

HWND32 Cargar(TLoadTexts t) {
  if (gFrmPrincipal) throw Exception("El módulo CNmPelmo ya está cargado");
  LiberarFormas();
  const TModuleSettings& settings = ModuleSettings();

  gStParSrv = t.Servidor;
  gStParUsu = t.Usuario;
  gStParPas = t.Clave;
  gStParEmp = t.Empresa;
  gStParHpv = t.Parametros;
  gStAliasCnx = t.Alias;
  if (!Trim(gStParHpv).empty()) ProcesarParametros(gStParHpv);
  gStProtocolo = t.Protocolo;
  gStServerGUID = settings.ServerGUID;
  gStServerName = kServerName;
  gStServerGUIDNet = settings.ServerGUIDNet;
  gStServerNameNet = kServerNameNet;
  gStPublicKeyToken = settings.PublicKeyToken;
  DividirVersionFecha(t.VersionFecha, gStVersionCliente, gStFechaCliente);

  CrearFormas();
  return static_cast<HWND32>(gFrmPrincipal->Handle());
}

}  // namespace

void CrearFormas() {
  Application->CreateForm(DtmNmPelmo);
  Application->CreateForm(DtmGnLibre);
  Application->CreateForm(FrmNmPelmo);
  Application->CreateForm(Captura);
  gFrmPrincipal = FrmNmPelmo;
}

extern "C" {

HWND32 VOpLoadDll(uint32_t, BSTR protocolo, BSTR alias, BSTR servidor, BSTR usuario, BSTR clave, BSTR empresa,
                  BSTR parametros, BSTR versionFecha) {
  RevisarIngreso(BStrView(usuario), BStrView(clave));
  return Cargar({BStrToUtf8(protocolo), BStrToUtf8(alias), BStrToUtf8(servidor), BStrToUtf8(usuario),
                 BStrToUtf8(clave), BStrToUtf8(empresa), BStrToUtf8(parametros), BStrToUtf8(versionFecha)});
}

HWND32 VOpLoadDllW(uint32_t, const WideChar* protocolo, const WideChar* alias, const WideChar* servidor,
                   const WideChar* usuario, const WideChar* clave, const WideChar* empresa, const WideChar* parametros,
                   const WideChar* versionFecha) {
  RevisarIngreso(ZView(usuario), ZView(clave));
  return Cargar({Utf16ZToUtf8(protocolo), Utf16ZToUtf8(alias), Utf16ZToUtf8(servidor), Utf16ZToUtf8(usuario),
                 Utf16ZToUtf8(clave), Utf16ZToUtf8(empresa), Utf16ZToUtf8(parametros), Utf16ZToUtf8(versionFecha)});
}

void VOpUnLoadDll(void) { LiberarFormas(); }

BSTR getServerGuidNet(void) { return Utf8ToBStr(ModuleSettings().ServerGUIDNet); }
BSTR getServerNameNet(void) { return Utf8ToBStr(kServerNameNet); }
BSTR getServerPublicT(void) { return Utf8ToBStr(ModuleSettings().PublicKeyToken); }

void getServerGuidNetW(const WideChar** texto) { *texto = GuidNetText().c_str(); }
void getServerNameNetW(const WideChar** texto) { *texto = NameNetText().c_str(); }
void getServerPublicTW(const WideChar** texto) { *texto = PublicTokenText().c_str(); }

// Resizing before the load or after the unload has no form to act on: it does nothing.
void CambiarAltura(int32_t alto) {
  if (gFrmPrincipal) gFrmPrincipal->CambiarAltura(alto);
}

void CambiarTamano(int32_t a, int32_t b) {
  if (gFrmPrincipal) gFrmPrincipal->CambiarTamano(a, b);
}

void CambiarTamanoW(PUnicodeString a, PUnicodeString b) {
  // The host's references stay its own; ours are released whatever happens.
  struct TRef {
    PUnicodeString S;
    explicit TRef(PUnicodeString s) : S(s) { UStrAddRef(S); }
    ~TRef() { UStrRelease(S); }
  } ra(a), rb(b);
  const int32_t x = StrToInt(UStrToUtf8(a));
  const int32_t y = StrToInt(UStrToUtf8(b));
  CambiarTamano(x, y);
}

}  // extern "C"
