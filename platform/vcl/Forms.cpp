/*
 * Runs the life of forms, data modules and the application: creation and destruction events,
 * showing, closing, modal runs, keyboard focus and the delayed deletion of forms.
 * AfterConstruction belongs after the component tree is built, since it resolves named references
 * and tells the components they are loaded before OnCreate runs. Standard exceptions caught by
 * Guarded or Dispatch end in TApplication::HandleException. Forms given to Release wait in a queue
 * while a Dispatch is running and are deleted when the outermost one ends.
 */
#include "Forms.h"

#include <algorithm>

#include "Fixups.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "rtl/SysUtils.h"

namespace {
TApplication GApplication;

// A handler of the form's own window events runs as the message loop would run it.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Application->HandleException(e);
  }
}
}  // namespace
TApplication* Application = &GApplication;

// ---- TScrollBox -------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Changed(TControlProp::Style);
  // The border changes ClientRect, so aligned children need a new layout.
  Realign();
}

TRect TScrollBox::ClientRect() const {
  int b = FBorderStyle == bsNone ? 0 : 2;
  return {0, 0, std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b)};
}

// Measures from the origin to the farthest right and bottom edges of the visible children.
// Children ending at 200 by 50 and 120 by 90 give 200 by 90.
TSize TScrollBox::ScrollRange() const {
  TSize s;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    s.cx = std::max(s.cx, c->Left() + c->Width());
    s.cy = std::max(s.cy, c->Top() + c->Height());
  }
  return s;
}

// ---- TCustomForm ------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // The base setter hides the form without entering the form's own SetVisible, which runs the hide
  // event.
  TControl::SetVisible(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 320, 240);
  FIcon.OnChange = [this] { Changed(TControlProp::Picture); };
}

TCustomForm::~TCustomForm() {
  // OnDestroy comes first, while the controls still exist, and only if AfterConstruction ran. The
  // menu may outlive the form, so its hook, which captures this form, is cut.
  if (FCreated) Guarded([this] { DoDestroy(); });
  FFocused = nullptr;
  FActiveControl = nullptr;
  if (FMenu) FMenu->FChangeHook = nullptr;
  DestroyControls();
}

void TCustomForm::AfterConstruction() {
  // The flag makes a second call harmless and tells the destructor that OnDestroy is due.
  if (FCreated) return;
  FCreated = true;
  // References other trees hold to our components by name are good from here on.
  ResolveFixups(this);
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
  FixupTabList();
  // Windowed components that the form owns but does not contain get their tab lists fixed one by
  // one.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Components(i)); w && !ContainsControl(w)) w->FixupTabList();
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Changed(TControlProp::Style);
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == FBorderIcons) return;
  FBorderIcons = v;
  Changed(TControlProp::Style);
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == FFormStyle) return;
  FFormStyle = v;
  Changed(TControlProp::Style);
}

void TCustomForm::SetWindowState(TWindowState v) {
  if (v == FWindowState) return;
  FWindowState = v;
  Changed(TControlProp::Style);
}

void TCustomForm::SetMenu(TMainMenu* m) {
  if (m == FMenu) return;
  if (FMenu) {
    // The old hook captures this form, so it must go before the menu is forgotten.
    FMenu->FChangeHook = nullptr;
    RemoveFreeNotification(FMenu);
  }
  FMenu = m;
  if (m) {
    // Asks to be told when the menu is destroyed, so that Notification can clear FMenu before it
    // dangles.
    FreeNotification(m);
    m->FChangeHook = [this] { Changed(TControlProp::Menu); };
  }
  Changed(TControlProp::Menu);
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FMenu) {
    FMenu = nullptr;
    Changed(TControlProp::Menu);
  }
}

void TCustomForm::SetActiveControl(TWinControl* c) {
  // Null passes the check and clears the focus.
  if (c && (c == this || GetParentForm(c) != this || !c->CanFocus()))
    throw EInvalidOperation("No se puede enfocar una ventana deshabilitada o invisible");
  FocusControl(c);
}

void TCustomForm::SetFocus() {
  if (FActiveControl && FActiveControl->CanFocus()) FocusControl(FActiveControl);
}

void TCustomForm::FocusControl(TWinControl* c) {
  // A hidden form only remembers the control; SetVisible focuses it later if it can take the focus
  // by then.
  if (!Visible()) {
    FActiveControl = c;
    return;
  }
  SetFocusedControl(c);
}

// Moves the focus and runs the exit and enter handlers between the two controls. Going from an
// edit in panel A to one in panel B exits the edit, then A, and enters B, then the new edit.
// Between two edits of one panel, the panel itself gets neither event.
void TCustomForm::SetFocusedControl(TWinControl* c) {
  TWinControl* old = FFocused;
  if (old == c) {
    FActiveControl = c;
    return;
  }
  // Exits run from the control that loses the focus outwards, up to the common container; an
  // exit that raises keeps the focus where it was.
  for (TWinControl* x = old; x && x != this && !x->ContainsControl(c); x = x->Parent()) {
    x->DoExit();
    if (FFocused != old) return;  // the handler moved the focus itself
  }
  // Both fields change before the notices and enter handlers, so code run by them sees the new
  // focus.
  FFocused = c;
  FActiveControl = c;
  if (old) old->Changed(TControlProp::Focus);
  if (!c) return;
  c->Changed(TControlProp::Focus);
  std::vector<TWinControl*> enters;
  // Collected from the inside out and run in reverse, so the outermost container is entered first.
  for (TWinControl* y = c; y && y != this && !y->ContainsControl(old); y = y->Parent()) enters.push_back(y);
  for (auto it = enters.rbegin(); it != enters.rend(); ++it) {
    (*it)->DoEnter();
    // A handler that moved the focus has already run the events for its own move; the rest of this
    // list is out of date.
    if (FFocused != c) return;
  }
}

void TCustomForm::DefocusControl(TWinControl* c, bool removing) {
  bool hasFocus = FFocused && c->ContainsControl(FFocused);
  // A control being removed gets no exit events, and the pointers to it or its children are just
  // dropped. Otherwise the focus leaves through SetFocusedControl, which runs the exits.
  if (removing) {
    if (hasFocus) FFocused = nullptr;
    if (FActiveControl && c->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    return;
  }
  if (FActiveControl && c->ContainsControl(FActiveControl)) FActiveControl = nullptr;
  if (hasFocus) SetFocusedControl(nullptr);
}

TButton* TCustomForm::DialogButton(bool isDefault) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  // The first match in tab order wins when several buttons qualify.
  for (TWinControl* w : list)
    if (auto* b = dynamic_cast<TButton*>(w); b && (isDefault ? b->Default() : b->Cancel()) && b->Reachable())
      return b;
  return nullptr;
}

void TCustomForm::KeyToControl(TWinControl* target, char32_t key) {
  if (key == U'\t') {
    SelectNext(target == this ? nullptr : target, true, true);
    return;
  }
  if (key == U'\r' || key == 27) {
    // Enter presses the focused button ahead of the default one. If no button is found, the key
    // goes on as an ordinary one.
    TButton* button = key == U'\r' ? dynamic_cast<TButton*>(target) : nullptr;
    if (!button) button = DialogButton(key == U'\r');
    if (button) {
      button->Click();
      return;
    }
  }
  // With key preview the form sees the key before the target. A handler that sets the key to 0
  // stops it there.
  if (FKeyPreview && target != this) {
    KeyPress(key);
    if (key == 0) return;
  }
  target->KeyPress(key);
  if (key == 0) return;
  target->HandleKey(key);
}

void TCustomForm::PlaceOnShow() {
  // A form placed inside a parent keeps its own position.
  if (Parent()) return;
  TSize area = Application->WidgetSet().ScreenSize();
  TRect around{0, 0, area.cx, area.cy};
  switch (FPosition) {
    case poMainFormCenter:
    case poOwnerFormCenter:
      // If the owner is not a form, the screen area stays in use.
      if (auto* owner = dynamic_cast<TCustomForm*>(Owner()))
        around = owner->BoundsRect();
      [[fallthrough]];
    case poScreenCenter:
    case poDesktopCenter:
      // A 320 by 240 form on a 1024 by 768 screen lands at 352, 264.
      SetBounds(around.Left + (around.Width() - Width()) / 2, around.Top + (around.Height() - Height()) / 2, Width(),
                Height());
      break;
    default:
      break;
  }
}

void TCustomForm::SetVisible(bool v) {
  if (v == Visible()) return;
  if (!v) {
    TControl::SetVisible(false);
    Guarded([this] { DoHide(); });
    return;
  }
  // The handle and the position are ready before the form becomes visible, so it does not appear
  // in one place and then jump.
  HandleNeeded();
  PlaceOnShow();
  TControl::SetVisible(true);
  Guarded([this] { DoShow(); });
  if (!Visible()) return;  // OnShow hid it again
  // The remembered control comes first, then the first one the tab order offers.
  TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : FindNextControl(nullptr, true, true);
  if (target && target != FFocused) Guarded([this, target] { SetFocusedControl(target); });
}

void TCustomForm::SetModalResult(int v) {
  if (v == FModalResult) return;
  FModalResult = v;
  Changed(TControlProp::ModalResult);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

int TCustomForm::ShowModal() {
  if (Visible() || FModal) throw EInvalidOperation("No se puede mostrar como modal una ventana visible");
  FModal = true;
  // Clears the result of an earlier run, which would otherwise count as the answer to this one.
  FModalResult = mrNone;
  TCloseAction action = caHide;
  try {
    Show();
    // Without a bound the headless set could spin on a form that never lets itself close.
    for (int round = 0;; ++round) {
      if (round == 1000) throw EInvalidOperation("La ventana no se deja cerrar");
      int r = Application->WidgetSet().RunModal(this);
      // A result set on the form wins over the one the loop returned; if both are mrNone, the
      // answer is mrCancel.
      if (FModalResult == mrNone) FModalResult = r != mrNone ? r : mrCancel;
      action = caHide;
      if (CloseQuery()) DoClose(action);
      else action = caNone;
      // A refusal by OnCloseQuery, or caNone from OnClose, clears the result and starts another
      // round.
      if (action != caNone) break;
      FModalResult = mrNone;
    }
  } catch (...) {
    FModal = false;
    // The base setter hides the form without running OnHide while the exception is on its way out.
    TControl::SetVisible(false);
    throw;
  }
  FModal = false;
  // Copied now because OnHide could change the field and Release may delete the form.
  int result = FModalResult;
  Hide();
  if (action == caFree) Release();
  return result;
}

void TCustomForm::Close() {
  // A modal form only gets a result here. ShowModal then asks CloseQuery and DoClose, so they are
  // not run twice.
  if (FModal) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
  }
}

void TCustomForm::Release() { Application->ReleaseForm(this); }

bool TCustomForm::UserTab(bool backwards) {
  return UserAction([this, backwards] { SelectNext(FFocused, !backwards, true); });
}

bool TCustomForm::UserClose() {
  return UserAction([this] { Close(); });
}

bool TCustomForm::UserKeyPress(char32_t key) {
  // With no focused control the form itself receives the key.
  return UserAction([this, key] { KeyToControl(FFocused ? FFocused : this, key); });
}

// ---- TDataModule ------------------------------------------------------------------------

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}

TDataModule::~TDataModule() {
  if (FCreated) Guarded([this] { DoDestroy(); });
}

void TDataModule::AfterConstruction() {
  if (FCreated) return;
  FCreated = true;
  // Follows the same order as a form, without the tab lists: references, components, the module
  // itself, then OnCreate.
  ResolveFixups(this);
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
  DoCreate();
}

void TDataModule::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

// ---- TApplication -----------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr), FWidgetSet(std::make_unique<THeadlessWidgetSet>()) {}

TApplication::~TApplication() {
  // Free what we own while the widget set is still here for their last messages.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TApplication::SetWidgetSet(std::unique_ptr<TWidgetSet> ws) {
  // Null is ignored and the current set stays in use.
  if (ws) FWidgetSet = std::move(ws);
}

THeadlessWidgetSet* TApplication::Headless() const {
  return dynamic_cast<THeadlessWidgetSet*>(FWidgetSet.get());
}

void TApplication::HandleException(const std::exception& e) {
  // EAbort ends an action silently. For other exceptions, an OnException handler replaces the
  // message box.
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (OnException) {
    OnException(e);
    return;
  }
  FWidgetSet->MessageBox(TMsgDlgType::mtError, FTitle, e.what(), mbOK);
}

// Returns true only if the action threw nothing. The depth count lets a handler release its own
// form and still return through it, since a nested call leaves the queue alone.
bool TApplication::Dispatch(const std::function<void()>& action) {
  bool ok = false;
  ++FDispatchDepth;
  try {
    action();
    ok = true;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(Exception("Error desconocido"));
  }
  if (--FDispatchDepth == 0) ProcessMessages();
  return ok;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                             TMsgDlgButtons buttons) {
  return FWidgetSet->MessageBox(kind, caption, text, buttons);
}

void TApplication::ReleaseForm(TCustomForm* form) {
  // A form already queued is not added again, so it is deleted once.
  if (!form || std::find(FReleased.begin(), FReleased.end(), form) != FReleased.end()) return;
  FReleased.push_back(form);
  // If something else deletes the form first, Notification takes it out of the queue.
  FreeNotification(form);
  // Outside a Dispatch the form is deleted at once, so the caller must not touch it afterwards.
  if (FDispatchDepth == 0) ProcessMessages();
}

void TApplication::ProcessMessages() {
  while (!FReleased.empty()) {
    TComponent* c = FReleased.front();
    // Leaves the queue before the delete, whose OnDestroy may release more forms; the loop picks
    // those up too.
    FReleased.erase(FReleased.begin());
    RemoveFreeNotification(c);
    delete c;
  }
}

void TApplication::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove) std::erase(FReleased, AComponent);
}

// The last parameter is ignored; the caption follows the kind of message.
int MessageDlg(const std::string& msg, TMsgDlgType kind, TMsgDlgButtons buttons, int) {
  return Application->WidgetSet().MessageBox(kind, MsgDlgTypeCaption(kind), msg, buttons);
}

void ShowMessage(const std::string& msg) {
  Application->WidgetSet().MessageBox(TMsgDlgType::mtCustom, Application->Title(), msg, mbOK);
}
