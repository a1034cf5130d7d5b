/*
 * Holds the state of panels, radio groups, images and bevels and reports changes to it; no
 * painting happens here. Setters store a value and call Changed with the kind of property, and
 * those that find the value unchanged return before any notice. Panel properties that alter the
 * room for children also lay them out again. The radio group and the image each listen to a member
 * object through its OnChange hook.
 */
#include "ExtCtrls.h"

#include <algorithm>

// ---- TCustomPanel -----------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

// Shared by the setters whose value alters the room left for children, so the notice and the new
// layout go together. SetAlignment skips it, as alignment plays no part in that room.
void TCustomPanel::FrameChanged() {
  Changed(TControlProp::Style);
  Realign();
}

void TCustomPanel::SetBevelInner(TBevelCut v) {
  if (v == FBevelInner) return;
  FBevelInner = v;
  FrameChanged();
}

void TCustomPanel::SetBevelOuter(TBevelCut v) {
  if (v == FBevelOuter) return;
  FBevelOuter = v;
  FrameChanged();
}

void TCustomPanel::SetBevelWidth(int v) {
  // Clamping comes before the comparison, so 0 on a panel whose bevel width is already 1 sends no
  // notice.
  v = std::max(1, v);
  if (v == FBevelWidth) return;
  FBevelWidth = v;
  FrameChanged();
}

void TCustomPanel::SetBorderWidth(int v) {
  v = std::max(0, v);
  if (v == FBorderWidth) return;
  FBorderWidth = v;
  FrameChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  FrameChanged();
}

void TCustomPanel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Changed(TControlProp::Style);
}

TRect TCustomPanel::ClientRect() const {
  // A border takes 2 on each side, so a 185 by 41 panel has a client area of 181 by 37.
  int b = FBorderStyle == bsNone ? 0 : 2;
  return {0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b)};
}

void TCustomPanel::AdjustClientRect(TRect& r) const {
  // With a border width of 3, a bevel width of 2 and both bevels on, each side moves in by 7.
  int inset = FBorderWidth;
  if (FBevelOuter != bvNone) inset += FBevelWidth;
  if (FBevelInner != bvNone) inset += FBevelWidth;
  r.Left += inset;
  r.Top += inset;
  r.Right -= inset;
  r.Bottom -= inset;
}

// ---- TCustomRadioGroup ------------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner) {
  SetTabStop(true);
  FItems.OnChange = [this] { ItemsChanged(); };
}

void TCustomRadioGroup::SetItemIndex(int v) {
  // With three items 7 becomes 2; with no items every index becomes -1.
  v = std::clamp(v, -1, FItems.Count() - 1);
  if (v == FItemIndex) return;
  FItemIndex = v;
  Changed(TControlProp::ItemIndex);
  // Clearing to -1 runs no click, and a derived class can raise FClicksDisabled to change the
  // index quietly.
  if (v >= 0 && FClicksDisabled == 0) Click();
}

void TCustomRadioGroup::SetColumns(int v) {
  v = std::clamp(v, 1, 16);
  if (v == FColumns) return;
  FColumns = v;
  Changed(TControlProp::Style);
}

void TCustomRadioGroup::ItemsChanged() {
  Changed(TControlProp::Items);
  // Writes the field directly, so losing the checked item runs no click.
  if (FItemIndex >= FItems.Count()) {
    FItemIndex = -1;
    Changed(TControlProp::ItemIndex);
  }
}

void TCustomRadioGroup::DoUserClick() {
  // A click on the frame only takes the focus; items are picked with UserSelect.
  if (CanFocus()) FocusByMouse();
}

void TCustomRadioGroup::DoUserSelect(int index) {
  if (!CanModify()) return;
  SetItemIndex(index);
}

bool TCustomRadioGroup::UserSelect(int index) {
  return UserAction([this, index] {
    if (CanFocus()) {
      FocusByMouse();
      // The pick is dropped if the group did not end up with the focus.
      if (!Focused()) return;
    }
    // SetItemIndex would clamp a bad index to a real item, so it is refused here first.
    if (index < 0 || index >= FItems.Count() || index == FItemIndex) return;
    DoUserSelect(index);
  });
}

// ---- TImage -----------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
  FPicture.OnChange = [this] {
    Changed(TControlProp::Picture);
    AdjustSize();
  };
}

void TImage::SetStretch(bool v) {
  if (v == FStretch) return;
  FStretch = v;
  Changed(TControlProp::Style);
}

void TImage::SetCenter(bool v) {
  if (v == FCenter) return;
  FCenter = v;
  Changed(TControlProp::Style);
}

void TImage::SetProportional(bool v) {
  if (v == FProportional) return;
  FProportional = v;
  Changed(TControlProp::Style);
}

void TImage::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Changed(TControlProp::Style);
}

void TImage::SetAutoSize(bool v) {
  if (v == FAutoSize) return;
  FAutoSize = v;
  AdjustSize();
}

void TImage::AdjustSize() {
  // An empty picture leaves the bounds alone instead of shrinking the control to nothing.
  if (FAutoSize && !FPicture.Empty()) SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
}

// ---- TBevel -----------------------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape v) {
  if (v == FShape) return;
  FShape = v;
  Changed(TControlProp::Style);
}

void TBevel::SetStyle(TBevelStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  Changed(TControlProp::Style);
}
