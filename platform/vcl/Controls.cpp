/*
 * Implements the control tree: parenting, bounds, alignment, fonts, tab order, focus and the
 * simulated user actions. A typical setter stores the value, tells the peer through Changed and
 * calls a virtual hook, where windowed controls realign their children or give up the focus. A
 * parent keeps its children in drawing order and its windowed children also in tab order;
 * InsertControl and RemoveControl maintain both lists. User actions pass through UserAction, which
 * ignores an unreachable control and otherwise hands the work to the application's dispatcher.
 */
#include "Controls.h"

#include <algorithm>

#include "Forms.h"
#include "Menus.h"
#include "Utf8Text.h"
#include "rtl/SysUtils.h"


TCustomForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  const TControl* top = control;
  while (top->Parent()) top = top->Parent();
  // A chain that ends in something other than a form, such as a control with no parent, gives
  // nullptr.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

// ---- TControl ---------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  FFont.OnChange = [this] {
    // The flag tells a font arriving from the parent apart from a change to the control's own
    // font; only the latter ends ParentFont.
    if (!FTakingParentFont) FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  // A windowed control has already left its parent in ~TWinControl, which clears FParent, so this
  // serves controls without a window.
  if (FParent) FParent->RemoveControl(this);
  FPeer.reset();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  auto* self = dynamic_cast<TWinControl*>(this);
  // A parent inside this control's own subtree would close a loop that walks up the parent chain
  // could never leave. The check comes before any state changes.
  if (parent && (parent == this || (self && self->ContainsControl(parent))))
    throw EInvalidOperation("Un control no puede ser padre de sí mismo");
  if (FParent) {
    // The form has to drop the focus while the parent chain still leads to it; after RemoveControl
    // it could not be found from here.
    if (self)
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(self, true);
    FParent->RemoveControl(this);
    FParent = nullptr;
  }
  // Moving straight to another parent keeps the peer. Only ending up with no parent destroys it,
  // except for a form, which can have a window without one.
  if (!parent && !dynamic_cast<TCustomForm*>(this)) DestroyPeers();
  // Set before TakeParentFont, which reads the font through FParent.
  FParent = parent;
  if (parent) {
    if (FParentFont) TakeParentFont();
    parent->InsertControl(this);
    if (parent->HasPeer()) {
      if (HasPeer())
        Changed(TControlProp::Parent);
      else
        CreatePeers();
    }
  }
  ParentChanged();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = ClampSize(width);
  height = ClampSize(height);
  left = std::clamp(left, -kMaxSize, kMaxSize);
  top = std::clamp(top, -kMaxSize, kMaxSize);
  // The requested size is stored first because alignment uses part of it: a top-aligned control
  // asked to be 50 by 30 in a parent with a client width of 200 ends up 200 by 30. While the
  // parent is already aligning, it is not asked again.
  ApplyBounds(left, top, width, height);
  // The parent puts an aligned control back where its alignment says.
  if (FAlign != alNone && FParent && !FParent->FAligning) FParent->AlignControls();
}

void TControl::SetAlignedBounds(const TRect& r) {
  // Stacked controls can use up more than there is: a height of 100 less 70 and 50 leaves -20,
  // which is stored as 0.
  ApplyBounds(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void TControl::ApplyBounds(int left, int top, int width, int height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TControlProp::Bounds);
  BoundsChanged(resized);
}

void TControl::BoundsChanged(bool resized) {
  if (resized) Resize();
}

void TControl::SetAlign(TAlign v) {
  if (v == FAlign) return;
  FAlign = v;
  // Runs for alNone too, so the aligned siblings take up the space this control no longer claims.
  if (FParent) FParent->AlignControls();
}

void TControl::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  Changed(TControlProp::Visible);
  VisibleChanged();
}

void TControl::VisibleChanged() {
  if (FParent && FAlign != alNone) FParent->AlignControls();
}

bool TControl::Showing() const {
  if (!FVisible) return false;
  if (FParent) return FParent->Showing();
  // A parent chain that does not end in a form is not showing, whatever its Visible flags say.
  return dynamic_cast<const TCustomForm*>(this) != nullptr;
}

void TControl::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  Changed(TControlProp::Enabled);
  EnabledChanged();
}

void TControl::EnabledChanged() {}

bool TControl::Reachable() const {
  if (!Showing()) return false;
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  Changed(TControlProp::Color);
}

void TControl::SetParentFont(bool v) {
  // Without a parent only the flag is kept; SetParent takes the font later.
  FParentFont = v;
  if (v) TakeParentFont();
}

void TControl::TakeParentFont() {
  if (!FParent) return;
  FTakingParentFont = true;
  FFont.Assign(FParent->FFont);
  FTakingParentFont = false;
}

void TControl::FontChanged() {
  Changed(TControlProp::Font);
  AdjustSize();
}

void TControl::SetHint(std::string v) {
  if (v == FHint) return;
  FHint = std::move(v);
  Changed(TControlProp::Hint);
}

void TControl::SetShowHint(bool v) {
  if (v == FShowHint) return;
  FShowHint = v;
  Changed(TControlProp::Hint);
}

void TControl::SetPopupMenu(TPopupMenu* m) {
  if (m == FPopupMenu) return;
  if (FPopupMenu) RemoveFreeNotification(FPopupMenu);
  FPopupMenu = m;
  // The link lets Notification clear FPopupMenu when the menu is destroyed first; without it the
  // pointer would dangle.
  if (m) FreeNotification(m);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::BringToFront() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  // Only the drawing order moves; the tab order lives in FTabList and stays as it was.
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  Changed(TControlProp::Order);
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& list = FParent->FControls;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin(), this);
  Changed(TControlProp::Order);
}

void TControl::SetText(std::string v) {
  if (v == FText) return;
  FText = std::move(v);
  Changed(TControlProp::Caption);
  TextChanged();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::DoUserClick() {
  if (TakesFocusOnClick())
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->CanFocus()) {
      w->FocusByMouse();
      // Handlers that run during the focus change may send the focus elsewhere; the click is then
      // dropped. An exception from them skips the click as well.
      if (!w->Focused()) return;
    }
  Click();
}

bool TControl::UserAction(const std::function<void()>& action) {
  if (!Reachable()) return false;
  return Application->Dispatch(action);
}

bool TControl::UserClick() {
  return UserAction([this] { DoUserClick(); });
}

bool TControl::UserDblClick() {
  // Both halves share one dispatched action, so an exception in the click also prevents the double
  // click.
  return UserAction([this] {
    DoUserClick();
    DoUserDblClick();
  });
}

bool TControl::UserMouseDown(TMouseButton button, int x, int y, TShiftState shift) {
  return UserAction([&] { MouseDown(button, shift, x, y); });
}

void TControl::Changed(TControlProp prop) {
  if (FPeer) FPeer->PropertyChanged(prop);
}

void TControl::CreatePeers() {
  // Does nothing when a peer exists, so a walk over the tree may pass the same control again.
  if (!FPeer) FPeer = Application->WidgetSet().CreatePeer(this);
}

void TControl::DestroyPeers() { FPeer.reset(); }

// ---- TWinControl ------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Leaving the parent has to happen here, while this is still a windowed control and its parent
// chain is whole, so the form can drop the focus. Clearing FParent keeps ~TControl from doing the
// removal again.
TWinControl::~TWinControl() {
  DestroyControls();
  if (FParent) {
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, true);
    FParent->RemoveControl(this);
    FParent = nullptr;
  }
}

// Each deleted child takes itself out of FControls through RemoveControl, which is what ends the
// loop. The lock stops those removals from realigning the remaining children each time.
void TWinControl::DestroyControls() {
  ++FAlignLock;  // nothing left to align for
  while (!FControls.empty()) delete FControls.back();
  --FAlignLock;
  FAlignPending = false;
}

void TWinControl::InsertControl(TControl* c) {
  FControls.push_back(c);
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    int n = static_cast<int>(FTabList.size());
    // With three windowed children present, a wanted order of 1 inserts at index 1, while -1, 3 or
    // 9 appends and is stored as 3.
    if (w->FTabOrder < 0 || w->FTabOrder >= n) {
      w->FTabOrder = n;
      FTabList.push_back(w);
    } else {
      FTabList.insert(FTabList.begin() + w->FTabOrder, w);
    }
  }
  if (c->FAlign != alNone) AlignControls();
}

void TWinControl::RemoveControl(TControl* c) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), c), FControls.end());
  std::erase_if(FTabList, [c](TWinControl* w) { return static_cast<TControl*>(w) == c; });
  c->FParent = nullptr;
  // A hidden control held no space, so its siblings need no new layout.
  if (c->FAlign != alNone && c->FVisible) AlignControls();
}

bool TWinControl::ContainsControl(const TControl* c) const {
  for (; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

TControl* TWinControl::FindChildControl(std::string_view name) const {
  for (TControl* c : FControls)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

void TWinControl::HandleNeeded() {
  if (HasPeer()) return;
  if (FParent) {
    FParent->HandleNeeded();
    // Creating the parent's peer normally creates this one too, since CreatePeers walks the
    // children. The second check covers a parent that already had its peer.
    if (!HasPeer()) CreatePeers();
    return;
  }
  if (!dynamic_cast<TCustomForm*>(this))
    throw EInvalidOperation("El control '" + Name() + "' no tiene ventana padre");
  CreatePeers();
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return Peer()->Handle();
}

void TWinControl::CreatePeers() {
  // Peers are made from the parent down and destroyed from the children up, so in either walk a
  // child's peer exists only alongside its parent's.
  TControl::CreatePeers();
  for (TControl* c : FControls) c->CreatePeers();
}

void TWinControl::DestroyPeers() {
  for (TControl* c : FControls) c->DestroyPeers();
  TControl::DestroyPeers();
}

int TWinControl::TabOrder() const {
  // Under a parent the place in its tab list is what counts; FTabOrder may still hold a requested
  // value that differs.
  if (!FParent) return FTabOrder;
  const auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
  // The value is kept unclamped for FixupTabList to sort by. With three windowed siblings, asking
  // for 10 stores 10 but places the control last, so TabOrder answers 3.
  FTabOrder = v;
  if (!FParent) return;
  auto& list = FParent->FTabList;
  list.erase(std::find(list.begin(), list.end(), this));
  int n = static_cast<int>(list.size());
  int at = std::clamp(v, 0, n);
  list.insert(list.begin() + at, this);
  Changed(TControlProp::Order);
}

void TWinControl::FixupTabList() {
  // Stable sorting lets equal values keep their present order: wanted orders 2, 0, 2 put the
  // second control first and are renumbered 0, 1, 2. The same is then done inside each child.
  std::stable_sort(FTabList.begin(), FTabList.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  for (size_t i = 0; i < FTabList.size(); ++i) FTabList[i]->FTabOrder = static_cast<int>(i);
  for (TWinControl* w : FTabList) w->FixupTabList();
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // The walk stops before the form, whose own visibility is not tested, so a control on a hidden
  // form can still become its active one.
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  TCustomForm* form = GetParentForm(this);
  return form && form->FFocused == this && form->Visible();
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  if (!CanFocus()) throw EInvalidOperation("No se puede enfocar una ventana deshabilitada o invisible");
  form->FocusControl(this);
}

void TWinControl::FocusByMouse() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  // The earlier value is restored rather than false, so a nested call does not end the outer one's
  // mouse focus. It is restored on an exception too, or later focus changes would look like
  // clicks.
  bool was = form->FMouseFocus;
  form->FMouseFocus = true;
  try {
    SetFocus();
  } catch (...) {
    form->FMouseFocus = was;
    throw;
  }
  form->FMouseFocus = was;
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* w : FTabList) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  auto it = std::find(list.begin(), list.end(), current);
  // When current is not in the list, the start is chosen so that the first step lands on an end.
  // With five controls, forward starts at 4 and steps to 0; backward starts at 0 and steps to 4.
  int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  // The starting control is tested last, so it is itself the answer when it qualifies and no other
  // does.
  do {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[i];
    if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) next->SetFocus();
}

bool TWinControl::HasAlignedChildren() const {
  return std::any_of(FControls.begin(), FControls.end(), [](TControl* c) { return c->FAlign != alNone; });
}

void TWinControl::Realign() { AlignControls(); }

void TWinControl::EnableAlign() {
  // Calls nest: only the one that brings the lock to zero aligns, and only if something asked
  // meanwhile. An extra call with no lock held is ignored.
  if (FAlignLock > 0 && --FAlignLock == 0 && FAlignPending) {
    FAlignPending = false;
    AlignControls();
  }
}

// Hands out the client rectangle in a fixed order of top, bottom, left, right and client, each
// control shrinking what is left. In a 200 by 100 area, a top control 20 high and a left one 50
// wide leave the client control 150 by 80 at (50, 20).
void TWinControl::AlignControls() {
  if (FAlignLock > 0) {
    FAlignPending = true;
    return;
  }
  // Placing a child can run its OnResize, which may lead back here; the nested call returns at
  // once instead of recursing.
  if (FAligning) return;
  FAligning = true;
  TRect r = ClientRect();
  AdjustClientRect(r);
  auto take = [this](TAlign kind) {
    // The controls are gathered in a separate list, so reordering FControls from a handler does
    // not upset the loops below.
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == kind && c->FVisible) list.push_back(c);
    // Controls of one alignment stack in the order of their places.
    std::stable_sort(list.begin(), list.end(), [kind](const TControl* a, const TControl* b) {
      // The first in the list lies nearest its edge, so bottom and right compare far edges in
      // descending order. Of two bottom controls ending at 90 and 60, the one ending at 90 stays
      // lowest.
      switch (kind) {
        case alTop: return a->FTop < b->FTop;
        case alBottom: return a->FTop + a->FHeight > b->FTop + b->FHeight;
        case alLeft: return a->FLeft < b->FLeft;
        case alRight: return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
        default: return false;
      }
    });
    return list;
  };
  try {
    for (TControl* c : take(alTop)) {
      c->SetAlignedBounds(Bounds(r.Left, r.Top, r.Width(), c->FHeight));
      // The height is read after placing, so one changed by the control's OnResize is the one
      // deducted.
      r.Top += c->FHeight;
    }
    for (TControl* c : take(alBottom)) {
      c->SetAlignedBounds(Bounds(r.Left, r.Bottom - c->FHeight, r.Width(), c->FHeight));
      r.Bottom -= c->FHeight;
    }
    for (TControl* c : take(alLeft)) {
      c->SetAlignedBounds(Bounds(r.Left, r.Top, c->FWidth, r.Height()));
      r.Left += c->FWidth;
    }
    for (TControl* c : take(alRight)) {
      c->SetAlignedBounds(Bounds(r.Right - c->FWidth, r.Top, c->FWidth, r.Height()));
      r.Right -= c->FWidth;
    }
    // Client controls do not divide the remainder: each gets the whole of it, and they overlap.
    for (TControl* c : take(alClient)) c->SetAlignedBounds(r);
  } catch (...) {
    // Left set, the flag would turn every later alignment of this parent into a no-op.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::BoundsChanged(bool resized) {
  TControl::BoundsChanged(resized);
  // A move alone leaves the client area the same size, and children are placed relative to it, so
  // only a new size realigns them.
  if (resized && HasAlignedChildren()) AlignControls();
}

void TWinControl::VisibleChanged() {
  TControl::VisibleChanged();
  // A hidden control cannot keep the focus, so its form is told to take it away. A form hiding
  // itself is left out; Focused already answers false while the form is not visible.
  if (!Visible())
    if (TCustomForm* form = GetParentForm(this); form && form != this) form->DefocusControl(this, false);
}

void TWinControl::EnabledChanged() {
  TControl::EnabledChanged();
  if (!Enabled())
    if (TCustomForm* form = GetParentForm(this); form && form != this) form->DefocusControl(this, false);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Each assignment fires that child's own font change, which carries the font on to grandchildren
  // and stops at controls with ParentFont off.
  for (TControl* c : FControls)
    if (c->FParentFont) c->TakeParentFont();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyPress(char32_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::DeliverKey(char32_t key) {
  if (TCustomForm* form = GetParentForm(this)) form->KeyToControl(this, key);
}

bool TWinControl::UserFocus() {
  return UserAction([this] {
    if (CanFocus()) SetFocus();
  });
}

bool TWinControl::UserKeyPress(char32_t key) {
  return UserAction([this, key] {
    // SetFocus throws when the control cannot take the focus, which ends the action. The second
    // test drops the key if a focus handler moved the focus elsewhere.
    if (!Focused()) SetFocus();
    if (Focused()) DeliverKey(key);
  });
}

bool TWinControl::UserType(std::string_view text) {
  // Split into code points first, so a character of several bytes, such as "é", is one key press.
  std::u32string keys = vcl_detail::Utf8ToChars(text);
  return UserAction([this, &keys] {
    if (!Focused()) SetFocus();
    TCustomForm* form = GetParentForm(this);
    // Later keys go wherever the focus is by then (a Tab in the text moves on).
    for (char32_t key : keys) {
      // Looked up again for each key; once nothing has the focus, the rest of the text is dropped.
      TWinControl* target = form ? form->FFocused : nullptr;
      if (!target) break;
      target->DeliverKey(key);
    }
  });
}
