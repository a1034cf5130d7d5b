/*
 * Answers the widget set calls of controls, forms and reports with Qt windows, dialogs and font
 * measures. InstallQtWidgetSetIfApplication gives a TQtWidgetSet to the Application object, and
 * QtWidgetSetActive later recognises it by its dynamic type, so no separate flag is kept. Preview
 * and page set-up go on to the report functions of vqt, and controls get their windows through
 * peers. RemoveQtWidgetSet needs a live QCoreApplication, because it deletes the peers' windows
 * through Qt before the headless set takes over.
 */
#include "qt/QtWidgetSet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QScreen>

#include "components/VardelDBgrid.h"
#include "qt/QtPeer.h"
#include "qt/QtReport.h"
#include "vcl/Forms.h"

namespace vqt {
void OrphanAllPeers();
}

namespace {

using namespace vqt;

class TQtWidgetSet : public TWidgetSet {
public:
  const char* Name() const override { return "qt"; }

  // One table ties each button flag to its Qt button, caption and result. The answer is read back
  // through the same table, so callers get mr values and not Qt's own codes.
  int MessageBox(TMsgDlgType kind, const std::string& caption, const std::string& text,
                 TMsgDlgButtons buttons) override {
    QMessageBox box(DialogOwner());
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (kind) {
      case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
      case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
      case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
      case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
      case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Without this an empty set would add no button from the table and leave Esc without an
    // answer.
    if (buttons == 0) buttons = mbOK;
    struct TButton {
      TMsgDlgBtn Btn;
      QMessageBox::StandardButton Std;
      const char* Text;
      int Result;
    };
    static const TButton kButtons[] = {
        {mbYes, QMessageBox::Yes, "&Sí", mrYes},          {mbNo, QMessageBox::No, "&No", mrNo},
        {mbOK, QMessageBox::Ok, "Aceptar", mrOk},         {mbCancel, QMessageBox::Cancel, "Cancelar", mrCancel},
        {mbAbort, QMessageBox::Abort, "&Anular", mrAbort}, {mbRetry, QMessageBox::Retry, "&Reintentar", mrRetry},
        {mbIgnore, QMessageBox::Ignore, "&Ignorar", mrIgnore},
    };
    const int def = DefaultButtonResult(buttons);
    QAbstractButton* escape = nullptr;
    for (const TButton& b : kButtons) {
      if (!(buttons & b.Btn)) continue;
      // Added as a standard button so that standardButton() can identify it after the click; only
      // its caption is replaced.
      QPushButton* pb = box.addButton(b.Std);
      pb->setText(QString::fromUtf8(b.Text));
      if (b.Result == def) box.setDefaultButton(pb);
      // Esc answers Cancel, else No, else the only answer there is.
      if (b.Result == mrCancel || (b.Result == mrNo && !(buttons & mbCancel)) ||
          (b.Result == mrOk && !(buttons & (mbCancel | mbNo))))
        escape = pb;
    }
    // Yes, No and Cancel leave Cancel here, Yes and No leave No. With Abort, Retry and Ignore it
    // is null, and Qt chooses its own escape button.
    if (escape) box.setEscapeButton(escape);
    // The box is as wide as its title needs: the title bar shows it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      // The box takes its size from its layout, so an empty row across all columns forces the
      // width: a title of 200 pixels asks for 320.
      const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle());
      grid->addItem(new QSpacerItem(title + 120, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                    grid->columnCount());
    }
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    // With no clicked button the escape answer counts; without that one either, the default result
    // is returned.
    if (!pressed) pressed = escape;
    for (const TButton& b : kButtons)
      if (pressed && box.standardButton(pressed) == b.Std) return b.Result;
    return def;
  }

  // A component that is not a form answers mrCancel and shows nothing.
  int RunModal(TComponent* form) override {
    auto* f = dynamic_cast<TCustomForm*>(form);
    return f ? RunFormModal(f) : mrCancel;
  }

  std::unique_ptr<TControlPeer> CreatePeer(TControl* control) override {
    std::unique_ptr<TQtPeer> p;
    if (auto* f = dynamic_cast<TCustomForm*>(control)) p = NewFormPeer(f);
    else if (auto* g = dynamic_cast<TVardelDBgrid*>(control)) p = NewGridPeer(g);
    else p = NewControlPeer(control);
    p->Create();
    return p;
  }

  // The height is the font's and does not depend on the text, so an empty text measures zero wide
  // but a full line high. Report layout reads these pixels as 96 to the inch.
  TSize TextExtent(const TFont& font, std::string_view text) override {
    QFontMetrics fm(ToQFont(font));
    return {fm.horizontalAdvance(Q(std::string(text))), fm.height()};
  }

  void ShowPreview(TfrxReport& report) override { ShowReportPreview(report); }
  bool PageSetup(TfrxReport& report) override { return ReportPageSetup(report); }

  // The available area leaves out what the desktop reserves, such as a task bar.
  TSize ScreenSize() const override {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return TWidgetSet::ScreenSize();
    const QSize size = s->availableGeometry().size();
    return {size.width(), size.height()};
  }

  TPoint ScreenOrigin(const TControl* control) const override {
    QWidget* w = QtWidgetOf(control);
    if (!w) return TWidgetSet::ScreenOrigin(control);
    const QPoint p = ScreenPosition(w);
    return {p.x(), p.y()};
  }
};

}  // namespace

// A plain QCoreApplication is refused, since widgets need a QApplication. A second call keeps the
// set already installed and still answers true.
bool InstallQtWidgetSetIfApplication() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  if (QtWidgetSetActive()) return true;
  // Asking a child control for its handle makes that widget native, not its siblings.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  Application->SetWidgetSet(std::make_unique<TQtWidgetSet>());
  return true;
}

bool QtWidgetSetActive() { return dynamic_cast<TQtWidgetSet*>(&Application->WidgetSet()) != nullptr; }

void RemoveQtWidgetSet() {
  if (!QCoreApplication::instance()) return;
  // Peers let go of their windows first; the deferred deletions this leaves are then delivered
  // below, without waiting for an event loop.
  OrphanAllPeers();
  // The windows given up go now, while Qt is still here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A widget set of another type stays in place.
  if (QtWidgetSetActive()) Application->SetWidgetSet(std::make_unique<THeadlessWidgetSet>());
}
