// The company change of the screen: the company header for the report and the information
// links to the four related programs, asked of the application server.
#include <gtest/gtest.h>

#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/VInfoAyuda.h"
#include "components/VsCmbCodigo.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"
#include "vcl/StdCtrls.h"

namespace {

// The real server, with every late-bound call it receives noted and, when a test asks, its
// reply or the login variables it leaves replaced afterwards.
struct TLlamada {
  std::vector<Variant> Entrada;
};
std::vector<TLlamada> gLlamadas;
std::function<void(std::vector<Variant>&)> gDespues;

class TServidorObservado : public TAppServer {
public:
  explicit TServidorObservado(const TLoginInfo& login) : FReal(login) {}
  TProvider& Provider(std::string_view name) override { return FReal.Provider(name); }
  void Invoke(std::string_view method, std::vector<Variant>& args) override {
    gLlamadas.push_back({args});
    FReal.Invoke(method, args);
    if (gDespues) gDespues(args);
  }
  std::string UserCode() const override { return FReal.UserCode(); }
  std::string UserType() const override { return FReal.UserType(); }
  std::vector<int> CompaniesOfUser() const override { return FReal.CompaniesOfUser(); }

private:
  TPelmoServer FReal;
};

class CompanyChangeTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  void SetUp() override {
    TServerRegistry::Register(kPelmoServerName,
                              [](const TLoginInfo& l) { return std::make_unique<TServidorObservado>(l); });
    gLlamadas.clear();
    gDespues = nullptr;
    Application->Headless()->Messages.clear();
  }
  void TearDown() override {
    VOpUnLoadDll();
    gDespues = nullptr;
    RegisterPelmoServer();
  }
  void Cargar(const std::string& clave = kFixturePassword) {
    auto w = [](const std::string& s) { return Utf8ToUtf16(s); };
    std::u16string p2 = w("sqlite"), p3 = w("DBVardel"), p4 = w(Db.Path), p5 = w(kFixtureUser), p6 = w(clave),
                   p7 = w("1"), p8 = w(""), p9 = w("20.0.1.2;2026-12-01");
    VOpLoadDllW(0, p2.c_str(), p3.c_str(), p4.c_str(), p5.c_str(), p6.c_str(), p7.c_str(), p8.c_str(), p9.c_str());
    FrmNmPelmo->Show();  // as the host shows it, so the user can reach the company list
  }
  const TVInfoAyuda::TEnlace* Enlace(TLabel* l) const { return FrmNmPelmo->VInfoAyuda1->Enlace(l); }
  std::string Ruta(TLabel* l) const {
    const TVInfoAyuda::TEnlace* e = Enlace(l);
    return e && e->TienePath ? e->Path : "(sin ruta)";
  }
  std::vector<std::string> Rutas() const {
    return {Ruta(FrmNmPelmo->LblCodEmpl), Ruta(FrmNmPelmo->LblNroCont), Ruta(FrmNmPelmo->LblCodTerc),
            Ruta(FrmNmPelmo->LblCodCont)};
  }
  // Forgets every path and key, to see what a later change sets.
  void OlvidarEnlaces() {
    auto* info = FrmNmPelmo->VInfoAyuda1;
    info->AsignarEventosMouseDown({}, Variant());
    for (const TVInfoAyuda::TEnlace& e : std::vector<TVInfoAyuda::TEnlace>(info->Enlaces()))
      info->CrearLlavesInformacion("", "", e.Etiqueta);
  }
  bool SinEnlaces() const {
    for (const TVInfoAyuda::TEnlace& e : FrmNmPelmo->VInfoAyuda1->Enlaces())
      if (e.TienePath || !e.Llaves.empty()) return false;
    return true;
  }
};

TEST_F(CompanyChangeTest, TheLoadReadsTheHeaderAndLinksTheFourCaptionsInOrder) {
  Cargar();
  // The company header is open from the start, for the login's company.
  auto* empre = DtmNmPelmo->QryGnEmpre;
  ASSERT_TRUE(empre->Active());
  EXPECT_EQ(empre->FieldByName("NOM_EMPR")->AsString(), "Empresa Uno S.A.");
  EXPECT_EQ(empre->Params()[0].AsInteger(), 1);

  // One call, its five arguments built exactly.
  ASSERT_EQ(gLlamadas.size(), 1u);
  const std::vector<Variant>& a = gLlamadas[0].Entrada;
  ASSERT_EQ(a.size(), 5u);
  ASSERT_TRUE(a[0].IsArray());
  ASSERT_EQ(a[0].ArrayLength(), 1);
  EXPECT_EQ(a[0][0].AsString(), "\"VBiEmple\",\"VNmContr\",\"VGnTerce\",\"VNmNccon\"");
  EXPECT_EQ(a[1].AsString(), std::string(kFixtureUser) + " " + kFixturePassword + " 1" + kFixtureUserType);
  EXPECT_EQ(a[2].AsString(), kFixtureUserType);
  EXPECT_EQ(a[3].AsString(), kFixtureUser);
  EXPECT_TRUE(a[4].IsEmpty());

  // The paths of the fixture's program table, the contracts' with its blank kept whole.
  EXPECT_EQ(Rutas(), (std::vector<std::string>{"/opt/prog/VBiEmple.odvl", kFixtureContractsPath,
                                               "/opt/prog/VGnTerce.odvl", "/opt/prog/VNmNccon.odvl"}));
  struct TLlaves {
    TLabel* Etiqueta;
    std::vector<std::string> Llaves, Campos;
  } esperadas[] = {
      {FrmNmPelmo->LblCodEmpl, {"cod_empl"}, {"COD_EMPL"}},
      {FrmNmPelmo->LblNroCont, {"cod_empl", "nro_cont"}, {"COD_EMPL", "NRO_CONT"}},
      {FrmNmPelmo->LblCodTerc, {"cod_terc"}, {"COD_EMPL"}},  // a third party is kept in COD_EMPL
      {FrmNmPelmo->LblCodCont, {"COD_CONT"}, {"COD_CONT"}},
  };
  ASSERT_EQ(FrmNmPelmo->VInfoAyuda1->Enlaces().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const TVInfoAyuda::TEnlace& e = FrmNmPelmo->VInfoAyuda1->Enlaces()[i];
    EXPECT_EQ(e.Etiqueta, esperadas[i].Etiqueta) << i;
    EXPECT_EQ(e.Llaves, esperadas[i].Llaves) << i;
    EXPECT_EQ(e.Campos, esperadas[i].Campos) << i;
  }
  // The contract's caption opens its program keyed by the current record.
  DtmNmPelmo->QryNmPelmo->First();
  EXPECT_EQ(FrmNmPelmo->VInfoAyuda1->LlavesActuales(FrmNmPelmo->LblNroCont),
            (std::vector<TLlaveInformacion>{{"cod_empl", "1001"}, {"nro_cont", "C-01"}}));
}

TEST_F(CompanyChangeTest, AChangeOfCompanyReadsItsHeaderAndTakesTheServersUser) {
  Cargar();
  // The server may hand back another user type and code; the login takes them.
  gDespues = [](std::vector<Variant>& a) {
    a[2] = Variant("S");
    a[3] = Variant("OTRO");
  };
  ASSERT_TRUE(FrmNmPelmo->cmbEmpresa->UserSelect(1));
  EXPECT_EQ(DtmNmPelmo->QryGnEmpre->FieldByName("NOM_EMPR")->AsString(), "Empresa Dos Ltda.");
  ASSERT_EQ(gLlamadas.size(), 2u);
  EXPECT_EQ(gLlamadas[1].Entrada[1].AsString(), std::string(kFixtureUser) + " " + kFixturePassword + " 2A");
  EXPECT_EQ(gStTipoUsuario, "S");
  EXPECT_EQ(gStCodiUsua, "OTRO");
  // The next change sends what the server left.
  gDespues = nullptr;
  ASSERT_TRUE(FrmNmPelmo->cmbEmpresa->UserSelect(0));
  EXPECT_EQ(gLlamadas[2].Entrada[1].AsString(), std::string("OTRO ") + kFixturePassword + " 1S");
  EXPECT_EQ(DtmNmPelmo->QryGnEmpre->FieldByName("NOM_EMPR")->AsString(), "Empresa Uno S.A.");
}

TEST_F(CompanyChangeTest, TheRepliesCommaTextGivesThePathsInOrder) {
  struct TCaso {
    const char* Respuesta;
    std::vector<std::string> Rutas;
  } casos[] = {
      {"\"/a uno\",\"/b,dos\",\"/c\"\"tres\",/d", {"/a uno", "/b,dos", "/c\"tres", "/d"}},
      // A blank outside quotes ends a path: every later caption gets the one before it.
      {"/a,/mis programas/b,/c,/d", {"/a", "/mis", "programas/b", "/c"}},
      {"", {"(sin ruta)", "(sin ruta)", "(sin ruta)", "(sin ruta)"}},
      {"/a,", {"/a", "", "(sin ruta)", "(sin ruta)"}},
  };
  Cargar();
  for (const TCaso& c : casos) {
    OlvidarEnlaces();
    const std::string texto = c.Respuesta;
    gDespues = [texto](std::vector<Variant>& a) { a[4] = VarArrayOf({Variant(texto)}); };
    ASSERT_TRUE(FrmNmPelmo->cmbEmpresa->UserSelect(FrmNmPelmo->cmbEmpresa->ItemIndex() == 0 ? 1 : 0)) << texto;
    EXPECT_EQ(Rutas(), c.Rutas) << texto;
    // The keys are set whatever the paths.
    EXPECT_EQ(Enlace(FrmNmPelmo->LblCodCont)->Llaves, std::vector<std::string>{"COD_CONT"}) << texto;
  }
}

TEST_F(CompanyChangeTest, AFailingServerCallEndsInItsMessageWithNoLinks) {
  Cargar();
  OlvidarEnlaces();
  Db.OpenRaw()->Execute("DROP TABLE GN_PROGR");
  EXPECT_FALSE(FrmNmPelmo->cmbEmpresa->UserSelect(1));
  ASSERT_EQ(Application->Headless()->Messages.size(), 1u);
  EXPECT_NE(Application->Headless()->Messages[0].Text.find("GN_PROGR"), std::string::npos)
      << Application->Headless()->Messages[0].Text;
  EXPECT_TRUE(SinEnlaces());
  // The header was read before the call.
  EXPECT_EQ(DtmNmPelmo->QryGnEmpre->FieldByName("NOM_EMPR")->AsString(), "Empresa Dos Ltda.");

  // A reply that brings no text: a conversion error, and still no links.
  Db.OpenRaw()->Execute("CREATE TABLE GN_PROGR (COD_PROG TEXT, NOM_PROG TEXT, PAT_PROG TEXT)");
  for (Variant respuesta : {Variant(), VarArrayOf(std::vector<Variant>{}), VarArrayOf({Variant::Null()})}) {
    Application->Headless()->Messages.clear();
    gDespues = [respuesta](std::vector<Variant>& a) { a[4] = respuesta; };
    EXPECT_FALSE(FrmNmPelmo->cmbEmpresa->UserSelect(FrmNmPelmo->cmbEmpresa->ItemIndex() == 0 ? 1 : 0));
    ASSERT_EQ(Application->Headless()->Messages.size(), 1u);
    EXPECT_NE(Application->Headless()->Messages[0].Text.find("BuscarPathProgramaArreglo"), std::string::npos);
    EXPECT_TRUE(SinEnlaces());
  }
}

TEST_F(CompanyChangeTest, AServerThatCannotAnswerFailsTheLoadWithItsMessage) {
  Db.OpenRaw()->Execute("DROP TABLE GN_PROGR");
  try {
    Cargar();
    FAIL() << "the load went on without the program paths";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("GN_PROGR"), std::string::npos) << e.Message();
    // The password of the user text reaches no message.
    EXPECT_EQ(e.Message().find(kFixturePassword), std::string::npos) << e.Message();
  }
  EXPECT_EQ(FrmNmPelmo, nullptr);
}

}  // namespace
