// The grid's model holds only the rows on screen and reads them through the grid control; the
// current row follows the dataset and the other way round.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VardelDBgrid.h"
#include "db/DB.h"
#include "fixture_db.h"
#include "db/MemDataSet.h"
#include "qt/QtPeer.h"
#include "qt_support.h"
#include "vcl/Forms.h"

namespace {

TEST(QtGrid, ReadsOnlyTheRowsOnScreenAndFollowsTheDataset) {
  Application->OnException = nullptr;
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 420, 260);
  auto* qry = new TMemDataSet(form.get());
  auto* cod = new TIntegerField(form.get());
  cod->SetFieldName("COD_CONT");
  cod->SetDisplayLabel("Contabilización");
  cod->SetDataSet(qry);
  auto* nom = new TStringField(form.get());
  nom->SetFieldName("NOM_CONT");
  nom->SetSize(20);
  nom->SetDisplayLabel("Nombre");
  nom->SetDataSet(qry);
  auto* calc = new TStringField(form.get());
  calc->SetFieldName("DtfNmbContabiliz");
  calc->SetSize(30);
  calc->SetFieldKind(TFieldKind::fkCalculated);
  calc->SetDisplayLabel("Calculado");
  calc->SetDataSet(qry);
  int computed = 0;
  qry->OnCalcFields = [&](TDataSet* ds) {
    ++computed;
    ds->FieldByName("DtfNmbContabiliz")->SetAsString("Cuenta " + ds->FieldByName("COD_CONT")->AsString());
  };
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= 500; ++i) rows.push_back({i, "Fila " + std::to_string(i)});
  qry->SetRows(rows);
  auto* dts = new TDataSource(form.get());
  dts->SetDataSet(qry);

  auto* grid = new TVardelDBgrid(form.get());
  grid->SetName("DBGFrm");
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 400, 18 * 11);
  grid->SetDefaultDrawing(false);
  grid->SetColorFilaA(clWhite);
  grid->SetColorFilaB(clCream);
  grid->SetColorFoco(RGB(255, 230, 160));
  int dblClicks = 0;
  grid->OnDblClick = [&](TComponent*) { ++dblClicks; };
  grid->SetDataSource(dts);
  qry->Open();
  grid->Columns()[1].SetReadOnly(true);
  form->Show();
  Settle(50);

  auto* view = QtWidgetOf(grid)->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  const int visible = grid->VisibleRowCount();
  ASSERT_EQ(visible, 10);
  EXPECT_EQ(model->rowCount(), visible);
  EXPECT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Contabilización"));
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Calculado"));
  EXPECT_EQ(model->data(model->index(3, 2)).toString(), QStringLiteral("Cuenta 4"));
  // Painting reads the rows on screen only: 500 records, a screenful of computations.
  view->grab();
  EXPECT_LE(computed, visible + 2);
  EXPECT_LE(grid->RowsRead(), visible);

  // Rows alternate their colours; the current one shows the focus colour.
  auto background = [&](int row) { return model->data(model->index(row, 0), Qt::BackgroundRole).value<QBrush>().color(); };
  EXPECT_EQ(background(0), QColor(255, 230, 160));
  EXPECT_EQ(background(1), vqt::ToQColor(clCream));
  EXPECT_EQ(background(2), vqt::ToQColor(clWhite));
  EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);

  // The dataset moves: the grid scrolls to it and the view's current row is its row.
  qry->MoveBy(249);
  EXPECT_EQ(qry->RecNo(), 250);
  Settle();
  const int top = grid->TopRow();
  EXPECT_EQ(view->currentIndex().row(), 250 - top);
  EXPECT_EQ(model->data(view->currentIndex()).toString(), QStringLiteral("250"));
  view->grab();
  EXPECT_LE(computed, 3 * visible + 4);

  // A click on a row moves the dataset; so do the arrow keys and the double click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(2, 0)).center());
  EXPECT_EQ(qry->RecNo(), top + 2);
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(qry->RecNo(), top + 3);
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(qry->RecNo(), top + 3 + visible);
  Settle();
  EXPECT_EQ(view->currentIndex().row(), qry->RecNo() - grid->TopRow());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(5, 0)).center());
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(qry->RecNo(), grid->TopRow() + 5);

  // Columns are as wide as their titles and their fields' values need; a width set stays.
  const QFontMetrics header(view->horizontalHeader()->font());
  EXPECT_GE(view->columnWidth(0), header.horizontalAdvance(QString::fromUtf8("Contabilización")) + 8);
  EXPECT_GE(view->columnWidth(1), QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("0")) * 20);
  // The current row at the bottom of the screen: the first row still stands under the header.
  QTest::keyClick(view, Qt::Key_PageDown);
  Settle();
  EXPECT_EQ(view->rowViewportPosition(0), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  grid->Columns()[2].SetWidth(33);
  Settle();
  EXPECT_EQ(view->columnWidth(2), 33);

  // Typing into a cell reaches the field through the grid.
  Settle();
  const QModelIndex cell = model->index(qry->RecNo() - grid->TopRow(), 0);
  view->setCurrentIndex(cell);
  view->edit(cell);
  auto* editor = view->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("9999"));
  QTest::keyClick(editor, Qt::Key_Return);
  Settle();
  EXPECT_EQ(cod->AsInteger(), 9999);
  EXPECT_EQ(qry->State(), TDataSetState::dsEdit);
  qry->Cancel();

  form.reset();
  Settle(0);
}

// Keys go where the window's focus is, as the window system delivers them.
void Press(QWidget* any, Qt::Key key, const QString& text = QString()) {
  QWidget* to = any->window()->focusWidget();
  if (!to) to = any;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(to, &release);
}
void Type(QWidget* any, const QString& text) {
  for (QChar c : text) Press(any, Qt::Key_unknown, QString(c));
}

// A clerk at the grid over the server's records: typing replaces the cell, F2 and the double
// click edit in place, Esc undoes the cell and then the record, Enter writes the cell.
TEST(QtGrid, TypingInACellReplacesItAndTheServerStoresWhatWasTyped) {
  Application->OnException = nullptr;
  TFixtureDb db;
  RegisterPelmoServer();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, 520, 200);
  auto* conn = new SDCOMConnection(form.get());
  conn->SetServerGUID(kFixtureGuid);
  conn->SetServerName(kPelmoServerName);
  conn->SetLogin(db.Login());
  auto* qry = new SClientDataSet(form.get());
  qry->SetProviderName("DtsPNmPelmo");
  qry->SetRemoteServer(conn);
  qry->SetSMainTable("NM_PELMO");
  qry->SetApplyOnPost(true);
  // The company goes with every change: the server checks it is the user's.
  qry->SQL().Add("SELECT RMT_DIST, NRO_CONT, POR_DIST, COD_EMPR FROM NM_PELMO WHERE COD_EMPR = 1 ORDER BY RMT_DIST");
  qry->Open();
  for (const char* key : {"RMT_DIST", "COD_EMPR"}) qry->FieldByName(key)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
  auto* dts = new TDataSource(form.get());
  dts->SetDataSet(qry);
  auto* grid = new TVardelDBgrid(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 500, 150);
  grid->SetDataSource(dts);
  int dblClicks = 0;
  grid->OnDblClick = [&](TComponent*) { ++dblClicks; };
  form->Show();
  grid->SetFocus();
  Settle(50);
  auto stored = [&](int rmt) {
    auto rows = db.OpenRaw()->Query("SELECT POR_DIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = :R",
                                    {{"R", TFieldType::ftInteger, rmt}}).Rows;
    return rows.empty() ? -1.0 : rows[0][0].AsFloat();
  };
  auto* view = QtWidgetOf(grid)->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel* model = view->model();
  const int porDist = 2;
  auto editor = [&] { return qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex())); };

  // "75" typed on 60: the first key starts the editor and replaces the value; Enter writes it,
  // leaving the row posts it to the server.
  view->setCurrentIndex(model->index(0, porDist));
  Type(view, QStringLiteral("75"));
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), QStringLiteral("75"));
  Press(view, Qt::Key_Return);
  Settle();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 75.0);
  EXPECT_EQ(qry->State(), TDataSetState::dsEdit);
  Press(view, Qt::Key_Down);
  Settle();
  EXPECT_EQ(qry->RecNo(), 2);
  EXPECT_EQ(stored(1), 75.0);
  {
    QImage shot = form->Peer() ? QtWidgetOf(form.get())->grab().toImage() : QImage();
    EXPECT_TRUE(shot.save(ArtifactPath(QStringLiteral("grid_after_cell_edit.png")), "PNG"));
  }

  // F2 edits in place: the text stays and what is typed goes after it. Esc restores the cell,
  // a second Esc cancels the record.
  view->setCurrentIndex(model->index(1, porDist));
  Press(view, Qt::Key_F2);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), QStringLiteral("15.5"));
  Type(view, QStringLiteral("0"));
  EXPECT_EQ(editor()->text(), QStringLiteral("15.50"));
  Press(view, Qt::Key_Return);
  Settle();
  EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 15.5);
  Type(view, QStringLiteral("9"));
  ASSERT_NE(editor(), nullptr);
  Press(view, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 15.5);
  Type(view, QStringLiteral("40"));
  Press(view, Qt::Key_Return);
  Settle();
  EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 40.0);
  Press(view, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(qry->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 15.5);
  EXPECT_EQ(stored(2), 15.5);

  // A text the field refuses is not lost: the message, and the cell open again with it.
  {
    TBoxAnswerer boxes;
    Type(view, QStringLiteral("abc"));
    Press(view, Qt::Key_Return);
    Settle(100);
    ASSERT_EQ(boxes.Seen.size(), 1u);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), QStringLiteral("abc"));
    Press(view, Qt::Key_Escape);
    Settle();
    EXPECT_EQ(qry->FieldByName("POR_DIST")->AsFloat(), 15.5);
  }

  // The double click is the grid's, then edits the cell in place.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(0, porDist)).center());
  Settle();
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(qry->RecNo(), 1);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(editor()->text(), QStringLiteral("75"));
  Press(view, Qt::Key_Escape);
  Settle();

  form.reset();
  Settle(0);
}

}  // namespace
