#pragma once
// Controls: the visual components, their parent tree, alignment, tab order and focus, and the
// peers that show them.
//
// Peers. A control keeps every property; the active widget set's peer shows it. The peers of
// a form's whole tree are made when the form's window is (its Handle(), or showing it), and a
// control added later to a parent that has its window gets its peer at once. The peer is told
// of every change through PropertyChanged and reads the new value from the control.
//
// Playing the user. The User* methods do what a person can do to a control, each inside
// Application->Dispatch, so an exception escaping the action is shown by the default error
// display. They answer whether the action ran and ended normally; a control that a person
// cannot reach (itself or a parent hidden or disabled, or its form not shown) ignores them
// and answers false.
//   TControl      UserClick(), UserDblClick(), UserMouseDown(button, x, y)
//   TWinControl   UserFocus(), UserKeyPress(key), UserType(text)
//   TCustomForm   UserTab(backwards), UserClose(), UserKeyPress(key) (to the focused control)
//   TCheckBox     UserToggle()            (UserClick toggles too)
//   TRadioGroup   UserSelect(index)
//   TComboBox     UserSelect(index), UserType(text)
//   TMenuItem     UserClick()
// Clicking a control that takes the focus (edits, buttons, boxes, groups) moves the focus to it
// first, running the OnExit of the control that had it; when that exit fails the click is
// not made. Typing moves the focus to the control first, as a person clicks or tabs into it.
// Keys: Tab moves to the next control; Enter presses the form's Default button and Esc its
// Cancel button (Enter on a focused button presses that one); other keys go to the form's
// OnKeyPress when KeyPreview is on, then to the control's OnKeyPress, which may change the
// key or swallow it by setting it to 0, then to the control itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Component.h"
#include "Graphics.h"
#include "WidgetSet.h"

class TWinControl;
class TCustomForm;
class TPopupMenu;

using TNotifyEvent = std::function<void(TComponent* Sender)>;

enum TShiftStateFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint8_t;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseEvent = std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
// The key as a character (a code point); set it to 0 to swallow it.
using TKeyPressEvent = std::function<void(TComponent* Sender, char32_t& Key)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// One set of border styles for forms and controls; controls take bsNone or bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

// The form a control stands on (the top of its parent chain), or nullptr.
TCustomForm* GetParentForm(const TControl* control);

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  // Position relative to the parent's client area; an aligned control keeps only the size
  // its alignment leaves free (the height of a top-aligned one).
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // The client area: the whole control, less a border where the control has one.
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  void SetClientWidth(int v) { SetWidth(ClampSize(v) + (FWidth - ClientWidth())); }
  void SetClientHeight(int v) { SetHeight(ClampSize(v) + (FHeight - ClientHeight())); }
  // No widget set shows a control larger than this (Qt's own limit); sizes and positions are
  // kept within it, so no sum of them overflows.
  static constexpr int kMaxSize = 16777215;
  static int ClampSize(int v) { return v < 0 ? 0 : v > kMaxSize ? kMaxSize : v; }

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign v);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and so is every parent up to a shown form.
  virtual bool Showing() const;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  // A person could act on it now: showing, and it and every parent enabled.
  bool Reachable() const;

  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  void SetFont(const TFont& f) { FFont.Assign(f); }
  // On (the default), the control takes its parent's font; changing its own font turns it off.
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);

  const std::string& Hint() const { return FHint; }
  void SetHint(std::string v);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);

  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* m);

  // Order among the parent's controls: the last one is drawn on top.
  void BringToFront();
  void SendToBack();
  void Invalidate() { Changed(TControlProp::Paint); }
  void Repaint() { Invalidate(); }
  void Refresh() { Invalidate(); }

  TControlPeer* Peer() const { return FPeer.get(); }
  bool HasPeer() const { return FPeer != nullptr; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;

  // ---- playing the user (see the top of this header) ----
  bool UserClick();
  // The first click of the pair, then the double click.
  bool UserDblClick();
  // A press of a mouse button at a point of the control: runs OnMouseDown only.
  bool UserMouseDown(TMouseButton button = mbLeft, int x = 0, int y = 0, TShiftState shift = 0);

protected:
  // Caption and Text are one value; the classes that have either make it public.
  const std::string& Caption() const { return FText; }
  void SetCaption(std::string v) { SetText(std::move(v)); }
  const std::string& Text() const { return FText; }
  void SetText(std::string v);
  virtual void TextChanged() {}

  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Resize();
  // What a person's click does: focus when the control takes it, then Click().
  virtual void DoUserClick();
  virtual void DoUserDblClick() { DblClick(); }
  virtual bool TakesFocusOnClick() const { return false; }
  // Runs a user action through the dispatcher when the control is reachable.
  bool UserAction(const std::function<void()>& action);

  // Tells the peer, when there is one.
  void Changed(TControlProp prop);
  virtual void CreatePeers();
  virtual void DestroyPeers();
  virtual void VisibleChanged();
  virtual void EnabledChanged();
  virtual void FontChanged();
  virtual void BoundsChanged(bool resized);
  virtual void ParentChanged() {}
  // Labels that size themselves to their text.
  virtual void AdjustSize() {}
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Sets the bounds from the parent's alignment, without asking it to align again.
  void SetAlignedBounds(const TRect& r);

private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  TFont FFont;
  bool FParentFont = true;
  bool FTakingParentFont = false;
  std::string FText;
  std::string FHint;
  bool FShowHint = false;
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TControlPeer> FPeer;
  void TakeParentFont();
  void ApplyBounds(int left, int top, int width, int height);
};

// A control without a window of its own, drawn on its parent (labels, speed buttons, images).
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int i) const { return FControls.at(i); }
  // Whether c is this control or lies inside it.
  bool ContainsControl(const TControl* c) const;
  TControl* FindChildControl(std::string_view name) const;

  // The window; made on first use, with the windows of the whole tree. A control that is not
  // a form needs a parent for it (EInvalidOperation otherwise).
  HWND Handle();
  bool HandleAllocated() const { return HasPeer(); }
  void HandleNeeded();

  // Position among the parent's windowed controls in tab order.
  int TabOrder() const;
  void SetTabOrder(int v);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  // Visible and enabled, and so is every parent up to the form.
  bool CanFocus() const;
  bool Focused() const;
  // Moves the focus here (EInvalidOperation when it cannot take it). On a form that is shown
  // the OnExit of the controls that lose the focus runs first, then the OnEnter of those that
  // gain it; on a hidden form it only becomes the form's ActiveControl.
  virtual void SetFocus();
  // Every windowed control inside, depth first in tab order.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  // The next control after `current` in tab order that can take the focus, wrapping around;
  // nullptr when none.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);
  // Re-sorts the tab order by the TabOrder values given, as after building a form's tree.
  void FixupTabList();

  // Alignment of the children; DisableAlign/EnableAlign batch changes.
  void Realign();
  void DisableAlign() { ++FAlignLock; }
  void EnableAlign();

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyPressEvent OnKeyPress;

  // ---- playing the user (see the top of this header) ----
  bool UserFocus();
  bool UserKeyPress(char32_t key);
  // Each character of the UTF-8 text as a key press.
  bool UserType(std::string_view text);

protected:
  // The part of the client area that aligned children fill (less bevels, captions).
  virtual void AdjustClientRect(TRect&) const {}
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyPress(char32_t& key);
  // The control's own response to a key that reached it.
  virtual void HandleKey(char32_t) {}
  // Delivers one key to the focused control as described at the top of this header.
  void DeliverKey(char32_t key);
  void CreatePeers() override;
  void DestroyPeers() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void FontChanged() override;
  void BoundsChanged(bool resized) override;
  // Focus by a click: edits do not select their text then.
  void FocusByMouse();
  // Frees the child controls, newest first; a control's destructor frees what it parents.
  void DestroyControls();
  void AlignControls();

private:
  friend class TControl;
  friend class TCustomForm;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int FTabOrder = -1;
  bool FTabStop = false;
  int FAlignLock = 0;
  bool FAligning = false;
  bool FAlignPending = false;
  void InsertControl(TControl* c);
  void RemoveControl(TControl* c);
  bool HasAlignedChildren() const;
};

// A windowed control that draws itself (grids and other custom controls).
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
};
