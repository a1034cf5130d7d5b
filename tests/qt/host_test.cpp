// The host: the program's login and failures, and the module's screen embedded by its window
// handle on a fixture database (this one needs an X server: it runs under Xvfb).
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QWindow>

#include "ModuleHost.h"
#include "fixture_db.h"
#include "qt/QtPeer.h"
#include "qt_support.h"

namespace {

const QString kBin = QStringLiteral(PELMO_BIN_DIR);
const std::string kModule = PELMO_BIN_DIR "/CNmPelmo.odvl";

bool ModuleBuilt() { return QFileInfo::exists(QString::fromStdString(kModule)); }

struct TRun {
  int Code;
  QString Err;
};

TRun RunHost(const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(kBin + QStringLiteral("/pelmo_host"), args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return {-1, QStringLiteral("timed out")};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

TEST(HostProgram, SaysWhatFailsAndExitsNonZero) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("CNMPELMO_CLAVE"), QStringLiteral("no importa"));

  // No display: it says so and how to run it.
  QProcessEnvironment bare = env;
  bare.remove(QStringLiteral("QT_QPA_PLATFORM"));
  bare.remove(QStringLiteral("DISPLAY"));
  bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
  TRun r = RunHost({QStringLiteral("--usuario"), QStringLiteral("DEMO")}, bare);
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(r.Err.contains(QStringLiteral("xvfb-run"))) << r.Err.toStdString();

  // No module where it is looked for.
  r = RunHost({QStringLiteral("--modulo"), QStringLiteral("/nonexistent/CNmPelmo.odvl"), QStringLiteral("--usuario"),
               QStringLiteral("DEMO")},
              env);
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(r.Err.contains(QString::fromUtf8("No se pudo cargar el módulo /nonexistent/CNmPelmo.odvl"))) << r.Err.toStdString();

  if (!ModuleBuilt()) GTEST_SKIP() << "the module is not built: " << kModule;
  // A wrong password: the module's error, never the password itself.
  TFixtureDb db;
  env.insert(QStringLiteral("CNMPELMO_CLAVE"), QStringLiteral("clave equivocada 123"));
  r = RunHost({QStringLiteral("--servidor"), QString::fromStdString(db.Path), QStringLiteral("--usuario"),
               QString::fromUtf8(kFixtureUser), QStringLiteral("--empresa"), QStringLiteral("1")},
              env);
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(r.Err.contains(QStringLiteral("pelmo_host: "))) << r.Err.toStdString();
  EXPECT_FALSE(r.Err.contains(QStringLiteral("clave equivocada 123")));
}

TEST(HostModule, AUserOrPasswordThatIsNotUtf8IsRefusedBeforeTheLoad) {
  if (!ModuleBuilt()) GTEST_SKIP() << "the module is not built: " << kModule;
  TModuleLibrary module(kModule);
  THostLogin login;
  login.Usuario = kFixtureUser;
  for (const char* clave : {"clave\xff", "clave\xed\xa0\x80", "\xc3"}) {
    login.Clave = clave;
    try {
      module.Load(login);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "La contraseña no es texto UTF-8 válido");
    }
  }
  login.Usuario = "PRUEBA\x80";
  login.Clave = kFixturePassword;
  EXPECT_THROW(module.Load(login), std::runtime_error);
}

TEST(HostModule, EmbedsTheModuleScreenOnAFixtureDatabase) {
  if (!ModuleBuilt()) GTEST_SKIP() << "the module is not built: " << kModule;
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  TFixtureDb db;
  RegisterPelmoServer();
  TModuleLibrary module(kModule);
  THostLogin login{"sqlite", "", db.Path, kFixtureUser, kFixturePassword, "1", "", "20.0.1.2;01/06/2024"};
  const uint32_t handle = module.Load(login);
  ASSERT_NE(handle, 0u);

  THostWindow window(module);
  window.Embed(handle);
  window.resize(1024, 720);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Settle(500);

  // The module's main form is our own widget inside the host's window.
  QWidget* form = QWidget::find(static_cast<WId>(handle));
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(vqt::IsEmbeddedWindow(form));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == window.Container()->size(); }, 5000))
      << form->width() << "x" << form->height();

  // Activating the host's window gives the keyboard to the module's: keys go to its controls.
  window.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 5000));

  // The data edits show the first record of company 1.
  QStringList texts;
  for (QLineEdit* e : form->findChildren<QLineEdit*>()) texts << e->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("C-01"))) << texts.join(QStringLiteral("|")).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("1001"))) << texts.join(QStringLiteral("|")).toStdString();
  // Its code's three slots are laid out, and every code shows its name beside it.
  for (const char* nombre : {"Sueldos", "Ana María", "Pérez Gómez", "E001", "1", "Nómina quincenal", "5",
                             "101", "Gerencia general"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(nombre))) << nombre << ": " << texts.join(QStringLiteral("|")).toStdString();
  QStringList titulos;
  for (QLabel* l : form->findChildren<QLabel*>())
    if (l->isVisible()) titulos << l->text();
  for (const char* titulo : {"Clase de Nómina", "Dependencia", "Centro de Costo"})
    EXPECT_TRUE(titulos.contains(QString::fromUtf8(titulo))) << titulo << ": " << titulos.join(QStringLiteral("|")).toStdString();
  EXPECT_FALSE(titulos.contains(QStringLiteral("VAL_CAM4")));
  {
    const QPixmap names = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = ArtifactPath(QStringLiteral("host_names.png"));
    EXPECT_TRUE(names.save(file, "PNG")) << file.toStdString();
  }

  // Every widget stands where its control says, shows when it does.
  auto mismatches = [&] {
    QStringList bad;
    for (QWidget* w : form->findChildren<QWidget*>()) {
      TControl* c = QtControlOf(w);
      if (!c || !c->Parent()) continue;
      const QRect want(c->Left(), c->Top(), c->Width(), c->Height());
      if (w->geometry() != want || w->isVisibleTo(w->parentWidget()) != c->Visible())
        bad << QString::fromStdString(c->Name());
    }
    return bad;
  };
  EXPECT_EQ(mismatches(), QStringList());

  auto button = [&](const char* name) {
    auto* b = form->findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  QToolButton* insert = button("Insert");
  QToolButton* post = button("Post");
  QToolButton* cancel = button("Cancel");
  ASSERT_TRUE(insert && post && cancel);
  {
    // A new record posted empty is refused with a message; the record stays in insert.
    TBoxAnswerer boxes(QString(), true);
    QTest::mouseClick(insert, Qt::LeftButton);
    Settle(100);
    EXPECT_TRUE(post->isEnabled());
    const size_t before = boxes.Seen.size();
    QTest::mouseClick(post, Qt::LeftButton);
    Settle(100);
    ASSERT_GT(boxes.Seen.size(), before);
    const TBoxAnswerer::TSeen& refusal = boxes.Seen.back();
    EXPECT_TRUE(refusal.Icon == QMessageBox::Critical || refusal.Icon == QMessageBox::Warning);
    EXPECT_FALSE(refusal.Text.isEmpty());
    EXPECT_TRUE(post->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    Settle(100);
    EXPECT_FALSE(post->isEnabled());
  }
  {
    // The third party's layout: the widgets follow the controls wherever the screen puts them.
    // The type is chosen only for a new record.
    TBoxAnswerer boxes(QString(), true);
    auto* tipo = form->findChild<QGroupBox*>(QStringLiteral("DBRGTipTerc"));
    ASSERT_NE(tipo, nullptr);
    auto radios = tipo->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    QTest::mouseClick(radios[1], Qt::LeftButton);
    Settle(100);
    EXPECT_TRUE(radios[0]->isChecked());
    QTest::mouseClick(insert, Qt::LeftButton);
    Settle(100);
    QTest::mouseClick(radios[1], Qt::LeftButton);
    Settle(100);
    EXPECT_TRUE(radios[1]->isChecked());
    auto* tercero = form->findChild<QWidget*>(QStringLiteral("VPFldCOD_TERC"));
    auto* contrato = form->findChild<QWidget*>(QStringLiteral("DBENroCont"));
    ASSERT_TRUE(tercero && contrato);
    EXPECT_TRUE(tercero->isVisible());
    EXPECT_FALSE(contrato->isVisible());
    EXPECT_EQ(mismatches(), QStringList());
    QTest::mouseClick(cancel, Qt::LeftButton);
    Settle(100);
    EXPECT_TRUE(radios[0]->isChecked());
  }

  // The host's size reaches the module.
  window.resize(1100, 760);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == window.Container()->size(); }, 5000));
  EXPECT_GT(form->width(), 1024);

  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString file = ArtifactPath(QStringLiteral("host_screen.png"));
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

  {
    // The record view (the one that shows first) with the calendar of the history date open
    // at its button.
    QToolButton* fecha = button("VsFecha1");
    ASSERT_TRUE(fecha);
    ASSERT_TRUE(fecha->isVisible());
    bool shot = false;
    QDate selected;
    QPoint dialogAt;
    // Away from the screen's corner, where a window taken in would seem to stand.
    window.move(140, 90);
    Settle(200);
    // The button on the screen: where the host shows the module's window, plus its place there.
    const QPoint buttonAt = window.Container()->mapToGlobal(QPoint(0, 0)) + fecha->mapTo(form, QPoint(0, 0));
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (shot || !dialog || dialog->objectName() != QStringLiteral("FrmFecha") || !dialog->isVisible()) return;
      shot = true;
      Settle(200);
      if (auto* cal = dialog->findChild<QCalendarWidget*>()) selected = cal->selectedDate();
      dialogAt = dialog->geometry().topLeft();
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(ArtifactPath(QStringLiteral("record_view_calendar.png")), "PNG"));
      QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    });
    player.start(30);
    QTest::mouseClick(fecha, Qt::LeftButton);
    Settle(100);
    player.stop();
    EXPECT_TRUE(shot);
    EXPECT_EQ(selected, QDate(2024, 3, 31));
    // At the button, under it (the dialog's own frame aside).
    EXPECT_LE(std::abs(dialogAt.x() - buttonAt.x()), 30) << dialogAt.x() << " " << buttonAt.x();
    EXPECT_LE(std::abs(dialogAt.y() - (buttonAt.y() + fecha->height())), 40) << dialogAt.y() << " " << buttonAt.y();
    EXPECT_FALSE(post->isEnabled());  // Esc changed nothing
  }

  {
    // A press on the company box opens its list under the box, where the person sees it on
    // the screen, not where the module's window would stand alone.
    auto* empresa = form->findChild<QComboBox*>(QStringLiteral("cmbEmpresa"));
    ASSERT_NE(empresa, nullptr);
    // The host moves as a whole: the module's window keeps its place inside it.
    window.move(260, 180);
    Settle(200);
    const QPoint boxAt = window.Container()->mapToGlobal(QPoint(0, 0)) + empresa->mapTo(form, QPoint(0, 0));
    QTest::mousePress(empresa, Qt::LeftButton, {}, QPoint(40, empresa->height() / 2));
    Settle(200);
    QWidget* list = empresa->view()->window();
    ASSERT_TRUE(empresa->view()->isVisible());
    const QRect at = list->geometry();
    EXPECT_LE(std::abs(at.left() - boxAt.x()), 4) << at.left() << " " << boxAt.x();
    // Over the box or just under it, as the style drops it.
    EXPECT_GE(at.top(), boxAt.y() - at.height()) << at.top() << " " << boxAt.y();
    EXPECT_LE(at.top(), boxAt.y() + empresa->height() + 4) << at.top() << " " << boxAt.y();
    QTest::mouseRelease(empresa, Qt::LeftButton, {}, QPoint(40, empresa->height() / 2));
    empresa->hidePopup();
    Settle(100);
  }

  {
    // Closing the window while a new record is typed: the post is refused, so the window stays
    // with what was typed and the message; once the record is cancelled it closes.
    TBoxAnswerer boxes(QString(), true);
    QTest::mouseClick(insert, Qt::LeftButton);
    Settle(100);
    auto* porDist = form->findChild<QLineEdit*>(QStringLiteral("DBEPorDist"));
    ASSERT_NE(porDist, nullptr);
    // The proportion stands whole inside the record's panel: nothing clips or covers it.
    EXPECT_EQ(porDist->visibleRegion().boundingRect(), porDist->rect());
    for (QPoint corner : {QPoint(2, 2), QPoint(porDist->width() - 3, porDist->height() - 3)}) {
      QWidget* hit = form->childAt(porDist->mapTo(form, corner));
      EXPECT_TRUE(hit == porDist || porDist->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "none");
    }
    QTest::mouseClick(porDist, Qt::LeftButton);
    TypeKeys(porDist, QStringLiteral("42"));
    Settle(50);
    EXPECT_EQ(porDist->text(), QStringLiteral("42"));
    const size_t before = boxes.Seen.size();
    window.close();
    Settle(200);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(module.Loaded());
    ASSERT_GT(boxes.Seen.size(), before);
    EXPECT_EQ(boxes.Seen.back().Icon, QMessageBox::Critical);
    EXPECT_EQ(porDist->text(), QStringLiteral("42"));
    EXPECT_TRUE(post->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    Settle(100);
    window.close();
    Settle(100);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(module.Loaded());
  }

  EXPECT_TRUE(window.Shutdown());
  Settle(50);
  EXPECT_EQ(QWidget::find(static_cast<WId>(handle)), nullptr);
}

// Plays the person in the modal windows a lookup button opens: the criteria dialog is
// accepted empty, and in the lookup dialog the row whose column holds the text is picked by a
// double click. Message boxes are left to a TBoxAnswerer.
class TLookupPerson {
public:
  TLookupPerson(int column, QString text) : FColumn(column), FText(std::move(text)) {
    FTimer.setInterval(40);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  bool Picked = false;
  int Rows = -1;

private:
  int FColumn;
  QString FText;
  QTimer FTimer;
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || qobject_cast<QMessageBox*>(modal) || Picked) return;
    if (auto* ok = modal->findChild<QWidget*>(QStringLiteral("BtnAceptar")); ok && !modal->findChild<QTableView*>()) {
      QTest::mouseClick(ok, Qt::LeftButton);
      return;
    }
    auto* view = modal->findChild<QTableView*>();
    if (!view) return;
    QAbstractItemModel* m = view->model();
    Rows = m->rowCount();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->data(m->index(r, FColumn)).toString() != FText) continue;
      Picked = true;
      view->scrollTo(m->index(r, FColumn));
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(m->index(r, FColumn)).center());
      return;
    }
    Picked = true;  // not listed: the dialog is cancelled and the test fails on what is missing
    QTest::keyClick(view, Qt::Key_Escape);
  }
};

TEST(HostModule, AClerkInsertsARecordOnTheRealWindows) {
  if (!ModuleBuilt()) GTEST_SKIP() << "the module is not built: " << kModule;
  TFixtureDb db;
  {
    // Half of the second contract is already distributed on code 10.
    auto raw = db.OpenRaw();
    InsertRow(*raw, "NM_NCDIS", {"COD_EMPR", "RMT_DIST", "COD_CONT", "COD_EMPL", "NRO_CONT", "TIP_TERC", "POR_DIST"},
              {1, 7, 10, 1001.0, "C-02", "E", 50.0});
  }
  RegisterPelmoServer();
  TModuleLibrary module(kModule);
  THostLogin login{"sqlite", "", db.Path, kFixtureUser, kFixturePassword, "1", "", "20.0.1.2;01/06/2024"};
  const uint32_t handle = module.Load(login);
  ASSERT_NE(handle, 0u);
  THostWindow window(module);
  window.Embed(handle);
  window.resize(1024, 720);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Settle(300);
  QWidget* form = QWidget::find(static_cast<WId>(handle));
  ASSERT_NE(form, nullptr);
  auto widget = [&](const char* name) {
    QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  };
  auto edit = [&](const char* name) { return qobject_cast<QLineEdit*>(widget(name)); };
  auto texto = [&](const char* name) {
    QLineEdit* e = edit(name);
    return e ? e->text().toStdString() : std::string("<none>");
  };
  // A lookup button pressed; the person picks in the modal dialog it opens.
  auto pick = [&](const char* button, int column, const char* value) {
    TLookupPerson person(column, QString::fromUtf8(value));
    QWidget* b = widget(button);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    Settle(100);
    EXPECT_TRUE(person.Picked) << button << " listed " << person.Rows;
    return person.Picked;
  };
  auto type = [&](const char* name, const std::string& text) {
    QLineEdit* e = edit(name);
    ASSERT_NE(e, nullptr);
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);  // over what it holds
    Settle(30);
    TypeKeys(e, QString::fromStdString(text));
    Settle(30);
  };

  TBoxAnswerer boxes;
  QTest::mouseClick(widget("Insert"), Qt::LeftButton);
  Settle(100);
  ASSERT_TRUE(pick("VPFNmNccon", 0, "10"));
  EXPECT_EQ(texto("DBEDtfNmbContabiliz"), "Sueldos");
  ASSERT_TRUE(pick("VPFldCOD_EMPL", 3, "C-02"));
  EXPECT_EQ(texto("DBECodEmpl"), "1001");
  EXPECT_EQ(texto("DBENroCont"), "C-02");
  EXPECT_EQ(texto("DBEdtDtfNmbEmple"), "Ana María");
  type("DBEPorDist", "60");
  type("DBEdit11", DateToStr(EncodeDateTime(2025, 1, 15, 0, 0, 0, 0)));
  ASSERT_TRUE(pick("VPF1", 0, "1"));
  EXPECT_EQ(texto("DBE1"), "Nómina quincenal");
  EXPECT_TRUE(boxes.Seen.empty()) << boxes.Seen[0].Text.toStdString();
  // A cost centre that does not exist: said when its edit is left, and the text stays.
  type("DBEdit3", "999");
  QTest::mouseClick(edit("DBEdit2"), Qt::LeftButton);
  Settle(100);
  ASSERT_EQ(boxes.Seen.size(), 1u) << boxes.Seen.back().Text.toStdString();
  EXPECT_EQ(boxes.Seen[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.Seen[0].Text.toStdString(), "El Centro de Costo [999] ... No Existe.");
  EXPECT_EQ(texto("DBEdit3"), "999");
  type("DBEdit3", "101");
  type("DBEdit2", "6");  // leaving the cost centre's edit names its value
  EXPECT_EQ(texto("DBE3"), "Gerencia general");
  ASSERT_EQ(boxes.Seen.size(), 1u) << boxes.Seen.back().Text.toStdString();
  EXPECT_EQ(texto("DBEdit3"), "101");

  // 50 and 60 pass the bound: refused, with everything typed still on the screen.
  QTest::mouseClick(widget("Post"), Qt::LeftButton);
  Settle(200);
  ASSERT_EQ(boxes.Seen.size(), 2u);
  EXPECT_EQ(boxes.Seen[1].Icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.Seen[1].Text.toStdString(), "El Porcentaje de Proporción Sobrepasa el 100% para este Tercero");
  EXPECT_TRUE(widget("Post")->isEnabled());
  EXPECT_EQ(texto("DBEPorDist"), "60");
  EXPECT_EQ(texto("DBENroCont"), "C-02");
  EXPECT_EQ(texto("DBEdit1"), "1");
  EXPECT_EQ(texto("DBEdit3"), "101");

  // 40: the warning under 100 % and the record on the server.
  type("DBEPorDist", "40");
  QTest::mouseClick(widget("Post"), Qt::LeftButton);
  Settle(200);
  ASSERT_EQ(boxes.Seen.size(), 3u);
  EXPECT_EQ(boxes.Seen[2].Icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.Seen[2].Text.toStdString(), "Cuidado. El Porcentaje de Proporción es Menor al 100% para este Tercero");
  EXPECT_FALSE(widget("Post")->isEnabled());
  EXPECT_FALSE(widget("VPFNmNccon")->isEnabled());
  EXPECT_EQ(texto("DBE2"), "Contabilidad");
  {
    auto raw = db.OpenRaw();
    auto rows = raw->Query("SELECT COD_CONT, COD_EMPL, NRO_CONT, POR_DIST, VAL_CAM1, VAL_CAM2, VAL_CAM3, ACT_ESTA, "
                           "FEC_HIST FROM NM_PELMO WHERE COD_EMPR = 1 AND RMT_DIST = 3").Rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsInteger(), 10);
    EXPECT_EQ(rows[0][1].AsFloat(), 1001.0);
    EXPECT_EQ(rows[0][2].AsString(), "C-02");
    EXPECT_EQ(rows[0][3].AsFloat(), 40.0);
    EXPECT_EQ(rows[0][4].AsString(), "1");
    EXPECT_EQ(rows[0][5].AsString(), "6");
    EXPECT_EQ(rows[0][6].AsString(), "101");
    EXPECT_EQ(rows[0][7].AsString(), "A");
    EXPECT_EQ(rows[0][8].AsDateTime().Val, EncodeDateTime(2025, 1, 15, 0, 0, 0, 0).Val);
  }
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const QString file = ArtifactPath(QStringLiteral("host_road_posted.png"));
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

  window.Shutdown();
  Settle(50);
}

}  // namespace
