// The module as a host sees it: loaded with dlopen and driven through its exports only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "appserver/DemoData.h"
#include "base/Ugnnorma.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "rtl/HostStrings.h"
#include "db/DataSet.h"
#include "vcl/Forms.h"

namespace {

// Owns the library handle and one typed pointer per export. Declare it after the fixture whose
// database it loads, so that it unloads before the folder is deleted.
struct TModulo {
  void* Lib = nullptr;
  template <class F>
  F* Fn(const char* name) {
    // dlsym gives an untyped address, and F supplies the signature. EXPECT lets the constructor go
    // on, so one run reports each missing name.
    auto* f = reinterpret_cast<F*>(dlsym(Lib, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // decltype takes only the type from the header and does not need the function linked in, so the
  // pointers follow the header when a signature changes.
  decltype(&VOpLoadDll) Load = nullptr;
  decltype(&VOpLoadDllW) LoadW = nullptr;
  decltype(&VOpUnLoadDll) Unload = nullptr;
  decltype(&CambiarTamano) Tamano = nullptr;
  decltype(&CambiarTamanoW) TamanoW = nullptr;
  decltype(&CambiarAltura) Altura = nullptr;
  decltype(&getServerNameNet) NameNet = nullptr;
  decltype(&getServerGuidNet) GuidNet = nullptr;
  decltype(&getServerPublicT) PublicT = nullptr;
  decltype(&getServerNameNetW) NameNetW = nullptr;
  decltype(&getServerGuidNetW) GuidNetW = nullptr;
  decltype(&getServerPublicTW) PublicTW = nullptr;

  TModulo() {
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL keeps
    // the exports out of the global lookup, so they are reached through this handle.
    Lib = dlopen(CNMPELMO_MODULE, RTLD_NOW | RTLD_LOCAL);
    // A fatal ASSERT returns from its function, which GoogleTest does not allow in a constructor,
    // so the failure is only recorded.
    if (!Lib) ADD_FAILURE() << dlerror();
    Load = Fn<decltype(VOpLoadDll)>("VOpLoadDll");
    LoadW = Fn<decltype(VOpLoadDllW)>("VOpLoadDllW");
    Unload = Fn<decltype(VOpUnLoadDll)>("VOpUnLoadDll");
    Tamano = Fn<decltype(CambiarTamano)>("CambiarTamano");
    TamanoW = Fn<decltype(CambiarTamanoW)>("CambiarTamanoW");
    Altura = Fn<decltype(CambiarAltura)>("CambiarAltura");
    NameNet = Fn<decltype(getServerNameNet)>("getServerNameNet");
    GuidNet = Fn<decltype(getServerGuidNet)>("getServerGuidNet");
    PublicT = Fn<decltype(getServerPublicT)>("getServerPublicT");
    NameNetW = Fn<decltype(getServerNameNetW)>("getServerNameNetW");
    GuidNetW = Fn<decltype(getServerGuidNetW)>("getServerGuidNetW");
    PublicTW = Fn<decltype(getServerPublicTW)>("getServerPublicTW");
  }
  ~TModulo() {
    // The unload runs code inside the library, so it must come before dlclose.
    if (Unload) Unload();
    if (Lib) dlclose(Lib);
  }
};

// Takes over the string: it is copied first and then freed, so the caller must not use s
// afterwards.
std::string TomarBStr(BSTR s) {
  std::string r = BStrToUtf8(s);
  SysFreeString(s);
  return r;
}

// Searches by name on each call, so it gives null before a load and after an unload and never
// keeps a stale pointer.
TControl* Principal() { return dynamic_cast<TControl*>(Application->FindComponent("FrmNmPelmo")); }

// The whole list is compared, so an extra export fails the test just as a missing one does. The
// expected names stand in byte order, capitals before small letters.
TEST(Host, ExportsExactlyTheTwelveEntryPoints) {
  // Read the dynamic symbol table of the file, as a tool would, without loading it.
  std::string cmd = std::string("nm -D --defined-only ") + CNMPELMO_MODULE + " | awk '{print $3}' | sort";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> names;
  char line[256];
  while (fgets(line, sizeof line, p)) names.emplace_back(Trim(line));
  pclose(p);
  EXPECT_EQ(names, (std::vector<std::string>{"CambiarAltura", "CambiarTamano", "CambiarTamanoW", "VOpLoadDll",
                                              "VOpLoadDllW", "VOpUnLoadDll", "getServerGuidNet", "getServerGuidNetW",
                                              "getServerNameNet", "getServerNameNetW", "getServerPublicT",
                                              "getServerPublicTW"}));
}

TEST(Host, CarriesItsVersionAsANote) {
  std::ifstream in(CNMPELMO_MODULE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (const char* text : {"FileDescription=Maestro Historico De Distribución Contable", "FileVersion=20.0.1.2",
                           "ProductVersion=20.0.0.0", "Comments=CNmPelmo", "ProductName=Vardel"})
    EXPECT_NE(bytes.find(std::string(text) + '\0'), std::string::npos) << text;
}

TEST(Host, IdentityWorksBeforeAnyLoadAndTheWFormsKeepTheirAddress) {
  TModulo m;
  EXPECT_EQ(TomarBStr(m.NameNet()), "VNmPelmoBD.VNmPelmo");
  const std::string guid = TomarBStr(m.GuidNet());
  // 38 characters are a GUID in braces: 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(TomarBStr(m.PublicT()).size(), 16u);
  const WideChar *a = nullptr, *b = nullptr, *g = nullptr;
  m.NameNetW(&a);
  m.NameNetW(&b);
  // Compares addresses and not texts: the W forms hand out a pointer to text the module keeps,
  // which the caller does not free.
  EXPECT_EQ(a, b);
  EXPECT_EQ(Utf16ZToUtf8(a), "VNmPelmoBD.VNmPelmo");
  m.GuidNetW(&g);
  EXPECT_EQ(Utf16ZToUtf8(g), guid);
}

TEST(Host, TheNameNeedsNoSettingsAndTheGuidAndTokenFailClearlyWithout) {
  // A process of its own: the module reads its settings once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test program again for this statement, so the changed
  // environment stays in the child. _Exit skips destructors, and its code names the step: 2 for
  // the name, 3 for a missing error, 4 for a moved address.
  EXPECT_EXIT(
      {
        setenv("CNMPELMO_SETTINGS", "/no-existe/CNmPelmo.conf", 1);
        TModulo m;
        const WideChar* nombre = nullptr;
        m.NameNetW(&nombre);
        if (Utf16ZToUtf8(nombre) != "VNmPelmoBD.VNmPelmo" || TomarBStr(m.NameNet()) != "VNmPelmoBD.VNmPelmo")
          std::_Exit(2);
        auto falla = [](auto&& f) {
          try {
            f();
          } catch (const Exception& e) {
            // The full text is compared, path included, so another exception does not pass for the
            // expected one. A call that returns normally ends in the false below.
            return e.Message() == "No se encuentra el archivo de configuración del módulo: /no-existe/CNmPelmo.conf";
          }
          return false;
        };
        const WideChar* otro = nullptr;
        if (!falla([&] { m.GuidNetW(&otro); }) || !falla([&] { m.PublicTW(&otro); }) ||
            !falla([&] { SysFreeString(m.GuidNet()); }) || !falla([&] { SysFreeString(m.PublicT()); }))
          std::_Exit(3);
        m.NameNetW(&otro);
        std::_Exit(otro == nombre ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Host, LoadResizeAndUnloadThroughTheExports) {
  TFixtureDb db;
  RegisterPelmoServer();
  TModulo m;
  auto B = [](const std::string& s) { return Utf8ToBStr(s); };
  std::vector<BSTR> p = {B("sqlite"), B(""), B(db.Path), B(kFixtureUser), B(kFixturePassword), B("1"),
                         B(" \"a b\" c"), B("7.1;2026-01-02;x")};
  const HWND32 handle = m.Load(0, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  for (BSTR s : p) SysFreeString(s);  // the module works on its own copies
  ASSERT_NE(Principal(), nullptr);
  EXPECT_EQ(handle, static_cast<HWND32>(dynamic_cast<TWinControl*>(Principal())->Handle()));
  ASSERT_NE(gSlParams, nullptr);
  // The leading blank of the extra text ends an empty word, so the entries are "", "a b" and "c".
  EXPECT_EQ(gSlParams->Count(), 3);
  EXPECT_EQ((*gSlParams)[0], "");
  EXPECT_EQ((*gSlParams)[1], "a b");
  // "7.1;2026-01-02;x" is cut at its semicolons, and the third part is dropped.
  EXPECT_EQ(gStVersionCliente, "7.1");
  EXPECT_EQ(gStFechaCliente, "2026-01-02");
  // Counted from the end, because the application may already own other components. The load adds
  // four, so the first of them is at count minus 4.
  EXPECT_EQ(Application->Components(Application->ComponentCount() - 4)->Name(), "DtmNmPelmo");
  EXPECT_EQ(Application->Components(Application->ComponentCount() - 1)->Name(), "Captura");

  m.Tamano(700, 500);
  EXPECT_EQ(Principal()->ClientWidth(), 700);
  EXPECT_EQ(Principal()->ClientHeight(), 500);
  m.Altura(520);
  EXPECT_EQ(Principal()->ClientHeight(), 520);

  auto U = [](const char16_t* s) { return UStrFromUtf16(s, static_cast<int32_t>(std::char_traits<char16_t>::length(s))); };
  // The last text ends in the letter O and not in a zero, so it is no number.
  PUnicodeString w = U(u"640"), h = U(u"480"), bad = U(u"48O");
  m.TamanoW(w, h);
  EXPECT_EQ(Principal()->ClientWidth(), 640);
  EXPECT_EQ(Principal()->ClientHeight(), 480);
  PUnicodeString w2 = U(u"900");
  EXPECT_THROW(m.TamanoW(w2, bad), EConvertError);
  EXPECT_EQ(Principal()->ClientWidth(), 640);  // the valid first text resized nothing
  EXPECT_EQ(UStrRefCount(w2), 1);              // the references taken were given back
  EXPECT_EQ(UStrRefCount(bad), 1);
  // Each string was created here with one reference, and this gives it back.
  for (PUnicodeString s : {w, h, bad, w2}) UStrRelease(s);

  m.Unload();
  EXPECT_EQ(Principal(), nullptr);
  EXPECT_EQ(Application->FindComponent("DtmNmPelmo"), nullptr);
  m.Unload();
  m.Tamano(10, 10);  // not loaded: nothing to do
}

TEST(Host, LoadsOnTheDemoDatabase) {
  TFixtureDb scratch;  // only for its folder
  const std::string path = scratch.Dir + "/demo.db";
  TDemoOptions demo;
  demo.Password = "clave de demostración";
  demo.PelmoRecords = 60;
  CreateDemoDatabase(path, demo);
  RegisterPelmoServer();
  TModulo m;
  auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
  // The load receives bare pointers, so these strings must stay alive until the call returns.
  std::u16string p2 = w("sqlite"), p4 = w(path), p5 = w(kDemoUser), p6 = w(demo.Password), p7 = w("2");
  ASSERT_NE(m.LoadW(0, p2.c_str(), nullptr, p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), nullptr, nullptr), 0u);
  EXPECT_EQ(Application->Tag(), 2);
  auto* datos = Application->FindComponent("DtmNmPelmo");
  ASSERT_NE(datos, nullptr);
  auto* registros = dynamic_cast<TDataSet*>(datos->FindComponent("QryNmPelmo"));
  ASSERT_NE(registros, nullptr);
  // Without this check an empty dataset would skip the loop below and pass.
  EXPECT_GT(registros->RecordCount(), 0);
  for (registros->First(); !registros->Eof(); registros->Next())
    EXPECT_EQ(registros->FieldByName("COD_EMPR")->AsInteger(), 2);
  EXPECT_EQ(gStVersionCliente, "");  // a null ninth text reads as empty
}

}  // namespace
