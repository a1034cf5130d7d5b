/*
 * Keeps the state of two button controls: a speed button drawn on its parent and a push button
 * with a glyph. The setters here skip an unchanged value, and what affects the look is reported
 * through Changed so the peer can read it back. Speed buttons with the same nonzero GroupIndex
 * under one parent act on each other: a click toggles through SetDown, and UpdateExclusive then
 * releases the others. The bitmap button takes its defaults for a kind from a table.
 */
#include "Buttons.h"

#include "Forms.h"

// ---- TSpeedButton -----------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 23, 22);
  FGlyph.OnChange = [this] { Changed(TControlProp::Picture); };
}

void TSpeedButton::SetFlat(bool v) {
  if (v == FFlat) return;
  FFlat = v;
  Changed(TControlProp::Style);
}

void TSpeedButton::SetNumGlyphs(int v) {
  if (v < 1) v = 1;
  if (v == FNumGlyphs) return;
  FNumGlyphs = v;
  Changed(TControlProp::Picture);
}

void TSpeedButton::SetGroupIndex(int v) {
  if (v == FGroupIndex) return;
  FGroupIndex = v;
  if (v == 0) SetDown(false);
  // Joining a group copies this button's AllowAllUp to the members and, if this button is down,
  // releases the one that was down there.
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool v) {
  if (FGroupIndex == 0) v = false;
  if (v == FDown) return;
  // Without AllowAllUp, a second click on the button that is down changes nothing; only pressing
  // another member releases it.
  if (FDown && !v && !FAllowAllUp) return;
  FDown = v;
  Changed(TControlProp::Down);
  if (v) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v) {
  if (v == FAllowAllUp) return;
  FAllowAllUp = v;
  UpdateExclusive();
}

void TSpeedButton::SetLayout(TButtonLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Changed(TControlProp::Style);
}

void TSpeedButton::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Changed(TControlProp::Style);
}

void TSpeedButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !Parent()) return;
  // The group shares AllowAllUp, and one button down at a time.
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* b = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
    b->FAllowAllUp = FAllowAllUp;
    if (FDown && b->FDown) {
      // Written directly, because SetDown refuses to release a button while AllowAllUp is off.
      b->FDown = false;
      b->Changed(TControlProp::Down);
    }
  }
}

void TSpeedButton::DoUserClick() {
  if (FGroupIndex != 0) SetDown(!FDown);
  Click();
}

// ---- TBitBtn ----------------------------------------------------------------------------

namespace {
struct TKindDefaults {
  const char* Caption;
  int ModalResult;
};
// Indexed by TBitBtnKind, so the rows must follow the order of that enum: bkCancel is 2 and finds
// "Cancelar" with mrCancel.
constexpr TKindDefaults KindDefaults[] = {
    {"", mrNone},          {"Aceptar", mrOk},      {"Cancelar", mrCancel}, {"Ayuda", mrNone},
    {"&Sí", mrYes},        {"&No", mrNo},          {"&Cerrar", mrNone},    {"Abortar", mrAbort},
    {"&Reintentar", mrRetry}, {"&Ignorar", mrIgnore}, {"&Todos", mrNone},
};
}  // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {
  FGlyph.OnChange = [this] { Changed(TControlProp::Picture); };
}

void TBitBtn::SetKind(TBitBtnKind v) {
  if (v == FKind) return;
  FKind = v;
  if (v != bkCustom) {
    const TKindDefaults& d = KindDefaults[v];
    SetCaption(d.Caption);
    SetModalResult(d.ModalResult);
    if (v == bkOK || v == bkYes) SetDefault(true);
    if (v == bkCancel || v == bkNo) SetCancel(true);
  }
  Changed(TControlProp::Style);
}

void TBitBtn::SetLayout(TButtonLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Changed(TControlProp::Style);
}

void TBitBtn::Click() {
  // With no parent form to close, a bkClose button falls through to the ordinary click.
  if (FKind == bkClose)
    if (TCustomForm* form = GetParentForm(this)) {
      form->Close();
      return;
    }
  TButton::Click();
}
