/*
 * Keeps a Qt widget in step with its control and turns the widget's events into calls on that
 * control. Create builds the widget and applies the whole state once; later PropertyChanged pushes
 * single properties down, while Filter, reached through the bridge's event filter, carries keys
 * and mouse presses up through Act. Such a call may free the control and its peer, so code
 * returning from it asks the bridge, whose Peer is nulled at destruction, before it touches a
 * member. FApplying counts the pushes in progress, so handlers can tell them from the person's own
 * changes. Helpers convert text, fonts and keys, fill menus and find windows embedded in a host's.
 */
#include "qt/QtPeer.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <set>

#include "vcl/Forms.h"
#include "vcl/Menus.h"

#ifdef PELMO_QT_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace vqt {

// The set does not own its peers: the constructor enters them and the destructor takes them out.
// Being a local static, it exists from the first use on.
std::set<TQtPeer*>& LivePeers() {
  static std::set<TQtPeer*> peers;
  return peers;
}

// ---- conversions ------------------------------------------------------------------------

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// toStdString yields UTF-8, the encoding Q reads, so a text survives the way there and back.
std::string U(const QString& s) { return s.toStdString(); }

// A system colour such as clHighlightText has no components of its own until ColorToRGB resolves
// it.
QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QFont ToQFont(const TFont& f) {
  QFont q;
  // The classic desktop faces are not on this system: their place goes to the desktop's own.
  static const char* const kClassic[] = {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Segoe UI",
                                         "Arial", "Verdana", "MS Shell Dlg", "MS Shell Dlg 2"};
  bool classic = false;
  for (const char* name : kClassic)
    if (f.Name() == name) classic = true;
  if (classic || f.Name().empty()) {
    // A face with the classic metrics keeps captions inside the places the screens give them.
    static const QString family = [] {
      // Searched once, at the first font that needs it, and then kept. The first installed name
      // wins; the desktop's general font is the last resort.
      for (const char* name : {"Liberation Sans", "DejaVu Sans Condensed"})
        if (QFontDatabase::hasFamily(QString::fromLatin1(name))) return QString::fromLatin1(name);
      return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    q.setFamily(family);
  } else {
    q.setFamily(Q(f.Name()));
  }
  q.setStyleHint(QFont::SansSerif);
  int h = f.Height();
  // Negative heights are the character height; positive ones include the leading.
  int px = h < 0 ? -h : h * 4 / 5;
  // A height of 0, or of 1, whose four fifths round down to 0, ends here, since Qt takes only
  // pixel sizes above zero. Otherwise -13 gives 13 pixels and 20 gives 16.
  if (px <= 0) px = 11;
  q.setPixelSize(px);
  q.setBold(f.Style() & fsBold);
  q.setItalic(f.Style() & fsItalic);
  q.setUnderline(f.Style() & fsUnderline);
  q.setStrikeOut(f.Style() & fsStrikeOut);
  return q;
}

// Turns a count of code points into an offset in UTF-16 units. With a letter, a surrogate pair and
// a letter, cp 2 gives 3; a cp past the end gives the size of the text.
int CpToU16(const QString& s, int cp) {
  int i = 0;
  while (cp > 0 && i < s.size()) {
    // A high surrogate that ends the text counts as one unit, so the offset cannot pass the end.
    i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    --cp;
  }
  return i;
}

// The way back from CpToU16. An offset inside a pair counts the whole character: in a letter, a
// pair and a letter, both 2 and 3 give 2.
int U16ToCp(const QString& s, int u16) {
  int n = 0;
  for (int i = 0; i < u16 && i < s.size(); ++n) i += (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
  return n;
}

// The characters a key stands for, control codes included; empty means that nothing was typed and
// the caller may treat the key otherwise. Enter and Esc count whatever the modifiers, the other
// keys not with Ctrl, Alt or Meta.
std::u32string TypedKeys(const QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  const bool command = m & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (e->key()) {
    case Qt::Key_Tab: return (command || (m & Qt::ShiftModifier)) ? U"" : U"\t";
    case Qt::Key_Return:
    case Qt::Key_Enter: return U"\r";
    case Qt::Key_Escape: return std::u32string(1, char32_t(27));
    case Qt::Key_Backspace: return command ? U"" : std::u32string(1, char32_t(8));
    default: break;
  }
  if (command) return U"";
  std::u32string out;
  // Control characters and 127, which the Delete key may carry as its text, are no typing. Going
  // through UTF-32 keeps a surrogate pair as one character.
  for (char32_t c : e->text().toStdU32String())
    if (c >= 32 && c != 127) out.push_back(c);
  return out;
}

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// ---- the bridge -------------------------------------------------------------------------

bool TBridge::eventFilter(QObject* watched, QEvent* event) {
  // The filter stays installed until the bridge is really deleted; without a peer the event simply
  // goes on to the widget.
  if (!Peer) return false;
  return Peer->Filter(watched, event);
}

// ---- TQtPeer ----------------------------------------------------------------------------

TQtPeer::TQtPeer(TControl* control) : FControl(control), FBridge(new TBridge) {
  FBridge->Peer = this;
  LivePeers().insert(this);
}

TQtPeer::~TQtPeer() {
  LivePeers().erase(this);
  // The control is going: nothing here may read it. The widget may be inside its own event
  // handler (a click that freed the form), so it goes once the event loop has it back.
  if (FBridge) {
    FBridge->Peer = nullptr;
    FBridge->deleteLater();
  }
  if (FWidget) {
    // Deletion waits for the event loop, so hiding takes the widget off the screen at once.
    FWidget->hide();
    FWidget->deleteLater();
  }
}

// Gives up the Qt side while the peer itself lives on, still listed in LivePeers. With FWidget
// null, PropertyChanged returns at once and the destructor finds nothing left to delete.
void TQtPeer::Orphan() {
  if (FBridge) {
    FBridge->Peer = nullptr;
    FBridge->deleteLater();
  }
  FBridge = nullptr;
  if (FWidget) FWidget->deleteLater();
  FWidget = nullptr;
}

// Null for a null control, for one without a peer, and for a peer of another kind.
TQtPeer* TQtPeer::Of(const TControl* c) { return c ? dynamic_cast<TQtPeer*>(c->Peer()) : nullptr; }

HWND TQtPeer::Handle() const {
  // Asking makes the widget native; only forms are asked in practice.
  return FWidget ? static_cast<HWND>(FWidget->winId()) : 0;
}

QWidget* TQtPeer::ParentClient() const {
  TQtPeer* p = Of(FControl->Parent());
  return p ? p->Client() : nullptr;
}

void TQtPeer::Watch(QObject* o) {
  if (o && FBridge) o->installEventFilter(FBridge);
}

// Runs f once control is back in the event loop. The bridge is the timer's context, so deleting it
// cancels the call; the test of Peer covers the time between the peer's end and that deferred
// deletion. So f may use the peer's members freely.
void TQtPeer::Later(std::function<void()> f) {
  TBridge* b = FBridge;
  if (!b) return;
  QTimer::singleShot(0, b, [b, f = std::move(f)] {
    if (b->Peer) f();
  });
}

void TQtPeer::Create() {
  // The parent's peer must have its widget by now, otherwise this one is made without a parent.
  FWidget = MakeWidget(ParentClient());
  FWidget->setObjectName(Q(FControl->Name()));
  // Qt must not move the focus by itself on a click or Tab: the control decides, and ApplyFocus
  // follows. This overrides a policy MakeWidget gave to the outer widget.
  FWidget->setFocusPolicy(Qt::NoFocus);
  Watch(FWidget);
  ApplyAll();
  // A new control stands on top of its kind: graphic ones stay under the windowed ones.
  if (FControl->Parent() && dynamic_cast<TWinControl*>(FControl) == nullptr) {
    TWinControl* parent = FControl->Parent();
    // The first windowed sibling in the list is the lowest one, as RestackChildren raises them in
    // list order, so going under it means going under them all. Only widgets with the same Qt
    // parent can be stacked against each other.
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i)))
        if (TQtPeer* p = Of(w); p && p->FWidget && p->FWidget->parentWidget() == FWidget->parentWidget()) {
          FWidget->stackUnder(p->FWidget);
          break;
        }
  }
}

// Font and colour come before SyncAll, so a subclass measures and fills with the final ones;
// visibility comes last, so the widget appears finished.
void TQtPeer::ApplyAll() {
  ++FApplying;
  ApplyFont();
  ApplyColor();
  SyncAll();
  ApplyBounds();
  FWidget->setEnabled(FControl->Enabled());
  ApplyHint();
  ApplyVisible();
  --FApplying;
}

void TQtPeer::PropertyChanged(TControlProp prop) {
  if (!FWidget) return;
  ++FApplying;
  switch (prop) {
    case TControlProp::Bounds: ApplyBounds(); break;
    case TControlProp::Visible:
      ApplyVisible();
      // The parent's peer hears of it after the change, as it does for new bounds.
      if (TQtPeer* p = Of(FControl->Parent())) p->ChildBoundsChanged();
      break;
    case TControlProp::Enabled: FWidget->setEnabled(FControl->Enabled()); break;
    case TControlProp::Color: ApplyColor(); break;
    case TControlProp::Font:
      // The widget carries the new font before Sync lets the subclass lay out with it.
      ApplyFont();
      Sync(prop);
      break;
    case TControlProp::Hint: ApplyHint(); break;
    case TControlProp::Focus: ApplyFocus(); break;
    case TControlProp::Parent: ApplyParent(); break;
    case TControlProp::Order:
      if (FControl->Parent()) RestackChildren(FControl->Parent());
      break;
    case TControlProp::Paint:
      FWidget->update();
      Sync(prop);
      break;
    default: Sync(prop); break;
  }
  --FApplying;
}

void TQtPeer::ApplyBounds() {
  FWidget->setGeometry(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
  if (TQtPeer* p = Of(FControl->Parent())) p->ChildBoundsChanged();
}

// With neither a parent control nor a parent widget it stays hidden, since Qt would open it as a
// window of its own.
void TQtPeer::ApplyVisible() { FWidget->setVisible(FControl->Visible() && (FControl->Parent() || FWidget->parentWidget())); }

void TQtPeer::ApplyColor() {
  const TColor c = FControl->Color();
  if (c == clNone) {
    // The palette is left alone; without the fill, whatever lies behind shows through.
    FWidget->setAutoFillBackground(false);
    return;
  }
  QPalette pal = FWidget->palette();
  pal.setColor(ColorRole(), ToQColor(c));
  FWidget->setPalette(pal);
  // Qt's automatic fill belongs to the Window role. A peer with another role, such as the grid
  // with Base, has the colour drawn by its view.
  FWidget->setAutoFillBackground(ColorRole() == QPalette::Window);
}

void TQtPeer::ApplyFont() {
  FWidget->setFont(ToQFont(FControl->Font()));
  QPalette pal = FWidget->palette();
  const QColor text = ToQColor(FControl->Font().Color());
  // Only the active and inactive groups are set, so a disabled control keeps the style's greyed
  // text.
  pal.setColor(QPalette::Active, QPalette::WindowText, text);
  pal.setColor(QPalette::Inactive, QPalette::WindowText, text);
  pal.setColor(QPalette::Active, QPalette::Text, text);
  pal.setColor(QPalette::Inactive, QPalette::Text, text);
  pal.setColor(QPalette::Active, QPalette::ButtonText, text);
  pal.setColor(QPalette::Inactive, QPalette::ButtonText, text);
  FWidget->setPalette(pal);
}

void TQtPeer::ApplyHint() {
  // As with the classic ParentShowHint, a parent that shows hints shows its children's too.
  bool show = false;
  for (const TControl* c = FControl; c && !show; c = c->Parent()) show = c->ShowHint();
  FWidget->setToolTip(show ? Q(FControl->Hint()) : QString());
}

namespace {
// Keys the person typed are being handled: a focus they move is a keyboard one, which the
// style shows on the control (the focus frame of a radio button or check box).
int GKeyboardActs = 0;
}  // namespace

void TQtPeer::ApplyFocus() {
  auto* w = dynamic_cast<TWinControl*>(FControl);
  QWidget* target = FocusWidget();
  if (!w || !target) return;
  if (w->Focused()) {
    target->setFocus(GKeyboardActs > 0 ? Qt::TabFocusReason : Qt::OtherFocusReason);
  } else if (target->hasFocus() || (target->window() && target->window()->focusWidget() == target)) {
    // In a window that is not active the target has no focus yet but is remembered for it; without
    // clearing, it would take the keyboard when the window comes back.
    target->clearFocus();
  }
}

void TQtPeer::ApplyParent() {
  QWidget* parent = ParentClient();
  // Qt hides a widget that changes its parent, so bounds, visibility and stacking are applied
  // again below.
  if (FWidget->parentWidget() != parent) FWidget->setParent(parent);
  ApplyBounds();
  ApplyVisible();
  if (FControl->Parent()) RestackChildren(FControl->Parent());
}

// Raises the graphic controls in list order and then the windowed ones, each landing on top of
// those before. A list of label A, edit B, label C ends, from bottom to top, as A, C, B.
void TQtPeer::RestackChildren(TWinControl* parent) {
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      const bool windowed = dynamic_cast<TWinControl*>(c) != nullptr;
      if (windowed != (pass == 1)) continue;
      if (TQtPeer* p = Of(c); p && p->FWidget) p->FWidget->raise();
    }
}

// Runs code that may free the control and with it this peer. The local pointer outlives the peer,
// so the check reads no member; false tells the caller to touch nothing of its own any more. On
// success SyncState shows what the action changed.
bool TQtPeer::Act(const std::function<void()>& action) {
  QPointer<TBridge> bridge = FBridge;
  action();
  if (!bridge || !bridge->Peer) return false;
  bridge->Peer->SyncState();
  return true;
}

// True means the key is used up and Qt's widget does not see it.
bool TQtPeer::ForwardKey(QKeyEvent* e) {
  auto* w = dynamic_cast<TWinControl*>(FControl);
  if (!w) return false;
  ++GKeyboardActs;
  // Lowers the count on each way out, exceptions included. The count is global, so this holds even
  // if the key freed the peer.
  struct TDone {
    ~TDone() { --GKeyboardActs; }
  } done;
  // Going backwards is handled here, because TypedKeys gives nothing for it; a plain Tab goes on
  // as a typed character.
  if (e->key() == Qt::Key_Backtab || (e->key() == Qt::Key_Tab && (e->modifiers() & Qt::ShiftModifier))) {
    if (TCustomForm* form = GetParentForm(w)) Act([form] { form->UserTab(true); });
    return true;
  }
  std::u32string keys = TypedKeys(e);
  if (keys.empty()) return false;
  // One code point is a key press; several at once, as an input method may deliver, go together as
  // UTF-8 text.
  if (keys.size() == 1) {
    const char32_t k = keys[0];
    Act([w, k] { w->UserKeyPress(k); });
  } else {
    std::string text = QString::fromStdU32String(keys).toStdString();
    Act([w, text] { w->UserType(text); });
  }
  return true;
}

bool TQtPeer::Filter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: return ForwardKey(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // Mouse events of inner widgets that are also watched stay with Qt; keys are forwarded from
      // whichever watched object gets them.
      return watched == FWidget && MouseEvent(watched, static_cast<QMouseEvent*>(event));
    case QEvent::Enter:
      // Captions that open something show a hand.
      if (watched == FWidget && dynamic_cast<TWinControl*>(FControl) == nullptr)
        FWidget->setCursor((FControl->OnMouseDown || FControl->OnClick) ? Qt::PointingHandCursor : Qt::ArrowCursor);
      return false;
    default: return false;
  }
}

bool TQtPeer::MouseEvent(QObject* watched, QMouseEvent* e) {
  (void)watched;
  TControl* c = FControl;
  const TMouseButton button =
      e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
  const QPoint at = e->position().toPoint();
  // For a press, buttons() already holds the button that went down, so the state includes it.
  const TShiftState shift = ShiftOf(e->modifiers(), e->buttons());
  auto* win = dynamic_cast<TWinControl*>(c);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      // Forgets a double click whose release never arrived.
      FSkipRelease = false;
      if (button == mbMiddle) return true;  // no pasting of the X selection behind the control's back
      bool alive = true;
      // With OnPress the click comes before the mouse-down, with FocusOnPress only the focus does.
      // Either may free the peer, hence the test that follows.
      if (button == mbLeft && ClickMode() == TClickMode::OnPress) alive = Act([c] { c->UserClick(); });
      else if (button == mbLeft && ClickMode() == TClickMode::FocusOnPress && win) alive = Act([win] { win->UserFocus(); });
      if (!alive) return true;
      if (!Act([c, button, at, shift] { c->UserMouseDown(button, at.x(), at.y(), shift); })) return true;
      if (button == mbRight) {
        // Asked only after the mouse-down handler, which may have put another menu in place.
        if (TPopupMenu* menu = c->PopupMenu()) ShowPopup(menu, at);
        return true;
      }
      // A control that wanted the focus and did not get it takes no press.
      if ((ClickMode() == TClickMode::OnPress || ClickMode() == TClickMode::FocusOnPress) && win && win->CanFocus() &&
          !win->Focused())
        return true;
      // Controls without a press of their own keep it from the controls they stand on.
      return ClickMode() == TClickMode::OnRelease;
    }
    case QEvent::MouseButtonRelease: {
      const bool mine = ClickMode() == TClickMode::OnRelease;
      // A release outside the widget clicks nothing, so a press can be taken back by dragging
      // away. In a widget 80 wide, x from 0 to 79 counts.
      if (button == mbLeft && mine && !FSkipRelease && QRect(QPoint(0, 0), FWidget->size()).contains(at))
        if (!Act([c] { c->UserClick(); })) return true;
      FSkipRelease = false;
      return mine;
    }
    case QEvent::MouseButtonDblClick:
      if (button != mbLeft) return true;
      if (c->OnDblClick) {
        // Qt sends press, release, double click, release: this keeps the last one from clicking
        // again. It is set before Act, after which the peer may be gone.
        FSkipRelease = true;
        Act([c] { c->UserDblClick(); });
        return true;
      }
      // Without a double-click handler the second press clicks nothing, as the classic one.
      return ClickMode() == TClickMode::OnRelease;
    default: return false;
  }
}

void TQtPeer::ShowPopup(TPopupMenu* menu, const QPoint& local) {
  TControl* c = FControl;
  QPointer<TBridge> bridge = FBridge;
  // Runs before the items are read, so changes made to the menu at this point still show. The
  // control may go here too, hence the check on the bridge.
  Application->Dispatch([&] {
    menu->SetPopupComponent(c);
    menu->Popup(local.x(), local.y());
  });
  if (!bridge || !bridge->Peer || !FWidget) return;
  QMenu qmenu;
  TMenuItem* root = menu->Items();
  // Looks for the item by walking down from the root and comparing addresses. The item itself is
  // not read, as it may already be freed.
  std::function<bool(TMenuItem*)> alive = [root](TMenuItem* item) {
    std::function<bool(TMenuItem*)> in = [&](TMenuItem* m) {
      if (m == item) return true;
      for (int i = 0; i < m->Count(); ++i)
        if (in(m->Items(i))) return true;
      return false;
    };
    return in(root);
  };
  FillMenu(&qmenu, root, alive, &qmenu);
  // Runs an event loop of its own until the menu closes, and a pick may free the peer, so no
  // member is read after it.
  qmenu.exec(FWidget->mapToGlobal(local));
}

// The menu must be a QMenu or a QMenuBar; the cast that fails stays null and selects the calls
// below. Submenus recurse with the same alive and context, so their connections end together with
// the context.
void FillMenu(QWidget* menu, TMenuItem* items, const std::function<bool(TMenuItem*)>& alive, QObject* context) {
  auto* bar = qobject_cast<QMenuBar*>(menu);
  auto* qmenu = qobject_cast<QMenu*>(menu);
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    // A hidden item takes its whole submenu with it.
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      if (qmenu) qmenu->addSeparator();
      else if (bar) bar->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    if (item->Count() > 0) {
      QMenu* sub = qmenu ? qmenu->addMenu(Q(item->Caption())) : bar->addMenu(Q(item->Caption()));
      sub->setEnabled(item->Enabled());
      FillMenu(sub, item, alive, context);
      continue;
    }
    action = qmenu ? qmenu->addAction(Q(item->Caption())) : bar->addAction(Q(item->Caption()));
    action->setEnabled(item->Enabled());
    // A mark needs a checkable action; an item neither checked now nor switching itself stays a
    // plain one.
    action->setCheckable(item->Checked() || item->AutoCheck());
    action->setChecked(item->Checked());
    if (!item->ShortCut().empty()) action->setShortcut(QKeySequence::fromString(Q(item->ShortCut())));
    // The item may be gone by the time of the pick: only one still in the menu is clicked.
    QObject::connect(action, &QAction::triggered, context, [item, alive] {
      if (alive(item)) item->UserClick();
    });
  }
}

// ---- windows ----------------------------------------------------------------------------

bool IsEmbeddedWindow(const QWidget* w) {
  if (!w || !w->isWindow() || !w->windowHandle() || !w->internalWinId()) return false;
  const WId id = w->internalWinId();
  // An embedded window is known to Qt twice: as the widget's own window and as a second QWindow
  // with the same native id and a parent. handle() is tested first, because winId() would create a
  // native window where there is none.
  for (QWindow* other : QGuiApplication::allWindows())
    if (other != w->windowHandle() && other->handle() && other->parent() && other->winId() == id) return true;
  return false;
}

void TakeKeyboardFocus(WId window) {
  if (!window) return;
#ifdef PELMO_QT_XCB
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    xcb_connection_t* conn = x11->connection();
    // Sets the X input focus directly, without the window manager; if the window goes, the focus
    // falls to its parent. The flush is needed because xcb only queues requests.
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    xcb_flush(conn);
    return;
  }
#endif
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && w->winId() == window) w->requestActivate();
}

QSize NativeWindowSize(WId window) {
  if (!window) return {};
#ifdef PELMO_QT_XCB
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    xcb_connection_t* conn = x11->connection();
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, static_cast<xcb_drawable_t>(window)), nullptr);
    // No reply means the server refused, for instance because the window is gone; the size is then
    // the invalid one of an empty QSize. The reply is ours to free.
    if (!g) return {};
    const QSize size(g->width, g->height);
    free(g);
    return size;
  }
#endif
  // Finds only widgets of this process.
  if (QWidget* w = QWidget::find(window)) return w->size();
  return {};
}

QPoint ScreenPosition(const QWidget* w) {
  const QWidget* top = w->window();
  if (!IsEmbeddedWindow(top)) return w->mapToGlobal(QPoint(0, 0));
  const QPoint inside = w->mapTo(top, QPoint(0, 0));
#ifdef PELMO_QT_XCB
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    xcb_connection_t* conn = x11->connection();
    const xcb_window_t window = static_cast<xcb_window_t>(top->internalWinId());
    // Asked only for the root window, which the translation below needs as its target.
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    if (!g) return inside;
    const xcb_window_t root = g->root;
    free(g);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, root, 0, 0), nullptr);
    if (!t) return inside;
    const QPoint origin(t->dst_x, t->dst_y);
    free(t);
    // With the window's corner at 300, 200 on the screen and the widget at 10, 20 inside it, this
    // gives 310, 220. If the server does not answer, only the place inside the window is returned.
    return origin + inside;
  }
#endif
  return inside;
}

// Asks the form that owns this native window whether it may close; a window of no known form may.
bool FormCloseQuery(WId window) {
  for (TQtPeer* p : LivePeers()) {
    auto* form = dynamic_cast<TCustomForm*>(p->Control());
    if (!form || !p->Widget() || p->Widget()->internalWinId() != window) continue;
    bool canClose = false;
    // The answer stays no unless CloseQuery runs to its end. The loop is left right after, as the
    // query may create or free peers and so change the set being walked.
    Application->Dispatch([form, &canClose] { canClose = form->CloseQuery(); });
    return canClose;
  }
  return true;
}

// The window a dialog should belong to: the modal one first, then the active one. Null, when there
// is none or the host's window is no widget of ours, leaves the dialog without an owner.
QWidget* DialogOwner() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  if (!w) return nullptr;
  w = w->window();
  if (!IsEmbeddedWindow(w)) return w;
  // An embedded form is no window of the desktop's: its host's window is.
  const WId id = w->internalWinId();
  for (QWindow* other : QGuiApplication::allWindows()) {
    if (other == w->windowHandle() || !other->handle() || !other->parent() || other->winId() != id) continue;
    // Climbs from the embedded window's second QWindow to the outermost one, then looks for the
    // widget that stands behind it.
    QWindow* top = other->parent();
    while (top->parent()) top = top->parent();
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->windowHandle() == top) return t;
  }
  return nullptr;
}

}  // namespace vqt

QWidget* QtWidgetOf(const TControl* control) {
  vqt::TQtPeer* p = vqt::TQtPeer::Of(control);
  return p ? p->Widget() : nullptr;
}

TControl* QtControlOf(const QWidget* widget) {
  // Matches only a peer's outer widget, not those inside it. The test for null matters: an
  // orphaned peer has a null widget and would otherwise match.
  for (vqt::TQtPeer* p : vqt::LivePeers())
    if (widget && p->Widget() == widget) return p->Control();
  return nullptr;
}

// The registry is read by the widget set when it goes (QtWidgetSet.cpp).
namespace vqt {
void OrphanAllPeers() {
  // Walks a copy, so the loop does not depend on the registry staying unchanged. Orphan leaves the
  // peers listed; their destructors take them out later.
  std::set<TQtPeer*> peers = LivePeers();
  for (TQtPeer* p : peers) p->Orphan();
}
}  // namespace vqt
