#pragma once
// What the module's in-process tests share: a stand-in for the screen (the form named
// FrmNmPelmo with the connection and the company list the data module refers to), the data
// module on a fresh fixture database, and access to its private operations.
#include <gtest/gtest.h>

#include <string>

#include "base/Ugnlibre.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "fixture_db.h"
#include "records/DNmPelmo.h"
#include "screen/UNmPelmo.h"
#include "vcl/Fixups.h"
#include "vcl/Forms.h"

// Just the two components of the screen that the data module's tree names.
class TTestFrmNmPelmo : public TForm {
public:
  TTestFrmNmPelmo(TComponent* AOwner, const TLoginInfo& login, const std::string& name = "FrmNmPelmo")
      : TForm(AOwner) {
    SetName(name);
    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->SetName("DCOMCnction");
    DCOMCnction->SetServerGUID(kFixtureGuid);
    DCOMCnction->SetServerName(kPelmoServerName);
    DCOMCnction->SetLogin(login);
    CdsGnEmpre = new SClientDataSet(this);
    CdsGnEmpre->SetName("CdsGnEmpre");
    CdsGnEmpre->SetProviderName("DtsPGnEmpreLista");
    CdsGnEmpre->SetRemoteServer(DCOMCnction);
  }
  void AfterConstruction() override {
    // The form's tree is complete: references to it made by earlier trees take effect.
    // Resolving again, should the form class do it too, finds nothing left.
    ResolveFixups(this);
    TForm::AfterConstruction();
  }

  SDCOMConnection* DCOMCnction;
  SClientDataSet* CdsGnEmpre;
};

// The private operations of the data module, for the tests.
struct TDtmNmPelmoAccess {
  static int32_t ObtConsecutivo(TDtmNmPelmo& d) { return d.ObtConsecutivo(); }
  static void ValidarDistProp(TDtmNmPelmo& d) { d.ValidarDistProp(); }
  static int16_t ValorDistProp(TDtmNmPelmo& d) { return d.ValorDistProp(); }
};

// Company 1 logged in; DtmGnLibre and DtmNmPelmo created as the load creates them, the
// screen left to the test (BuildScreen).
class ModuleTest : public ::testing::Test {
protected:
  TFixtureDb Db;
  TComponent Owner{nullptr};
  TDtmNmPelmo* Dtm = nullptr;
  TFrmNmPelmo* Frm = nullptr;
  int FixupsBefore = 0;  // pending references of trees other than this test's

  void SetUp() override {
    RegisterPelmoServer();
    Application->SetTag(1);
    Application->Headless()->Messages.clear();
    DtmGnLibre = new TDtmGnLibre(&Owner);
    DtmGnLibre->CodigoUsuario = kFixtureUser;
    FixupsBefore = PendingFixups();
    Dtm = Create<TDtmNmPelmo>(&Owner);
    DtmNmPelmo = Dtm;
  }
  void TearDown() override {
    FrmNmPelmo = nullptr;
    DtmNmPelmo = nullptr;
    DtmGnLibre = nullptr;
  }
  // The screen's tree, named FrmNmPelmo, on the fixture's server; not started, so the test
  // opens what it reads. The record events lay out its controls.
  TFrmNmPelmo* BuildScreen() {
    Frm = new TFrmNmPelmo(&Owner);
    Frm->DCOMCnction->SetServerGUID(kFixtureGuid);
    Frm->DCOMCnction->SetServerName(kPelmoServerName);
    Frm->DCOMCnction->SetLogin(Db.Login());
    ResolveFixups(Frm);
    FrmNmPelmo = Frm;
    return Frm;
  }
  // The screen built, the company list and the record dataset open, a new record in insert.
  void InsertRecord() {
    if (!Frm) BuildScreen();
    if (!Frm->CdsGnEmpre->Active()) Frm->CdsGnEmpre->Open();
    if (!Dtm->QryNmPelmo->Active()) Dtm->QryNmPelmo->Open();
    if (Dtm->QryNmPelmo->State() != TDataSetState::dsBrowse) Dtm->QryNmPelmo->Cancel();
    Dtm->QryNmPelmo->Insert();
  }
  int OwnPendingFixups() const { return PendingFixups() - FixupsBefore; }
  const std::vector<THeadlessWidgetSet::TMessage>& Messages() const { return Application->Headless()->Messages; }
};
