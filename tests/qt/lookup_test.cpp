// The lookup dialog on real widgets: shown modally in its own event loop over a fixture
// database, driven by mouse and keyboard events, and drawn to a picture for a person to check.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <functional>
#include <memory>

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VPField.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/MemDataSet.h"
#include "field_helpers.h"
#include "fixture_db.h"
#include "lookup/DLLUFORM.h"
#include "qt/QtPeer.h"
#include "qt_support.h"
#include "vcl/StdCtrls.h"

namespace {

TEST(QtLookup, RunsModallyOverTheFixtureAndTakesTheRowThePersonPicks) {
  // Application is shared by the tests of this program, so a handler set elsewhere could still be
  // in place; the test starts without one.
  Application->OnException = nullptr;
  TFixtureDb db;
  RegisterPelmoServer();
  {
    auto raw = db.OpenRaw();
    TTransaction tx(*raw);
    const std::vector<std::string> cols = {"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC"};
    InsertRow(*raw, "GN_TERCE", cols, {1, 100.0, "Ñandú Ltda", "Oeste"});
    InsertRow(*raw, "GN_TERCE", cols, {1, 200.0, "Núñez Hermanos", "Norte"});
    InsertRow(*raw, "GN_TERCE", cols, {1, 300.0, "Árbol Verde", "Centro"});
    // Committed before the block ends, so the lookup, which logs in on its own connection, finds
    // the three rows.
    tx.Commit();
  }
  Application->CreateForm(Captura);

  // Owner of the connection, the target, its fields and the button: the raw pointers below stay
  // valid until screen.reset() at the end and are not deleted one by one.
  auto screen = std::make_unique<TForm>(nullptr);
  auto* conn = new SDCOMConnection(screen.get());
  conn->SetServerGUID(kFixtureGuid);
  conn->SetServerName(kPelmoServerName);
  conn->SetLogin(db.Login());
  auto* target = new TMemDataSet(screen.get());
  auto* cod = AddField<TFloatField>(screen.get(), target, "COD_TERC");
  auto* nom = AddField<TStringField>(screen.get(), target, "NOM_TERC", 40);
  target->Open();
  // The target stands on a new blank record, so the first pick has a record in edit to write its
  // values into.
  target->Insert();
  auto* btn = new TVPField(screen.get());
  btn->SetName("VPFTerceros");
  btn->SetConexion(conn);
  btn->SetDataSet(target);
  btn->SetTitulo("Terceros");
  btn->SQL().SetText("select cod_terc, nom_terc, ape_terc from gn_terce\nwhere cod_empr = 1\norder by cod_terc");
  // Two of the query's three columns are carried over, in this order: picking code 200 leaves
  // Valores as "200", "Núñez Hermanos". The surname is listed but not taken.
  btn->SetVariables(TStringList{"COD_TERC", "NOM_TERC"});
  btn->SetDestino(TStringList{"COD_TERC", "NOM_TERC"});
  btn->SetTitulos(TStringList{"Código", "Nombre", "Apellido"});

  // Runs one lookup; `person` acts once the dialog is on screen.
  auto run = [&](const std::function<void(QWidget* window)>& person) {
    bool acted = false;
    // Set before the dialog opens, because AbrirCaptura does not return until it closes; the timer
    // fires inside the modal loop. A failed ASSERT here leaves only the lambda, and acted, still
    // false, then fails the run.
    QTimer::singleShot(80, [&] {
      QWidget* window = QtWidgetOf(Captura);
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(window->isVisible());
      EXPECT_EQ(QApplication::activeModalWidget(), window);
      acted = true;
      person(window);
    });
    // A safety net: a dialog still open after a while is closed, and the test fails.
    QTimer::singleShot(8000, [] {
      // This timer is not stopped when the run ends, so it captures no locals and acts only if the
      // dialog is showing at that moment.
      if (QtWidgetOf(Captura) && QtWidgetOf(Captura)->isVisible()) Captura->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(Application->Dispatch([&] { AbrirCaptura(btn); }));
    EXPECT_TRUE(acted);
    EXPECT_FALSE(QtWidgetOf(Captura)->isVisible());
  };

  // Double click on the second row: its values in the target.
  run([&](QWidget* window) {
    Settle(50);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Terceros"));
    auto* view = QtWidgetOf(Captura->DBGrid1)->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Three rows were inserted above and the fourth is the fixture's own; code 200 at index 1
    // means that one sorts after it.
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
    EXPECT_EQ(model->data(model->index(1, 1)).toString(), QString::fromUtf8("Núñez Hermanos"));
    // Read-only, rows alternating white and the tooltip colour under the current one.
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(model->flags(model->index(1, c)) & Qt::ItemIsEditable);
    auto background = [&](int row) { return model->data(model->index(row, 0), Qt::BackgroundRole).value<QBrush>().color(); };
    EXPECT_EQ(background(0), vqt::ToQColor(clHighlight));
    EXPECT_EQ(background(1), vqt::ToQColor(clInfoBk));
    EXPECT_EQ(background(2), vqt::ToQColor(clWhite));
    auto* version = QtWidgetOf(Captura->LblVersion);
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(qobject_cast<QLabel*>(version)->text().startsWith(QString::fromUtf8("Versión ")));

    const QImage shot = window->grab().toImage();
    EXPECT_EQ(shot.width(), 721);
    const QString file = ArtifactPath(QStringLiteral("lookup_dialog.png"));
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click goes there and not to the view.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(1, 0)).center());
  });
  // Valores keeps the picked code as text, "200", while the target's float field receives 200.0.
  EXPECT_EQ(btn->Valores().Items(), (std::vector<std::string>{"200", "Núñez Hermanos"}));
  EXPECT_EQ(cod->AsFloat(), 200.0);
  EXPECT_EQ(nom->AsString(), "Núñez Hermanos");

  // Esc cancels: nothing taken, the target and the values as they were.
  run([&](QWidget*) {
    Settle(30);
    QTest::keyClick(QtWidgetOf(Captura->edtBusqueda), Qt::Key_Escape);
  });
  EXPECT_EQ(btn->Valores().Items(), (std::vector<std::string>{"200", "Núñez Hermanos"}));
  EXPECT_EQ(nom->AsString(), "Núñez Hermanos");

  // Typed into the incremental search, accented capitals found; Enter accepts.
  run([&](QWidget*) {
    Settle(30);
    auto* edit = qobject_cast<QLineEdit*>(QtWidgetOf(Captura->edtBusqueda));
    ASSERT_NE(edit, nullptr);
    // The name column, picked in the list.
    auto* combo = qobject_cast<QComboBox*>(QtWidgetOf(Captura->CmbCampos));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Nombre"));
    // Qt emits activated only for a person's choice, not for setCurrentIndex, so the test emits
    // it. The signal alone does not move the combo: the index checked next shows that its handler
    // ran.
    emit combo->activated(1);
    EXPECT_EQ(combo->currentIndex(), 1);
    TypeKeys(edit, QString::fromUtf8("ár"));
    Settle(20);
    EXPECT_EQ(edit->text(), QString::fromUtf8("ár"));
    // The search moves the dataset's current row and leaves the typed text alone: lower case "ár"
    // stops at "Árbol Verde", the row Enter then takes.
    EXPECT_EQ(Captura->CdsTmp->FieldByName("NOM_TERC")->AsString(), "Árbol Verde");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(btn->Valores().Items(), (std::vector<std::string>{"300", "Árbol Verde"}));
  EXPECT_EQ(nom->AsString(), "Árbol Verde");

  // With the button's Tag set the criteria dialog comes first, modal over the lookup dialog.
  btn->SetTag(1);
  bool criteria = false, listed = false;
  // The run helper does not fit here: it expects the lookup dialog to be the active modal window,
  // and now the criteria dialog stands over it.
  QTimer::singleShot(80, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog, QtWidgetOf(Captura));
    EXPECT_TRUE(QtWidgetOf(Captura)->isVisible());
    auto* edit = qobject_cast<QLineEdit*>(QtWidgetOf(dynamic_cast<TControl*>(
        QtControlOf(dialog)->FindComponent("EdtNOM_TERC"))));
    ASSERT_NE(edit, nullptr);
    criteria = true;
    // One row of the four is left: "n" matches the start of "Núñez Hermanos" whatever the case,
    // but not "Ñandú Ltda", which has an n further in and starts with a different letter.
    TypeKeys(edit, QStringLiteral("n"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Queued after Enter so that it fires once the criteria dialog has closed and the lookup is
    // listed. It uses only globals and the test's own listed, which outlive the enclosing lambda.
    QTimer::singleShot(80, [&] {
      EXPECT_EQ(QApplication::activeModalWidget(), QtWidgetOf(Captura));
      EXPECT_EQ(Captura->CdsTmp->RecordCount(), 1);
      EXPECT_EQ(Captura->CdsTmp->FieldByName("NOM_TERC")->AsString(), "Núñez Hermanos");
      listed = true;
      QTest::keyClick(QtWidgetOf(Captura->DBGrid1)->findChild<QTableView*>(), Qt::Key_Return);
    });
  });
  QTimer::singleShot(8000, [] {
    if (QtWidgetOf(Captura) && QtWidgetOf(Captura)->isVisible()) Captura->SetModalResult(mrCancel);
  });
  EXPECT_TRUE(Application->Dispatch([&] { AbrirCaptura(btn); }));
  EXPECT_TRUE(criteria);
  EXPECT_TRUE(listed);
  EXPECT_EQ(btn->Valores().Items(), (std::vector<std::string>{"200", "Núñez Hermanos"}));

  // Captura and the two globals below outlive the test, so they are cleared before the screen
  // frees the button, leaving nothing of this test for later code to reach.
  delete Captura;
  Captura = nullptr;
  gVPField = nullptr;
  gSlTitulos = nullptr;
  screen.reset();
  Settle(0);
}

}  // namespace
