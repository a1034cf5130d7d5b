// The maker's components over client datasets on a real SQLite file, played on the headless
// widget set: query by example, grid, navigator, information links, date and notes buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VInfoAyuda.h"
#include "components/VNavegador.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "components/VsFecha.h"
#include "vcl/ComCtrls.h"
#include "db/DBCtrls.h"
#include "fixture_db.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

// AddTerceros pairs these names with the values of a row by position, so a row reads company,
// code, name, surname, as in {1, 555.0, "O'Brien", "Smith"}.
const std::vector<std::string> kTerceCols = {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"};
// The third party list of the lookup buttons, with the company appended.
const std::vector<std::string> kTerceros = {"select cod_terc, nom_terc, ape_terc from gn_terce", "where cod_empr = 1"};

// Each test gets a new fixture object, so rows added or notes written through Db by one test are
// not there for the next. The components made by the helpers are owned by Form, and the raw
// pointers the helpers return stay valid until TearDown or an explicit delete.
class Components : public ::testing::Test {
protected:
  TFixtureDb Db;
  // Not owned: the application takes the widget set in SetUp. Tests use it to play the user,
  // through ModalHandler and MessageHandler, and to read the messages shown.
  THeadlessWidgetSet* Ws = nullptr;
  std::unique_ptr<TForm> Form;
  SDCOMConnection* Conn = nullptr;

  void SetUp() override {
    auto ws = std::make_unique<THeadlessWidgetSet>();
    // The pointer is taken before the move, because the unique_ptr is empty once SetWidgetSet has
    // received it.
    Ws = ws.get();
    Application->SetWidgetSet(std::move(ws));
    // The application object is shared by the tests of the process, so a handler left by an
    // earlier one must not take this test's errors.
    Application->OnException = nullptr;
    RegisterPelmoServer();
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName("FrmPrueba");
    Form->SetBounds(0, 0, 800, 600);
    Conn = new SDCOMConnection(Form.get());
    // GUID, server name and login are all given before a dataset uses the connection. The login is
    // the one Db supplies for this test's own database file.
    Conn->SetServerGUID(kFixtureGuid);
    Conn->SetServerName(kPelmoServerName);
    Conn->SetLogin(Db.Login());
  }
  void TearDown() override {
    // The form goes first, and with it the datasets and the connection it owns, while the database
    // they use still exists.
    Form.reset();
    // The launcher is a global, and the information link test gives it a lambda that refers to its
    // own local variables. Left in place, it would point at a finished stack frame.
    AbrirProgramaRelacionado = nullptr;
  }

  // Returns a dataset that is still closed, so the caller can attach a data source, fields or
  // events before opening it. The text goes in line by line, as a program would fill SQL.
  SClientDataSet* Dataset(const std::vector<std::string>& lines, const std::string& provider = "DtsPTemporal") {
    auto* ds = new SClientDataSet(Form.get());
    ds->SetProviderName(provider);
    ds->SetRemoteServer(Conn);
    for (const auto& l : lines) ds->SQL().Add(l);
    return ds;
  }
  // A navigator over the dataset, on the shown form.
  TVNavegador* Navegador(SClientDataSet* ds) {
    // The data source already holds the dataset when the navigator receives it. Nothing here opens
    // the dataset, so the caller starts with a closed one.
    auto* src = new TDataSource(Form.get());
    src->SetDataSet(ds);
    auto* nav = Place<TVNavegador>("VNvgdrFrm");
    nav->SetDataSource(src);
    Form->Show();
    return nav;
  }
  // Writes through a connection of its own, outside the components under test. The commit has to
  // come before the dataset opens, or the components' connection would not see the rows.
  void AddTerceros(const std::vector<std::vector<Variant>>& rows) {
    auto raw = Db.OpenRaw();
    TTransaction tx(*raw);
    for (const auto& r : rows) InsertRow(*raw, "GN_TERCE", kTerceCols, r);
    tx.Commit();
  }
  // Counts the rows the query returns, so callers pass SELECT *. With SELECT COUNT(*) the answer
  // would be 1 whatever the table holds.
  int CountRows(const std::string& sql) {
    return static_cast<int>(Db.OpenRaw()->Query(sql).Rows.size());
  }
  // The form is both owner, which frees the control, and parent, which shows it. The pointer
  // returned must not be kept beyond the form.
  template <class T>
  T* Place(const std::string& name) {
    auto* c = new T(Form.get());
    c->SetName(name);
    c->SetParent(Form.get());
    return c;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& m : Ws->Messages) out.push_back(m.Text);
    return out;
  }
  // The values of one column over every row, in order.
  static std::vector<std::string> Column(TDataSet* ds, const std::string& field) {
    std::vector<std::string> out;
    // Walks the dataset itself, so afterwards it stands at the end. A test that goes on to use the
    // current record has to move back first. Numbers are compared as text, for example "777".
    for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName(field)->AsString());
    return out;
  }
};

// Moves one character past each match, so overlapping matches count too: "aa" occurs twice in
// "aaa". An empty word would be found at each position and once more at the end, so callers leave
// it out.
size_t Occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

// ---- query by example: Vquery ------------------------------------------------------------

TEST_F(Components, VqueryExtendsTheDatasetsOwnTextOnceWhateverWasAskedBefore) {
  // The second row belongs to company 2. Without it the filtered and unfiltered queries would give
  // the same count, and losing the company condition would go unnoticed.
  AddTerceros({{1, 555.0, "Ferretería Central", "Ltda"}, {2, 777.0, "Otra empresa", Variant::Null()}});
  const int all = CountRows("SELECT * FROM GN_TERCE");
  const int company1 = CountRows("SELECT * FROM GN_TERCE WHERE COD_EMPR = 1");
  ASSERT_GT(all, company1);

  struct Case {
    std::vector<std::string> Lines;
    std::string Condition;
    int Rows;
  };
  // The condition starts with WHERE when the text has none of its own and with AND when it has
  // one, and it brings its own leading space. An empty condition must give back all the rows of
  // the base text.
  const std::vector<Case> cases = {
      {{"select cod_terc, nom_terc, ape_terc from gn_terce"}, " WHERE 1=0", 0},
      {{"select cod_terc, nom_terc, ape_terc from gn_terce"}, "", all},
      {{"select cod_terc, nom_terc, ape_terc from gn_terce"}, " WHERE cod_terc = 555", 1},
      {kTerceros, " AND 1=0", 0},
      {kTerceros, "", company1},
      {kTerceros, " AND nom_terc LIKE 'Ferr%'", 1},
      // The condition goes before the ordering of the main query.
      {{"select cod_terc, nom_terc from gn_terce", "where cod_empr = 1", "order by nom_terc"}, " AND 1=0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines.back() + " +" + c.Condition);
    SClientDataSet* ds = Dataset(c.Lines);
    // Taken before the button touches the dataset, to be compared with the text left after an
    // empty query.
    const std::string original = ds->CommandText();
    auto* qbe = new TVSDBQbe(Form.get());
    qbe->SetDataset(ds);
    qbe->Inicializar(false);
    // Inicializar(false) leaves the dataset closed; it is Vquery that opens it below.
    EXPECT_FALSE(ds->Active());
    // Asked three times: the condition appears once, on the dataset's own text.
    for (int round = 0; round < 3; ++round) qbe->Vquery(c.Condition);
    EXPECT_TRUE(ds->Active());
    // The case with the ordering selects two columns, the others three.
    EXPECT_EQ(ds->FieldCount(), c.Lines[0].find("ape_terc") != std::string::npos ? 3 : 2);
    EXPECT_EQ(ds->RecordCount(), c.Rows);
    // The empty condition is skipped because Occurrences would count a match at each position of
    // the text.
    if (!c.Condition.empty()) {
      // If the rounds built on each other's text instead of on the base, the count here would be
      // 3.
      EXPECT_EQ(Occurrences(ds->CommandText(), Trim(c.Condition)), 1u);
    }
    qbe->Vquery("");
    EXPECT_EQ(Trim(ds->CommandText()), Trim(original));
    // In this table the cases of more than one line are the ones with a where line, so the number
    // of lines tells what TieneWhere must answer.
    EXPECT_EQ(qbe->TieneWhere(), c.Lines.size() > 1);
  }

  // Text the program gives the dataset later becomes the base of the next queries.
  SClientDataSet* ds = Dataset(kTerceros);
  // Made without an owner and destroyed at the end of the test, before TearDown frees the dataset
  // it points to.
  TVSDBQbe qbe(nullptr);
  qbe.SetDataset(ds);
  qbe.Vquery(" AND 1=0");
  ds->SetCommandText("select cod_terc from gn_terce where cod_empr = 2");
  qbe.Vquery("");
  // 777 is the company 2 row. Had the button kept its earlier base text, the codes of company 1
  // would come back instead.
  EXPECT_EQ(Column(ds, "cod_terc"), std::vector<std::string>{"777"});
  qbe.Vquery(" AND 1=0");
  EXPECT_EQ(ds->RecordCount(), 0);
}

// ---- query by example: the criteria dialog -------------------------------------------------

TEST_F(Components, CriteriaDialogFindsOBrienThroughABoundParameter) {
  AddTerceros({{1, 555.0, "O'Brien", "Smith"}, {1, 556.0, "OBrien sin comilla", Variant::Null()}});
  // Taken after the rows are added and compared again once the texts below have run, to show that
  // none of them removed a row.
  const int before = CountRows("SELECT * FROM GN_TERCE");
  SClientDataSet* ds = Dataset(kTerceros);
  auto* qbe = Place<TVSDBQbe>("VSDBQbe1");
  qbe->SetSQLUpperCase(true);
  qbe->SetDataset(ds);
  qbe->Inicializar(false);
  // Opens the dataset with no rows, so that its fields exist and the next line can give one of
  // them a label.
  qbe->Vquery(" AND 1=0");
  ds->FieldByName("nom_terc")->SetDisplayLabel("Nombres");
  Form->Show();

  // Must end at 1. A refused entry would keep the dialog open and call the handler again, as the
  // number field test shows.
  int shown = 0;
  // Plays the user inside the dialog. Returning mrNone leaves the outcome to the button clicked.
  // The controls are found by a prefix plus the field's name, such as Edt and nom_terc.
  Ws->ModalHandler = [&](TComponent* f) {
    ++shown;
    auto* form = dynamic_cast<TForm*>(f);
    EXPECT_EQ(form->Find<TLabel>("Lblnom_terc")->Caption(), "Nombres");
    // One row per field of the list.
    EXPECT_NE(form->Find<TEdit>("Edtcod_terc"), nullptr);
    EXPECT_NE(form->Find<TEdit>("Edtape_terc"), nullptr);
    EXPECT_TRUE(form->Find<TEdit>("Edtnom_terc")->UserType("o'brien"));
    EXPECT_TRUE(form->Find<TBitBtn>("BtnAceptar")->UserClick());
    return mrNone;
  };
  ASSERT_TRUE(qbe->UserClick());
  EXPECT_EQ(shown, 1);
  // The text after << is evaluated when the check fails, and then there is at least one message,
  // so front() is never called on an empty list.
  EXPECT_TRUE(Ws->Messages.empty()) << Texts().front();
  EXPECT_EQ(Column(ds, "nom_terc"), std::vector<std::string>{"O'Brien"});
  // The statement holds a marker, never the typed text; the company condition stays.
  EXPECT_EQ(ds->CommandText().find("rien"), std::string::npos) << ds->CommandText();
  EXPECT_NE(ds->CommandText().find("where cod_empr = 1"), std::string::npos);
  EXPECT_EQ(ds->Params().Count(), 1);
  // Searched rather than compared, so wildcards added around the typed text do not matter. The
  // quote must arrive single, not doubled as it would be in a SQL literal.
  EXPECT_NE(ds->Params()[0].AsString().find("o'brien"), std::string::npos);
  // One criterion for each of the three fields in the list, the two left empty included.
  ASSERT_EQ(qbe->UltimosCriterios().size(), 3u);

  // The next dialog starts from what was entered; texts that try to rewrite the statement
  // are only values that match nothing.
  bool first = true;
  // Put into the statement as text, each of these would close the literal at its quote and carry
  // on as SQL. Bound as a value, each is a name that no row has.
  for (const std::string hostile : {"x' OR '1'='1", "%' OR 1=1 --", "'); DELETE FROM GN_TERCE; --"}) {
    Ws->ModalHandler = [&](TComponent* f) {
      auto* edit = dynamic_cast<TForm*>(f)->Find<TEdit>("Edtnom_terc");
      // Checked on the first pass alone, since the later dialogs start from the text entered in
      // the pass before.
      if (first) {
        EXPECT_EQ(edit->Text(), "o'brien");
      }
      first = false;
      edit->SetText(hostile);
      dynamic_cast<TForm*>(f)->Find<TBitBtn>("BtnAceptar")->UserClick();
      return mrNone;
    };
    ASSERT_TRUE(qbe->UserClick());
    // Still open with no rows means the statement ran and matched nothing, which is different from
    // failing.
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 0) << hostile;
  }
  EXPECT_EQ(CountRows("SELECT * FROM GN_TERCE"), before);
  EXPECT_TRUE(Ws->Messages.empty());

  // Cancelling runs nothing: the last result stays.
  Ws->ModalHandler = [](TComponent*) { return mrCancel; };
  const std::string text = ds->CommandText();
  // A click counts as handled even when the dialog is cancelled, so the proof that nothing ran is
  // the unchanged text on the next line.
  ASSERT_TRUE(qbe->UserClick());
  EXPECT_EQ(ds->CommandText(), text);
}

// With a comparison operator the typed value must match whole, not as a prefix, and the quote
// still may not reach the statement. The condition is checked first as built by Condicion, then as
// run by Consultar.
TEST_F(Components, ComparisonCriteriaWithAQuoteRunAgainstTheDatabaseThroughAParameter) {
  AddTerceros({{1, 555.0, "O'Brien", "Smith"}, {1, 556.0, "OBrien sin comilla", Variant::Null()}});
  SClientDataSet* ds = Dataset(kTerceros);
  auto* qbe = Place<TVSDBQbe>("VSDBQbe1");
  qbe->SetSQLUpperCase(true);
  qbe->SetDataset(ds);
  // No Vquery comes before Condicion in this test, so this call is all the preparation the button
  // gets.
  qbe->Inicializar(true);
  struct Caso {
    const char* Operador;
    std::vector<std::string> Nombres;
  };
  // The names are listed in sorted order, to match the sorted result below. In upper case O'BRIEN
  // comes before OBRIEN SIN COMILLA and PROVEEDORA ANDINA, so nothing is less than it.
  const std::vector<Caso> casos = {
      {"=", {"O'Brien"}},
      {"<>", {"OBrien sin comilla", "Proveedora Andina"}},
      {">=", {"O'Brien", "OBrien sin comilla", "Proveedora Andina"}},  // the quote sorts before the letters
      {"<", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Operador);
    const TQbeCondicion cond = qbe->Condicion({{"nom_terc", c.Operador, "O'Brien"}});
    EXPECT_EQ(cond.Texto.find("rien"), std::string::npos) << cond.Texto;
    // The space before the operator keeps "=" from being found inside ">=". Both sides have to be
    // raised to upper case, and the value side is raised by the statement.
    EXPECT_NE(cond.Texto.find(std::string(" ") + c.Operador + " UPPER(:QBE1)"), std::string::npos) << cond.Texto;
    ASSERT_EQ(cond.Parametros.size(), 1u);
    // The parameter carries the text as typed, without changing its case or doubling its quote.
    EXPECT_EQ(cond.Parametros[0].Valor, Variant("O'Brien"));
    qbe->Consultar(cond);
    EXPECT_EQ(ds->CommandText().find("rien"), std::string::npos) << ds->CommandText();
    std::vector<std::string> nombres = Column(ds, "nom_terc");
    // kTerceros has no ordering, so the names are sorted before they are compared.
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, c.Nombres);
  }
}

TEST_F(Components, NumberFieldGivenLettersKeepsTheDialogOpenAndRunsNothing) {
  SClientDataSet* ds = Dataset(kTerceros);
  auto* qbe = Place<TVSDBQbe>("VSDBQbe1");
  qbe->SetDataset(ds);
  qbe->Vquery(" AND 1=0");
  ds->FieldByName("cod_terc")->SetDisplayLabel("Identificación");
  int opens = 0;
  // Attached after the Vquery above has opened the dataset, so it counts just what the dialog
  // causes.
  ds->AfterOpen = [&](TDataSet*) { ++opens; };
  const std::string text = ds->CommandText();
  Form->Show();

  int rounds = 0;
  TForm* dialog = nullptr;
  Ws->ModalHandler = [&](TComponent* f) {
    dialog = dynamic_cast<TForm*>(f);
    // In the first round the accept is refused, the dialog keeps no result and the handler is
    // called again. The second round has to cancel, or the dialog would never end.
    if (++rounds == 1) {
      dialog->Find<TEdit>("Edtcod_terc")->SetText("12a");
      dialog->Find<TBitBtn>("BtnAceptar")->UserClick();
    } else {
      // Still open, the message shown, the value still there to correct.
      EXPECT_TRUE(dialog->Visible());
      EXPECT_EQ(dialog->Find<TEdit>("Edtcod_terc")->Text(), "12a");
      dialog->Find<TBitBtn>("BtnCancelar")->UserClick();
    }
    return mrNone;
  };
  ASSERT_TRUE(qbe->UserClick());
  EXPECT_EQ(rounds, 2);
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtError);
  // The message names the field by its display label, as the user sees it, and not by its column
  // name.
  EXPECT_NE(Ws->Messages[0].Text.find("Identificación"), std::string::npos) << Ws->Messages[0].Text;
  EXPECT_NE(Ws->Messages[0].Text.find("'12a'"), std::string::npos);
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(ds->CommandText(), text);

  // Built without the dialog: the same refusals, for numbers and dates.
  SClientDataSet* pelmo = Dataset({"SELECT * FROM NM_PELMO WHERE COD_EMPR = 1"}, "DtsPNmPelmo");
  // This button has no form or dialog behind it, so a refusal reaches the caller as an exception
  // instead of a message.
  TVSDBQbe dates(nullptr);
  dates.SetDataset(pelmo);
  dates.Vquery(" AND 1=0");
  // In turn: a word for a number, a number with a letter after it, a day February does not have, a
  // field the query lacks, and an operator that a number field refuses although its value is good.
  EXPECT_THROW(dates.Condicion({{"RMT_DIST", "", "uno"}}), EConvertError);
  EXPECT_THROW(dates.Condicion({{"POR_DIST", "", "1,5x"}}), EConvertError);
  EXPECT_THROW(dates.Condicion({{"FEC_HIST", "", "31/02/2024"}}), EConvertError);
  EXPECT_THROW(dates.Condicion({{"NO_EXISTE", "", "1"}}), EDatabaseError);
  EXPECT_THROW(dates.Condicion({{"RMT_DIST", "LIKE", "1"}}), EConvertError);
}

// What each kind of criterion finds, run against the database.
TEST_F(Components, CriteriaCompareByTheFieldsTypes) {
  // The names are chosen in pairs. Socio_1 and SocioX1 differ just where a wildcard _ would match
  // both, and Gran Andina S.A. has Andina in the middle while Proveedora Andina ends with it.
  AddTerceros({{1, 555.0, "O'Brien", "Smith"},
               {1, 556.0, "Socio_1", Variant::Null()},
               {1, 557.0, "SocioX1", Variant::Null()},
               {1, 558.0, "Gran Andina S.A.", Variant::Null()}});
  struct Case {
    std::string Field, Op, Value;
    std::vector<std::string> Codes;  // cod_terc found, in the server's order
  };
  // 900100200 is Proveedora Andina, which the fixture already holds for company 1. With an empty
  // operator a text is matched as a prefix, or as a pattern if it has asterisks, while a number
  // must be equal.
  const std::vector<Case> terceros = {
      {"nom_terc", "", "prov", {"900100200"}},                // prefix, any case
      {"nom_terc", "", "*andina*", {"900100200", "558"}},     // a pattern
      {"nom_terc", "", "*andina", {"900100200"}},
      {"nom_terc", "", "Socio_", {"556"}},                    // _ is a letter, not a wildcard
      {"nom_terc", "=", "socio_1", {"556"}},
      {"nom_terc", "=", "Socio", {}},
      {"cod_terc", "", "555", {"555"}},
      {"cod_terc", ">", "556", {"900100200", "557", "558"}},
      {"cod_terc", "<=", "556", {"555", "556"}},
      {"cod_terc", "<>", "555", {"900100200", "556", "557", "558"}},
      {"ape_terc", "", "smi", {"555"}},
  };
  SClientDataSet* ds = Dataset(kTerceros);
  auto* qbe = new TVSDBQbe(Form.get());
  qbe->SetSQLUpperCase(true);
  qbe->SetDataset(ds);
  qbe->Vquery(" AND 1=0");
  for (const Case& c : terceros) {
    SCOPED_TRACE(c.Field + " " + c.Op + " " + c.Value);
    // A new condition replaces the one before. If they added up, "*andina*" after "prov" would
    // find one code instead of two.
    qbe->Consultar(qbe->Condicion({{c.Field, c.Op, c.Value}}));
    std::vector<std::string> codes = Column(ds, "cod_terc");
    // Both lists are sorted as text, so 900100200 comes after 558 by its first digit and the order
    // of the rows in the table does not matter.
    std::sort(codes.begin(), codes.end());
    std::vector<std::string> expected = c.Codes;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(codes, expected);
  }
  // Several criteria narrow together; empty values take no part.
  qbe->Consultar(qbe->Condicion({{"nom_terc", "", "socio"}, {"cod_terc", ">=", "557"}, {"ape_terc", "", "  "}}));
  // "socio" alone finds 556 and 557, and >= 557 leaves one. Both have a null surname, so a
  // condition made from the two blanks would have removed them.
  EXPECT_EQ(Column(ds, "cod_terc"), std::vector<std::string>{"557"});
  // With nothing to compare, the condition is empty text, with no dangling WHERE or AND.
  EXPECT_TRUE(qbe->Condicion({{"nom_terc", "", ""}}).Texto.empty());

  // Dates compare by day, whatever the time stored (the history dates carry hours).
  SClientDataSet* pelmo = Dataset({"SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST"}, "DtsPNmPelmo");
  TVSDBQbe byDate(nullptr);
  byDate.SetDataset(pelmo);
  byDate.Vquery(" AND 1=0");
  // The first history date is 31/03/2024 at 18:30:15.250. Compared as stored, it would be later
  // than 31/03/2024 at midnight, so ">" would find row 1 as well and the empty operator would miss
  // it.
  const std::vector<Case> fechas = {
      {"FEC_HIST", "", "31/03/2024", {"1"}},
      {"FEC_HIST", ">", "31/03/2024", {"2"}},
      {"FEC_HIST", "<=", "30/04/2024", {"1", "2"}},
      {"FEC_HIST", "<", "30/04/2024", {"1"}},
      {"FEC_HIST", "<>", "30/04/2024", {"1"}},
      {"FEC_HIST", "=", "01/04/2024", {}},
  };
  for (const Case& c : fechas) {
    SCOPED_TRACE(c.Op + " " + c.Value);
    byDate.Consultar(byDate.Condicion({{c.Field, c.Op, c.Value}}));
    EXPECT_EQ(Column(pelmo, "RMT_DIST"), c.Codes);
  }
  // The button's own date format, when switched on, reads the criteria.
  byDate.SetFormatoFecha("yyyy-mm-dd");
  // The format takes effect through this switch, and the check below shows it stays with the
  // button: the program's own short date format is still dd/mm/yyyy.
  byDate.SetUsarFormatoFecha(true);
  byDate.Consultar(byDate.Condicion({{"FEC_HIST", "", "2024-04-30"}}));
  EXPECT_EQ(Column(pelmo, "RMT_DIST"), std::vector<std::string>{"2"});
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");

  // A WHERE inside a literal or a subquery is not the query's own: the criteria bring theirs.
  for (const std::string text : {"select cod_terc, nom_terc, 'where' as ape_terc from gn_terce",
                                 "select * from (select cod_terc, nom_terc from gn_terce where cod_empr = 1) t"}) {
    SCOPED_TRACE(text);
    SClientDataSet* other = Dataset({text});
    TVSDBQbe plain(nullptr);
    plain.SetDataset(other);
    // If the word where inside the literal or the subquery were taken for the query's own, the
    // criteria would be added with AND, and neither statement could run.
    EXPECT_FALSE(plain.TieneWhere());
    plain.Vquery(" WHERE 1=0");
    plain.Consultar(plain.Condicion({{"nom_terc", "", "prov"}}));
    EXPECT_EQ(Column(other, "cod_terc"), std::vector<std::string>{"900100200"});
  }

  // A join: the column is the select list's own, so COD_EMPL is not ambiguous.
  SClientDataSet* emple = Dataset({"SELECT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, B.NRO_CONT, A.COD_INTE",
                                   "FROM BI_EMPLE A, NM_CONTR B", "WHERE A.COD_EMPR = B.COD_EMPR",
                                   "  AND A.COD_EMPL = B.COD_EMPL", "  AND A.COD_EMPR = 1"});
  // SetSQLUpperCase is not called on this button, yet c-02 in lower case must find C-02 below.
  TVSDBQbe joined(nullptr);
  joined.SetDataset(emple);
  joined.Vquery(" AND 1=0");
  // Both tables of the join have a COD_EMPL column, so a bare column name in the condition would
  // make the database reject the statement.
  joined.Consultar(joined.Condicion({{"COD_EMPL", "", "1001"}, {"NRO_CONT", "", "c-02"}}));
  EXPECT_EQ(Column(emple, "NRO_CONT"), std::vector<std::string>{"C-02"});
}

// ---- the grid ------------------------------------------------------------------------------

class ComponentsGrid : public Components {
protected:
  SClientDataSet* Qry = nullptr;
  TDataSource* Dts = nullptr;
  TVardelDBgrid* Grid = nullptr;
  // Counts the runs of OnCalcFields. Tests set it back to 0 before the step they measure, since
  // opening the dataset already computes the first row.
  int Calcs = 0;

  void SetUp() override {
    // Goes first, because the rows, dataset and controls below need the database, connection and
    // form it makes.
    Components::SetUp();
    std::vector<std::vector<Variant>> rows;
    // Row i has code 10000 + i and name "Tercero i", so record 150 is code 10150 and a test can
    // tell a row from its text.
    for (int i = 1; i <= 300; ++i) rows.push_back({1, 10000.0 + i, "Tercero " + IntToStr(i), Variant::Null()});
    AddTerceros(rows);
    // The range leaves out the fixture's own 900100200, and the ordering makes the record number
    // equal to i.
    Qry = Dataset({"select cod_terc, nom_terc from gn_terce where cod_empr = 1 and cod_terc between 10000 and 20000",
                   "order by cod_terc"});
    // The three fields are made by hand before the dataset opens, in the order the columns take: 0
    // the code, 1 the name, 2 the calculated text.
    auto* cod = new TFloatField(Form.get());
    cod->SetFieldName("cod_terc");
    cod->SetDisplayLabel("Identificación");
    cod->SetDataSet(Qry);
    auto* nom = new TStringField(Form.get());
    nom->SetFieldName("nom_terc");
    nom->SetSize(40);
    nom->SetDataSet(Qry);
    auto* calc = new TStringField(Form.get());
    calc->SetFieldName("DtfNombre");
    calc->SetSize(60);
    calc->SetFieldKind(TFieldKind::fkCalculated);
    calc->SetDataSet(Qry);
    // The calculated text is the name in brackets, so a cell shows at once whether it was computed
    // from its own row.
    Qry->OnCalcFields = [this](TDataSet* ds) {
      ++Calcs;
      ds->FieldByName("DtfNombre")->SetAsString(std::string("[").append(ds->FieldByName("nom_terc")->AsString()).append("]"));
    };
    Dts = new TDataSource(Form.get());
    Dts->SetDataSet(Qry);
    Grid = Place<TVardelDBgrid>("DBGFrm");
    Grid->SetBounds(0, 0, 600, 11 * Grid->DefaultRowHeight());  // titles and ten rows
    Grid->SetDataSource(Dts);
    Form->Show();
    // Opened last, when fields, event, grid and form are ready, so that the grid follows the
    // dataset from its first record.
    Qry->Open();
  }
  // Reads every cell the grid shows, as its peer paints them.
  void Paint() {
    // The rows go from TopRow to TopRow + RowsShown - 1. One row more would make CellText throw.
    for (int r = Grid->TopRow(); r < Grid->TopRow() + Grid->RowsShown(); ++r)
      for (int c = 0; c < Grid->Columns().Count(); ++c) Grid->CellText(r, c);
  }
};

TEST_F(ComponentsGrid, CalculatedFieldsAreComputedOnlyForTheRowsShown) {
  ASSERT_EQ(Qry->RecordCount(), 300);
  ASSERT_EQ(Grid->VisibleRowCount(), 10);
  // One column per field, titled by the display label.
  ASSERT_EQ(Grid->Columns().Count(), 3);
  EXPECT_EQ(Grid->Columns()[0].Title(), "Identificación");
  EXPECT_EQ(Grid->Columns()[2].FieldName(), "DtfNombre");
  // As wide as their field's display width or their title, whichever is wider, with margins.
  TWidgetSet& ws = Application->WidgetSet();
  const int digito = ws.TextExtent(Grid->Font(), "0").cx;
  // The size of 40 given in SetUp is wider than the title nom_terc, so the field decides: 40
  // digits plus 10 pixels of margin.
  EXPECT_EQ(Grid->Columns()[1].Width(), 40 * digito + 10);
  EXPECT_EQ(Grid->Columns()[0].Width(), std::max(10 * digito, ws.TextExtent(Grid->Font(), "Identificación").cx) + 10);
  EXPECT_GT(Grid->Columns()[1].Width(), Grid->Columns()[0].Width());

  Calcs = 0;
  Paint();
  // Ten rows are shown and row 1 was computed when the dataset opened, which leaves rows 2 to 10.
  EXPECT_EQ(Calcs, 9);  // the current row is already computed
  // Rows are numbered from 1, like the dataset's records, and columns from 0.
  EXPECT_EQ(Grid->CellText(4, 2), "[Tercero 4]");
  EXPECT_EQ(Grid->CellText(1, 1), "Tercero 1");
  Paint();
  EXPECT_EQ(Calcs, 9);  // read once while the rows stay the same
  // Rows 1 to 10 are in view. A row outside them is refused rather than read, so drawing cannot
  // bring in hidden records.
  EXPECT_THROW(Grid->CellText(11, 0), EInvalidOperation);

  // A move far down scrolls to keep the record in view; only the new rows are read.
  Qry->SetRecNo(150);
  // The view moves just far enough to put the record on its last line: 150 - 10 + 1 = 141.
  EXPECT_EQ(Grid->TopRow(), 141);
  Calcs = 0;
  Paint();
  // Rows 141 to 149. Row 150 was computed when it became the current record.
  EXPECT_EQ(Calcs, 9);
  EXPECT_EQ(Grid->CellText(141, 2), "[Tercero 141]");
  EXPECT_THROW(Grid->CellText(140, 0), EInvalidOperation);
  Qry->Last();
  EXPECT_EQ(Grid->TopRow(), 291);
  EXPECT_EQ(Grid->RowsShown(), 10);
  Qry->First();
  Paint();
  // Four moves over 300 records must stay far below 300 rows read. Passing through the records on
  // the way to 150 or to the end would break this limit.
  EXPECT_LT(Grid->RowsRead(), 40);
}

TEST_F(ComponentsGrid, CurrentRowFollowsTheDatasetAndTheUsersPick) {
  // Counts the moves made from here on. The three expected are SetRecNo, MoveBy and UserSelectRow,
  // and scrolling the view adds none.
  int scrolls = 0;
  Qry->AfterScroll = [&](TDataSet*) { ++scrolls; };
  Qry->SetRecNo(20);
  EXPECT_EQ(Grid->Row(), 20);
  // Record 20 becomes the last line of the view: 20 - 9 = 11.
  EXPECT_EQ(Grid->TopRow(), 11);
  Qry->MoveBy(-15);
  EXPECT_EQ(Grid->Row(), 5);
  // Going up, the record ends above the view and becomes its first line, so the top row is 5 and
  // not 1.
  EXPECT_EQ(Grid->TopRow(), 5);

  // A scroll of the view alone leaves the record where it is.
  Grid->SetTopRow(400);
  // 400 is beyond the data, so the top row stops at the last full view: 300 - 10 + 1 = 291.
  EXPECT_EQ(Grid->TopRow(), 291);
  EXPECT_EQ(Qry->RecNo(), 5);
  ASSERT_TRUE(Grid->UserSelectRow(295));
  EXPECT_EQ(Qry->RecNo(), 295);
  EXPECT_EQ(Qry->FieldByName("nom_terc")->AsString(), "Tercero 295");
  EXPECT_EQ(scrolls, 3);

  int clicks = 0;
  // The record has to be moved to the clicked row before the event runs, because a handler works
  // on the current record.
  Grid->OnDblClick = [&](TComponent*) {
    ++clicks;
    EXPECT_EQ(Qry->RecNo(), 297);
  };
  ASSERT_TRUE(Grid->UserDblClickRow(297));
  EXPECT_EQ(clicks, 1);

  // Colours: the current row stands out; the others alternate unless the column has its own.
  Grid->SetDefaultDrawing(false);
  Grid->SetColorFilaA(clWhite);
  Grid->SetColorFilaB(clInfoBk);
  Grid->Columns()[1].SetColor(RGB(233, 233, 233));
  EXPECT_EQ(Grid->CellColor(297, 0), clHighlight);
  // 295 and 296 are neighbours and neither is current, so they take the two row colours in turn.
  // In column 1 the column's own colour wins over the row's.
  EXPECT_EQ(Grid->CellColor(295, 0), clWhite);
  EXPECT_EQ(Grid->CellColor(296, 0), clInfoBk);
  EXPECT_EQ(Grid->CellColor(296, 1), RGB(233, 233, 233));
}

TEST_F(ComponentsGrid, EditingACellWritesTheFieldUnlessSomethingIsReadOnly) {
  Qry->SetRecNo(3);
  // The dataset stands on record 3, so writing in row 4 must first move there and then start the
  // edit.
  ASSERT_TRUE(Grid->UserEditCell(4, 1, "Nuevo nombre"));
  EXPECT_EQ(Qry->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Qry->RecNo(), 4);
  EXPECT_EQ(Qry->FieldByName("nom_terc")->AsString(), "Nuevo nombre");
  // The calculated cell already follows the new name while the record is still being edited,
  // before Post.
  EXPECT_EQ(Grid->CellText(4, 2), "[Nuevo nombre]");
  // Ends the edit, so that the refusals below start from the browse state they expect to find
  // afterwards.
  Qry->Post();

  struct Case {
    const char* Name;
    std::function<void()> Set;
  };
  // The first entry sets nothing, since a calculated field refuses by itself. The others each
  // switch on a single obstacle for the name column.
  const std::vector<Case> refusals = {
      {"calculated field", [] {}},
      {"column read-only", [this] { Grid->Columns()[1].SetReadOnly(true); }},
      {"field read-only", [this] { Qry->FieldByName("nom_terc")->SetReadOnly(true); }},
      {"grid read-only", [this] { Grid->SetReadOnly(true); }},
      {"no editing option", [this] { Grid->SetOptions(Grid->Options() & ~dgEditing); }},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.Name);
    // All the obstacles are taken away before each case, so that a refusal can come from that case
    // alone.
    Grid->Columns()[1].SetReadOnly(false);
    Qry->FieldByName("nom_terc")->SetReadOnly(false);
    Grid->SetReadOnly(false);
    Grid->SetOptions(Grid->Options() | dgEditing);
    c.Set();
    const int col = std::string(c.Name) == "calculated field" ? 2 : 1;
    EXPECT_FALSE(Grid->UserEditCell(5, col, "Otro"));
    // The refusal comes before the dataset is put in edit, so there is nothing to cancel.
    EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
    // The row is still selected although the edit is refused: the record moves from 4 to 5.
    EXPECT_EQ(Qry->FieldByName("nom_terc")->AsString(), "Tercero 5");
  }
  // A number column given letters: the field's error is shown and the field keeps its value.
  Grid->SetReadOnly(false);
  // The last refusal left the editing option switched off. Without this line the letters would be
  // refused for that reason and no message would appear.
  Grid->SetOptions(Grid->Options() | dgEditing);
  EXPECT_FALSE(Grid->UserEditCell(5, 0, "abc"));
  // One message in all also shows that the refusals above were silent.
  ASSERT_EQ(Ws->Messages.size(), 1u);
  // Here the edit had a reason to start, so the failed text must also take the dataset back out of
  // it.
  EXPECT_EQ(Qry->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Qry->FieldByName("cod_terc")->AsFloat(), 10005.0);
}

// ---- the navigator -------------------------------------------------------------------------

TEST_F(Components, NavigatorButtonsFollowTheDatasetsState) {
  SClientDataSet* ds = Dataset({"SELECT COD_CONT, NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1 ORDER BY COD_CONT"});
  TVNavegador* nav = Navegador(ds);

  using B = TNavigateBtn;
  struct Case {
    const char* State;
    std::function<void()> Reach;
    std::vector<B> Enabled;
  };
  const std::vector<B> editing = {nbPost, nbCancel};
  // The cases run in this order on one dataset, and each starts from the state the one before
  // left, which is why the later ones cancel or close first. The buttons are listed in enum order,
  // as the loop below collects them.
  const std::vector<Case> cases = {
      {"closed", [&] { ds->Close(); }, {}},
      {"first record", [&] { ds->Open(); }, {nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}},
      {"middle", [&] { ds->Next(); },
       {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbRefresh}},
      {"last record", [&] { ds->Last(); }, {nbFirst, nbPrior, nbInsert, nbDelete, nbEdit, nbRefresh}},
      {"editing", [&] { ds->Edit(); }, {nbFirst, nbPrior, nbPost, nbCancel}},
      {"inserting", [&] { ds->Cancel(); ds->Insert(); },
       {nbFirst, nbPrior, nbNext, nbLast, nbPost, nbCancel}},
      {"empty", [&] { ds->Cancel(); ds->Close(); ds->SetCommandText("SELECT COD_CONT FROM NM_NCCON WHERE 1=0"); ds->Open(); },
       {nbInsert, nbRefresh}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.State);
    c.Reach();
    std::vector<B> on;
    for (int b = 0; b < kNavigateBtnCount; ++b)
      if (nav->ButtonEnabled(static_cast<B>(b))) on.push_back(static_cast<B>(b));
    EXPECT_EQ(on, c.Enabled);
  }
}

// The log keeps the order of events. BeforeAction comes first, then the action with its question,
// and OnClick last, if the action was carried out.
TEST_F(Components, NavigatorAsksBeforeDeletingAndRunsItsHooksAroundTheAction) {
  SClientDataSet* ds = Dataset({"SELECT COD_CONT, NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1 ORDER BY COD_CONT"});
  TVNavegador* nav = Navegador(ds);
  ds->Open();

  std::vector<std::string> log;
  nav->BeforeAction = [&](TComponent*, TNavigateBtn b) { log.push_back("before " + IntToStr(b)); };
  // The state is read when the event runs, so "click 6" followed by the edit state shows that the
  // action was already done.
  nav->OnClick = [&](TComponent*, TNavigateBtn b) { log.push_back("click " + IntToStr(b) + " " + DataSetStateName(ds->State())); };

  // Returns false and leaves no entry in the log: the list checked below begins with "before 2".
  EXPECT_FALSE(nav->UserClickButton(nbPrior));  // disabled at the first record
  ASSERT_TRUE(nav->UserClickButton(nbNext));
  ASSERT_TRUE(nav->UserClickButton(nbEdit));
  ds->FieldByName("NOM_CONT")->SetAsString("Aportes nuevos");
  ASSERT_TRUE(nav->UserClickButton(nbPost));
  // Post keeps the change in the dataset's own log of pending changes. Nothing in this test
  // applies it to the server.
  EXPECT_EQ(ds->ChangeCount(), 1);
  const std::string browse = DataSetStateName(TDataSetState::dsBrowse);
  EXPECT_EQ(log, (std::vector<std::string>{"before 2", "click 2 " + browse, "before 6",
                                           "click 6 " + std::string(DataSetStateName(TDataSetState::dsEdit)),
                                           "before 7", "click 7 " + browse}));

  // The delete question answered No: nothing is deleted and OnClick does not run.
  log.clear();
  Ws->MessageHandler = [](const THeadlessWidgetSet::TMessage&) { return mrCancel; };
  // The click counts as handled although the answer was No. BeforeAction had already run, because
  // it comes before the question.
  ASSERT_TRUE(nav->UserClickButton(nbDelete));
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(log, std::vector<std::string>{"before 5"});
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Text, "¿Borrar el registro?");
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtConfirmation);
  // Answered by its default button, the record goes.
  Ws->MessageHandler = nullptr;
  ASSERT_TRUE(nav->UserClickButton(nbDelete));
  EXPECT_EQ(ds->RecordCount(), 2);
  // The navigator had moved one record on, so the one deleted is 20, the middle of the three.
  EXPECT_EQ(Column(ds, "COD_CONT"), (std::vector<std::string>{"10", "30"}));

  // BeforeAction may stop the action silently.
  nav->BeforeAction = [](TComponent*, TNavigateBtn) { Abort(); };
  // Column left the dataset at its end. From the first record the Last button is enabled and a
  // move would show.
  ds->First();
  EXPECT_FALSE(nav->UserClickButton(nbLast));
  EXPECT_EQ(ds->RecNo(), 1);
  // The two messages are the two delete questions. Abort raises an exception that is not shown to
  // the user, so it adds none.
  EXPECT_EQ(Ws->Messages.size(), 2u);
}

// ---- information links --------------------------------------------------------------------

TEST_F(Components, InformationLinksHandTheCurrentRecordsKeysToTheLauncher) {
  SClientDataSet* ds = Dataset({"SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST"}, "DtsPNmPelmo");
  auto* dtsFrm = new TDataSource(Form.get());
  dtsFrm->SetDataSet(ds);
  // Builds an edit bound to the field and a label that has the edit as its focus control, named
  // with the DBE and Lbl prefixes.
  auto label = [&](const std::string& name, const std::string& field) {
    auto* edit = Place<TDBEdit>("DBE" + name);
    edit->SetDataSource(dtsFrm);
    edit->SetDataField(field);
    auto* l = Place<TLabel>("Lbl" + name);
    l->SetCaption(name);
    l->SetFocusControl(edit);
    return l;
  };
  TLabel* LblCodEmpl = label("CodEmpl", "COD_EMPL");
  TLabel* LblNroCont = label("NroCont", "NRO_CONT");
  // Bound to COD_EMPL like the first label, so that one field can be handed over under two
  // different key names.
  TLabel* LblCodTerc = label("CodTerc", "COD_EMPL");
  TLabel* LblCodCont = label("CodCont", "COD_CONT");
  auto* info = new TVInfoAyuda(Form.get());
  Form->Show();
  ds->Open();
  // Moves to the second record, so the keys expected below are read at the click from the current
  // record and not from the first.
  ds->Next();

  // Three paths for four captions: the last one is linked without a program.
  info->AsignarEventosMouseDown({LblCodEmpl, LblNroCont, LblCodTerc, LblCodCont},
                                VarArrayOf({"/opt/prog/VBiEmple.odvl", kFixtureContractsPath, "/opt/prog/VGnTerce.odvl"}));
  // The first list holds the names the program receives and the second the fields the values come
  // from. They are paired by position and separated by semicolons.
  info->CrearLlavesInformacion("cod_empl", "COD_EMPL", LblCodEmpl);
  info->CrearLlavesInformacion("cod_empl;nro_cont", "COD_EMPL;NRO_CONT", LblNroCont);
  info->CrearLlavesInformacion("cod_terc", "COD_EMPL", LblCodTerc);
  info->CrearLlavesInformacion("COD_CONT", "COD_CONT", LblCodCont);
  ASSERT_EQ(info->Enlaces().size(), 4u);
  EXPECT_EQ(info->Enlace(LblNroCont)->Path, kFixtureContractsPath);
  EXPECT_EQ(info->Enlace(LblNroCont)->Campos, (std::vector<std::string>{"COD_EMPL", "NRO_CONT"}));
  EXPECT_FALSE(info->Enlace(LblCodCont)->TienePath);
  // Two keys and one field cannot be paired, and this is refused when the link is made, not at the
  // click.
  EXPECT_THROW(info->CrearLlavesInformacion("a;b", "A", LblCodEmpl), EInvalidOperation);

  std::vector<TPeticionPrograma> opened;
  // Collects the requests instead of starting a program. It refers to the local list above, so it
  // must not outlive this test.
  AbrirProgramaRelacionado = [&](const TPeticionPrograma& p) { opened.push_back(p); };
  ASSERT_TRUE(LblNroCont->UserMouseDown());
  ASSERT_TRUE(LblCodTerc->UserMouseDown());
  ASSERT_TRUE(LblCodCont->UserMouseDown());       // no program: nothing
  ASSERT_TRUE(LblCodEmpl->UserMouseDown(mbRight));  // only the left button opens
  // Four clicks give two requests: the label without a path and the right button add none.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].Path, kFixtureContractsPath);
  EXPECT_EQ(opened[0].Llaves, (std::vector<TLlaveInformacion>{{"cod_empl", "1001"}, {"nro_cont", "C-01"}}));
  EXPECT_EQ(opened[0].Etiqueta, LblNroCont);
  // The value comes from COD_EMPL and the name from the key list, so employee 1001 is handed over
  // as cod_terc.
  EXPECT_EQ(opened[1].Llaves, (std::vector<TLlaveInformacion>{{"cod_terc", "1001"}}));

  // Without a launcher, a message says what would open; nothing is started.
  AbrirProgramaRelacionado = nullptr;
  ASSERT_TRUE(LblCodEmpl->UserMouseDown());
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtInformation);
  EXPECT_NE(Ws->Messages[0].Text.find("/opt/prog/VBiEmple.odvl"), std::string::npos);
  EXPECT_NE(Ws->Messages[0].Text.find("cod_empl=1001"), std::string::npos);

  // The next company change brings fewer paths: the earlier ones are gone, the keys stay.
  info->AsignarEventosMouseDown({LblCodEmpl, LblNroCont, LblCodTerc, LblCodCont}, VarArrayOf(std::vector<Variant>{}));
  EXPECT_FALSE(info->Enlace(LblNroCont)->TienePath);
  // Setting the paths again touches just the paths. The keys made once for each label do not have
  // to be given again.
  EXPECT_EQ(info->Enlace(LblNroCont)->Llaves, (std::vector<std::string>{"cod_empl", "nro_cont"}));
  delete LblCodCont;
  // A deleted label takes its link with it, or the list would keep a pointer to a control that no
  // longer exists.
  EXPECT_EQ(info->Enlaces().size(), 3u);
}

// ---- the date button ----------------------------------------------------------------------

TEST_F(Components, DateButtonWritesTheAcceptedDateIntoTheField) {
  SClientDataSet* ds = Dataset({"SELECT * FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST"}, "DtsPNmPelmo");
  auto* dtsFrm = new TDataSource(Form.get());
  dtsFrm->SetDataSet(ds);
  auto* fecha = Place<TVsFecha>("VsFecha1");
  fecha->SetDataSource(dtsFrm);
  fecha->SetDatField("FEC_HIST");
  Form->Show();
  ds->Open();

  // Cancelled: nothing changes. A text that is no date: the message, and the dialog stays.
  Ws->ModalHandler = [](TComponent*) { return mrCancel; };
  ASSERT_TRUE(fecha->UserClick());
  // The dataset is put in edit after a date is accepted, so cancelling does not leave an edit
  // open.
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  int rounds = 0;
  Ws->ModalHandler = [&](TComponent* f) {
    // The first round enters a day February does not have, and accepting it leaves the dialog open
    // and brings the handler back. The second round corrects it.
    auto* dlg = dynamic_cast<TFrmFecha*>(f);
    if (++rounds == 1) {
      EXPECT_EQ(dlg->EdtFecha->Text(), "31/03/2024");  // the field's day
      dlg->EdtFecha->SetText("31/02/2024");
    } else {
      // The message for the bad date is already there when the dialog comes back to the user.
      EXPECT_EQ(Ws->Messages.size(), 1u);
      dlg->EdtFecha->SetText("15/05/2024");
    }
    dlg->BtnAceptar->UserClick();
    return mrNone;
  };
  ASSERT_TRUE(fecha->UserClick());
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  // The day changes; the field's time of day stays.
  EXPECT_EQ(ds->FieldByName("FEC_HIST")->AsDateTime(), EncodeDateTime(2024, 5, 15, 18, 30, 15, 250));
  // Fecha gives the day alone, without the 18:30:15.250 that the field keeps.
  EXPECT_EQ(fecha->Fecha(), EncodeDate(2024, 5, 15));

  // A day picked in the calendar closes it and is taken the same way; the calendar opens on
  // the field's day, at the button.
  ds->Cancel();
  Ws->ModalHandler = [&](TComponent* f) {
    auto* dlg = dynamic_cast<TFrmFecha*>(f);
    // The cancel above undid the change to May, so the calendar starts from the stored 31 March.
    EXPECT_EQ(dlg->CalFecha->Date(), EncodeDate(2024, 3, 31));
    const TPoint at = Application->WidgetSet().ScreenOrigin(fecha);
    EXPECT_EQ(dlg->Left(), at.X);
    // The dialog opens just under the button: the same left edge, and the top moved down by the
    // button's height.
    EXPECT_EQ(dlg->Top(), at.Y + fecha->Height());
    // With false the day changes without being chosen, so the dialog has no result yet. The call
    // with true chooses the day and closes it without the accept button.
    dlg->CalFecha->UserSelectDate(EncodeDate(2024, 3, 2), false);  // the arrows move only
    EXPECT_EQ(dlg->ModalResult(), mrNone);
    dlg->CalFecha->UserSelectDate(EncodeDate(2024, 3, 5), true);
    return mrNone;
  };
  ASSERT_TRUE(fecha->UserClick());
  EXPECT_EQ(ds->FieldByName("FEC_HIST")->AsDateTime(), EncodeDateTime(2024, 3, 5, 18, 30, 15, 250));

  // A field that cannot be written refuses with a message; the record stays as it was.
  ds->Cancel();
  ds->FieldByName("FEC_HIST")->SetReadOnly(true);
  Ws->ModalHandler = [](TComponent* f) {
    dynamic_cast<TFrmFecha*>(f)->BtnAceptar->UserClick();
    return mrNone;
  };
  // The message about the bad date is still in the list, and the count at the end must show the
  // new one alone.
  Ws->Messages.clear();
  // Even with the date left as it was, accepting has to write the field, and it is the read-only
  // field that refuses.
  EXPECT_FALSE(fecha->UserClick());
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->FieldByName("FEC_HIST")->AsDateTime(), FixtureHist1());
  EXPECT_EQ(Ws->Messages.size(), 1u);
}

// ---- notes, lookup button and code combo ----------------------------------------------------

TEST_F(Components, NotesAreKeptOnTheServerPerProgramFieldAndRecordValue) {
  SClientDataSet* ds = Dataset({"SELECT COD_CONT, NOM_CONT FROM NM_NCCON WHERE COD_EMPR = 1 ORDER BY COD_CONT"});
  auto* notas = Place<TVNotas>("VNtsCodEmpl");
  // This button is given no connection, so its notes travel through the one of its dataset.
  notas->SetDataSet(ds);
  notas->SetTituloForma("Distribución Contable");
  notas->SetForma("FrmNmNcdisPrueba");
  notas->SetCampo("COD_CONT");
  notas->SetUsuarioNotas("PRUEBA");
  Form->Show();
  ds->Open();
  ds->FieldByName("COD_CONT")->SetDisplayLabel("Contabilización");

  std::string seen, heading;
  // Serves the later clicks too. It keeps what the dialog showed on opening, then writes a new
  // note, so what a click saved is seen by the next click on the same record.
  Ws->ModalHandler = [&](TComponent* f) {
    auto* dlg = dynamic_cast<TFrmNotas*>(f);
    EXPECT_EQ(dlg->Caption(), "Notas - Distribución Contable");
    heading = dlg->LblRegistro->Caption();
    seen = dlg->MemNotas->Text();
    // The text carries the record's code, so a note stored under the wrong record would show at
    // once.
    dlg->MemNotas->SetText("nota de " + ds->FieldByName("COD_CONT")->AsString());
    dlg->BtnAceptar->UserClick();
    return mrNone;
  };
  ASSERT_TRUE(notas->UserClick());
  EXPECT_EQ(seen, "");
  EXPECT_EQ(heading, "Contabilización: 10");
  ds->Next();
  ASSERT_TRUE(notas->UserClick());
  // Record 20 has no note of its own, and must not show the one just saved for record 10.
  EXPECT_EQ(seen, "");
  ds->First();
  ASSERT_TRUE(notas->UserClick());
  EXPECT_EQ(seen, "nota de 10");

  // The server holds them, keyed by program, field and value, with the user and the time:
  // another connection (the next session) reads them back.
  auto rows = Db.OpenRaw()
                  ->Query("SELECT NOM_PROG, NOM_CAMP, VAL_LLAV, TXT_NOTA, COD_USUA, FEC_NOTA FROM GN_NOTAS"
                          " ORDER BY VAL_LLAV",
                          {})
                  .Rows;
  ASSERT_EQ(rows.size(), 2u);
  // The rows are ordered by key value, so rows[1] is the note of record 20.
  EXPECT_EQ(rows[1][0].AsString(), "FrmNmNcdisPrueba");
  EXPECT_EQ(rows[1][1].AsString(), "COD_CONT");
  EXPECT_EQ(rows[1][2].AsString(), "20");
  EXPECT_EQ(rows[1][3].AsString(), "nota de 20");
  EXPECT_EQ(rows[1][4].AsString(), "PRUEBA");
  // Dates are counted in days, so 1.0 / 24 allows the stored time to differ from now by less than
  // an hour.
  EXPECT_LT(std::abs(rows[1][5].AsDateTime().Val - Now().Val), 1.0 / 24);
  // A second connection holds nothing of the first one's work, so what it reads must come from the
  // server.
  auto* otra = new SDCOMConnection(Form.get());
  otra->SetServerGUID(kFixtureGuid);
  otra->SetServerName(kPelmoServerName);
  otra->SetLogin(Db.Login());
  auto* luego = Place<TVNotas>("VNtsOtra");
  luego->SetDataSet(ds);
  luego->SetRemoteServer(otra);
  luego->SetForma("FrmNmNcdisPrueba");
  luego->SetCampo("COD_CONT");
  // The dataset was on its first record, so this moves to 20, whose note was written above.
  ds->Next();
  EXPECT_EQ(luego->Nota().Texto, "nota de 20");
  EXPECT_EQ(luego->Nota().Usuario, "PRUEBA");
  luego->SetForma("OtraForma");
  // The form's name is part of the key: the same field and record under another name have no note.
  EXPECT_EQ(luego->Nota().Texto, "");

  // The notes of the whole form, without a field or a dataset: through the connection set.
  auto* forma = Place<TVNotas>("NotasVardel");
  forma->SetRemoteServer(Conn);
  forma->SetForma("FrmNmNcdisPrueba");
  forma->SetTituloForma("Distribución Contable");
  ASSERT_TRUE(forma->UserClick());
  // With no field or record to name, the heading is the form's title alone.
  EXPECT_EQ(heading, "Distribución Contable");
  // The handler still takes its text from the record the dataset stands on, which is why a note of
  // the whole form says 20.
  EXPECT_EQ(forma->Nota().Texto, "nota de 20");
  // No user was given to this button, so the note is stored under the fixture's user.
  EXPECT_EQ(forma->Nota().Usuario, kFixtureUser);
  // A note without a field or record is stored with an asterisk in both places, which keeps it
  // apart from the notes of the records.
  EXPECT_EQ(Db.OpenRaw()->Query("SELECT TXT_NOTA FROM GN_NOTAS WHERE NOM_CAMP = '*' AND VAL_LLAV = '*'", {}).Rows.size(), 1u);
  ds->Close();
  EXPECT_FALSE(notas->UserClick());  // no record: the message, no form
}

// The lookup button must survive the deletion of what it points to. Its connection is looked up
// again at each call, first its own, then the target dataset's, then none.
TEST_F(Components, LookupButtonHoldsItsRequestAndFindsItsConnection) {
  SClientDataSet* target = Dataset({"SELECT * FROM NM_PELMO"}, "DtsPNmPelmo");
  auto* vpf = Place<TVPField>("VPFldCOD_TERC");
  vpf->SetTag(1);
  vpf->SetDataSet(target);
  vpf->Variables().Add("cod_terc");
  vpf->Destino().Add("COD_EMPL");
  vpf->SetSQL(TStringList{kTerceros[0], kTerceros[1]});
  EXPECT_EQ(vpf->SQL().Count(), 2);
  // No connection of its own: the target dataset's, the same server as the screen's.
  EXPECT_EQ(vpf->Conexion(), Conn);
  auto* other = new SDCOMConnection(Form.get());
  vpf->SetConexion(other);
  EXPECT_EQ(vpf->Conexion(), other);
  // Freed while the button still refers to it. The button has to forget it and go back to the
  // dataset's connection.
  delete other;
  EXPECT_EQ(vpf->Conexion(), Conn);
  int asked = 0;
  vpf->AssignSQL = [&](TComponent* sender) {
    ++asked;
    EXPECT_EQ(sender, vpf);
  };
  // The event gives the program a chance to set the text just before it is used, and it receives
  // the button itself as the sender.
  vpf->AsignarSQL();
  EXPECT_EQ(asked, 1);
  delete target;
  EXPECT_EQ(vpf->DataSet(), nullptr);
  // With the dataset gone there is no connection left to fall back on, and the answer is null
  // rather than a stale pointer.
  EXPECT_EQ(vpf->Conexion(), nullptr);

  auto* cmb = Place<TVsCmbCodigo>("CmbCampos");
  // An item pairs the text shown with a code that is kept apart, so the program works with
  // cod_terc while the user reads Identificación.
  cmb->AgregarItem("Identificación", "cod_terc");
  cmb->AgregarItem("Nombres", "nom_terc");
  // Adding items selects none, and with no selection the code is empty text.
  EXPECT_EQ(cmb->Codigo(), "");
  Form->Show();
  int changes = 0;
  cmb->OnChange = [&](TComponent*) { ++changes; };
  ASSERT_TRUE(cmb->UserSelect(1));
  EXPECT_EQ(cmb->Codigo(), "nom_terc");
  EXPECT_EQ(changes, 1);
  // Works in the other direction, finding the item by its code: cod_terc was added first, so the
  // index is 0.
  cmb->SetCodigo("cod_terc");
  EXPECT_EQ(cmb->ItemIndex(), 0);
}

}  // namespace
