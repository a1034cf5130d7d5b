// The Qt widget set on real widgets: what the controls hold shows at once, and what a person
// does to a widget reaches the control through the dispatcher.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <set>

#include "components/VNavegador.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "base/FormaMaestro.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "components/VsFecha.h"
#include "db/DB.h"
#include "db/DBCtrls.h"
#include "db/MemDataSet.h"
#include "qt/QtPeer.h"
#include "qt_support.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Drives the controls through their real Qt widgets: a test puts controls on a form, shows it,
// lets queued work run with Settle and takes the widgets with QtWidgetOf. From there it goes both
// ways: a property set on a control is read back from its widget, and keys or clicks sent to a
// widget are read back from the control, its events and its dataset. A modal window blocks the
// call that opens it, so the timer or TBoxAnswerer that answers it has to run before that call.
// All of it needs the QApplication and the installed widget set that the test program's main
// provides.
template <class T>
T* Put(TWinControl* parent, const std::string& name, int l, int t, int w, int h) {
  // The owner is the form around the parent, or the parent itself when there is no such form; the
  // cast gives both branches one type. The tests never delete what Put returns, so the control
  // goes when its owner does.
  auto* c = new T(GetParentForm(parent) ? static_cast<TComponent*>(GetParentForm(parent)) : parent);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}

// Maps the widget's corner to its top-level window, so the offsets of every panel between them,
// and of a menu bar above them, are counted. An expected position therefore has to add them up.
QRect InWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Gives each test a form of its own, not yet shown, so that a test can build its controls first
// and show them together.
class QtWidgets : public ::testing::Test {
protected:
  std::unique_ptr<TForm> Form;
  void SetUp() override {
    // The tests expect an error thrown in an event to come up as a message box, so no handler may
    // be set that would take it first.
    Application->OnException = nullptr;
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName("FrmPrueba");
    Form->SetBounds(120, 90, 420, 300);
  }
  void TearDown() override {
    // The form goes first, with the controls it owns; Settle then runs the deletions this queued,
    // so that no widget of this test is left for the next one.
    Form.reset();
    Settle(0);
  }
};

TEST_F(QtWidgets, WidgetsShowWhatTheControlsHoldAtOnce) {
  auto* panel = Put<TPanel>(Form.get(), "PnlDatos", 10, 10, 240, 150);
  panel->SetBorderStyle(bsSingle);
  auto* label = Put<TLabel>(panel, "LblNombre", 8, 8, 60, 15);
  label->SetCaption("&Nombre");
  auto* edit = Put<TEdit>(panel, "EdtNombre", 8, 30, 120, 21);
  edit->SetText("Ana");
  auto* check = Put<TCheckBox>(panel, "ChkFija", 8, 60, 120, 17);
  check->SetCaption("Distribución fija");
  auto* combo = Put<TComboBox>(Form.get(), "CmbTipo", 260, 10, 140, 21);
  combo->SetStyle(csDropDownList);
  combo->Items().SetCommaText("Empleado,Tercero");
  auto* bar = Put<TProgressBar>(Form.get(), "PrgDist", 10, 200, 200, 16);
  Form->SetCaption("Maestro de prueba");
  Form->Show();
  Settle();

  QWidget* window = QtWidgetOf(Form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Maestro de prueba"));
  EXPECT_EQ(window->size(), QSize(420, 300));

  // The widget pointer is kept for the whole test. Later checks through it also show that changing
  // the control, or moving it to another parent, keeps the same widget.
  auto* e = qobject_cast<QLineEdit*>(QtWidgetOf(edit));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->objectName(), QStringLiteral("EdtNombre"));
  // Children stand inside the panel's border, where the panel's client area begins.
  EXPECT_EQ(InWindow(e), QRect(10 + 2 + 8, 10 + 2 + 30, 120, 21));
  EXPECT_EQ(e->text(), QStringLiteral("Ana"));
  // The ampersand that marks the shortcut letter is not part of the text shown. Further down "&&"
  // stands for one real ampersand, so "Apellido && nombre" shows as "Apellido & nombre".
  EXPECT_EQ(qobject_cast<QLabel*>(QtWidgetOf(label))->text(), QStringLiteral("Nombre"));
  EXPECT_EQ(qobject_cast<QCheckBox*>(QtWidgetOf(check))->text(), QString::fromUtf8("Distribución fija"));
  EXPECT_EQ(qobject_cast<QComboBox*>(QtWidgetOf(combo))->count(), 2);

  // Every change shows without waiting for the event loop.
  edit->SetBounds(20, 40, 150, 23);
  EXPECT_EQ(InWindow(e), QRect(10 + 2 + 20, 10 + 2 + 40, 150, 23));
  edit->SetColor(RGB(233, 233, 233));
  EXPECT_EQ(e->palette().color(QPalette::Base), QColor(233, 233, 233));
  edit->SetReadOnly(true);
  EXPECT_TRUE(e->isReadOnly());
  edit->SetText("Luis");
  EXPECT_EQ(e->text(), QStringLiteral("Luis"));
  edit->SetEnabled(false);
  EXPECT_FALSE(e->isEnabled());
  edit->SetVisible(false);
  EXPECT_FALSE(e->isVisible());
  // Hiding the panel hides the label inside it without touching the label's own setting, so the
  // label returns with the panel. The edit was hidden by itself and has to stay hidden when the
  // panel is shown again.
  panel->SetVisible(false);
  EXPECT_FALSE(QtWidgetOf(label)->isVisible());
  panel->SetVisible(true);
  EXPECT_TRUE(QtWidgetOf(label)->isVisible());
  EXPECT_FALSE(e->isVisible());
  label->SetCaption("Apellido && nombre");
  EXPECT_EQ(qobject_cast<QLabel*>(QtWidgetOf(label))->text(), QStringLiteral("Apellido & nombre"));
  // A label sizes itself by the real font's metrics.
  EXPECT_EQ(label->Width(), QFontMetrics(QtWidgetOf(label)->font()).horizontalAdvance(QStringLiteral("Apellido & nombre")));
  EXPECT_EQ(QtWidgetOf(label)->width(), label->Width());
  check->SetChecked(true);
  EXPECT_TRUE(qobject_cast<QCheckBox*>(QtWidgetOf(check))->isChecked());
  combo->SetItemIndex(1);
  EXPECT_EQ(qobject_cast<QComboBox*>(QtWidgetOf(combo))->currentText(), QStringLiteral("Tercero"));

  // The bar shows its position within its range.
  bar->SetMax(50);
  // The range is now 0 to 50: 80 shows as 50, and -3 below shows as 0.
  bar->SetPosition(80);
  EXPECT_EQ(qobject_cast<QProgressBar*>(QtWidgetOf(bar))->value(), 50);
  bar->SetPosition(-3);
  EXPECT_EQ(qobject_cast<QProgressBar*>(QtWidgetOf(bar))->value(), 0);

  // Moving a control to another parent moves its widget.
  edit->SetVisible(true);
  // The bounds stay 20, 40 but now count from the form: in the window the edit moves from 32, 52,
  // where the panel's place and border were added, to 20, 40. It is made visible beforehand
  // because it was hidden above.
  edit->SetParent(Form.get());
  EXPECT_EQ(InWindow(e), QRect(20, 40, 150, 23));
  EXPECT_TRUE(e->isVisible());

  // The main menu stands over the client area, which keeps the form's size.
  auto* menu = new TMainMenu(Form.get());
  auto* archivo = new TMenuItem(Form.get());
  archivo->SetCaption("&Archivo");
  menu->Items()->Add(archivo);
  auto* imprimir = new TMenuItem(Form.get());
  imprimir->SetCaption("&Imprimir");
  int printed = 0;
  imprimir->OnClick = [&](TComponent*) { ++printed; };
  archivo->Add(imprimir);
  Form->SetMenu(menu);
  Settle();
  auto* menuBar = window->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  ASSERT_TRUE(menuBar->isVisible());
  // The height depends on style and font, so it is read from the bar. With a bar of 22 pixels the
  // window would be 420 by 322 and the edit would stand at 20, 62.
  const int mh = menuBar->height();
  EXPECT_GT(mh, 0);
  EXPECT_EQ(window->size(), QSize(420, 300 + mh));
  EXPECT_EQ(InWindow(e), QRect(20, 40 + mh, 150, 23));
  ASSERT_EQ(menuBar->actions().size(), 1);
  EXPECT_EQ(menuBar->actions()[0]->text(), QStringLiteral("&Archivo"));
  QMenu* sub = menuBar->actions()[0]->menu();
  ASSERT_TRUE(sub && sub->actions().size() == 1);
  sub->actions()[0]->trigger();
  EXPECT_EQ(printed, 1);
  imprimir->SetEnabled(false);
  Settle();
  // The path to the item is walked again from the bar instead of using the menu found before, so
  // the check holds whether or not the change rebuilt the menu's actions.
  EXPECT_FALSE(menuBar->actions()[0]->menu()->actions()[0]->isEnabled());

  Form->Hide();
  Settle();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtWidgets, UserActionsReachTheControlsThroughTheDispatcher) {
  auto* letters = Put<TEdit>(Form.get(), "EdtLetras", 10, 10, 150, 21);
  auto* required = Put<TEdit>(Form.get(), "EdtRequerido", 10, 40, 150, 21);
  auto* check = Put<TCheckBox>(Form.get(), "ChkMarca", 10, 70, 150, 17);
  auto* button = Put<TButton>(Form.get(), "BtnFalla", 10, 100, 90, 25);
  auto* group = Put<TRadioGroup>(Form.get(), "RgTipo", 200, 10, 180, 80);
  group->Items().SetCommaText("&Empleado,&Tercero");
  int changes = 0, checkClicks = 0, picks = 0;
  letters->OnChange = [&](TComponent*) { ++changes; };
  // The key comes by reference: setting it to 0 drops it before it reaches the text, and then
  // OnChange must not fire either.
  letters->OnKeyPress = [](TComponent*, char32_t& key) {
    if (key >= U'0' && key <= U'9') key = 0;  // letters only
  };
  // Throwing here is how a control refuses to be left: the focus stays on it and whatever would
  // have moved the focus is given up.
  required->OnExit = [&](TComponent*) {
    if (required->Text().empty()) throw Exception("Digite un valor");
  };
  check->SetCaption("Marca");
  check->OnClick = [&](TComponent*) { ++checkClicks; };
  button->SetCaption("&Falla");
  button->OnClick = [](TComponent*) { throw Exception("Falla del botón"); };
  group->OnClick = [&](TComponent*) { ++picks; };
  Form->Show();
  Settle();

  auto* e1 = qobject_cast<QLineEdit*>(QtWidgetOf(letters));
  auto* e2 = qobject_cast<QLineEdit*>(QtWidgetOf(required));
  ASSERT_TRUE(e1 && e2);
  ASSERT_TRUE(letters->Focused());
  // Asks the window for its focus widget instead of calling hasFocus, which is true only while the
  // window is the active one.
  EXPECT_EQ(e1->window()->focusWidget(), e1);

  // Typing goes through the control, its OnKeyPress included.
  QTest::keyClicks(e1, "ab1c");
  EXPECT_EQ(letters->Text(), "abc");
  EXPECT_EQ(e1->text(), QStringLiteral("abc"));
  EXPECT_EQ(changes, 3);
  // The caret the person moves is where the control types.
  QTest::keyClick(e1, Qt::Key_Left);
  QTest::keyClick(e1, Qt::Key_Left);
  TypeKeys(e1, QString::fromUtf8("ñ"));
  EXPECT_EQ(letters->Text(), "añbc");
  QTest::keyClick(e1, Qt::Key_Delete);
  EXPECT_EQ(letters->Text(), "añc");
  QTest::keyClick(e1, Qt::Key_Backspace);
  EXPECT_EQ(letters->Text(), "ac");
  EXPECT_EQ(e1->text(), QStringLiteral("ac"));
  EXPECT_EQ(e1->cursorPosition(), 1);

  // Tab moves the control's focus, and the Qt focus follows it.
  QTest::keyClick(e1, Qt::Key_Tab);
  EXPECT_TRUE(required->Focused());
  EXPECT_EQ(e2->window()->focusWidget(), e2);

  {
    // A click elsewhere first leaves the edit; its OnExit refuses: the error shows in a real
    // message box, the click is not made and the box shows the control's state, unchecked.
    TBoxAnswerer boxes;
    // The click does not return until the message box is closed. The answerer, made before it,
    // polls from the box's own event loop and presses the default button.
    QTest::mouseClick(QtWidgetOf(check), Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Text, QStringLiteral("Digite un valor"));
    EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen[0].Buttons, QStringList{QStringLiteral("Aceptar")});
    EXPECT_TRUE(required->Focused());
    EXPECT_FALSE(check->Checked());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(QtWidgetOf(check))->isChecked());
    EXPECT_EQ(checkClicks, 0);
  }
  // With a text in it the edit's OnExit no longer throws, so the same click now goes through, and
  // the one click counted shows that the refused one left nothing behind.
  QTest::keyClicks(e2, "x");
  QTest::mouseClick(QtWidgetOf(check), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(check->Checked());
  EXPECT_TRUE(check->Focused());
  EXPECT_TRUE(qobject_cast<QCheckBox*>(QtWidgetOf(check))->isChecked());
  EXPECT_EQ(checkClicks, 1);

  // Picking a radio button picks the group's item.
  auto radios = QtWidgetOf(group)->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  QTest::mouseClick(radios[1], Qt::LeftButton);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(picks, 1);
  EXPECT_TRUE(radios[1]->isChecked());
  EXPECT_FALSE(radios[0]->isChecked());

  {
    TBoxAnswerer boxes;
    QTest::mouseClick(QtWidgetOf(button), Qt::LeftButton);
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Text, QString::fromUtf8("Falla del botón"));
    // An error box carries the application's title, unlike a MessageDlg confirmation, which has a
    // title of its own.
    EXPECT_EQ(boxes.Seen[0].Title, QString::fromStdString(Application->Title()));
  }
}

TEST_F(QtWidgets, DataEditsTypeIntoTheirFields) {
  auto* qry = new TMemDataSet(Form.get());
  auto* cod = new TIntegerField(Form.get());
  cod->SetFieldName("COD_CONT");
  cod->SetDataSet(qry);
  auto* nro = new TStringField(Form.get());
  nro->SetFieldName("NRO_CONT");
  nro->SetSize(6);
  nro->SetDataSet(qry);
  // The values of a row follow the order in which the fields were attached: the number goes to
  // COD_CONT and the text to NRO_CONT. Attaching the fields in another order would need the rows
  // changed too.
  qry->SetRows({{10, "C-01"}, {20, "C-02"}});
  auto* dts = new TDataSource(Form.get());
  dts->SetDataSet(qry);
  auto* dbeCod = Put<TDBEdit>(Form.get(), "DBECodCont", 10, 10, 100, 21);
  dbeCod->SetDataSource(dts);
  dbeCod->SetDataField("COD_CONT");
  auto* dbeNro = Put<TDBEdit>(Form.get(), "DBENroCont", 10, 40, 100, 21);
  dbeNro->SetDataSource(dts);
  dbeNro->SetDataField("NRO_CONT");
  qry->Open();
  Form->Show();
  Settle();

  auto* eCod = qobject_cast<QLineEdit*>(QtWidgetOf(dbeCod));
  auto* eNro = qobject_cast<QLineEdit*>(QtWidgetOf(dbeNro));
  EXPECT_EQ(eCod->text(), QStringLiteral("10"));
  EXPECT_EQ(eNro->text(), QStringLiteral("C-01"));
  // Entering by keyboard selected the whole text: typing replaces it and starts editing.
  ASSERT_TRUE(dbeCod->Focused());
  QTest::keyClicks(eCod, "25");
  EXPECT_EQ(qry->State(), TDataSetState::dsEdit);
  // The field is read after Tab has left the edit, the moment at which the typed text is handed
  // over and checked.
  QTest::keyClick(eCod, Qt::Key_Tab);
  EXPECT_EQ(cod->AsInteger(), 25);
  // The field's width limits typing.
  QTest::keyClicks(eNro, "ABCDEFGH");
  EXPECT_EQ(eNro->text(), QStringLiteral("ABCDEF"));
  {
    // Text the field cannot take stays, with the focus, after the field's error.
    QTest::keyClick(eNro, Qt::Key_Tab);
    // The form has two edits, so Tab from the second wraps round to the first. Entering it selects
    // its text again, which is why "x1" replaces the 25 instead of being added to it.
    QTest::keyClicks(eCod, "x1");
    TBoxAnswerer boxes;
    QTest::keyClick(eCod, Qt::Key_Tab);
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(dbeCod->Focused());
    EXPECT_EQ(eCod->text(), QStringLiteral("x1"));
  }
  // Escape drops the refused text and shows the field's value again. That is 25, which the first
  // Tab stored in the record still being edited, not the 10 the row began with.
  QTest::keyClick(eCod, Qt::Key_Escape);
  EXPECT_EQ(eCod->text(), QStringLiteral("25"));
  qry->Post();
  // Moving to the next record refreshes both edits at once; there is no Settle between the move
  // and the checks.
  qry->Next();
  EXPECT_EQ(eCod->text(), QStringLiteral("20"));
  EXPECT_EQ(eNro->text(), QStringLiteral("C-02"));
}

TEST_F(QtWidgets, ModalFormsAndMessageBoxesAnswerTheirResults) {
  auto* dlg = new TForm(Form.get());
  dlg->SetBounds(0, 0, 300, 120);
  dlg->SetPosition(poScreenCenter);
  dlg->SetBorderStyle(bsDialog);
  auto* ok = new TBitBtn(dlg);
  ok->SetParent(dlg);
  ok->SetBounds(20, 60, 90, 25);
  ok->SetKind(bkOK);
  int queries = 0;
  // Refuses the second query alone. The OK button makes the first, the first press of the close
  // box the second, and the next press the third, so three are counted in all.
  dlg->OnCloseQuery = [&](TComponent*, bool& canClose) { canClose = ++queries != 2; };

  // ShowModal returns only when the dialog is closed, so the click is queued first and lands once
  // the dialog's own event loop runs. The button's kind is what turns the click into mrOk.
  QTimer::singleShot(50, [&] { QTest::mouseClick(QtWidgetOf(ok), Qt::LeftButton); });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_FALSE(QtWidgetOf(dlg)->isVisible());
  // Centred on the screen the widget set reports.
  EXPECT_EQ(dlg->Left(), (QGuiApplication::primaryScreen()->availableGeometry().width() - 300) / 2);
  EXPECT_FALSE(qobject_cast<QPushButton*>(QtWidgetOf(ok))->icon().isNull());

  // The close box: refused once by OnCloseQuery, the form keeps running; then it closes.
  int closes = 0;
  QTimer ticker;
  // Each tick closes the dialog while it is visible, twice at most: the first attempt is refused
  // and the second ends ShowModal with mrCancel.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (QtWidgetOf(dlg)->isVisible() && closes < 2) {
      ++closes;
      QtWidgetOf(dlg)->close();
    }
  });
  ticker.start(40);
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
  ticker.stop();
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(queries, 3);

  {
    // The date button's dialog, modal inside a click: a text that is no date is refused with a
    // message over the dialog, which stays; a date is taken into the field.
    auto* qry = new TMemDataSet(Form.get());
    auto* fec = new TDateTimeField(Form.get());
    fec->SetFieldName("FEC_HIST");
    fec->SetDataSet(qry);
    qry->SetRows({{Variant(EncodeDate(2024, 3, 31))}});
    auto* dts = new TDataSource(Form.get());
    dts->SetDataSet(qry);
    auto* cal = new TVsFecha(Form.get());
    cal->SetParent(Form.get());
    cal->SetBounds(10, 10, 23, 23);
    cal->SetDataSource(dts);
    cal->SetDatField("FEC_HIST");
    qry->Open();
    Form->Show();
    Settle();
    // Two timers share the work. This one, made without closeOthers, answers message boxes and
    // leaves the date dialog alone; the player below skips message boxes and acts on the date
    // dialog.
    TBoxAnswerer boxes;
    int step = 0;
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || qobject_cast<QMessageBox*>(dialog) || dialog->objectName() != QStringLiteral("FrmFecha")) return;
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("EdtFecha"));
      auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("BtnAceptar"));
      if (!edit || !accept || step == 2) return;  // accepted: the dialog is on its way out
      if (step == 0) {
        // Both the expected text and the date typed later come from DateToStr, so the test does
        // not depend on one date format.
        EXPECT_EQ(edit->text(), QString::fromStdString(DateToStr(EncodeDate(2024, 3, 31))));
      }
      // The calendar has the focus first: the person clicks into the text.
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(edit, Qt::Key_Backspace);
      TypeKeys(edit, step == 0 ? QStringLiteral("no es fecha") : QString::fromStdString(DateToStr(EncodeDate(2024, 8, 15))));
      // Counted before the click, because with the bad text the click returns only after its
      // message has been answered.
      ++step;
      QTest::mouseClick(accept, Qt::LeftButton);
    });
    player.start(30);
    QTest::mouseClick(QtWidgetOf(cal), Qt::LeftButton);
    player.stop();
    EXPECT_EQ(step, 2);
    ASSERT_EQ(boxes.Seen.size(), 1u);
    EXPECT_TRUE(boxes.Seen[0].Text.contains(QStringLiteral("no es fecha")));
    EXPECT_EQ(fec->AsDateTime().Val, EncodeDate(2024, 8, 15).Val);
    // Accepting a date changes the field but does not post the record: the dataset is left in
    // edit.
    EXPECT_EQ(qry->State(), TDataSetState::dsEdit);
    Form->Hide();
  }
  {
    // The answerer compares the button's full text, ampersand included. The first box has "&No"
    // and gets it pressed; the other two have no such button, so their default button, OK, is
    // pressed.
    TBoxAnswerer boxes(QStringLiteral("&No"));
    EXPECT_EQ(MessageDlg("¿Borrar el registro?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(MessageDlg("La suma no llega a 100", TMsgDlgType::mtWarning, mbOK), mrOk);
    EXPECT_EQ(MessageDlg("Registro grabado", TMsgDlgType::mtInformation, mbOK | mbCancel), mrOk);
    ASSERT_EQ(boxes.Seen.size(), 3u);
    EXPECT_EQ(boxes.Seen[0].Text, QString::fromUtf8("¿Borrar el registro?"));
    EXPECT_EQ(boxes.Seen[0].Title, QString::fromUtf8("Confirmación"));
    EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Question);
    EXPECT_EQ(boxes.Seen[0].Buttons, (QStringList{QString::fromUtf8("&Sí"), QStringLiteral("&No")}));
    EXPECT_EQ(boxes.Seen[1].Icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.Seen[2].Icon, QMessageBox::Information);
  }
}

// A small screen of every kind of control, written as a picture for a person to look at.
// The date button opens a calendar at the button, inside the screen, on the field's day:
// the arrows and Enter or a click pick a day, keeping the time of day; Esc changes nothing.
TEST_F(QtWidgets, DateButtonOpensACalendarAtTheButton) {
  auto* qry = new TMemDataSet(Form.get());
  auto* fec = new TDateTimeField(Form.get());
  fec->SetFieldName("FEC_HIST");
  fec->SetDataSet(qry);
  // The time of 18:30 is there so that a pick that stored the bare date would be noticed.
  qry->SetRows({{Variant(EncodeDateTime(2024, 5, 31, 18, 30, 0, 0))}});
  auto* dts = new TDataSource(Form.get());
  dts->SetDataSet(qry);
  // The button stands near the lower right corner of the form, so a calendar opened at it reaches
  // beyond the form and may have to open above the button to stay on the screen.
  auto* boton = Put<TVsFecha>(Form.get(), "VsFecha1", 380, 250, 23, 23);
  boton->SetDataSource(dts);
  boton->SetDatField("FEC_HIST");
  qry->Open();
  Form->Show();
  Settle();

  QDate shown, clicked;
  QRect dialogAt;
  // What the person does the next time the calendar is up. Each part of the test sets it just
  // before clicking the button; the player runs it once and clears it.
  std::function<void(QWidget* dialog, QCalendarWidget* cal)> play;
  QTimer player;
  QObject::connect(&player, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!play || !dialog || dialog->objectName() != QStringLiteral("FrmFecha") || !dialog->isVisible()) return;
    auto* cal = dialog->findChild<QCalendarWidget*>();
    // A failed ASSERT inside this lambda leaves only the lambda, not the test.
    ASSERT_NE(cal, nullptr);
    shown = cal->selectedDate();
    dialogAt = dialog->frameGeometry();
    // Taken out before it runs, so that a later tick cannot play it again. A moved-from
    // std::function is in no defined state, hence the explicit null, which the checks below read
    // as "has been played".
    auto once = std::move(play);
    play = nullptr;
    once(dialog, cal);
  });
  player.start(20);
  auto keys = [](QWidget* dialog, QCalendarWidget* cal, std::initializer_list<Qt::Key> list) {
    for (Qt::Key k : list) {
      // The target is looked up anew for each key, since the key before may have moved the focus;
      // without a focus widget the calendar gets it.
      QWidget* to = dialog->focusWidget() ? dialog->focusWidget() : cal;
      QTest::keyClick(to, k);
    }
  };

  // Left arrow, Enter: the day before, at the same time.
  play = [&](QWidget* dialog, QCalendarWidget* cal) { keys(dialog, cal, {Qt::Key_Left, Qt::Key_Return}); };
  QTest::mouseClick(QtWidgetOf(boton), Qt::LeftButton);
  Settle();
  EXPECT_EQ(play, nullptr);
  EXPECT_EQ(shown, QDate(2024, 5, 31));
  const QPoint button = QtWidgetOf(boton)->mapToGlobal(QPoint(0, 0));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(dialogAt)) << dialogAt.x() << "," << dialogAt.y();
  EXPECT_LE(std::abs(dialogAt.left() - button.x()), 30);
  // Either the calendar's top is near the button's lower edge, 23 pixels below its top, or its
  // bottom is near the button's upper edge. The 30 pixels leave room for the window frame.
  EXPECT_TRUE(std::abs(dialogAt.top() - (button.y() + 23)) <= 30 || std::abs(dialogAt.bottom() - button.y()) <= 30);
  EXPECT_EQ(fec->AsDateTime(), EncodeDateTime(2024, 5, 30, 18, 30, 0, 0));
  EXPECT_EQ(qry->State(), TDataSetState::dsEdit);

  // Esc: the calendar closes and the field keeps its value.
  play = [&](QWidget* dialog, QCalendarWidget* cal) { keys(dialog, cal, {Qt::Key_Right, Qt::Key_Escape}); };
  QTest::mouseClick(QtWidgetOf(boton), Qt::LeftButton);
  Settle();
  EXPECT_EQ(play, nullptr);
  EXPECT_EQ(shown, QDate(2024, 5, 30));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(fec->AsDateTime(), EncodeDateTime(2024, 5, 30, 18, 30, 0, 0));

  // A click on a day picks it.
  play = [&](QWidget*, QCalendarWidget* cal) {
    auto* view = cal->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QObject::connect(cal, &QCalendarWidget::clicked, [&](QDate d) { clicked = d; });
    // A cell in the middle of the grid, clear of the row with the names of the days. Which date it
    // holds depends on the day the week starts with, so the calendar's own clicked signal supplies
    // the date to expect.
    const QModelIndex cell = view->model()->index(3, 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
  };
  QTest::mouseClick(QtWidgetOf(boton), Qt::LeftButton);
  Settle();
  player.stop();
  ASSERT_TRUE(clicked.isValid());
  EXPECT_EQ(fec->AsDateTime(), EncodeDateTime(clicked.year(), clicked.month(), clicked.day(), 18, 30, 0, 0));
  // Drops the picked date, which was never posted, so the dataset is out of edit before the form
  // goes.
  qry->Cancel();
}

// Texts a clerk reads whole: a company's name in the drop-down of a narrow list, the title of
// a confirmation.
TEST_F(QtWidgets, ListsAndMessageBoxesShowTheirTextsWhole) {
  auto* cmb = Put<TComboBox>(Form.get(), "cmbEmpresa", 10, 10, 120, 21);
  const QString largo = QString::fromUtf8("Compañía Colombiana de Servicios Integrales S.A.S.");
  cmb->Items().Add(largo.toStdString());
  cmb->Items().Add("Uno");
  Form->Show();
  Settle();
  auto* combo = qobject_cast<QComboBox*>(QtWidgetOf(cmb));
  ASSERT_NE(combo, nullptr);
  // The box itself stays 120 pixels wide; it is the drop-down's view that has to be at least as
  // wide as the longest text.
  EXPECT_GE(combo->view()->minimumWidth(), combo->fontMetrics().horizontalAdvance(largo));

  const QString titulo = QString::fromUtf8("Maestro Historico De Distribución Contable - Confirmación");
  int width = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
      // The width is taken while the box is up; after the click it closes and MessageBox returns.
      width = box->width();
      box->button(QMessageBox::No)->click();
    }
  });
  watch.start(20);
  EXPECT_EQ(Application->MessageBox("¿Borrar?", titulo.toStdString(), TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  watch.stop();
  // Room beside the title for the title bar's own buttons.
  EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(titulo) + 100);
}

// A press on the company box opens its list, as on the classic box: the press that gives the
// box the focus opens it too, and a press while it has the focus as well.
TEST_F(QtWidgets, APressOpensTheCodeComboBoxList) {
  // This test shows a form of its own in place of the fixture's. The combo box belongs to it, so
  // the bare pointer below holds only while this form lives.
  auto base = std::make_unique<TfrmFormaMaestro>(nullptr);
  TVsCmbCodigo* cmb = base->cmbEmpresa;
  cmb->AgregarItem("Empresa Uno S.A.", "1");
  cmb->AgregarItem("Empresa Dos Ltda.", "2");
  cmb->SetCodigo("1");
  base->Show();
  Settle();
  auto* combo = qobject_cast<QComboBox*>(QtWidgetOf(cmb));
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(combo->isVisible());
  // The second round starts with the focus the first one left on the box, which gives both cases
  // in the same steps.
  for (int round = 0; round < 2; ++round) {
    const QPoint at = combo->mapTo(combo->window(), QPoint(40, 10));
    // The press is sent to a point of the window, not to a widget, so it is first checked that the
    // combo box or a part of it is what lies there.
    QWidget* hit = combo->window()->childAt(at);
    EXPECT_TRUE(hit == combo || combo->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "none");
    // Through the window, as the window system delivers a press.
    QTest::mousePress(combo->window()->windowHandle(), Qt::LeftButton, {}, at);
    Settle();
    EXPECT_TRUE(cmb->Focused()) << round;
    ASSERT_TRUE(combo->view()->isVisible()) << "round " << round;
    // The press is paired with its release and the list closed again, so that the next round
    // starts from a closed list with no button held down.
    QTest::mouseRelease(combo->window()->windowHandle(), Qt::LeftButton, {}, at);
    combo->hidePopup();
    Settle();
  }
}

// A dialog centred on the screen opens at the same place every time it is shown, its frame
// known or not yet.
TEST_F(QtWidgets, ACentredDialogOpensAtTheSamePlaceEveryTime) {
  auto dialog = std::make_unique<TForm>(nullptr);
  dialog->SetName("Captura");
  dialog->SetBorderStyle(bsDialog);
  dialog->SetPosition(poScreenCenter);
  dialog->SetClientWidth(727);
  dialog->SetClientHeight(409);
  std::vector<QRect> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* w = QtWidgetOf(dialog.get());
    if (!w || !w->isVisible() || QApplication::activeModalWidget() != w) return;
    // Lets the window system answer with the frame and any late move before the place is recorded;
    // a position read at once could miss a dialog that jumps after it is shown.
    Settle(50);
    seen.push_back(w->geometry());
    // Setting a result ends the running ShowModal, so each of the three calls adds one rectangle.
    dialog->SetModalResult(mrCancel);
  });
  watch.start(20);
  for (int i = 0; i < 3; ++i) dialog->ShowModal();
  watch.stop();
  ASSERT_EQ(seen.size(), 3u);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (size_t i = 0; i < seen.size(); ++i) {
    // Between showings the corner may not differ by a single pixel, while the distance from the
    // screen's centre may be up to 4.
    EXPECT_EQ(seen[i].topLeft(), seen[0].topLeft()) << "showing " << i + 1;
    EXPECT_LE(std::abs(seen[i].center().x() - screen.center().x()), 4) << "showing " << i + 1;
    EXPECT_LE(std::abs(seen[i].center().y() - screen.center().y()), 4) << "showing " << i + 1;
  }
}

// The navigator's delete confirmation is wide enough for its title and the title bar's
// buttons beside it.
TEST_F(QtWidgets, TheNavigatorsDeleteConfirmationShowsItsTitleWhole) {
  auto* qry = new TMemDataSet(Form.get());
  auto* cod = new TIntegerField(Form.get());
  cod->SetFieldName("COD_CONT");
  cod->SetDataSet(qry);
  qry->SetRows({{10}, {20}});
  auto* dts = new TDataSource(Form.get());
  dts->SetDataSet(qry);
  auto* nav = Put<TVNavegador>(Form.get(), "VNvgdrFrm", 4, 4, 250, 26);
  nav->SetDataSource(dts);
  nav->SetConfirmDelete(true);
  qry->Open();
  Form->Show();
  Settle();
  QString title;
  int width = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
      title = box->windowTitle();
      width = box->width();
      // Rejecting the box stands for not confirming, so both records must still be there
      // afterwards.
      box->reject();
    }
  });
  watch.start(20);
  QTest::mouseClick(QtWidgetOf(nav->Button(nbDelete)), Qt::LeftButton);
  watch.stop();
  EXPECT_EQ(title, QString::fromUtf8("Confirmación"));
  EXPECT_EQ(qry->RecordCount(), 2);
  // The title in the largest title font a window manager commonly uses, with room for the
  // window's icon and three buttons of the title bar.
  QFont big = QApplication::font("QMdiSubWindowTitleBar");
  big.setBold(true);
  // A title font of 9 points is measured at 11, one of 12 stays. A font sized in pixels reports -1
  // points and is measured at 11 too.
  big.setPointSizeF(std::max(big.pointSizeF(), 11.0));
  // Four places of 24 pixels, 96 in all: one for the icon and three for the buttons.
  EXPECT_GE(width, QFontMetrics(big).horizontalAdvance(title) + 4 * 24) << width;
}

// Tab goes through the controls in the order they were built; the focused radio button or
// check box shows the focus as the style draws it, which needs a keyboard focus change.
TEST_F(QtWidgets, TabFollowsTheBuildOrderAndTheFocusShows) {
  auto* uno = Put<TEdit>(Form.get(), "EdtUno", 10, 10, 100, 21);
  auto* tipo = Put<TRadioGroup>(Form.get(), "RgTipo", 10, 40, 200, 60);
  tipo->Items().SetCommaText("Empleado,Tercero");
  tipo->SetItemIndex(0);
  auto* fija = Put<TCheckBox>(Form.get(), "ChkFija", 10, 110, 150, 17);
  fija->SetCaption("Distribución fija");
  auto* dos = Put<TEdit>(Form.get(), "EdtDos", 10, 140, 100, 21);
  for (TWinControl* c : std::vector<TWinControl*>{uno, tipo, fija, dos}) c->SetTabStop(true);
  Form->Show();
  uno->SetFocus();
  Settle();
  QWidget* window = QtWidgetOf(Form.get())->window();
  auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // Keys go to whatever has the focus at that moment, as from a keyboard, so each press carries
    // on from where the one before left off.
    QWidget* to = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(to, k, m);
    Settle(10);
  };
  auto radios = QtWidgetOf(tipo)->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);

  press(Qt::Key_Tab);
  EXPECT_TRUE(tipo->Focused());
  // Tab enters the group at its chosen item, which is item 0 here.
  EXPECT_EQ(window->focusWidget(), radios[0]);
  EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange));
  // The arrow moves within the group and picks as it goes. The next Tab leaves the group as a
  // whole, without stopping at its other radio button.
  press(Qt::Key_Down);
  EXPECT_EQ(tipo->ItemIndex(), 1);
  EXPECT_EQ(window->focusWidget(), radios[1]);
  press(Qt::Key_Tab);
  EXPECT_TRUE(fija->Focused());
  EXPECT_EQ(window->focusWidget(), QtWidgetOf(fija));
  press(Qt::Key_Space);
  EXPECT_TRUE(fija->Checked());
  press(Qt::Key_Tab);
  EXPECT_TRUE(dos->Focused());
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(fija->Focused());
  {
    // Taken after Shift+Tab has brought the focus back to the check box, so the picture shows its
    // focus mark.
    QImage shot = QtWidgetOf(Form.get())->grab().toImage();
    EXPECT_TRUE(shot.save(ArtifactPath(QStringLiteral("focus_check_box.png")), "PNG"));
  }
}

TEST_F(QtWidgets, ScreenshotOfASmallForm) {
  Form->SetCaption("Controles");
  Form->SetBounds(0, 0, 560, 330);
  auto* qry = new TMemDataSet(Form.get());
  auto* cod = new TIntegerField(Form.get());
  cod->SetFieldName("COD_CONT");
  cod->SetDisplayLabel("Contabilización");
  cod->SetDataSet(qry);
  auto* nom = new TStringField(Form.get());
  nom->SetFieldName("NOM_CONT");
  nom->SetSize(30);
  nom->SetDisplayLabel("Nombre");
  nom->SetDataSet(qry);
  qry->SetRows({{10, "Sueldos"}, {20, "Aportes"}, {30, "Sin tipo"}});
  auto* dts = new TDataSource(Form.get());
  dts->SetDataSet(qry);

  auto* top = Put<TPanel>(Form.get(), "PnlMenu", 0, 0, 560, 34);
  top->SetAlign(alTop);
  auto* nav = Put<TVNavegador>(top, "VNvgdrFrm", 4, 4, 250, 26);
  nav->SetDataSource(dts);
  auto* fecha = Put<TVsFecha>(top, "VsFecha1", 262, 4, 26, 26);
  auto* notas = Put<TVNotas>(top, "NotasVardel", 292, 4, 26, 26);
  auto* qbe = Put<TVSDBQbe>(top, "DBQbe1", 322, 4, 26, 26);
  auto* grid = Put<TVardelDBgrid>(Form.get(), "DBGFrm", 8, 42, 300, 120);
  grid->SetDataSource(dts);
  grid->SetDefaultDrawing(false);
  grid->SetColorFilaA(clWhite);
  grid->SetColorFilaB(RGB(230, 240, 255));
  // No other control here is given this colour, so finding it in the picture below means the grid
  // painted its current row.
  grid->SetColorFoco(RGB(255, 230, 160));
  auto* lbl = Put<TLabel>(Form.get(), "Label1", 320, 46, 80, 15);
  lbl->SetCaption("&Contabilización");
  auto* dbe = Put<TDBEdit>(Form.get(), "DBECodCont", 320, 64, 80, 21);
  dbe->SetDataSource(dts);
  dbe->SetDataField("COD_CONT");
  auto* lookup = Put<TVPField>(Form.get(), "VPFCodCont", 402, 63, 23, 23);
  lookup->SetHint("Buscar");
  auto* rg = Put<TRadioGroup>(Form.get(), "DBRGTipTerc", 320, 96, 220, 60);
  rg->SetCaption("Tipo");
  rg->SetColumns(2);
  rg->Items().SetCommaText("&Empleado,&Tercero");
  rg->SetItemIndex(0);
  auto* chk = Put<TCheckBox>(Form.get(), "ChkDisFija", 8, 172, 160, 17);
  chk->SetCaption("Distribución fija");
  chk->SetChecked(true);
  auto* cmb = Put<TComboBox>(Form.get(), "cmbEmpresa", 180, 170, 200, 21);
  // The names hold blanks, at which a comma text is split as well, so each one stands in quotes.
  cmb->Items().SetCommaText("\"Empresa Uno S.A.\",\"Empresa Dos Ltda.\"");
  cmb->SetItemIndex(0);
  auto* gb = Put<TGroupBox>(Form.get(), "GrbTotales", 8, 200, 300, 70);
  gb->SetCaption("Proporción");
  auto* bar = Put<TProgressBar>(gb, "PrgProporcion", 10, 30, 280, 16);
  bar->SetPosition(75);
  auto* img = Put<TImage>(Form.get(), "ImgLogo", 500, 40, 40, 40);
  {
    // A plain red picture of 16 by 16 is encoded as PNG in memory, so the image control decodes
    // real picture bytes without needing a file.
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "PNG");
    img->Picture().LoadFromBytes(png.toStdString());
    img->SetStretch(true);
  }
  auto* btn = Put<TBitBtn>(Form.get(), "BtnAceptar", 440, 290, 100, 27);
  btn->SetKind(bkOK);
  qry->Open();
  Form->Show();
  Settle(100);

  // The navigator's buttons follow the dataset, as the control says.
  auto* prior = qobject_cast<QToolButton*>(QtWidgetOf(nav->Button(nbPrior)));
  auto* next = qobject_cast<QToolButton*>(QtWidgetOf(nav->Button(nbNext)));
  ASSERT_TRUE(prior && next);
  // The dataset opens on its first record, so there is nothing before it. After the click on next
  // it stands on record 2 and the button for the previous one is enabled.
  EXPECT_FALSE(prior->isEnabled());
  EXPECT_FALSE(next->icon().isNull());
  // Every button of the menu panel has a picture, the query by example's too.
  for (TControl* b : std::vector<TControl*>{nav->Button(nbFirst), qbe, fecha, notas}) {
    auto* tb = qobject_cast<QToolButton*>(QtWidgetOf(b));
    ASSERT_NE(tb, nullptr);
    EXPECT_FALSE(tb->icon().isNull()) << b->Name();
  }
  EXPECT_EQ(next->toolTip(), QStringLiteral("Siguiente"));
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(qry->RecNo(), 2);
  EXPECT_TRUE(prior->isEnabled());
  EXPECT_EQ(qobject_cast<QLineEdit*>(QtWidgetOf(dbe))->text(), QStringLiteral("20"));
  Settle();

  const QImage shot = QtWidgetOf(Form.get())->grab().toImage();
  // The form has no menu, so the picture has exactly the form's size; this holds at a device pixel
  // ratio of 1.
  ASSERT_EQ(shot.size(), QSize(560, 330));
  std::set<QRgb> colours;
  // Every third pixel each way is enough: 187 by 110 points. More than 20 colours among them tells
  // a painted form from a blank one.
  for (int y = 0; y < shot.height(); y += 3)
    for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);
  // The grid's current row shows the focus colour; the image its picture, stretched.
  bool focusRow = false;
  for (QRgb c : colours) focusRow = focusRow || c == qRgb(255, 230, 160);
  EXPECT_TRUE(focusRow);
  // The image covers 500 to 539 across and 40 to 79 down. Unstretched, the 16 pixel picture would
  // end at 515, 55, so red at the far corner, 537, 77, shows that it was stretched.
  EXPECT_EQ(shot.pixel(502, 42), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(537, 77), qRgb(255, 0, 0));
  const QString file = ArtifactPath(QStringLiteral("qt_form.png"));
  ASSERT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

}  // namespace
