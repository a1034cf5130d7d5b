// The module's load in-process: the texts of the load, the login context, the four objects in
// their order, the screen's start-up and layout, the gauge, resizing and unloading.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VardelDBgrid.h"
#include "components/VsFecha.h"
#include "db/DBCtrls.h"
#include "fixture_db.h"
#include "host/CNmPelmo.h"
#include "host/CNmPelmoUnit.h"
#include "load_fixture.h"
#include "lookup/DLLUFORM.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "screen/UNmPelmo.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

// Copies the entries so that they can be compared as a whole. A list not yet created reads as
// empty.
std::vector<std::string> Entradas() {
  std::vector<std::string> v;
  if (gSlParams)
    for (int i = 0; i < gSlParams->Count(); ++i) v.push_back((*gSlParams)[i]);
  return v;
}

// ProcesarParametros leaves the words in gSlParams and replaces its argument with the filter
// passage, or with an empty text. Any entry that begins with "and" in either case counts as a
// filter, which is why "Andalucia" leaves the list too.
TEST(ProcesarParametros, SplitsWordsQuotesAndTheFilterPassage) {
  struct TCaso {
    std::string Texto;
    std::vector<std::string> Lista;
    std::string Filtro;
  } casos[] = {
      {"a b c", {"a", "b", "c"}, ""},
      {"a   b  c", {"a", "b", "c"}, ""},
      {"\"uno dos\" tres", {"uno dos", "tres"}, ""},
      {"x \"and cod_empl = 5\" y", {"x", "y"}, "and cod_empl = 5"},
      {"a AND b", {"a", "b"}, "AND"},
      {"Andalucia b", {"b"}, "Andalucia"},
      {"anda AND x", {"x"}, "anda"},  // several: the first in the text wins
      {" a", {"", "a"}, ""},
      {"\" a b", {"", "a", "b"}, ""},  // never closed
      {"ab\"c d", {"b", "c", "d"}, ""},  // a quote inside a word drops its first character
      {"Ñandú año", {"Ñandú", "año"}, ""},
  };
  for (const TCaso& c : casos) {
    // A copy, because the call overwrites its argument and the messages below still need the
    // original.
    std::string texto = c.Texto;
    ProcesarParametros(texto);
    EXPECT_EQ(Entradas(), c.Lista) << c.Texto;
    EXPECT_EQ(texto, c.Filtro) << c.Texto;
  }
}

// The algorithm word for word, trimming, searching and erasing the whole text once per word;
// a character is a whole UTF-8 sequence, or else one byte.
std::string PalabraPorPalabra(std::string texto, std::vector<std::string>& lista) {
  // Gives the length of the character at i from its first byte. "Ñ" is C3 91, and C3 shifted right
  // by 5 is 6, so it takes two bytes. A stray continuation byte matches no pattern and counts as
  // one.
  auto largo = [](const std::string& t, size_t i) -> size_t {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text counts as one byte: a final C3 asks for two bytes
    // with one left.
    if (n > t.size() - i) return 1;
    // Each following byte must have the form 10xxxxxx; otherwise the first byte stands alone and
    // the next is read afresh.
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 1;
    return n;
  };
  lista.clear();
  // Each pass takes one entry off the front and then starts again on the trimmed rest, so the loop
  // ends when nothing but trimmed characters is left.
  while (!Trim(texto).empty()) {
    std::string palabra;
    for (size_t i = 0; i < texto.size(); i += largo(texto, i)) {
      const std::string c = texto.substr(i, largo(texto, i));
      if (c != " " && c != "\"") palabra += c;
      // A blank ends a word. The last word has no blank after it, so it is recognised by being
      // equal to all the text that remains.
      if (c == " " || Trim(palabra) == Trim(texto)) {
        lista.push_back(Trim(palabra));
        if (!palabra.empty()) {
          // The word was gathered from the start of the text, so the first match is the word
          // itself and not a later repeat.
          const size_t en = texto.find(palabra);
          if (en != std::string::npos) texto.erase(en, palabra.size());
        }
        texto = Trim(texto);
        break;
      }
      if (c == "\"") {
        // The first character is removed whether or not it is the quote. For ab"c d that drops the
        // a, leaving b"c d, so the entry is b and the rest is c d.
        texto.erase(0, largo(texto, 0));
        const size_t comilla = texto.find('"');
        // A quote that is never closed gives an empty entry, and the text after it is split as
        // ordinary words.
        palabra = comilla == std::string::npos ? std::string() : texto.substr(0, comilla);
        lista.push_back(Trim(palabra));
        texto = Trim(comilla == std::string::npos ? texto : texto.substr(comilla + 1));
        break;
      }
    }
  }
  // Going backwards lets an entry be erased without moving those still to be visited, and the last
  // match written is the first in the text. For "anda AND x" the filter is "AND" and then "anda",
  // which leaves only "x".
  for (size_t k = lista.size(); k-- > 0;)
    if (UpperCase(lista[k]).rfind("AND", 0) == 0) {
      texto = lista[k];
      lista.erase(lista.begin() + static_cast<std::ptrdiff_t>(k));
    }
  return texto;
}

// Compares the module's result with the slow reference above on 20000 texts, both the list and the
// filter passage.
TEST(ProcesarParametros, GivesWhatTheAlgorithmWordForWordGivesOnRandomTexts) {
  // The blank stands twice, so words end more often. The broken UTF-8 pieces can also join: C3
  // followed by 80 forms one valid character.
  const std::vector<std::string> piezas = {" ",  " ",  "\"", "a",    "n",   "d",    "A",    "N",   "D",
                                           "x",  "\t", "\x01", "Ñ", "ú", "\xC3", "\x80", "\xE2\x82", "\0"};
  // The fixed seed, with plain remainders in place of a library distribution, gives the same texts
  // on each run, so a failure can be repeated.
  std::mt19937 azar(17);
  for (int vez = 0; vez < 20000; ++vez) {
    std::string texto;
    // Counts pieces, from 0 to 39, and not bytes.
    const int largo = static_cast<int>(azar() % 40);
    for (int k = 0; k < largo; ++k) texto += piezas[azar() % piezas.size()];
    if (Trim(texto).empty()) continue;  // the load leaves such a text alone
    std::vector<std::string> esperada;
    const std::string filtro = PalabraPorPalabra(texto, esperada);
    std::string dado = texto;
    ProcesarParametros(dado);
    // Stops at the first difference and prints the text that caused it.
    ASSERT_EQ(Entradas(), esperada) << "[" << texto << "]";
    ASSERT_EQ(dado, filtro) << "[" << texto << "]";
  }
}

// Guards against work that grows with the square of the text, which is what the word-by-word
// reference above does by searching and trimming the whole rest each time.
TEST(ProcesarParametros, AMegabyteOfTextTakesAMomentNotMinutes) {
  std::string texto;
  for (int k = 0; texto.size() < (1u << 20); ++k)
    texto += k % 7 == 0 ? "\"dos palabras\" " : k % 11 == 0 ? "andes " : "Ñandú ";
  // The steady clock does not jump when the system time is adjusted, so the measured time cannot
  // be distorted by it.
  const auto inicio = std::chrono::steady_clock::now();
  ProcesarParametros(texto);
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  EXPECT_LT(segundos, 2.0);
  // Each "andes " word counts as a filter passage. They all leave the list, and the first one is
  // returned.
  EXPECT_EQ(texto, "andes");
  // The pattern repeats every 77 words and takes 681 bytes, so a megabyte holds about 118,000
  // words. About 109,000 remain once the filter words are gone.
  ASSERT_GT(gSlParams->Count(), 100000);
  EXPECT_EQ((*gSlParams)[0], "dos palabras");
  EXPECT_EQ((*gSlParams)[1], "Ñandú");
}

TEST(ProcesarParametros, VersionAndDateSplitAtTheFirstSemicolon) {
  struct TCaso {
    const char* Param;
    const char* Version;
    const char* Fecha;
  } casos[] = {
      {"20.0.1;2024-05-01", "20.0.1", "2024-05-01"}, {"20.0.1", "20.0.1", ""}, {"20.0.1;", "20.0.1", ""},
      {";2024-05-01", "", "2024-05-01"},           {"a;b;c", "a", "b"},          {"", "", ""},
  };
  for (const TCaso& c : casos) {
    // Starting from "x" shows that both results are written even when they are empty.
    std::string v = "x", f = "x";
    DividirVersionFecha(c.Param, v, f);
    EXPECT_EQ(v, c.Version) << c.Param;
    EXPECT_EQ(f, c.Fecha) << c.Param;
  }
}

using EntryTest = LoadedModule;

TEST_F(EntryTest, LoadFillsTheLoginContextAndCreatesTheFourObjectsInOrder) {
  // The application may own components from before, so the positions below are counted from here.
  const int antes = Application->ComponentCount();
  const HWND32 handle = Cargar(kFixturePassword, "1", "uno \"dos tres\" \"and COD_CONT = 10\"");
  ASSERT_NE(handle, 0u);
  // The number handed to the host is the window handle of the main form.
  EXPECT_EQ(handle, static_cast<HWND32>(FrmNmPelmo->Handle()));
  EXPECT_EQ(gFrmPrincipal, FrmNmPelmo);

  ASSERT_EQ(Application->ComponentCount(), antes + 4);
  EXPECT_EQ(Application->Components(antes), DtmNmPelmo);
  EXPECT_EQ(Application->Components(antes + 1), DtmGnLibre);
  EXPECT_EQ(Application->Components(antes + 2), FrmNmPelmo);
  EXPECT_EQ(Application->Components(antes + 3), Captura);

  EXPECT_EQ(gStProtocolo, "sqlite");
  EXPECT_EQ(gStAliasCnx, "DBVardel");
  EXPECT_EQ(gStParSrv, Db.Path);
  EXPECT_EQ(gStParUsu, kFixtureUser);
  EXPECT_EQ(gStParEmp, "1");
  EXPECT_EQ(Entradas(), (std::vector<std::string>{"uno", "dos tres"}));
  // The third quoted passage begins with "and", so it goes to gStParHpv and is absent from the two
  // entries above.
  EXPECT_EQ(gStParHpv, "and COD_CONT = 10");
  EXPECT_EQ(gStVersionCliente, "20.0.1.2");
  EXPECT_EQ(gStFechaCliente, "2026-12-01");
  EXPECT_EQ(gStServerName, "VNmPelmo.VNmPelmoDmr");
  EXPECT_EQ(gStServerNameNet, "VNmPelmoBD.VNmPelmo");
  EXPECT_EQ(gStServerGUID.size(), 38u);
  EXPECT_EQ(gStPublicKeyToken.size(), 16u);

  // The screen's start-up.
  EXPECT_EQ(gStNombProg, u"VNmPelmo");
  EXPECT_EQ(gByParametro, 3);
  EXPECT_EQ(gSmCodCont, 10);  // the first record's code, laid out as it was read
  EXPECT_EQ(DtmGnLibre->CodigoUsuario, kFixtureUser);
  EXPECT_EQ(FrmNmPelmo->VNtsCodEmpl->UsuarioNotas(), kFixtureUser);
  EXPECT_EQ(DtmGnLibre->NombrePrograma, "VNmPelmo");
  EXPECT_EQ(DtmGnLibre->TituloReporteErrores, "Reporte de Errores");
  EXPECT_EQ(DtmGnLibre->TextoAuxiliar, "");
  ASSERT_EQ(FrmNmPelmo->ComponentesReporte().size(), 1u);
  EXPECT_EQ(FrmNmPelmo->ComponentesReporte()[0], DtmNmPelmo);
  // The tag carries the company of the login, which is 1 here.
  EXPECT_EQ(Application->Tag(), 1);
  EXPECT_EQ(FrmNmPelmo->dtsFrm->DataSet(), DtmNmPelmo->QryNmPelmo);
  EXPECT_EQ(DtmNmPelmo->QryNmPelmo->RemoteServer(), FrmNmPelmo->DCOMCnction);
  // The records of the login's company, and only those.
  ASSERT_TRUE(DtmNmPelmo->QryNmPelmo->Active());
  EXPECT_EQ(DtmNmPelmo->QryNmPelmo->RecordCount(), 2);
}

TEST_F(EntryTest, TheBaseStartUpFindsTheProgramKeyParameterModeAndDataSourceSet) {
  Cargar();  // the login context, which the unload keeps
  VOpUnLoadDll();
  // Cleared because the unload keeps these values: left over from the first load, they would
  // satisfy the checks below without being set again.
  gStNombProg.clear();
  gByParametro = 0;
  // The objects made one by one as the load makes them, to watch the moment the base form
  // opens the record dataset.
  std::u16string prog;
  // The starting values all differ from the expected ones, so the test also fails if the dataset
  // is never opened.
  int modo = -1;
  bool enlazada = false;
  int16_t clave = 0;
  Application->CreateForm(DtmNmPelmo);
  // The hook has to be set between the creation of the data module and that of the screen, because
  // creating the screen opens the dataset.
  DtmNmPelmo->QryNmPelmo->BeforeOpen = [&](TDataSet* ds) {
    clave = gSmCodCont;
    prog = gStNombProg;
    modo = gByParametro;
    // The dataset opens while the screen is still being created, so this also shows that
    // FrmNmPelmo is already assigned by then.
    enlazada = FrmNmPelmo && FrmNmPelmo->dtsFrm->DataSet() == ds;
  };
  Application->CreateForm(DtmGnLibre);
  Application->CreateForm(FrmNmPelmo);
  EXPECT_EQ(prog, u"VNmPelmo");
  EXPECT_EQ(modo, 3);
  EXPECT_TRUE(enlazada);
  EXPECT_EQ(clave, -1);  // no layout yet: the first record is laid out whatever its code
}

// The load creates its objects one after another and stops at the one that throws. The two data
// modules made before the screen therefore remain, and Captura is never reached.
TEST_F(EntryTest, AFailedStartUpEndsTheLoadAndKeepsWhatWasCreated) {
  EXPECT_THROW(Cargar("clave equivocada"), EDatabaseError);
  EXPECT_NE(DtmNmPelmo, nullptr);
  EXPECT_NE(DtmGnLibre, nullptr);
  EXPECT_EQ(FrmNmPelmo, nullptr);
  EXPECT_EQ(Captura, nullptr);
  EXPECT_EQ(gFrmPrincipal, nullptr);
  // A company the user may not use, or no number at all, is refused the same way.
  VOpUnLoadDll();
  try {
    Cargar(kFixturePassword, "3");
    FAIL() << "company 3 is not the user's";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("no tiene acceso a la empresa 3"), std::string::npos) << e.Message();
  }
  // A failed load leaves its data modules behind, so they are freed before the next attempt.
  VOpUnLoadDll();
  EXPECT_THROW(Cargar(kFixturePassword, "uno"), Exception);
  // After the failures a good load still works.
  VOpUnLoadDll();
  EXPECT_NE(Cargar(), 0u);
}

TEST_F(EntryTest, AUserOrPasswordOfBrokenUtf16IsRefusedOtherTextsKeepTheReplacement) {
  // Both would read as the same text with a replacement character in place of the surrogate.
  const std::u16string usuario = Utf8ToUtf16(kFixtureUser);
  const std::u16string clave = Utf8ToUtf16(kFixturePassword);
  const std::u16string sqlite = u"sqlite", alias = u"DBVardel", servidor = Utf8ToUtf16(Db.Path), empresa = u"1",
                       version = u"20.0.1.2;2026-12-01";
  struct Case {
    std::u16string Usuario, Clave;
    const char* Mensaje;
  };
  // The first three spoil the password with a lone high surrogate, a lone low one at the end and a
  // lone low one at the start. The fourth spoils the user.
  const std::vector<Case> cases = {
      {usuario, clave + u'\xD800', "La contraseña del ingreso tiene caracteres no válidos"},
      {usuario, clave + u'\xDC00', "La contraseña del ingreso tiene caracteres no válidos"},
      {usuario, u'\xDFFF' + clave, "La contraseña del ingreso tiene caracteres no válidos"},
      {usuario + u'\xD83D', clave, "El usuario del ingreso tiene caracteres no válidos"},
  };
  for (const Case& c : cases) {
    // Each case goes through both exports, because the W form takes zero-terminated pointers and
    // the other takes strings that carry their length.
    for (bool bstr : {false, true}) {
      SCOPED_TRACE(c.Mensaje + std::string(bstr ? " (BSTR)" : " (W)"));
      // If no exception comes, this text stays and fails the message check below.
      std::string error = "(sin error)";
      try {
        if (bstr) {
          BSTR u = SysAllocStringLen(c.Usuario.data(), static_cast<uint32_t>(c.Usuario.size()));
          BSTR k = SysAllocStringLen(c.Clave.data(), static_cast<uint32_t>(c.Clave.size()));
          BSTR rest[6] = {SysAllocString(sqlite.c_str()), SysAllocString(alias.c_str()),
                          SysAllocString(servidor.c_str()), SysAllocString(empresa.c_str()), SysAllocString(u""),
                          SysAllocString(version.c_str())};
          // The load is expected to throw, so the strings are freed by a destructor, which also
          // runs on that path.
          struct TFree {
            std::vector<BSTR> All;
            ~TFree() {
              for (BSTR b : All) SysFreeString(b);
            }
          } keep{{u, k, rest[0], rest[1], rest[2], rest[3], rest[4], rest[5]}};
          // The user and the password stand in the middle of the arguments: protocol, alias and
          // server come before them, company, extra text and version after.
          VOpLoadDll(0, rest[0], rest[1], rest[2], u, k, rest[3], rest[4], rest[5]);
        } else {
          VOpLoadDllW(0, sqlite.c_str(), alias.c_str(), servidor.c_str(), c.Usuario.c_str(), c.Clave.c_str(),
                      empresa.c_str(), u"", version.c_str());
        }
      } catch (const Exception& e) {
        error = e.Message();
      }
      EXPECT_NE(error.find(c.Mensaje), std::string::npos) << error;
      EXPECT_EQ(gFrmPrincipal, nullptr);
      // Clears whatever the refused load may have created, so each case starts from the same
      // state.
      VOpUnLoadDll();
    }
  }
  // A surrogate pair is a character like any other; elsewhere a lone one reads as U+FFFD.
  EXPECT_TRUE(IsWellFormedUtf16(u"clave \xD83D\xDE00"));
  const std::u16string parametros = std::u16string(u"NOMINA") + u'\xD800';
  ASSERT_NE(VOpLoadDllW(0, sqlite.c_str(), alias.c_str(), servidor.c_str(), usuario.c_str(), clave.c_str(),
                        empresa.c_str(), parametros.c_str(), version.c_str()),
            0u);
  // EF BF BD is U+FFFD in UTF-8, so the lone surrogate becomes one replacement character and the
  // word is not split.
  EXPECT_EQ(Entradas(), std::vector<std::string>{"NOMINA\xEF\xBF\xBD"});
}

// The gauge follows the record on screen and the saved distributions of its employee and contract.
// The test moves it by selecting a record, by typing and by cancelling.
TEST_F(EntryTest, TheGaugeShowsWhatIsDistributedForTheCurrentRecord) {
  Cargar();
  // The first record: company 1, code 10, employee 1001, contract C-01: 60 + 15.5 distributed.
  auto* q = DtmNmPelmo->QryNmPelmo;
  q->First();
  // The saved shares add up to 75.5, shown as the whole number 76.
  EXPECT_EQ(FrmNmPelmo->LabelDistProp->Caption(), "76%");
  EXPECT_EQ(FrmNmPelmo->pbDistProp->Position(), 76);
  // Typing into a field is a data change too: an unknown contract has nothing distributed.
  q->Edit();
  q->FieldByName("NRO_CONT")->SetAsString("C-99");
  EXPECT_EQ(FrmNmPelmo->LabelDistProp->Caption(), "0%");
  // Cancelling restores contract C-01, and the gauge must go back with it.
  q->Cancel();
  EXPECT_EQ(FrmNmPelmo->LabelDistProp->Caption(), "76%");
  // A sum beyond 16 bits shows the largest value, not a wrapped negative one.
  Db.OpenRaw()->Execute("UPDATE NM_NCDIS SET POR_DIST = 20000 WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
  // The update was made through another connection, so the gauge learns of it only when a field
  // changes here. Two rows of 20000 add up to 40000, which in 16 signed bits would wrap to -25536.
  q->Edit();
  q->FieldByName("POR_DIST")->SetAsFloat(1);
  EXPECT_EQ(FrmNmPelmo->LabelDistProp->Caption(), "32767%");
  q->Cancel();
}

TEST_F(EntryTest, ResizeReachesTheScreenAndUnloadFreesEverythingOnce) {
  CambiarTamano(800, 650);  // not loaded: nothing to resize, nothing breaks
  Cargar();
  CambiarTamano(820, 640);
  EXPECT_EQ(FrmNmPelmo->ClientWidth(), 820);
  EXPECT_EQ(FrmNmPelmo->ClientHeight(), 640);
  // Changes the height alone, while the call above sets both sizes.
  CambiarAltura(600);
  EXPECT_EQ(FrmNmPelmo->ClientHeight(), 600);
  // A second load while loaded is refused and changes nothing.
  TFrmNmPelmo* antes = FrmNmPelmo;
  // The refusal must come before anything is created or replaced, which the unchanged form pointer
  // checks.
  EXPECT_THROW(Cargar(), Exception);
  EXPECT_EQ(FrmNmPelmo, antes);
  VOpUnLoadDll();
  EXPECT_EQ(FrmNmPelmo, nullptr);
  EXPECT_EQ(DtmGnLibre, nullptr);
  EXPECT_EQ(Captura, nullptr);
  EXPECT_EQ(DtmNmPelmo, nullptr);
  EXPECT_EQ(gFrmPrincipal, nullptr);
  // A second unload finds nothing left to free and must do no harm, since a host may call it more
  // than once.
  VOpUnLoadDll();
  CambiarAltura(500);
}

// Checks the layout as it stands after a load with the first record current. Places and visibility
// depend on that record's type of person and its accounting code, so new fixture rows can change
// them.
TEST_F(EntryTest, TheScreenHasItsControlsPlacesAndBindings) {
  Cargar();
  TFrmNmPelmo* f = FrmNmPelmo;
  EXPECT_EQ(f->Caption(), "GESTION ADMON. DE REC. HUMANOS - Nómina - Historico De Distribución Contable");
  EXPECT_EQ(f->ClientWidth(), 748);
  EXPECT_EQ(f->ClientHeight(), 611);
  // Outer containers with their expected width and height, checked apart from the controls because
  // only their sizes matter here.
  struct TMarco {
    TControl* C;
    int W, H;
  } marcos[] = {{f->PnlFrmPrncpal, 748, 546}, {f->Panel2, 746, 544}, {f->PnlGrdFrm, 742, 471},
                {f->DBGFrm, 730, 459},        {f->ScBFrm, 730, 459}, {f->pnlAuditor, 742, 34}};
  for (const TMarco& m : marcos) {
    EXPECT_EQ(m.C->Width(), m.W) << m.C->Name();
    EXPECT_EQ(m.C->Height(), m.H) << m.C->Name();
  }
  EXPECT_EQ(f->pnlAuditor->Top(), 473);
  // 473 plus the 34 of pnlAuditor is 507, so a change to one of these numbers has to be carried to
  // the others.
  EXPECT_EQ(f->PnlStatus->Top(), 507);

  struct TCtl {
    const char* Nombre;
    const char* Campo;  // "" for none
    int L, T, W, H;     // W, H 0: not fixed
    bool Visible;
  } controles[] = {
      // The first record is an employee's: the person's controls stand in the employee layout.
      {"DBRGTipTerc", "TIP_TERC", 6, 16, 179, 39, true},       {"DBECodCont", "COD_CONT", 189, 32, 64, 22, true},
      {"DBEDtfNmbContabiliz", "DtfNmbContabiliz", 252, 32, 244, 22, true},
      {"VPFNmNccon", "", 500, 30, 22, 22, true},                {"DBEdit11", "FEC_HIST", 536, 32, 81, 22, true},
      {"DBENroCont", "NRO_CONT", 8, 73, 76, 22, true},         {"LblCodEmpl", "", 138, 58, 0, 0, true},
      {"LblCodTerc", "", 93, 58, 0, 0, false},                 {"DBECodEmpl", "COD_EMPL", 138, 73, 64, 22, true},
      {"DBEdtDtfNmbEmple", "DtfNmbEmple", 202, 74, 154, 22, true},
      {"DBEdtDtfCodInte", "DtfCodInte", 484, 74, 40, 22, true}, {"VPFldCOD_TERC", "", 491, 73, 22, 22, false},
      {"VPFldCOD_EMPL", "", 525, 73, 22, 22, true},             {"DBEPorDist", "POR_DIST", 592, 73, 64, 22, true},
      {"DBEFecInic", "", 8, 121, 100, 22, true},               {"pbDistProp", "", 227, 170, 417, 17, true},
      {"dbchkCBChkDisFija", "DIS_FIJA", 8, 152, 97, 17, true}, {"Label10", "", 352, 166, 0, 0, false},
      {"DBEdit10", "VAL_CA10", 352, 180, 80, 22, false},       {"DBE10", "DtfNmbClaseNomina", 432, 180, 235, 22, false},
      {"VPF10", "", 668, 179, 24, 24, false},                   {"DBRGrp10", "VAL_CA10", 352, 166, 340, 37, false},
      {"DBEdit1", "VAL_CAM1", 5, 19, 80, 22, true},  // the first record's code has three slots           {"DBRGrp7", "VAL_CAM7", 5, 126, 341, 37, false},
  };
  for (const TCtl& c : controles) {
    // Controls are found by component name, so renaming one on the screen breaks its row here.
    auto* ctl = dynamic_cast<TControl*>(f->FindComponent(c.Nombre));
    ASSERT_NE(ctl, nullptr) << c.Nombre;
    EXPECT_EQ(ctl->Left(), c.L) << c.Nombre;
    EXPECT_EQ(ctl->Top(), c.T) << c.Nombre;
    // A width of 0 skips the size check, as for the labels, whose size is not fixed.
    if (c.W) {
      EXPECT_EQ(ctl->Width(), c.W) << c.Nombre;
      EXPECT_EQ(ctl->Height(), c.H) << c.Nombre;
    }
    EXPECT_EQ(ctl->Visible(), c.Visible) << c.Nombre;
    // Stays empty for a control that is none of the three bound kinds, which matches the empty
    // field name in its row. DBRGTipTerc is a radio group and gives TIP_TERC.
    std::string campo;
    if (auto* e = dynamic_cast<TDBEdit*>(ctl)) campo = e->DataField();
    if (auto* g = dynamic_cast<TDBRadioGroup*>(ctl)) campo = g->DataField();
    if (auto* k = dynamic_cast<TDBCheckBox*>(ctl)) campo = k->DataField();
    EXPECT_EQ(campo, c.Campo) << c.Nombre;
  }
  EXPECT_EQ(f->Label10->Caption(), "VAL_CA10");
  EXPECT_EQ(f->Label4->Caption(), "VAL_CAM4");
  // The lookup button beside slot 10 must write into the same field that DBEdit10 shows.
  EXPECT_EQ(f->VPF10->Destino()[0], "VAL_CA10");
  EXPECT_EQ(f->VPFNmNccon->Hint(), "Lupa de Ayuda  Contabilizaciones");
  EXPECT_EQ(f->DBEFecInic->Color(), RGB(233, 233, 233));
  EXPECT_TRUE(f->DBEFecInic->ReadOnly());
  EXPECT_FALSE(f->VsFecha2->Enabled());
  // ASSERT, because the column checks below index up to 19 and need all twenty columns.
  ASSERT_EQ(f->DBGFrm->Columns().Count(), 20);
  EXPECT_EQ(f->DBGFrm->Columns()[14].FieldName(), "VAL_CA10");
  EXPECT_TRUE(f->DBGFrm->Columns()[18].ReadOnly());
  EXPECT_EQ(f->DBGFrm->Columns()[19].Color(), RGB(233, 233, 233));
  // Browsing: the accounting code is locked, the person is not.
  EXPECT_TRUE(f->DBGFrm->Columns()[0].ReadOnly());
  EXPECT_FALSE(f->DBGFrm->Columns()[2].ReadOnly());
}

}  // namespace
