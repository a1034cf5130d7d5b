#pragma once
// The peers of the Qt widget set. Each control gets one peer that owns a widget: the control
// keeps the truth and tells the peer what changed; the peer shows it and hands what the person
// does back to the control's User* methods, which run inside the application's dispatcher.
//
// Qt never moves the focus by itself (every widget has Qt::NoFocus): clicks and keys go to the
// controls, and the widget of the focused control gets the Qt focus. Widgets that show a state
// the person can change natively (a check box, a picked row) take the control's state again
// after every action, so a refused change does not stay on screen.
#include <QElapsedTimer>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "vcl/Controls.h"

class QKeyEvent;
class QMouseEvent;
class TCustomForm;
class TVardelDBgrid;
class TPopupMenu;
class TMenuItem;

namespace vqt {

class TQtPeer;

// Receives the events of a peer's widgets. It outlives its peer until Qt deletes it later, so
// a handler whose action freed the control can tell (Peer is null then).
class TBridge : public QObject {
public:
  TQtPeer* Peer = nullptr;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// ---- conversions ----
QString Q(const std::string& s);
std::string U(const QString& s);
QColor ToQColor(TColor c);
QFont ToQFont(const TFont& f);
// Positions in a text: code points (the controls) and UTF-16 units (Qt).
int CpToU16(const QString& s, int cp);
int U16ToCp(const QString& s, int u16);
// What a key types for the controls: characters, Tab, Enter, Esc or Backspace; empty for keys
// that only move (arrows) or are shortcuts.
std::u32string TypedKeys(const QKeyEvent* e);
TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b);

class TQtPeer : public TControlPeer {
public:
  explicit TQtPeer(TControl* control);
  ~TQtPeer() override;
  HWND Handle() const override;
  void PropertyChanged(TControlProp prop) override;

  TControl* Control() const { return FControl; }
  // The widget that shows the control, and the one its children stand in.
  QWidget* Widget() const { return FWidget; }
  virtual QWidget* Client() const { return FWidget; }
  // The widget that takes the Qt focus when the control has the focus.
  virtual QWidget* FocusWidget() const { return FWidget; }
  // A child of this control moved, showed or hid (scroll ranges follow).
  virtual void ChildBoundsChanged() {}
  // Right after the peer: makes the widget, places it and shows every property.
  void Create();
  // Gives up the widget now (the widget set goes away before the control does).
  void Orphan();
  // The peer of a control, when it is one of ours.
  static TQtPeer* Of(const TControl* c);
  // Shows again what the person may have changed natively; after a user action.
  virtual void SyncState() {}
  // Puts the stacking of a parent's children as the classic controls have it: graphic
  // controls under windowed ones, each kind in the parent's order.
  static void RestackChildren(TWinControl* parent);

protected:
  friend class TBridge;
  virtual QWidget* MakeWidget(QWidget* parent) = 0;
  // Shows everything particular to the kind of control (caption, items, state ...).
  virtual void SyncAll() {}
  virtual void Sync(TControlProp) {}
  virtual void ApplyBounds();
  virtual void ApplyVisible();
  virtual void ApplyColor();
  virtual void ApplyFont();
  virtual void ApplyFocus();
  virtual void ApplyParent();
  void ApplyHint();
  // The palette role the control's Color paints.
  virtual QPalette::ColorRole ColorRole() const { return QPalette::Window; }
  // Events of the widgets this peer watches; true eats the event.
  virtual bool Filter(QObject* watched, QEvent* event);
  // How a click on the widget reaches the control: on the release (most controls), on the
  // press with the focus first (edits), or by the widget's own signal (buttons).
  enum class TClickMode { OnRelease, OnPress, FocusOnPress, BySignal };
  virtual TClickMode ClickMode() const { return TClickMode::OnRelease; }
  bool MouseEvent(QObject* watched, QMouseEvent* e);
  // Runs a user action; then the widget shows the control's state again. False when the
  // action freed the control (and this peer with it): touch nothing then.
  bool Act(const std::function<void()>& action);
  // Keys that type go to the control; answers whether the key was taken.
  bool ForwardKey(QKeyEvent* e);
  void Watch(QObject* o);
  // Connects a signal to a handler that runs only while this peer lives.
  template <class Sender, class Signal, class F>
  void On(Sender* sender, Signal signal, F handler) {
    TBridge* b = FBridge;
    QObject::connect(sender, signal, b, [b, handler](auto... args) {
      if (!b->Peer) return;
      if constexpr (std::is_invocable_v<F, decltype(args)...>) handler(args...);
      else handler();
    });
  }
  // Calls f on the next turn of the event loop, when this peer still lives then.
  void Later(std::function<void()> f);
  QWidget* ParentClient() const;
  void ShowPopup(TPopupMenu* menu, const QPoint& local);

  TControl* FControl;
  QPointer<QWidget> FWidget;
  QPointer<TBridge> FBridge;
  int FApplying = 0;           // the peer itself is changing the widget
  bool FSkipRelease = false;   // the release that ends a double click clicks nothing

private:
  void ApplyAll();
};

// Every peer alive.
std::set<TQtPeer*>& LivePeers();

// Factories of the peer kinds (QtControls.cpp, QtForm.cpp, QtGrid.cpp).
std::unique_ptr<TQtPeer> NewControlPeer(TControl* c);
std::unique_ptr<TQtPeer> NewFormPeer(TCustomForm* f);
std::unique_ptr<TQtPeer> NewGridPeer(TVardelDBgrid* g);
// Runs a form modally in its own event loop; answers its modal result.
int RunFormModal(TCustomForm* form);
// The window dialogs and message boxes stand over.
QWidget* DialogOwner();
// Whether a native window of ours was taken into another window by its handle (a host embeds it).
bool IsEmbeddedWindow(const QWidget* w);
// Gives the keyboard to a native window directly; a window inside another is not activated
// by the window manager.
void TakeKeyboardFocus(WId window);
// The size of a native window as the window system has it (a host sizes itself to the window
// it embeds); empty when unknown.
QSize NativeWindowSize(WId window);
// Where a widget's top-left corner stands on the screen, also inside a window another one
// embeds (Qt places such a window at the origin).
QPoint ScreenPosition(const QWidget* w);
// Asks the form whose native window this is whether it may close (a record being typed is
// posted first, a refusal shown); true when no form of ours has that window.
bool FormCloseQuery(WId window);
// A QMenu's or menu bar's entries from menu items; a pick runs the item's UserClick.
void FillMenu(QWidget* menu, TMenuItem* items, const std::function<bool(TMenuItem*)>& alive, QObject* context);

}  // namespace vqt

// The widget that shows a control with the Qt widget set, or nullptr; and the other way round.
QWidget* QtWidgetOf(const TControl* control);
TControl* QtControlOf(const QWidget* widget);
