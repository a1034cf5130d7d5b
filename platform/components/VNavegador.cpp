/*
 * Builds a row of speed buttons and keeps them in step with a dataset through FLink, whose events
 * call UpdateButtons. The value of TNavigateBtn is at once the index in FButtons, the entry in
 * kButtons, the place in the enabled table and the bit in the visible set, so these orders must
 * agree. A press goes through the button's handler to BtnClick, which acts on the dataset.
 */
#include "components/VNavegador.h"

#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

namespace {
struct TBtnInfo {
  const char* Name;
  const char* Hint;
};
constexpr std::array<TBtnInfo, kNavigateBtnCount> kButtons{{
    {"First", "Primero"},   {"Prior", "Anterior"}, {"Next", "Siguiente"}, {"Last", "Último"},
    {"Insert", "Insertar"}, {"Delete", "Borrar"},  {"Edit", "Editar"},    {"Post", "Grabar"},
    {"Cancel", "Cancelar"}, {"Refresh", "Refrescar"},
}};
}  // namespace

TVNavegador::TVNavegador(TComponent* AOwner) : TCustomPanel(AOwner), FLink(this) {
  SetBevelOuter(bvNone);
  SetBounds(0, 0, 241, 25);
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    auto* b = new TSpeedButton(this);
    b->SetName(kButtons[i].Name);
    b->SetHint(kButtons[i].Hint);
    b->SetShowHint(true);
    b->SetParent(this);
    const auto kind = static_cast<TNavigateBtn>(i);
    b->OnClick = [this, kind](TComponent*) { BtnClick(kind); };
    FButtons[i] = b;
  }
  LayoutButtons();
  UpdateButtons();
}

// Detaches while the buttons and members still exist, so an event raised by the detaching finds a
// whole navigator.
TVNavegador::~TVNavegador() { FLink.SetDataSource(nullptr); }

void TVNavegador::SetDataSource(TDataSource* ds) {
  FLink.SetDataSource(ds);
  UpdateButtons();
}

void TVNavegador::SetVisibleButtons(TNavButtonSet v) {
  // Bits beyond the ten buttons are dropped. Bit i shows button i: the value 9 (bits 0 and 3)
  // shows First and Last.
  FVisibleButtons = v & kAllNavButtons;
  for (int i = 0; i < kNavigateBtnCount; ++i) FButtons[i]->SetVisible((FVisibleButtons >> i) & 1);
  LayoutButtons();
}

void TVNavegador::SetFlat(bool v) {
  FFlat = v;
  for (TSpeedButton* b : FButtons) b->SetFlat(v);
}

void TVNavegador::BoundsChanged(bool resized) {
  TCustomPanel::BoundsChanged(resized);
  if (resized) LayoutButtons();
}

// The visible buttons share the width equally, left to right.
void TVNavegador::LayoutButtons() {
  // SetBounds in the constructor can lead here before the buttons are created.
  if (!FButtons[0]) return;
  int shown = 0;
  for (TSpeedButton* b : FButtons) shown += b->Visible() ? 1 : 0;
  if (shown == 0) return;
  // Whole pixels only: a client width of 241 over ten buttons gives 24 each and leaves one pixel
  // free at the right. The return above also keeps this from dividing by zero.
  const int w = ClientWidth() / shown;
  int x = 0;
  for (TSpeedButton* b : FButtons) {
    if (!b->Visible()) continue;
    b->SetBounds(x, 0, w, ClientHeight());
    x += w;
  }
}

void TVNavegador::UpdateButtons() {
  if (!FButtons[0]) return;
  TDataSet* ds = FLink.DataSet();
  const bool active = FLink.Active() && ds;
  // The dataset may be null here, so each read of it depends on active.
  const TDataSetState st = active ? ds->State() : TDataSetState::dsInactive;
  const bool browse = st == TDataSetState::dsBrowse;
  const bool editing = st == TDataSetState::dsEdit || st == TDataSetState::dsInsert;
  const bool canModify = active && ds->CanModify() && !FLink.ReadOnly();
  const bool hasRecord = active && !ds->IsEmpty();
  const bool up = active && !ds->Bof();
  const bool down = active && !ds->Eof();
  const std::array<bool, kNavigateBtnCount> on{
      up, up, down, down,
      browse && canModify,
      browse && canModify && hasRecord,
      browse && canModify && hasRecord,
      editing, editing,
      browse,
  };
  for (int i = 0; i < kNavigateBtnCount; ++i) FButtons[i]->SetEnabled(on[i]);
}

void TVNavegador::BtnClick(TNavigateBtn b) {
  TDataSet* ds = FLink.DataSet();
  // Only an open dataset is required, not an enabled button, so a call from code can try an action
  // that the user could not press.
  if (!ds || !FLink.Active()) return;
  if (BeforeAction) BeforeAction(this, b);
  switch (b) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
      // Declining leaves the method, so OnClick does not run, although BeforeAction already has.
      if (FConfirmDelete && MessageDlg("¿Borrar el registro?", TMsgDlgType::mtConfirmation, mbOK | mbCancel) != mrOk)
        return;
      ds->Delete();
      break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
  }
  // Runs only after the action has returned normally; an exception from the dataset skips it.
  if (OnClick) OnClick(this, b);
}

bool TVNavegador::UserClickButton(TNavigateBtn b) { return FButtons[b]->UserClick(); }
