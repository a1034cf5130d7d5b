// The lookup dialog run as a user runs it: a lookup button on a screen, the dialog over the
// third parties of a real SQLite fixture, and a handler that plays the person in the dialog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/MemDataSet.h"
#include "field_helpers.h"
#include "fixture_db.h"
#include "lookup/DLLUFORM.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

// Reads the dialog's private copies of the two lists, so a test can compare them with the button's
// own. The references point into the dialog and last no longer than its lists.
struct TCapturaAccess {
  static const TStringList& Variables(const TCaptura& c) { return *c.FVariables; }
  static const TStringList& Destino(const TCaptura& c) { return *c.FDestino; }
};

namespace {

// Company 1's third parties ordered by code: the fixture's own (900100200) and these.
const std::vector<std::vector<Variant>> kTerceros = {
    {1, 50.0, "Nandino", "Sur"},       {1, 100.0, "Ñandú Ltda", "Oeste"}, {1, 200.0, "Núñez Hermanos", Variant::Null()},
    {1, 300.0, "Árbol Verde", "Centro"}, {2, 150.0, "Otra empresa", "Norte"},
};
// The condition and the ordering stand on lines of their own and in lower case: to read the
// structure alone, the dialog has to find the where and put its false condition between the two.
const std::vector<std::string> kSql = {"select cod_terc, nom_terc, ape_terc from gn_terce",
                                       "where cod_empr = 1", "order by cod_terc"};

// Holds a screen with a lookup button and a target record. Click opens the dialog, the modal
// handler runs Play in place of the person, and the dialog's modal result decides what comes back
// to the button. The components made in SetUp belong to Screen; Captura is the dialog's global and
// is deleted separately.
class Lookup : public ::testing::Test {
protected:
  TFixtureDb Db;
  THeadlessWidgetSet* Ws = nullptr;
  std::unique_ptr<TForm> Screen;
  SDCOMConnection* Conn = nullptr;
  TVPField* Btn = nullptr;
  // The target: a record with a code, a name and a name computed from it.
  TMemDataSet* Target = nullptr;
  TFloatField* TargetCod = nullptr;
  TStringField* TargetNom = nullptr;
  TStringField* TargetCalc = nullptr;
  // The tag of the target's name field at each change of its value, which shows the tag as it was
  // during the write and not after.
  std::vector<int> TagsWhileWriting;
  // The command text of every open of the dialog's dataset.
  std::vector<std::string> Opens;
  // What the person does in the dialog, and in the criteria dialog.
  std::function<void()> Play;
  // Left empty, the criteria dialog closes without having been accepted.
  std::function<void(TFrmQbe*)> Criteria;
  // Counts the lookup dialog alone, not the criteria dialog.
  int Shows = 0;

  void SetUp() override {
    auto ws = std::make_unique<THeadlessWidgetSet>();
    // The pointer is taken before the move, which leaves ws empty.
    Ws = ws.get();
    Application->SetWidgetSet(std::move(ws));
    // Without a handler of the application's own, errors go to the default display, which the
    // headless set records in Messages.
    Application->OnException = nullptr;
    RegisterPelmoServer();
    {
      // The inner block ends the transaction and the raw connection before the dialog reads the
      // same database.
      auto raw = Db.OpenRaw();
      TTransaction tx(*raw);
      for (const auto& r : kTerceros) InsertRow(*raw, "GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"}, r);
      tx.Commit();
    }
    Application->CreateForm(Captura);
    // The dialog's own handler is kept and called after the text is recorded, so watching the
    // opens does not change what they do.
    auto bound = Captura->CdsTmp->AfterOpen;
    Captura->CdsTmp->AfterOpen = [this, bound](TDataSet* ds) {
      Opens.push_back(Captura->CdsTmp->CommandText());
      bound(ds);
    };
    // The criteria dialog can open from inside the lookup dialog, so its type is tested first; any
    // other form must be Captura.
    Ws->ModalHandler = [this](TComponent* form) {
      if (auto* qbe = dynamic_cast<TFrmQbe*>(form)) {
        if (Criteria) Criteria(qbe);
        return qbe->ModalResult();
      }
      EXPECT_EQ(form, Captura);
      ++Shows;
      if (Play) Play();
      return Captura->ModalResult();
    };

    Screen = std::make_unique<TForm>(nullptr);
    Screen->SetName("FrmPrueba");
    Conn = new SDCOMConnection(Screen.get());
    Conn->SetServerGUID(kFixtureGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin(Db.Login());
    Target = new TMemDataSet(Screen.get());
    TargetCod = AddField<TFloatField>(Screen.get(), Target, "COD_TERC");
    TargetNom = AddField<TStringField>(Screen.get(), Target, "NOM_TERC", 40);
    // A calculated field shows whether a value written by the lookup also reaches what the target
    // computes from it.
    TargetCalc = AddField<TStringField>(Screen.get(), Target, "DtfNombre", 50, TFieldKind::fkCalculated);
    Target->OnCalcFields = [](TDataSet* ds) {
      ds->FieldByName("DtfNombre")->SetAsString("Tercero " + ds->FieldByName("NOM_TERC")->AsString());
    };
    // A tag other than zero lets a test tell a tag put back from one merely cleared.
    TargetNom->SetTag(7);
    TargetNom->OnChange = [this](TField* f) { TagsWhileWriting.push_back(f->Tag()); };
    Target->Open();

    Btn = new TVPField(Screen.get());
    Btn->SetName("VPFTerceros");
    Btn->SetConexion(Conn);
    Btn->SetDataSet(Target);
    Btn->SetTitulo("Terceros");
    for (const auto& l : kSql) Btn->SQL().Add(l);
    // Line n of Variables names the column that goes to the field on line n of Destino. The stray
    // blanks and the lower case are there for the dialog to normalise.
    Btn->SetVariables(TStringList{" cod_terc ", "NOM_TERC"});
    Btn->SetDestino(TStringList{"cod_terc", " nom_terc "});
    Btn->SetTitulos(TStringList{"Código", "Nombre", "Apellido"});
  }

  void TearDown() override {
    // The dialog goes before the screen, and the two globals that point to the button and its
    // titles are cleared before Screen.reset() frees them.
    delete Captura;
    Captura = nullptr;
    gVPField = nullptr;
    gSlTitulos = nullptr;
    Ws->ModalHandler = nullptr;
    Screen.reset();
  }

  // The button's click handler: an error reaches the application's default display.
  bool Click() {
    // The result is false when opening the lookup ends in an error. An error inside the dialog is
    // shown there, and the click can still give true.
    return Application->Dispatch([this] { AbrirCaptura(Btn); });
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : Ws->Messages) out.push_back(m.Text);
    return out;
  }
  static std::vector<std::string> Lines(const TStringList& l) { return l.Items(); }
  // Reads the row the dialog's cursor is on, which is where a search has landed.
  std::string Current(const char* field) const { return Captura->CdsTmp->FieldByName(field)->AsString(); }
  // Types into the incremental search as a person does, key by key.
  void Type(const std::string& text) { ASSERT_TRUE(Captura->edtBusqueda->UserType(text)); }
};

TEST_F(Lookup, AcceptingInInsertStateWritesTheTargetWithItsTagRaisedAndHandsTheValuesBack) {
  // The target takes the values because it is already in insert; the browse test shows that the
  // lookup does not start an edit by itself.
  Target->Insert();
  // The trailing blank must not keep the column from being found.
  Btn->SetLookUpField("NOM_TERC ");
  Play = [this] {
    // Prepared, then opened with all rows.
    EXPECT_EQ(Captura->Caption(), "Terceros");
    EXPECT_TRUE(Captura->Showing());
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 5);
    EXPECT_TRUE(Captura->BitBtnAceptar->Enabled());
    EXPECT_FALSE(Captura->VSDBQbe1->Flat());
    EXPECT_EQ(Captura->LblVersion->Caption(),
              "Versión " + FormatDateTime("yy", Date()) + ".0 " + FormatDateTime("yyyy", Date()));
    EXPECT_EQ(Lines(Captura->CmbCampos->Items()), (std::vector<std::string>{"Código", "Nombre", "Apellido"}));
    // The choice shows the titles but carries the column names in capitals, although the query has
    // them in lower case.
    EXPECT_EQ(Lines(Captura->CmbCampos->Codigos()), (std::vector<std::string>{"COD_TERC", "NOM_TERC", "APE_TERC"}));
    EXPECT_EQ(Captura->CmbCampos->ItemIndex(), 0);
    EXPECT_EQ(Captura->DBGrid1->Columns()[1].Title(), "Nombre");
    EXPECT_TRUE(Captura->DBGrid1->Enabled());
    ASSERT_TRUE(Captura->CmbCampos->UserSelect(1));
    // Lands on "Ñandú Ltda" and not on "Nandino": the search takes ñ and Ñ as equal but keeps them
    // apart from n.
    Type("ñ");
    EXPECT_EQ(Current("NOM_TERC"), "Ñandú Ltda");
    // Enter presses the accept button wherever the focus is.
    ASSERT_TRUE(Captura->UserKeyPress(U'\r'));
  };
  ASSERT_TRUE(Click());

  EXPECT_EQ(Shows, 1);
  EXPECT_TRUE(Ws->Messages.empty()) << Texts()[0];
  // Values are handed back as text, so the code 100.0 comes as "100".
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"100", "Ñandú Ltda"}));
  EXPECT_EQ(Target->State(), TDataSetState::dsInsert);
  EXPECT_EQ(TargetCod->AsFloat(), 100.0);
  EXPECT_EQ(TargetNom->AsString(), "Ñandú Ltda");
  EXPECT_EQ(TargetCalc->AsString(), "Tercero Ñandú Ltda");
  // One entry means one write. The tag was raised from 7 to 1007 while it happened, so an OnChange
  // handler can tell the lookup's write from typing.
  EXPECT_EQ(TagsWhileWriting, std::vector<int>{1007});
  EXPECT_EQ(TargetNom->Tag(), 7);
  EXPECT_EQ(Btn->ValorLookUp(), "Ñandú Ltda");
  // The copies were normalised; the button's own lists are as the screen set them.
  EXPECT_EQ(Lines(TCapturaAccess::Variables(*Captura)), (std::vector<std::string>{"COD_TERC", "NOM_TERC"}));
  EXPECT_EQ(Lines(TCapturaAccess::Destino(*Captura)), (std::vector<std::string>{"COD_TERC", "NOM_TERC"}));
  EXPECT_EQ(Btn->Variables()[0], " cod_terc ");
  EXPECT_EQ(gVPField, Btn);
  EXPECT_EQ(gSlTitulos, &Btn->Titulos());
  EXPECT_FALSE(Captura->CdsTmp->Active());
  // The structure first (the where in lower case counts), then every row.
  EXPECT_EQ(Opens, (std::vector<std::string>{
                       CommandText({"select cod_terc, nom_terc, ape_terc from gn_terce",
                                    "where cod_empr = 1 AND 1=0 order by cod_terc"}),
                       CommandText(kSql)}));
  // Stays at 1 after a run that got past the structure open; a run refused there leaves it at 0.
  EXPECT_EQ(Captura->VSDBQbe1->Tag(), 1);
}

TEST_F(Lookup, AcceptingInBrowseStateOnlyHandsTheValuesBack) {
  // A posted record puts the target in browse state with values that a wrong write would visibly
  // replace.
  Target->Append();
  TargetCod->SetAsFloat(1);
  TargetNom->SetAsString("Antes");
  Target->Post();
  TagsWhileWriting.clear();
  Btn->SetLookUpField("NOM_TERC");
  // A marker text: in browse state the lookup value must not be handed back either.
  Btn->SetValorLookUp("sin tocar");
  Btn->SetTag(0);
  Play = [this] {
    // Row 4 is code 300, as the rows run 50, 100, 200, 300, 900100200.
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(4));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"300", "Árbol Verde"}));
  EXPECT_EQ(Target->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(TargetNom->AsString(), "Antes");
  EXPECT_TRUE(TagsWhileWriting.empty());
  EXPECT_EQ(Btn->ValorLookUp(), "sin tocar");

  // Without a target the values go to Valores only, whatever Destino says.
  Btn->SetDataSet(nullptr);
  // With a target, an empty Destino would be reported as a missing line; without one it is not
  // looked at.
  Btn->SetDestino(TStringList{});
  Play = [this] {
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(2));
    ASSERT_TRUE(Captura->BitBtnAceptar->UserClick());
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"100", "Ñandú Ltda"}));
  EXPECT_TRUE(Ws->Messages.empty());
}

TEST_F(Lookup, CriteriaFirstWhenTheButtonsTagIsSetAndTheirValuesNeverBecomeSql) {
  Btn->SetTag(1);
  // Put there beforehand to show that a cancelled lookup neither clears nor adds to the values.
  Btn->Valores().Add("previo");
  Criteria = [](TFrmQbe* qbe) {
    // Upper-cased on both sides, a prefix by default.
    ASSERT_TRUE(dynamic_cast<TEdit*>(qbe->FindComponent("EdtNOM_TERC"))->UserType("n"));
    ASSERT_TRUE(qbe->BtnAceptar->UserClick());
  };
  Play = [this] {
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 2);  // Nandino, Núñez Hermanos
    EXPECT_EQ(Current("NOM_TERC"), "Nandino");
    // Esc cancels: nothing is taken.
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"previo"});
  EXPECT_EQ(TargetCod->IsNull(), true);
  ASSERT_EQ(Opens.size(), 2u);
  // The typed text travels as the parameter :QBE1 and only the column name is part of the query.
  EXPECT_NE(Opens[1].find("UPPER(nom_terc) LIKE UPPER(:QBE1)"), std::string::npos) << Opens[1];

  // A value with a quote stays a value: no rows, no error.
  Criteria = [](TFrmQbe* qbe) {
    auto* edt = dynamic_cast<TEdit*>(qbe->FindComponent("EdtNOM_TERC"));
    // Typing adds to the text already in the box, so the box is emptied first.
    edt->SetText("");
    // Pasted into the query, this text would end the literal and make the condition true for every
    // row, or break the syntax. Bound, it is a name that nobody has.
    ASSERT_TRUE(edt->UserType("x' OR 1=1 --"));
    ASSERT_TRUE(qbe->BtnAceptar->UserClick());
  };
  Play = [this] {
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 0);
    EXPECT_FALSE(Captura->BitBtnAceptar->Enabled());
    ASSERT_TRUE(Captura->BitBtn2->UserClick());
  };
  ASSERT_TRUE(Click());
  EXPECT_TRUE(Ws->Messages.empty()) << Texts()[0];
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"previo"});

  // The criteria dialog cancelled: the list stays empty, and so does the choice.
  Criteria = nullptr;
  Play = [this] {
    // Without accepted criteria the dialog keeps the result of its structure open, whose condition
    // 1=0 lets no row through.
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 0);
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"previo"});
}

TEST_F(Lookup, SearchesMoveOverTheFetchedRowsAndRefuseWhatDoesNotConvertSilently) {
  Play = [this] {
    // Compared again at the end: the searches must work on the rows already fetched and cause no
    // new open.
    const size_t opens = Opens.size();
    auto* cds = Captura->CdsTmp;
    // A text column: case-insensitive prefix, accented capitals included.
    ASSERT_TRUE(Captura->CmbCampos->UserSelect(1));
    struct Step {
      const char* Typed;
      const char* Name;  // where the search lands
    };
    // The order matters. "zz" finds nothing and stays where the step before it landed, on "Árbol
    // Verde". "nú" passes through "Nandino" after its first key and moves on with the second.
    const Step steps[] = {{"n", "Nandino"}, {"ñ", "Ñandú Ltda"}, {"nú", "Núñez Hermanos"}, {"NÚÑ", "Núñez Hermanos"},
                          {"á", "Árbol Verde"}, {"árbol v", "Árbol Verde"}, {"zz", "Árbol Verde"}};
    for (const Step& s : steps) {
      Captura->edtBusqueda->SetText("");
      Type(s.Typed);
      EXPECT_EQ(Current("NOM_TERC"), s.Name) << s.Typed;
    }
    // Choosing a column empties both texts.
    Captura->edtValor->SetText("algo");
    ASSERT_TRUE(Captura->CmbCampos->UserSelect(0));
    EXPECT_EQ(Captura->edtBusqueda->Text(), "");
    EXPECT_EQ(Captura->edtValor->Text(), "");

    // A number column: equality; a letter is refused, the text before it comes back.
    Type("10");  // no code is 10: numbers take no prefix (100 is not found)
    // Still the row where the "zz" step left the cursor.
    EXPECT_EQ(Current("NOM_TERC"), "Árbol Verde");
    Captura->edtBusqueda->SetText("");
    Type("100");
    EXPECT_EQ(Current("NOM_TERC"), "Ñandú Ltda");
    Captura->edtValor->SetText("lo que había");
    // Makes "100a", which is no number: the last good text comes back, the value box is emptied
    // and the cursor stays.
    Type("a");
    EXPECT_EQ(Captura->edtBusqueda->Text(), "100");
    EXPECT_EQ(Captura->edtValor->Text(), "");
    EXPECT_EQ(Current("NOM_TERC"), "Ñandú Ltda");
    EXPECT_EQ(gStBusquedaAnt, "100");

    // The search by value: the whole value at once.
    Captura->edtValor->SetText("900100200");
    // The button copies the value into the search box in one go, so no partial number is searched
    // on the way. gStBusquedaAnt keeps "100", as only typing updates it.
    ASSERT_TRUE(Captura->SpeedButton1->UserClick());
    EXPECT_EQ(Captura->edtBusqueda->Text(), "900100200");
    EXPECT_EQ(Current("NOM_TERC"), "Proveedora Andina");
    EXPECT_EQ(gStBusquedaAnt, "100");
    Captura->edtValor->SetText("9x");
    // "9x" does not convert, so the search box keeps the earlier value and only the value box is
    // emptied.
    ASSERT_TRUE(Captura->SpeedButton1->UserClick());
    EXPECT_EQ(Captura->edtBusqueda->Text(), "900100200");
    EXPECT_EQ(Captura->edtValor->Text(), "");
    EXPECT_EQ(Current("NOM_TERC"), "Proveedora Andina");

    // A null in the current row gives no type to convert to: nothing moves, nothing returns.
    ASSERT_TRUE(Captura->CmbCampos->UserSelect(2));
    // Row 3 is the one without a surname. "su" would fit "Sur" in row 1, so a record number of 3
    // afterwards proves that no search took place.
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(3));
    ASSERT_EQ(Current("NOM_TERC"), "Núñez Hermanos");
    Type("su");
    EXPECT_EQ(Captura->edtBusqueda->Text(), "su");
    EXPECT_EQ(cds->RecNo(), 3);
    // With no column chosen nothing happens either.
    Captura->CmbCampos->SetItemIndex(-1);
    ASSERT_TRUE(Captura->DBGrid1->UserSelectRow(1));
    Type("x");
    EXPECT_EQ(cds->RecNo(), 1);

    EXPECT_EQ(Opens.size(), opens);  // nothing went to the server
    EXPECT_TRUE(Ws->Messages.empty());
    ASSERT_TRUE(Captura->BitBtn2->UserClick());
  };
  ASSERT_TRUE(Click());
  EXPECT_TRUE(Btn->Valores().Count() == 0);
}

TEST_F(Lookup, DoubleClickTakesTheRowAndClosesUnlessTheTakingFails) {
  // The target stays in insert through both runs, so the second one writes into the same record.
  Target->Insert();
  Play = [this] {
    ASSERT_TRUE(Captura->DBGrid1->UserDblClickRow(3));
    // Any result but mrNone closes the dialog; the double click sets it only after the row was
    // taken.
    EXPECT_NE(Captura->ModalResult(), mrNone);
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"200", "Núñez Hermanos"}));
  EXPECT_EQ(TargetNom->AsString(), "Núñez Hermanos");

  // A target field that does not exist: the error shows and the dialog stays open.
  Btn->SetDestino(TStringList{"COD_TERC", "NO_EXISTE"});
  Play = [this] {
    // The click gives false because the missing field raised an error, and that error comes before
    // the dialog is told to close.
    ASSERT_FALSE(Captura->DBGrid1->UserDblClickRow(1));
    EXPECT_EQ(Captura->ModalResult(), mrNone);
    ASSERT_EQ(Ws->Messages.size(), 1u);
    EXPECT_NE(Ws->Messages[0].Text.find("NO_EXISTE"), std::string::npos) << Ws->Messages[0].Text;
    EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtError);
    // The dialog is still open after the failure, so the person has to cancel it.
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  // What was taken before the failure is handed back, as after a stop.
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"50", "Nandino"}));
  EXPECT_EQ(TargetCod->AsFloat(), 50.0);
}

TEST_F(Lookup, AValueTheTargetCannotTakeEndsTheAcceptWithItsErrorAndTheTagBack) {
  Target->Insert();
  TargetCod->SetTag(3);
  // The first pair fits and is written. The second sends the text "Sur" to the numeric COD_TERC,
  // which cannot convert it.
  Btn->SetVariables(TStringList{"NOM_TERC", "APE_TERC"});
  Btn->SetDestino(TStringList{"NOM_TERC", "COD_TERC"});
  // Unlike a double click, the accept button closes the dialog even when its handler fails, so
  // Play needs no cancel.
  Play = [this] { ASSERT_FALSE(Captura->BitBtnAceptar->UserClick()); };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Shows, 1);  // closed as accepted after the error
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtError);
  EXPECT_EQ(TargetNom->AsString(), "Nandino");
  EXPECT_TRUE(TargetCod->IsNull());
  // The raised tag is put back to 3 although the write ended in an error.
  EXPECT_EQ(TargetCod->Tag(), 3);
  // "Sur" is in the list though the target refused it: the values are collected before they are
  // written.
  EXPECT_EQ(Lines(Btn->Valores()), (std::vector<std::string>{"Nandino", "Sur"}));
}

TEST_F(Lookup, EachFailureOfTheRequestShowsItsMessage) {
  // One faulty set-up of the button and its outcome: Messages in the order shown, all of one Kind,
  // then the values handed back and what reached the target.
  struct Case {
    const char* What;
    std::vector<std::string> Variables, Destino, Titulos;
    std::string LookUpField;
    bool Insert;
    std::vector<std::string> Messages;
    TMsgDlgType Kind;
    std::vector<std::string> Valores;  // handed back
    std::string Written;               // the target's NOM_TERC afterwards
  };
  const char* kTitulos = "[Error en TITULOS][Falta definicion de titulos]";
  // Where the values stop shows when each check is made. A bad line in Variables stops before its
  // value is read, so only "50" comes back; a bad line in Destino is noticed after the reading, so
  // "Nandino" is there too. Line numbers in the messages count from one. An empty Titulos is not
  // an error, but two titles for three columns are reported at both opens, and the taking still
  // goes on.
  const Case cases[] = {
      {"titles short of the columns", {"NOM_TERC"}, {"NOM_TERC"}, {"Código", "Nombre"}, "", true,
       {kTitulos, kTitulos}, TMsgDlgType::mtCustom, {"Nandino"}, "Nandino"},
      {"empty Variables line", {"COD_TERC", " ", "NOM_TERC"}, {"COD_TERC", "NOM_TERC", "NOM_TERC"}, {}, "", true,
       {"[Error en VARIABLES][Linea (2) vacia ]"}, TMsgDlgType::mtCustom, {"50"}, ""},
      {"Variables names no column", {"COD_TERC", "nom_x"}, {"COD_TERC", "NOM_TERC"}, {}, "", false,
       {"[Error en VARIABLES][no existe variable <NOM_X> en Query ]"}, TMsgDlgType::mtCustom, {"50"}, ""},
      {"Destino line missing", {"COD_TERC", "NOM_TERC"}, {"COD_TERC"}, {}, "", true,
       {"[Error en DESTINO][Linea (2) vacia ]"}, TMsgDlgType::mtCustom, {"50", "Nandino"}, ""},
      {"Destino line empty", {"NOM_TERC"}, {"  "}, {}, "", true, {"[Error en DESTINO][Linea (1) vacia ]"},
       TMsgDlgType::mtCustom, {"Nandino"}, ""},
      {"LookUpField names no column", {"NOM_TERC"}, {"NOM_TERC"}, {}, " NOM_X", true,
       {" Error de parametrización de componente [VPFTerceros] campo LookUpField [ NOM_X] no encontrado en query de "
        "consulta "},
       TMsgDlgType::mtError, {"Nandino"}, "Nandino"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Ws->Messages.clear();
    // A case in insert leaves its record pending; cancelling it keeps its values out of the next
    // case.
    if (Target->State() != TDataSetState::dsBrowse) Target->Cancel();
    if (c.Insert) Target->Insert();
    Btn->Variables().Clear();
    for (const auto& v : c.Variables) Btn->Variables().Add(v);
    Btn->Destino().Clear();
    for (const auto& d : c.Destino) Btn->Destino().Add(d);
    Btn->Titulos().Clear();
    for (const auto& t : c.Titulos) Btn->Titulos().Add(t);
    Btn->SetLookUpField(c.LookUpField);
    Btn->Valores().Clear();
    Play = [this] { ASSERT_TRUE(Captura->BitBtnAceptar->UserClick()); };
    // These faults are shown as messages and not thrown, so the click still counts as successful.
    ASSERT_TRUE(Click());
    EXPECT_EQ(Texts(), c.Messages);
    for (const auto& m : Ws->Messages) {
      EXPECT_EQ(m.Kind, c.Kind);
      EXPECT_EQ(m.Buttons, static_cast<TMsgDlgButtons>(mbOK));
    }
    EXPECT_EQ(Lines(Btn->Valores()), c.Valores);
    // In browse state there is no pending record to read, so such a case expects an empty text.
    EXPECT_EQ(Target->State() == TDataSetState::dsBrowse ? std::string() : TargetNom->AsString(), c.Written);
  }
  // One show for each case: none of these faults keeps the dialog from opening.
  EXPECT_EQ(Shows, 6);
}

TEST_F(Lookup, TitlesShortOfTheColumnsLeaveFieldNamesInTheGridAndTheChoice) {
  Btn->SetTitulos(TStringList{"Código", "Nombre"});
  Play = [this] {
    // The choice falls back column by column: the two titles are used and only the third entry
    // shows its field name. The grid below takes no titles at all when they are short.
    EXPECT_EQ(Lines(Captura->CmbCampos->Items()), (std::vector<std::string>{"Código", "Nombre", "APE_TERC"}));
    EXPECT_EQ(Captura->DBGrid1->Columns()[0].Title(), "COD_TERC");
    EXPECT_EQ(Captura->DBGrid1->Columns()[1].Title(), "NOM_TERC");
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Ws->Messages.size(), 2u);  // the structure open and the open with all rows
}

TEST_F(Lookup, AnEmptyListTakesNothingAndKeepsThePreviousValues) {
  // Company 3 has no third parties, so the query is valid and simply returns nothing.
  Btn->SQL().SetText("select cod_terc, nom_terc, ape_terc from gn_terce\nwhere cod_empr = 3");
  Btn->Valores().Add("de antes");
  Play = [this] {
    EXPECT_EQ(Captura->CdsTmp->RecordCount(), 0);
    EXPECT_FALSE(Captura->BitBtnAceptar->Enabled());
    // The double click raises no error on an empty list, but it must not close the dialog.
    ASSERT_TRUE(Captura->DBGrid1->UserDblClick());
    EXPECT_EQ(Captura->ModalResult(), mrNone);
    // Enter presses no disabled button; Esc closes.
    Captura->UserKeyPress(U'\r');
    EXPECT_EQ(Captura->ModalResult(), mrNone);
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"de antes"});

  // Accepting with no Variables takes nothing either.
  Btn->SQL().SetText(kSql[0] + "\n" + kSql[1]);
  // With no pairs to walk, accepting closes the dialog and leaves the earlier values, as the
  // values are replaced only when something is taken.
  Btn->Variables().Clear();
  Play = [this] { ASSERT_TRUE(Captura->BitBtnAceptar->UserClick()); };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"de antes"});
}

TEST_F(Lookup, TheServerRefusingTheStructureOpenEndsTheRunBeforeTheDialogShows) {
  // With no query, the structure open sends just its own false condition, which the server cannot
  // run.
  Btn->SQL().Clear();
  Btn->Valores().Add("de antes");
  EXPECT_FALSE(Click());
  EXPECT_EQ(Shows, 0);
  EXPECT_FALSE(Captura->Visible());
  EXPECT_EQ(Captura->VSDBQbe1->Tag(), 0);
  // Nothing is recorded because AfterOpen does not run for an open that failed.
  EXPECT_EQ(Opens.size(), 0u);
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtError);
  // The server's own refusal of " WHERE 1=0" as the whole text.
  EXPECT_NE(Ws->Messages[0].Text.find("DtsPTemporal: error de la base de datos"), std::string::npos)
      << Ws->Messages[0].Text;
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"de antes"});

  // The dialog is fine for the next lookup.
  Btn->SetSQL(TStringList(std::initializer_list<std::string>{kSql[0], kSql[1]}));
  Play = [this] { ASSERT_TRUE(Captura->BitBtnAceptar->UserClick()); };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Shows, 1);
  EXPECT_EQ(Btn->Valores().Count(), 2);
}

TEST_F(Lookup, AnErrorWhileShowingIsDisplayedAndTheDialogOpensAllTheSame) {
  // The server refuses the open with every row, after the structure open went through.
  int opens = 0;
  // The first open, for the structure, passes; the second, for the rows, throws before anything is
  // asked of the server.
  Captura->CdsTmp->BeforeOpen = [&opens](TDataSet*) {
    if (++opens == 2) throw EDatabaseError("El servidor no responde");
  };
  Btn->Valores().Add("de antes");
  Play = [this] {
    // The message is already there when Play starts, so the error came while showing and did not
    // stop the dialog.
    ASSERT_EQ(Texts(), std::vector<std::string>{"El servidor no responde"});
    EXPECT_FALSE(Captura->CdsTmp->Active());
    EXPECT_EQ(Captura->CmbCampos->Items().Count(), 0);  // the rest of the show was skipped
    EXPECT_TRUE(Captura->DBGrid1->UserDblClick());      // nothing to take
    EXPECT_EQ(Captura->ModalResult(), mrNone);
    ASSERT_TRUE(Captura->UserKeyPress(27));
  };
  ASSERT_TRUE(Click());
  EXPECT_EQ(Shows, 1);
  EXPECT_EQ(Lines(Btn->Valores()), std::vector<std::string>{"de antes"});
  // The handler refers to the local counter, so it is removed before the counter goes out of
  // scope.
  Captura->CdsTmp->BeforeOpen = nullptr;
}

TEST_F(Lookup, ABlankShortDateFormatBecomesDayMonthYearForTheWholeProcess) {
  // The format is shared by the whole process, so it is saved here and put back at the end for the
  // other tests.
  const std::string saved = FormatSettings.ShortDateFormat;
  // A blank format is replaced; one that has been set must come through unchanged.
  for (const std::string& format : {std::string("  "), std::string("yyyy-mm-dd")}) {
    FormatSettings.ShortDateFormat = format;
    Play = [this] { ASSERT_TRUE(Captura->UserKeyPress(27)); };
    ASSERT_TRUE(Click());
    const std::string expected = format == "  " ? "dd/MM/yyyy" : format;
    EXPECT_EQ(FormatSettings.ShortDateFormat, expected);
    EXPECT_EQ(Captura->VSDBQbe1->FormatoFecha(), expected);
    EXPECT_TRUE(Captura->VSDBQbe1->UsarFormatoFecha());
  }
  // The format made reads and writes dates as the host's would.
  FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  // Day 9 and month 3 differ, so swapping them would show, and both need the leading zero.
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 9)), "09/03/2024");
  EXPECT_EQ(StrToDate("09/03/2024"), EncodeDate(2024, 3, 9));
  FormatSettings.ShortDateFormat = saved;
}

TEST_F(Lookup, TheDialogsResourceHasItsSettingsAndTabOrder) {
  TCaptura* c = Captura;
  EXPECT_EQ(c->ClientWidth(), 721);
  EXPECT_EQ(c->ClientHeight(), 409);
  EXPECT_EQ(c->BorderStyle(), bsDialog);
  EXPECT_EQ(c->BorderIcons(), 0);
  EXPECT_EQ(c->Position(), poScreenCenter);
  EXPECT_EQ(c->Font().Name(), "MS Sans Serif");
  EXPECT_EQ(c->Font().Height(), -11);
  EXPECT_EQ(c->CdsTmp->ProviderName(), "DtsPTemporal");
  // The dataset has no fixed fields; its columns come from the query of the button that opens the
  // dialog.
  EXPECT_EQ(c->CdsTmp->FieldCount(), 0);
  EXPECT_EQ(c->Datos1->DataSet(), c->CdsTmp);
  EXPECT_EQ(c->DBGrid1->DataSource(), c->Datos1);
  EXPECT_FALSE(c->DBGrid1->Options() & dgEditing);
  EXPECT_FALSE(c->DBGrid1->DefaultDrawing());
  EXPECT_EQ(c->DBGrid1->ColorFilaB(), clInfoBk);
  EXPECT_EQ(c->DBGrid1->Width(), 546);
  EXPECT_EQ(c->DBGrid1->Height(), 327);
  EXPECT_EQ(c->BitBtnAceptar->ModalResult(), mrOk);
  // This makes Enter press the accept button from any control, and Cancel on BitBtn2 does the same
  // for Esc; the key presses in the other tests rely on both.
  EXPECT_TRUE(c->BitBtnAceptar->Default());
  EXPECT_EQ(c->BitBtn2->ModalResult(), mrCancel);
  EXPECT_TRUE(c->BitBtn2->Cancel());
  EXPECT_EQ(c->BitBtn3->Caption(), "Ayuda");
  EXPECT_EQ(c->VSDBQbe1->Caption(), "Query     ");
  EXPECT_EQ(c->VSDBQbe1->Hint(), "Query By Example");
  EXPECT_FALSE(c->VSDBQbe1->PermiteFiltro());
  EXPECT_TRUE(c->VSDBQbe1->Refrescar());
  EXPECT_TRUE(c->VSDBQbe1->SQLUpperCase());
  // This is the setting as stored; the first test finds the button no longer flat once the dialog
  // shows.
  EXPECT_TRUE(c->VSDBQbe1->Flat());
  EXPECT_EQ(c->Label4->Caption(), "Busqueda Incremental");
  EXPECT_EQ(c->LblVersion->Font().Color(), clNavy);
  std::vector<TWinControl*> order;
  c->GetTabOrderList(order);
  std::vector<std::string> names;
  // Only controls placed directly on the dialog or on Panel2 are compared, so the inner parts of
  // compound controls do not enter the list. Panel2 comes before the buttons it holds.
  for (TWinControl* w : order)
    if (w->Parent() == c || w->Parent() == c->Panel2) names.push_back(w->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Panel2", "BitBtnAceptar", "BitBtn2", "BitBtn3", "sistemas", "CmbCampos",
                                             "edtBusqueda", "edtValor", "VNavegador1", "DBGrid1"}));
}

}  // namespace
