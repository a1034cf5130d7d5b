// The master maintenance form under a small screen of its own over the fixture database:
// start-up with the login, the company list and change, the navigator's insert, edit and
// delete reaching the server at once, and a refused change keeping what the user typed.
#include <gtest/gtest.h>

#include "base/FormaMaestro.h"
#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VNavegador.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DBCtrls.h"
#include "db/DataSource.h"
#include "db/Fields.h"
#include "fixture_db.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

// A screen over NM_PELMO with two edits and a calculated field, started as a module starts it.
class TPantallaPrueba : public TfrmFormaMaestro {
public:
  // The connection's server and the dataset's provider are set here, ahead of FormCreate. The
  // dataset and both edits take the form as owner, so deleting the form frees them too.
  explicit TPantallaPrueba(TComponent* AOwner) : TfrmFormaMaestro(AOwner) {
    SetName("PantallaPrueba");
    Qry = new SClientDataSet(this);
    Qry->SetName("QryPrueba");
    Qry->SetProviderName("DtsPNmPelmo");
    Qry->SetRemoteServer(DCOMCnction);
    // No company is named in this text, yet the tests read 2 rows for company 1 and 1 row for
    // company 2: the restriction is added on the form's side, not here.
    Qry->SQL().Add("SELECT * FROM NM_PELMO");
    // Runs after every successful open, so the key flags are put back each time the records are
    // read again. The counter lets a test prove that a refused action read nothing.
    Qry->AfterOpen = [this](TDataSet* ds) {
      // Declared fields would carry these flags; the default ones get them here.
      for (const char* k : {"COD_EMPR", "RMT_DIST", "FEC_HIST"})
        ds->FieldByName(k)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
      ++Aperturas;
    };
    EdtPorDist = new TDBEdit(this);
    EdtPorDist->SetName("EdtPorDist");
    EdtPorDist->SetParent(ScBFrm);
    EdtPorDist->SetDataSource(dtsFrm);
    EdtPorDist->SetDataField("POR_DIST");
    EdtRmt = new TDBEdit(this);
    EdtRmt->SetName("EdtRmt");
    EdtRmt->SetParent(ScBFrm);
    // Moves this edit down, so that it does not lie at the same top as EdtPorDist in the same
    // parent.
    EdtRmt->SetTop(30);
    EdtRmt->SetDataSource(dtsFrm);
    EdtRmt->SetDataField("RMT_DIST");
    DCOMCnction->SetServerGUID(kFixtureGuid);
    DCOMCnction->SetServerName(kPelmoServerName);
  }
  // The data source and the filter get the dataset before the inherited start-up runs, so that
  // whatever it does through either of them already finds Qry there.
  void FormCreate(TComponent* Sender) override {
    dtsFrm->SetDataSet(Qry);
    DBQbe1->SetDataset(Qry);
    TfrmFormaMaestro::FormCreate(Sender);
  }
  // Counts before calling the inherited handler, so a change that ends in an exception is counted
  // as well.
  void cmbEmpresaChange(TComponent* Sender) override {
    ++Cambios;
    TfrmFormaMaestro::cmbEmpresaChange(Sender);
  }
  SClientDataSet* Qry;
  TDBEdit* EdtPorDist;
  TDBEdit* EdtRmt;
  int Aperturas = 0;
  int Cambios = 0;
};

// Gives each test its own fixture database and a fresh set of start-up parameters. The form is not
// created in SetUp, because one test needs the start-up itself to fail.
class BaseFormTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TPantallaPrueba* Frm = nullptr;

  void SetUp() override {
    RegisterPelmoServer();
    // The application object outlives a single test; without clearing, UltimoMensaje could return
    // a message left by an earlier one.
    Application->Headless()->Messages.clear();
    // These globals stand in for the start-up parameters and are shared by the whole process. They
    // are set again for every test because some tests overwrite them, and they must be in place
    // before the form is created.
    gStProtocolo = "sqlite";
    gStAliasCnx = "";
    gStParSrv = Db.Path;
    gStParUsu = "prueba";  // the server knows the user in its own case
    gStParPas = kFixturePassword;
    gStParEmp = "1";
  }
  // Runs before the fixture's members are destroyed, so the form goes while its database still
  // exists. Where Iniciar was not called, Frm is null and the delete does nothing.
  void TearDown() override { delete Frm; }
  // If Create throws, Frm keeps its null value and TearDown has nothing to free.
  TPantallaPrueba* Iniciar() {
    Frm = Create<TPantallaPrueba>(Application);
    Frm->Show();
    return Frm;
  }
  // Reads through a connection of its own, so it sees what reached the database and not what the
  // form holds in memory. Returns -1 when no row matches. The date is not part of the condition:
  // if several rows shared the pair, the first one returned would count.
  double Guardado(int empr, int rmt) {
    auto rows = Db.OpenRaw()->Query("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = :E AND RMT_DIST = :R",
                                    {{"E", TFieldType::ftInteger, empr}, {"R", TFieldType::ftInteger, rmt}}).Rows;
    return rows.empty() ? -1 : rows[0][0].AsFloat();
  }
  // Returns an empty text when no message has been shown, so a failed search prints cleanly
  // instead of reading past an empty list.
  std::string UltimoMensaje() {
    auto& m = Application->Headless()->Messages;
    return m.empty() ? "" : m.back().Text;
  }
};

TEST_F(BaseFormTest, StartUpConnectsListsTheUsersCompaniesAndOpensTheLoginCompany) {
  Iniciar();
  EXPECT_EQ(gStCodiUsua, kFixtureUser);
  EXPECT_EQ(gStPassUsua, kFixturePassword);
  EXPECT_EQ(gStTipoUsuario, kFixtureUserType);
  EXPECT_EQ(gStCodiEmpr, "1");
  EXPECT_EQ(Application->Tag(), 1);
  EXPECT_EQ(Frm->cmbEmpresa->Items().Count(), 2);  // company 3 is not the user's
  EXPECT_EQ(Frm->cmbEmpresa->Codigo(), "1");
  EXPECT_EQ(Frm->Cambios, 1);  // reported once as a company change
  ASSERT_TRUE(Frm->Qry->Active());
  EXPECT_EQ(Frm->Qry->RecordCount(), 2);
  EXPECT_EQ(Frm->LblAudOperacion->Caption(), "Operación: A");
}

TEST_F(BaseFormTest, AWrongLoginOrACompanyNotTheUsersEndsTheStartUp) {
  struct TCaso {
    const char* Clave;
    const char* Empresa;
    const char* Mensaje;
  } casos[] = {
      {"otra", "1", ""},
      {kFixturePassword, "3", "no tiene acceso a la empresa 3"},
      {kFixturePassword, "x1", "no es un código de empresa válido"},
  };
  for (const TCaso& c : casos) {
    // Changed directly for each case; the next test's SetUp puts the good values back.
    gStParPas = c.Clave;
    gStParEmp = c.Empresa;
    try {
      Create<TPantallaPrueba>(Application);
      ADD_FAILURE() << c.Empresa << " started";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Mensaje), std::string::npos) << e.Message();
    }
    // The form named itself in its constructor, so one left behind by a failed start would be
    // found here under the application.
    EXPECT_EQ(Application->FindComponent("PantallaPrueba"), nullptr);
  }
}

TEST_F(BaseFormTest, ChangingTheCompanyReadsItsRecords) {
  Iniciar();
  // Positions count from 0, so 1 picks the second company in the list, whose code is 2.
  ASSERT_TRUE(Frm->cmbEmpresa->UserSelect(1));
  EXPECT_EQ(Application->Tag(), 2);
  EXPECT_EQ(gStCodiEmpr, "2");
  EXPECT_EQ(Frm->Qry->RecordCount(), 1);
  EXPECT_EQ(Frm->Qry->FieldByName("COD_EMPR")->AsInteger(), 2);
  // One change from the start-up plus the one just made by the user.
  EXPECT_EQ(Frm->Cambios, 2);
  // The filter's criteria narrow the company's rows, they do not replace the company.
  Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"POR_DIST", "", "100"}}));
  EXPECT_EQ(Frm->Qry->RecordCount(), 1);
  Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"POR_DIST", "", "60"}}));
  EXPECT_EQ(Frm->Qry->RecordCount(), 0);  // company 1 has that one, not company 2
}

TEST_F(BaseFormTest, ChangingTheCompanyPostsWhatIsBeingTypedOrStays) {
  Iniciar();
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 2));
  // The record is left in edit without a post, so the company change has to deal with the pending
  // 20 itself.
  ASSERT_TRUE(Frm->EdtPorDist->UserType("20"));
  ASSERT_TRUE(Frm->cmbEmpresa->UserSelect(1));
  EXPECT_DOUBLE_EQ(Guardado(1, 2), 20);  // posted and applied before the change
  EXPECT_EQ(Application->Tag(), 2);

  // Refused, the change does not happen and the typed value stays.
  Db.OpenRaw()->Execute("UPDATE NM_PELMO SET POR_DIST = 1 WHERE COD_EMPR = 2");
  // The stored value no longer matches the one this form read, so posting 30 is refused, and that
  // refusal must also stop the move back to company 1.
  ASSERT_TRUE(Frm->EdtPorDist->UserType("30"));
  EXPECT_FALSE(Frm->cmbEmpresa->UserSelect(0));
  EXPECT_EQ(Application->Tag(), 2);
  // The combo had been moved to position 0; it has to return to company 2, or the screen would
  // name one company and show another's record.
  EXPECT_EQ(Frm->cmbEmpresa->Codigo(), "2");
  EXPECT_EQ(Frm->Qry->State(), TDataSetState::dsEdit);
  EXPECT_DOUBLE_EQ(Frm->Qry->FieldByName("POR_DIST")->AsFloat(), 30);
}

TEST_F(BaseFormTest, QueryByExampleAndRefreshPostWhatIsBeingTypedOrReadNothing) {
  Iniciar();
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 2));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("20"));
  Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"POR_DIST", "", "20"}}));
  EXPECT_DOUBLE_EQ(Guardado(1, 2), 20);  // posted before the records were read again
  // Finding one row depends on the order: 20 is on the server only if the post came before the
  // filtered read.
  EXPECT_EQ(Frm->Qry->RecordCount(), 1);
  // An empty condition lifts the filter, since record 1 does not hold 20 and could not be located
  // below.
  Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({}));

  // Refused, the values stay, the message shows, and nothing is read again.
  Db.OpenRaw()->Execute("UPDATE NM_PELMO SET POR_DIST = 1 WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 1));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("30"));
  // Typing into an edit that still has the focus appends to its text, so the result is read back
  // rather than assumed to be "30".
  const std::string tecleado = Frm->EdtPorDist->Text();
  const int aperturas = Frm->Aperturas;
  int dialogos = 0;
  // Counts dialogs opened from here on. The handler refers to a local variable, so it has to be
  // removed before the test returns; the checks in between are EXPECT and do not leave early.
  Application->Headless()->ModalHandler = [&](TComponent*) {
    ++dialogos;
    return mrCancel;
  };
  EXPECT_FALSE(Frm->DBQbe1->UserClick());
  // The refused post must stop the click before the filter's dialog opens, not after the user has
  // filled it in.
  EXPECT_EQ(dialogos, 0);
  EXPECT_NE(UltimoMensaje().find("cambiado o borrado por otro usuario"), std::string::npos) << UltimoMensaje();
  // Called directly, the refusal comes out as an exception; through the button it became a message
  // and a false result.
  EXPECT_THROW(Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"POR_DIST", "", "60"}})), EDatabaseError);
  EXPECT_FALSE(Frm->VNvgdrFrm->UserClickButton(nbRefresh));
  EXPECT_EQ(Frm->Aperturas, aperturas);
  EXPECT_EQ(Frm->Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Frm->Qry->FieldByName("POR_DIST")->AsString(), tecleado);
  EXPECT_EQ(Frm->EdtPorDist->Text(), tecleado);
  Application->Headless()->ModalHandler = nullptr;

  // A filter the server refuses leaves the records as they were, open.
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbCancel));
  // Stands on the second record so that the check further down can tell a kept position from a
  // return to the first row.
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 2));
  const std::string texto = Frm->Qry->CommandText();
  // Gives the refusal's message, or a marker text when nothing was thrown, so one comparison
  // covers both outcomes.
  const std::string error = [&] {
    try {
      Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"NRO_CONT", "", std::string(60000, 'C')}}));
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("(sin error)");
  }();
  EXPECT_NE(error, "(sin error)");
  EXPECT_TRUE(Frm->Qry->Active());
  EXPECT_EQ(Frm->Qry->CommandText(), texto);
  EXPECT_EQ(Frm->Qry->RecordCount(), 2);
  EXPECT_EQ(Frm->Qry->FieldByName("RMT_DIST")->AsInteger(), 2);
  // A filter still works after the refused one. The value 1 was written by the other connection,
  // so the single match also shows that the records were really read again.
  Frm->DBQbe1->Consultar(Frm->DBQbe1->Condicion({{"POR_DIST", "", "1"}}));
  EXPECT_EQ(Frm->Qry->RecordCount(), 1);
}

TEST_F(BaseFormTest, ClosingPostsWhatIsBeingTyped) {
  Iniciar();
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 2));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("44"));
  Frm->Close();
  // No post was asked for: the 44 can have reached the database only through the closing.
  EXPECT_DOUBLE_EQ(Guardado(1, 2), 44);
}

TEST_F(BaseFormTest, NavigatorChangesReachTheServerAtOnce) {
  Iniciar();
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbInsert));
  // The screen has no edits for the company and the date, so these two key columns are set through
  // their fields; the third one is typed.
  Frm->Qry->FieldByName("COD_EMPR")->SetAsInteger(1);
  Frm->Qry->FieldByName("FEC_HIST")->SetAsDateTime(EncodeDate(2024, 7, 31));
  ASSERT_TRUE(Frm->EdtRmt->UserType("5"));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("12.5"));
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbPost));  // the edit's text is written by the post
  EXPECT_DOUBLE_EQ(Guardado(1, 5), 12.5);

  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 1));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("0"));  // still focused: appended; typing puts the record in edit
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbPost));
  EXPECT_DOUBLE_EQ(Guardado(1, 1), 600);  // typed after the 60 already there

  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 5));
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbDelete));  // confirmed by the default answer
  EXPECT_EQ(Guardado(1, 5), -1);
  // An empty change log shows that the insert, the edit and the delete were all sent, with none
  // waiting.
  EXPECT_EQ(Frm->Qry->ChangeCount(), 0);
}

TEST_F(BaseFormTest, ARefusedChangeIsShownAndTheTypedValuesStay) {
  Iniciar();
  // Another user changes the record behind this screen's back.
  Db.OpenRaw()->Execute("UPDATE NM_PELMO SET POR_DIST = 10 WHERE COD_EMPR = 1 AND RMT_DIST = 1");
  // The form still holds the 60 it read while the database now has 10; this difference is what
  // gets the post refused.
  ASSERT_TRUE(Frm->Qry->Locate("RMT_DIST", 1));
  ASSERT_TRUE(Frm->EdtPorDist->UserType("5"));  // tabbing in selects the text: typing replaces it
  EXPECT_FALSE(Frm->VNvgdrFrm->UserClickButton(nbPost));
  EXPECT_NE(UltimoMensaje().find("cambiado o borrado por otro usuario"), std::string::npos) << UltimoMensaje();
  EXPECT_EQ(Frm->Qry->State(), TDataSetState::dsEdit);
  EXPECT_DOUBLE_EQ(Frm->Qry->FieldByName("POR_DIST")->AsFloat(), 5);
  EXPECT_DOUBLE_EQ(Guardado(1, 1), 10);
  // Cancelled, the record is back as it was read; refreshed, as the other user left it.
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbCancel));
  // Cancelling restores the 60 from memory without asking the server, so the other user's 10
  // appears only after the refresh.
  EXPECT_DOUBLE_EQ(Frm->Qry->FieldByName("POR_DIST")->AsFloat(), 60);
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbRefresh));
  EXPECT_DOUBLE_EQ(Frm->Qry->FieldByName("POR_DIST")->AsFloat(), 10);
}

TEST_F(BaseFormTest, LettersInANumberFieldAreRefusedAndKeptOnScreen) {
  Iniciar();
  ASSERT_TRUE(Frm->VNvgdrFrm->UserClickButton(nbInsert));
  // A digit 1 followed by a capital letter O. The edit accepts the typing; the conversion fails
  // later, when the post writes the text to the field.
  ASSERT_TRUE(Frm->EdtRmt->UserType("1O"));
  EXPECT_FALSE(Frm->VNvgdrFrm->UserClickButton(nbPost));
  EXPECT_NE(UltimoMensaje().find("'1O'"), std::string::npos) << UltimoMensaje();
  EXPECT_EQ(Frm->Qry->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Frm->EdtRmt->Text(), "1O");
}

TEST_F(BaseFormTest, GridAndRecordViewShareOnePlaceAndResizeFollows) {
  Iniciar();
  EXPECT_TRUE(Frm->VistaRegistro());
  EXPECT_FALSE(Frm->DBGFrm->Visible());
  ASSERT_TRUE(Frm->spbVista->UserClick());
  EXPECT_TRUE(Frm->DBGFrm->Visible());
  // The grid takes exactly the record view's rectangle, so switching views changes what is visible
  // and not the layout.
  EXPECT_EQ(Frm->DBGFrm->BoundsRect(), Frm->ScBFrm->BoundsRect());
  ASSERT_TRUE(Frm->DBGFrm->UserDblClick());
  EXPECT_TRUE(Frm->VistaRegistro());
  Frm->CambiarTamano(900, 700);  // width first
  EXPECT_EQ(Frm->ClientWidth(), 900);
  EXPECT_EQ(Frm->ClientHeight(), 700);
  // The margins stay fixed while the form grows: 900 - 18 gives a width of 882, and the panel's
  // top below is 700 - 138 = 562.
  EXPECT_EQ(Frm->ScBFrm->Width(), 900 - 18);
  EXPECT_EQ(Frm->pnlAuditor->Top(), 700 - 138);
}

TEST_F(BaseFormTest, ResizingToAnySizeKeepsWithinWhatTheWidgetSetCanShow) {
  Iniciar();
  struct Caso {
    int32_t Ancho, Alto, AnchoVisto, AltoVisto;
  };
  // Each row holds the size asked for and the size expected: above kMaxSize it is cut to kMaxSize,
  // below 0 it becomes 0, and each dimension is limited on its own, as the third row shows.
  const Caso casos[] = {{INT32_MAX, INT32_MAX, TControl::kMaxSize, TControl::kMaxSize},
                        {INT32_MIN, -1, 0, 0},
                        {TControl::kMaxSize + 1, 700, TControl::kMaxSize, 700},
                        {900, 700, 900, 700}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.Ancho) + " x " + std::to_string(c.Alto));
    Frm->CambiarTamano(c.Ancho, c.Alto);
    EXPECT_EQ(Frm->ClientWidth(), c.AnchoVisto);
    EXPECT_EQ(Frm->ClientHeight(), c.AltoVisto);
    Frm->CambiarAltura(c.Alto);
    EXPECT_EQ(Frm->ClientHeight(), c.AltoVisto);
    // With a client width of 0, the 18 of margin would give -18, so the view's width has to stop
    // at 0.
    EXPECT_GE(Frm->ScBFrm->Width(), 0);
  }
  // The last case is 900 by 700, so the panel must be back at 562: the extreme sizes before it
  // leave no lasting shift.
  EXPECT_EQ(Frm->pnlAuditor->Top(), 700 - 138);
}

}  // namespace
