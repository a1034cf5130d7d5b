// Data-aware controls over an in-memory dataset, played on the headless widget set.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.h"
#include "db/DBCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"

#include "field_helpers.h"

namespace {

template <class T>
T* Place(TForm* form, const std::string& name, TDataSource* src, const std::string& field) {
  auto* c = new T(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetDataSource(src);
  c->SetDataField(field);
  return c;
}

// A small screen over a distribution-like record: an accounting code, a contract text, the
// type, the fixed-distribution flag and a calculated name.
class DbControls : public ::testing::Test {
public:
  THeadlessWidgetSet* Ws = nullptr;
  std::unique_ptr<TForm> Form;
  TMemDataSet* Qry = nullptr;
  TDataSource* Dts = nullptr;
  TDBEdit* DBECodCont = nullptr;
  TDBEdit* DBENroCont = nullptr;
  TDBEdit* DBEName = nullptr;
  TDBRadioGroup* DBRGTipTerc = nullptr;
  TDBCheckBox* Chk = nullptr;
  TSpeedButton* Post = nullptr;  // a navigator button: it never takes the focus

  void SetUp() override {
    auto ws = std::make_unique<THeadlessWidgetSet>();
    Ws = ws.get();
    Application->SetWidgetSet(std::move(ws));
    Application->OnException = nullptr;

    Form = std::make_unique<TForm>(nullptr);
    Qry = new TMemDataSet(Form.get());
    Qry->SetName("QryNmPelmo");
    AddField<TIntegerField>(Form.get(), Qry, "COD_CONT")->SetDisplayLabel("Contabilización");
    AddField<TStringField>(Form.get(), Qry, "NRO_CONT", 6);
    AddField<TStringField>(Form.get(), Qry, "TIP_TERC", 1);
    AddField<TStringField>(Form.get(), Qry, "DIS_FIJA", 1);
    AddField<TStringField>(Form.get(), Qry, "DtfNmbContabiliz", 40, TFieldKind::fkCalculated);
    Qry->OnCalcFields = [](TDataSet* ds) {
      ds->FieldByName("DtfNmbContabiliz")->SetAsString("Cuenta " + ds->FieldByName("COD_CONT")->AsString());
    };
    Qry->SetRows({{10, "A1", "E", "S"}, {20, "B2", "T", "N"}, {30, "C3", Variant::Null(), Variant::Null()}});
    Dts = new TDataSource(Form.get());
    Dts->SetDataSet(Qry);

    DBECodCont = Place<TDBEdit>(Form.get(), "DBECodCont", Dts, "COD_CONT");
    DBENroCont = Place<TDBEdit>(Form.get(), "DBENroCont", Dts, "NRO_CONT");
    DBEName = Place<TDBEdit>(Form.get(), "DBEDtfNmbContabiliz", Dts, "DtfNmbContabiliz");
    DBRGTipTerc = Place<TDBRadioGroup>(Form.get(), "DBRGTipTerc", Dts, "TIP_TERC");
    DBRGTipTerc->Items().SetCommaText("&Empleado,&Tercero");
    DBRGTipTerc->Values().SetCommaText("E,T");
    Chk = Place<TDBCheckBox>(Form.get(), "dbchkCBChkDisFija", Dts, "DIS_FIJA");
    Chk->SetValueChecked("S");
    Chk->SetValueUnchecked("N");
    Post = new TSpeedButton(Form.get());
    Post->SetParent(Form.get());
    Post->OnClick = [this](TComponent*) { Qry->Post(); };
    Qry->Open();
    Form->Show();
  }

  std::string Field(const char* name) { return Qry->FieldByName(name)->AsString(); }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (auto& m : Ws->Messages) out.push_back(m.Text);
    return out;
  }
};

}  // namespace

TEST_F(DbControls, ControlsShowTheCurrentRecordAndFollowRebinding) {
  struct Row {
    const char* Code;
    const char* Name;
    int Type;
    TCheckBoxState Flag;
  };
  const Row rows[] = {{"10", "Cuenta 10", 0, cbChecked}, {"20", "Cuenta 20", 1, cbUnchecked}, {"30", "Cuenta 30", -1, cbGrayed}};
  int clicks = 0;
  DBRGTipTerc->OnClick = [&](TComponent*) { ++clicks; };
  Chk->OnClick = [&](TComponent*) { ++clicks; };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Code);
    EXPECT_EQ(DBECodCont->Text(), r.Code);
    EXPECT_EQ(DBEName->Text(), r.Name);
    EXPECT_EQ(DBRGTipTerc->ItemIndex(), r.Type);
    EXPECT_EQ(Chk->State(), r.Flag);
    Qry->Next();
  }
  EXPECT_EQ(clicks, 0);  // what comes from the field runs no OnClick

  // The name edits of the slots are rebound to another field at run time.
  Qry->First();
  DBEName->SetDataField("NRO_CONT");
  EXPECT_EQ(DBEName->Text(), "A1");
  EXPECT_EQ(DBEName->MaxLength(), 6);  // a text field's width limits typing
  EXPECT_THROW(DBEName->SetDataField("NO_EXISTE"), EDatabaseError);
  DBEName->SetDataField("COD_CONT");
  EXPECT_EQ(DBEName->Text(), "10");
  EXPECT_EQ(DBEName->MaxLength(), 0);
  DBEName->SetDataSource(nullptr);
  EXPECT_EQ(DBEName->Text(), "");
  Qry->Close();
  EXPECT_EQ(DBECodCont->Text(), "");
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), -1);
}

TEST_F(DbControls, TypedTextReachesTheFieldWhenTheEditIsLeftOrTheDatasetPosts) {
  // Typing in browse puts the dataset into edit; the field waits until the edit is left.
  EXPECT_TRUE(DBENroCont->UserType("X9"));
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(DBENroCont->Text(), "X9");  // the focus move selected the text, typing replaced it
  EXPECT_EQ(Field("NRO_CONT"), "A1");
  EXPECT_TRUE(DBECodCont->UserFocus());
  EXPECT_EQ(Field("NRO_CONT"), "X9");

  // A post by a button that takes no focus writes what the edit still holds.
  EXPECT_TRUE(DBECodCont->UserType("77"));
  EXPECT_EQ(Field("COD_CONT"), "10");
  EXPECT_TRUE(Post->UserClick());
  EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Field("COD_CONT"), "77");
  EXPECT_EQ(DBEName->Text(), "Cuenta 77");
  EXPECT_EQ(Qry->SourceRows()[0][0].AsInteger(), 77);
  EXPECT_TRUE(Ws->Messages.empty());

  // Cancel drops what was typed; Esc gives the field's value back at once.
  EXPECT_TRUE(DBENroCont->UserType("Z"));
  Qry->Cancel();
  EXPECT_EQ(DBENroCont->Text(), "X9");
  EXPECT_TRUE(DBENroCont->UserType("Q"));
  EXPECT_TRUE(DBENroCont->UserKeyPress(27));
  EXPECT_EQ(DBENroCont->Text(), "X9");
  EXPECT_TRUE(DBECodCont->UserFocus());
  Qry->Post();
  EXPECT_EQ(Field("NRO_CONT"), "X9");
}

TEST_F(DbControls, ACalculatedNameFollowsTheCodeAsItIsWrittenInEditOrInsert) {
  // Left after typing: the code is written and its name shows at once, before any post.
  EXPECT_TRUE(DBECodCont->UserType("55"));
  EXPECT_TRUE(DBENroCont->UserFocus());
  EXPECT_EQ(DBEName->Text(), "Cuenta 55");
  // A handler's assignment on a new record, as a lookup writes it.
  Qry->Cancel();
  Qry->Insert();
  Qry->FieldByName("COD_CONT")->SetAsInteger(40);
  EXPECT_EQ(DBEName->Text(), "Cuenta 40");
  // Another field's change leaves the code's own edit alone while it is being typed in.
  EXPECT_TRUE(DBECodCont->UserType("6"));
  Qry->FieldByName("NRO_CONT")->SetAsString("Z1");
  EXPECT_EQ(DBECodCont->Text(), "6");
  Qry->Cancel();
}

TEST_F(DbControls, TextTheFieldRefusesRaisesItsErrorAndStaysInTheEdit) {
  const std::string refused = "'12a' no es un valor entero válido para el campo 'Contabilización'";
  EXPECT_TRUE(DBECodCont->UserType("12a"));
  // Leaving the edit: the error is shown and the focus stays with the text.
  EXPECT_FALSE(DBENroCont->UserFocus());
  EXPECT_EQ(Messages(), (std::vector<std::string>{refused}));
  EXPECT_TRUE(DBECodCont->Focused());
  EXPECT_EQ(DBECodCont->Text(), "12a");
  EXPECT_EQ(Field("COD_CONT"), "10");
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  // Posting: refused the same way; the record stays in edit.
  EXPECT_FALSE(Post->UserClick());
  EXPECT_EQ(Messages(), (std::vector<std::string>{refused, refused}));
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(DBECodCont->Text(), "12a");
  // The refused text stays selected, so typing replaces it; corrected, it goes through.
  EXPECT_TRUE(DBECodCont->UserType("12"));
  EXPECT_EQ(DBECodCont->Text(), "12");
  EXPECT_TRUE(DBENroCont->UserFocus());
  EXPECT_EQ(Field("COD_CONT"), "12");
  EXPECT_EQ(Ws->Messages.size(), 2u);
}

TEST_F(DbControls, EditsThatCannotChangeTheirFieldRefuseTyping) {
  struct Case {
    const char* What;
    std::function<void(DbControls&)> Arrange;
    TDBEdit* DbControls::*Edit;
  };
  const Case cases[] = {
      {"calculated field", [](DbControls&) {}, &DbControls::DBEName},
      {"read-only edit", [](DbControls& t) { t.DBECodCont->SetReadOnly(true); }, &DbControls::DBECodCont},
      {"read-only field", [](DbControls& t) { t.Qry->FieldByName("COD_CONT")->SetReadOnly(true); }, &DbControls::DBECodCont},
      {"no auto edit", [](DbControls& t) { t.Dts->SetAutoEdit(false); }, &DbControls::DBECodCont},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    c.Arrange(*this);
    TDBEdit* edit = this->*c.Edit;
    std::string before = edit->Text();
    EXPECT_TRUE(edit->UserType("5"));
    EXPECT_EQ(edit->Text(), before);
    EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(Ws->Messages.empty());
  }
}

TEST_F(DbControls, RadioGroupPicksWriteTheirValueAndPutBrowseIntoEdit) {
  std::vector<std::string> seen;
  DBRGTipTerc->OnClick = [&](TComponent*) { seen.push_back(Field("TIP_TERC") + IntToStr(DBRGTipTerc->ItemIndex())); };

  // Inserting: the pick writes its value, then OnClick runs and sees it.
  Qry->Append();
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), -1);
  EXPECT_TRUE(DBRGTipTerc->UserSelect(1));
  EXPECT_EQ(Field("TIP_TERC"), "T");
  EXPECT_EQ(seen, (std::vector<std::string>{"T1"}));
  Qry->Cancel();

  // Browsing: the pick puts the dataset into edit first.
  Qry->First();
  EXPECT_TRUE(DBRGTipTerc->UserSelect(1));
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Field("TIP_TERC"), "T");
  Qry->Cancel();
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), 0);

  // Read-only: the group does not react at all.
  seen.clear();
  DBRGTipTerc->SetReadOnly(true);
  EXPECT_TRUE(DBRGTipTerc->UserSelect(1));
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), 0);
  EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
  Qry->Edit();
  EXPECT_TRUE(DBRGTipTerc->UserSelect(1));
  EXPECT_EQ(Field("TIP_TERC"), "E");
  EXPECT_TRUE(seen.empty());

  // A value that no item stands for checks none; without Values the items' texts count.
  Qry->FieldByName("TIP_TERC")->SetAsString("X");
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), -1);
  EXPECT_EQ(DBRGTipTerc->Value(), "X");
  DBRGTipTerc->Values().Clear();
  DBRGTipTerc->Items().SetCommaText("E,X");
  EXPECT_EQ(DBRGTipTerc->ItemIndex(), 1);
}

TEST_F(DbControls, CheckBoxWritesItsValuesAndFollowsTheField) {
  int clicks = 0;
  Chk->OnClick = [&](TComponent*) {
    ++clicks;
    EXPECT_EQ(Field("DIS_FIJA"), Chk->Checked() ? "S" : "N");
  };
  EXPECT_TRUE(Chk->Checked());
  EXPECT_TRUE(Chk->UserToggle());
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Field("DIS_FIJA"), "N");
  EXPECT_TRUE(Chk->UserToggle());
  EXPECT_EQ(Field("DIS_FIJA"), "S");
  EXPECT_EQ(clicks, 2);
  Qry->Post();

  // Several texts may mean checked; the first one is written. Null shows grayed.
  Chk->SetValueChecked("Si;S");
  Qry->Last();
  EXPECT_EQ(Chk->State(), cbGrayed);
  EXPECT_TRUE(Chk->UserToggle());  // grayed goes to checked
  EXPECT_EQ(Field("DIS_FIJA"), "S");  // "Si" cut to the field's width of 1
  EXPECT_TRUE(Chk->Checked());
  Chk->SetReadOnly(true);
  EXPECT_TRUE(Chk->UserToggle());
  EXPECT_TRUE(Chk->Checked());
  EXPECT_EQ(clicks, 3);
}

TEST_F(DbControls, AnEditHiddenWhileTheRecordIsComputedKeepsWhatWasTypedForThePost) {
  // Computing the record hides the contract edit, as a layout that depends on the code does.
  Qry->OnCalcFields = [this](TDataSet* ds) {
    DBENroCont->SetVisible(ds->FieldByName("COD_CONT")->AsInteger() != 99);
    ds->FieldByName("DtfNmbContabiliz")->SetAsString("Cuenta " + ds->FieldByName("COD_CONT")->AsString());
  };
  Qry->Edit();
  ASSERT_TRUE(DBENroCont->UserFocus());
  ASSERT_TRUE(DBENroCont->UserType("Z9"));
  // Written by code while the edit holds the typed text: the exit cannot write now.
  EXPECT_NO_THROW(Qry->FieldByName("COD_CONT")->SetAsInteger(99));
  EXPECT_FALSE(DBENroCont->Visible());
  EXPECT_FALSE(DBENroCont->Focused());
  EXPECT_EQ(DBENroCont->Text(), "Z9");
  EXPECT_EQ(Field("NRO_CONT"), "A1");
  EXPECT_TRUE(Messages().empty());
  Post->UserClick();
  EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Field("NRO_CONT"), "Z9");
  EXPECT_EQ(Field("DtfNmbContabiliz"), "Cuenta 99");

  // Shown again and left, it writes as any edit does.
  Qry->Edit();
  Qry->FieldByName("COD_CONT")->SetAsInteger(10);
  ASSERT_TRUE(DBENroCont->UserFocus());
  ASSERT_TRUE(DBENroCont->UserType("Q1"));
  Qry->FieldByName("COD_CONT")->SetAsInteger(99);
  DBENroCont->SetVisible(true);
  ASSERT_TRUE(DBENroCont->UserFocus());
  EXPECT_EQ(DBENroCont->Text(), "Q1");
  ASSERT_TRUE(DBECodCont->UserFocus());
  EXPECT_EQ(Field("NRO_CONT"), "Q1");
  Qry->Cancel();
}
