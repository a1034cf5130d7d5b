// Forms: top-level windows with their menu bar over the client area, modal runs in an event
// loop of their own, and the embedding of a form by its window handle.
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

#include "qt/QtGlyphs.h"
#include "qt/QtPeer.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace vqt {

namespace {

bool Sizeable(const TCustomForm* f) { return f->BorderStyle() == bsSizeable || f->BorderStyle() == bsSizeToolWin; }

Qt::WindowFlags FlagsOf(const TCustomForm* f) {
  Qt::WindowFlags fl;
  switch (f->BorderStyle()) {
    case bsNone: fl = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: fl = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsToolWindow:
    case bsSizeToolWin: fl = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    default: {
      fl = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      const TBorderIcons icons = f->BorderIcons();
      if (icons & biSystemMenu) fl |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (icons & biMinimize) fl |= Qt::WindowMinimizeButtonHint;
      if ((icons & biMaximize) && Sizeable(f)) fl |= Qt::WindowMaximizeButtonHint;
      break;
    }
  }
  if (f->FormStyle() == fsStayOnTop) fl |= Qt::WindowStaysOnTopHint;
  return fl;
}

bool Contains(TMenuItem* in, TMenuItem* item) {
  if (in == item) return true;
  for (int i = 0; i < in->Count(); ++i)
    if (Contains(in->Items(i), item)) return true;
  return false;
}

bool HasEntries(TMenuItem* root) {
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Visible()) return true;
  return false;
}

class TFormPeer : public TQtPeer {
public:
  explicit TFormPeer(TCustomForm* f) : TQtPeer(f) {}
  ~TFormPeer() override {
    if (FLoop) FLoop->quit();
  }
  QWidget* Client() const override { return FClient; }

  int RunModal() {
    if (!FWidget) return mrCancel;
    ShowNow();
    TCustomForm* form = F();
    if (form->ModalResult() != mrNone) return form->ModalResult();
    QPointer<TBridge> bridge = FBridge;
    QEventLoop loop;
    FLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    if (!bridge || !bridge->Peer) return mrCancel;  // the form went, and its window with it
    FLoop = nullptr;
    return form->ModalResult();
  }

protected:
  TCustomForm* F() const { return static_cast<TCustomForm*>(FControl); }
  bool TopLevel() const { return FControl->Parent() == nullptr; }

  QWidget* MakeWidget(QWidget* parent) override {
    auto* w = parent ? new QWidget(parent) : new QWidget(nullptr, FlagsOf(F()));
    FMenuBar = new QMenuBar(w);
    FMenuBar->hide();
    FClient = new QWidget(w);
    FClient->setFocusPolicy(Qt::NoFocus);
    Watch(FClient);
    if (!parent) {
      // The window handle the host embeds by: made now, so that it never changes later.
      w->winId();
      Watch(w->windowHandle());
    }
    return w;
  }

  void SyncAll() override {
    Sync(TControlProp::Caption);
    Sync(TControlProp::Picture);
    RebuildMenu();
  }

  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption: FWidget->setWindowTitle(Q(F()->Caption())); break;
      case TControlProp::Picture: {
        QPixmap icon = PixmapOf(F()->Icon().Bitmap());
        if (!icon.isNull()) FWidget->setWindowIcon(QIcon(icon));
        break;
      }
      case TControlProp::Style:
        if (TopLevel()) {
          const Qt::WindowFlags fl = FlagsOf(F());
          if (FWidget->windowFlags() != fl) {
            const bool shown = FWidget->isVisible();
            FWidget->setWindowFlags(fl);
            ApplyBounds();
            if (shown) ShowNow();
          }
          if (FWidget->isVisible()) ShowState();
        }
        break;
      case TControlProp::Menu:
        if (!FMenuPending) {
          FMenuPending = true;
          // A pick in the menu may change it: the bar is made again once the pick is over.
          Later([this] {
            FMenuPending = false;
            RebuildMenu();
          });
        }
        break;
      case TControlProp::ModalResult:
        if (FLoop && F()->ModalResult() != mrNone) FLoop->quit();
        break;
      default: break;
    }
  }

  void ApplyColor() override {
    TQtPeer::ApplyColor();
    QPalette pal = FClient->palette();
    pal.setColor(QPalette::Window, ToQColor(FControl->Color()));
    FClient->setPalette(pal);
    FClient->setAutoFillBackground(true);
  }

  void ApplyFocus() override {}

  int MenuHeight(bool embedded) const {
    // A window inside another has no menu bar of its own, as a child window has none.
    TMainMenu* m = F()->Menu();
    if (!TopLevel() || embedded || !m || !HasEntries(m->Items())) return 0;
    return FMenuBar->sizeHint().height();
  }

  void ApplyBounds() override {
    TCustomForm* f = F();
    ++FApplying;
    const bool embedded = TopLevel() && IsEmbeddedWindow(FWidget);
    const int mh = MenuHeight(embedded);
    FMenuBar->setVisible(mh > 0);
    FMenuBar->setGeometry(0, 0, f->Width(), mh);
    FClient->setGeometry(0, mh, f->Width(), f->Height());
    const QSize outer(f->Width(), f->Height() + mh);
    FLastApplied.start();
    if (!TopLevel()) {
      FWidget->setGeometry(QRect(QPoint(f->Left(), f->Top()), outer));
    } else {
      if (Sizeable(f) || embedded) {
        FWidget->setMinimumSize(0, 0);
        FWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      } else {
        FWidget->setFixedSize(outer);
      }
      // Inside a host the place is the host's: only the size is ours. Elsewhere the place is
      // the client area's: a window's frame is known only once it was shown, and a place taken
      // with the frame would move the window by its title bar from the second showing on.
      if (!embedded) FWidget->setGeometry(QRect(QPoint(f->Left(), f->Top()), outer));
      else FWidget->resize(outer);
      // A hidden window keeps its native size until shown; a host reads it by the handle.
      if (!FWidget->isVisible() && FWidget->windowHandle()) FWidget->windowHandle()->resize(outer);
    }
    --FApplying;
    if (TQtPeer* p = Of(f->Parent())) p->ChildBoundsChanged();
  }

  void ApplyVisible() override {
    if (!TopLevel()) {
      TQtPeer::ApplyVisible();
      return;
    }
    if (!F()->Visible()) {
      FWidget->hide();
      if (FLoop) FLoop->quit();
      return;
    }
    // A form shown while it is being made may be meant for a host, which embeds it as soon as
    // it has the handle: the window maps on the next turn of the loop, inside the host then.
    if (F()->Modal()) ShowNow();
    else Later([this] { ShowNow(); });
  }

  void ShowNow() {
    TCustomForm* f = F();
    if (!f->Visible() || FWidget->isVisible()) return;
    if (!TopLevel()) {
      FWidget->show();
      return;
    }
    if (f->Modal()) {
      FWidget->setWindowModality(Qt::ApplicationModal);
      QWidget* owner = DialogOwner();
      if (owner && owner != FWidget && owner->windowHandle())
        FWidget->windowHandle()->setTransientParent(owner->windowHandle());
    } else {
      FWidget->setWindowModality(Qt::NonModal);
    }
    ApplyBounds();
    ShowState();
    if (!IsEmbeddedWindow(FWidget)) {
      FWidget->raise();
      FWidget->activateWindow();
    }
    // The focus given while the window was hidden.
    if (TWinControl* a = f->ActiveControl())
      if (TQtPeer* p = Of(a)) p->PropertyChanged(TControlProp::Focus);
  }

  void ShowState() {
    switch (F()->WindowState()) {
      case wsMaximized: FWidget->showMaximized(); break;
      case wsMinimized: FWidget->showMinimized(); break;
      default: FWidget->showNormal(); break;
    }
  }

  void RebuildMenu() {
    FMenuBar->clear();
    if (TMainMenu* m = F()->Menu()) {
      std::function<bool(TMenuItem*)> alive = [this](TMenuItem* item) {
        TMainMenu* now = F()->Menu();
        return now && Contains(now->Items(), item);
      };
      FillMenu(FMenuBar, m->Items(), alive, FBridge);
    }
    ApplyBounds();
  }

  bool Key(QKeyEvent* k) {
    TCustomForm* f = F();
    if (k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier))) {
      Act([f] { f->UserTab(true); });
      return true;
    }
    const std::u32string keys = TypedKeys(k);
    if (keys.empty()) return false;
    Act([f, keys] {
      for (char32_t c : keys) f->UserKeyPress(c);
    });
    return true;
  }

  // The person moved or sized the window: the form takes the new bounds. Changes that follow
  // our own shortly are the window system answering them.
  void Moved(bool resized) {
    if (!TopLevel() || FApplying || !FWidget->isVisible() || IsEmbeddedWindow(FWidget)) return;
    if (FLastApplied.isValid() && FLastApplied.elapsed() < 400) return;
    TCustomForm* f = F();
    const int mh = FMenuBar->isVisible() ? FMenuBar->height() : 0;
    const QRect g = FWidget->geometry();
    const QPoint pos = g.topLeft();
    if (resized && (g.width() != f->Width() || g.height() - mh != f->Height())) {
      const int w = g.width(), h = std::max(0, g.height() - mh);
      Application->Dispatch([f, w, h] { f->SetBounds(f->Left(), f->Top(), w, h); });
    } else if (!resized && (pos.x() != f->Left() || pos.y() != f->Top())) {
      Application->Dispatch([f, pos] { f->SetBounds(pos.x(), pos.y(), f->Width(), f->Height()); });
    }
  }

  bool Filter(QObject* watched, QEvent* event) override {
    if (FWidget && watched == FWidget->windowHandle()) {
      if (event->type() == QEvent::MouseButtonPress && IsEmbeddedWindow(FWidget) &&
          QGuiApplication::focusWindow() != FWidget->windowHandle())
        TakeKeyboardFocus(FWidget->internalWinId());
      // The host showed the embedded window before the module did: the form shows.
      if (event->type() == QEvent::Expose && !FWidget->isVisible() && !F()->Visible() && IsEmbeddedWindow(FWidget)) {
        TCustomForm* f = F();
        Later([f] { Application->Dispatch([f] { f->Show(); }); });
      }
      return false;
    }
    if (watched != FWidget && watched != FClient) return false;
    switch (event->type()) {
      case QEvent::Close:
        if (watched != FWidget) return false;
        event->ignore();
        Act([f = F()] { f->UserClose(); });
        return true;
      case QEvent::Resize:
        if (watched == FWidget) {
          // Inside a host the menu bar goes; the client keeps the form's size.
          if (!FApplying && FMenuBar->isVisible() && IsEmbeddedWindow(FWidget)) ApplyBounds();
          Moved(true);
        }
        return false;
      case QEvent::Move:
        if (watched == FWidget) Moved(false);
        return false;
      case QEvent::KeyPress: return Key(static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return watched == FClient && MouseEvent(watched, static_cast<QMouseEvent*>(event));
      default: return false;
    }
  }

  QPointer<QWidget> FClient;
  QPointer<QMenuBar> FMenuBar;
  QEventLoop* FLoop = nullptr;
  QElapsedTimer FLastApplied;
  bool FMenuPending = false;
};

}  // namespace

std::unique_ptr<TQtPeer> NewFormPeer(TCustomForm* f) { return std::make_unique<TFormPeer>(f); }

int RunFormModal(TCustomForm* form) {
  form->HandleNeeded();
  auto* p = dynamic_cast<TFormPeer*>(form->Peer());
  return p ? p->RunModal() : mrCancel;
}

}  // namespace vqt
