#pragma once
// Forms, data modules, the scroll box and the application object: the company code in its Tag,
// the active widget set, the default error display and the dispatcher of user actions.
//
// Creation. As with the classic constructor, a form or data module is built in two steps:
// its constructors build the component tree (a derived class's constructor may call a
// separate function that builds its own part, as the .form.cpp files do), then
// AfterConstruction resolves the references other trees hold to its components by name
// (Fixups.h), runs Loaded on every component it owns, sorts the tab orders, and runs OnCreate
// once. Create<T>(owner) and Application->CreateForm(reference) do both steps; a
// plain `new` builds the tree only.
//
// Destruction. OnDestroy runs from the form's or data module's own destructor, after the
// destructors of derived classes: its handler may use the components (still alive), not
// members of the derived class that own resources.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Component.h"
#include "Controls.h"
#include "WidgetSet.h"

class TMainMenu;
class TButton;

// ---- the scroll box -------------------------------------------------------------------

class TScrollBox : public TWinControl {
public:
  explicit TScrollBox(TComponent* AOwner);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool v) { FAutoScroll = v; }
  TRect ClientRect() const override;
  // The extent of the children, which the scroll bars cover.
  TSize ScrollRange() const;

private:
  TBorderStyle FBorderStyle = bsSingle;
  bool FAutoScroll = true;
};

// ---- forms ----------------------------------------------------------------------------

enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon : uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = uint8_t;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TComponent* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;

// A top-level window. Its client area is the whole window (the window manager draws the
// frame outside it), so ClientWidth equals Width.
class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // The second step of creation (see the top of this header); runs once.
  virtual void AfterConstruction();
  bool Created() const { return FCreated; }

  using TControl::Caption;
  using TControl::SetCaption;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle v);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  // Keys reach the form's OnKeyPress before the focused control's.
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool v) { FKeyPreview = v; }
  TPicture& Icon() { return FIcon; }

  TMainMenu* Menu() const { return FMenu; }
  void SetMenu(TMainMenu* m);

  // The control that has the focus, or gets it when the form is shown.
  TWinControl* ActiveControl() const { return FActiveControl; }
  // nullptr, or a control of this form that can take the focus (EInvalidOperation else).
  void SetActiveControl(TWinControl* c);
  void SetFocus() override;

  // Showing runs OnShow (an exception in it goes to the default error display and the form
  // opens all the same), then gives the focus to ActiveControl or the first control in tab
  // order. Hiding runs OnHide.
  void SetVisible(bool v) override;
  // While the focus moves by a click (edits keep their text unselected then).
  bool FocusingByMouse() const { return FMouseFocus; }

  // Shows the form and runs it modally through the widget set until it has a modal result;
  // then OnCloseQuery and OnClose run (a refusal, or caNone, keeps it running) and the form
  // hides. No result at all counts as mrCancel.
  int ShowModal();
  bool Modal() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v);
  // A modal form gets mrCancel; another asks OnCloseQuery, runs OnClose with caHide and
  // hides, or is released for caFree.
  void Close();
  bool CloseQuery();
  // Frees the form once the current user action has ended.
  void Release();

  // The button that Enter (default) or Esc (cancel) presses, when one can be pressed.
  TButton* DialogButton(bool isDefault) const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // ---- playing the user ----
  // Tab (or Shift+Tab) from the focused control.
  bool UserTab(bool backwards = false);
  // The window's close box.
  bool UserClose();
  // A key for whichever control has the focus (the form itself when none).
  bool UserKeyPress(char32_t key);

protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TControl;
  friend class TWinControl;
  bool FCreated = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  bool FKeyPreview = false;
  TPicture FIcon;
  TMainMenu* FMenu = nullptr;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocused = nullptr;  // the control whose OnEnter ran last
  bool FMouseFocus = false;
  bool FModal = false;
  int FModalResult = mrNone;

  void FocusControl(TWinControl* c);
  void SetFocusedControl(TWinControl* c);
  // A control that leaves (removing) or can no longer hold the focus gives it up.
  void DefocusControl(TWinControl* c, bool removing);
  void KeyToControl(TWinControl* target, char32_t key);
  void PlaceOnShow();
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// ---- data modules -----------------------------------------------------------------------

class TDataModule : public TComponent {
public:
  explicit TDataModule(TComponent* AOwner);
  ~TDataModule() override;
  // The second step of creation, as for forms.
  virtual void AfterConstruction();
  bool Created() const { return FCreated; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

protected:
  virtual void DoCreate();
  virtual void DoDestroy();

private:
  bool FCreated = false;
};

// ---- the application --------------------------------------------------------------------

class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;

  std::string Title() const { return FTitle; }
  void SetTitle(std::string t) { FTitle = std::move(t); }

  TWidgetSet& WidgetSet() const { return *FWidgetSet; }
  // Takes over the widget set; the previous one is dropped. Windows made by the previous one
  // keep their peers, so switch before any form has its window.
  void SetWidgetSet(std::unique_ptr<TWidgetSet> ws);
  // The headless one, when it is active (tests), else nullptr.
  THeadlessWidgetSet* Headless() const;

  // Default error display: an error box with the exception's message; EAbort shows nothing.
  void HandleException(const std::exception& e);
  // Runs a user action; an exception that escapes it goes to HandleException, as the host's
  // message loop would. Answers whether the action ended normally. Forms released during
  // the action are freed when the outermost action ends.
  bool Dispatch(const std::function<void()>& action);
  // Replaces the default error display (the host may show errors its own way).
  std::function<void(const std::exception&)> OnException;

  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, TMsgDlgButtons buttons);

  // Creates a form or data module owned by the application: the reference holds it from the
  // moment it exists, before OnCreate runs; when creation fails the reference is left empty
  // and the error goes on to the caller.
  template <class T>
  void CreateForm(T*& Reference);
  // Frees the forms released so far.
  void ProcessMessages();
  void ReleaseForm(TCustomForm* form);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  std::string FTitle = "Vardel";
  std::unique_ptr<TWidgetSet> FWidgetSet;
  int FDispatchDepth = 0;
  std::vector<TComponent*> FReleased;
};

// The one application object of the process, shared by the host and every module.
extern TApplication* Application;

int MessageDlg(const std::string& msg, TMsgDlgType kind, TMsgDlgButtons buttons, int helpCtx = 0);
void ShowMessage(const std::string& msg);

// The classic constructor call: builds T, then runs its AfterConstruction (a form or data
// module runs OnCreate there). When that raises, the object is freed and the error goes on.
template <class T, class... Args>
T* Create(Args&&... args) {
  std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
  if constexpr (requires { object->AfterConstruction(); }) object->AfterConstruction();
  return object.release();
}

template <class T>
void TApplication::CreateForm(T*& Reference) {
  Reference = nullptr;
  T* object = new T(this);
  Reference = object;
  try {
    object->AfterConstruction();
  } catch (...) {
    Reference = nullptr;
    delete object;
    throw;
  }
}

// What a form resource does for each component: create it with its owner, name it and, for a
// control, put it on its parent.
template <class T>
T* NewComponent(TComponent* owner, const std::string& name, TWinControl* parent = nullptr) {
  T* c = new T(owner);
  c->SetName(name);
  if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent);
  return c;
}
