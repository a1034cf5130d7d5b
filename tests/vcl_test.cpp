// Components, controls, forms and the application's dispatcher on the headless widget set.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Fixups.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Every test starts from a fresh headless widget set, so recorded messages are its own.
class Vcl : public ::testing::Test {
protected:
  // Borrowed: the application owns the widget set once SetUp has handed it over. It serves to read
  // the recorded messages and to play the user of a modal form.
  THeadlessWidgetSet* Ws = nullptr;
  // Event notes in the order they arrived. Tests clear it between steps, so that a comparison
  // covers one action.
  std::vector<std::string> Log;

  // The raw pointer is taken before the move, which leaves ws empty. OnException is reset because
  // Application outlives the single test, and a handler left there would carry over into the next
  // one.
  void SetUp() override {
    auto ws = std::make_unique<THeadlessWidgetSet>();
    Ws = ws.get();
    Application->SetWidgetSet(std::move(ws));
    Application->OnException = nullptr;
  }

  // The text is copied into the handler, so a temporary may be passed. The handler also keeps
  // `this`, so the controls it is given to must not outlive the fixture.
  TNotifyEvent Note(std::string what) {
    return [this, what](TComponent*) { Log.push_back(what); };
  }
  // The names are read now, not when the event fires, so a control must have its name before it is
  // watched. Handlers set earlier are replaced.
  void Watch(TWinControl* c) {
    c->OnEnter = Note("enter " + c->Name());
    c->OnExit = Note("exit " + c->Name());
  }
};

// The result belongs to owner, so tests do not free it. The name is given before the parent, and a
// null parent leaves the control without one.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const std::string& name) {
  auto* c = new T(owner);
  c->SetName(name);
  if (parent) c->SetParent(parent);
  return c;
}

// Records its own destruction, to see the order an owner frees in.
class TTracked : public TComponent {
public:
  // The log is kept by reference and written to in the destructor, so it has to be declared before
  // whatever owns this component.
  TTracked(TComponent* owner, std::vector<std::string>& log, std::string tag)
      : TComponent(owner), FLog(log), FTag(std::move(tag)) {}
  ~TTracked() override { FLog.push_back(FTag); }

private:
  std::vector<std::string>& FLog;
  std::string FTag;
};

}  // namespace

// ---- components -------------------------------------------------------------------------

TEST_F(Vcl, OwnerFreesOwnedNewestFirstAndFindsThemByName) {
  // Declared outside the block because the entries are written while owner is destroyed at the
  // block's end.
  std::vector<std::string> freed;
  {
    TComponent owner(nullptr);
    auto* a = new TTracked(&owner, freed, "a");
    a->SetName("QryNmPelmo");
    new TTracked(&owner, freed, "b");
    auto* c = new TTracked(&owner, freed, "c");
    c->SetName("dtsFrm");
    EXPECT_EQ(owner.FindComponent("qrynmpelmo"), a);
    EXPECT_EQ(owner.Find<TTracked>("DTSFRM"), c);
    EXPECT_EQ(owner.FindComponent("Nada"), nullptr);
    // Names are compared without regard to case here too, so this one clashes with a's
    // "QryNmPelmo".
    EXPECT_THROW(c->SetName("QRYNMPELMO"), EInvalidOperation);
    delete a;  // a freed component leaves its owner
    EXPECT_EQ(owner.FindComponent("QryNmPelmo"), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 2);
  }
  // "a" was deleted by hand and comes first. The owner then frees the rest from the newest back:
  // c, then b.
  EXPECT_EQ(freed, (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(Vcl, FreeNotificationClearsPointersToFreedComponents) {
  TForm form(nullptr);
  auto* label = Make<TLabel>(&form, &form, "LblCodCont");
  auto* edit = Make<TEdit>(&form, &form, "DBECodCont");
  auto* popup = new TPopupMenu(&form);
  label->SetFocusControl(edit);
  label->SetPopupMenu(popup);
  // The label holds plain pointers to both objects. Without a notice on destruction they would
  // dangle, and the two getters below would return freed memory.
  delete edit;
  delete popup;
  EXPECT_EQ(label->FocusControl(), nullptr);
  EXPECT_EQ(label->PopupMenu(), nullptr);
  // The deleted edit has also left the form's list of children. The popup menu was not in it, as
  // it is not a control.
  EXPECT_EQ(form.ControlCount(), 1);
}

TEST_F(Vcl, FormFreesItsControlTreeAndMenus) {
  std::vector<std::string> freed;
  auto form = std::make_unique<TForm>(nullptr);
  auto* panel = Make<TPanel>(form.get(), form.get(), "Panel1");
  // Owned by something else but parented here: the parent frees it all the same.
  TComponent otherOwner(nullptr);
  auto* edit = Make<TEdit>(&otherOwner, panel, "DBEdit1");
  auto* menu = new TMainMenu(form.get());
  auto* archivo = new TMenuItem(form.get());
  // The items are owned by the form and also hang in the menu, so the teardown reaches them from
  // two sides and must free each one once.
  menu->Items()->Add(archivo);
  archivo->Add(new TMenuItem(form.get()));
  form->SetMenu(menu);
  new TTracked(form.get(), freed, "tracked");
  form->Show();
  // The form's active control now points into the tree about to be freed, at a control the form
  // does not own.
  edit->SetFocus();
  EXPECT_EQ(form->ActiveControl(), edit);
  form.reset();
  // otherOwner is still alive, so the freed edit must have taken itself off its list. Otherwise it
  // would be freed again when otherOwner goes.
  EXPECT_EQ(otherOwner.ComponentCount(), 0);
  EXPECT_EQ(freed, (std::vector<std::string>{"tracked"}));
}

// ---- the dispatcher ---------------------------------------------------------------------

TEST_F(Vcl, AnEscapingExceptionBecomesOneErrorBoxAndAbortShowsNothing) {
  // Dispatch does not let the exception out. It answers false and shows the exception's text
  // unchanged in a box.
  EXPECT_FALSE(Application->Dispatch([] { throw EConvertError("'x' no es un valor entero válido"); }));
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Kind, TMsgDlgType::mtError);
  EXPECT_EQ(Ws->Messages[0].Text, "'x' no es un valor entero válido");
  EXPECT_EQ(Ws->Messages[0].Buttons, unsigned(mbOK));

  // Abort also ends the action, hence false, but it adds no box: the count below is still 1 after
  // both calls.
  EXPECT_FALSE(Application->Dispatch([] { Abort(); }));
  EXPECT_TRUE(Application->Dispatch([] {}));
  EXPECT_EQ(Ws->Messages.size(), 1u);

  // A user action runs through the same path.
  TForm form(nullptr);
  auto* button = Make<TButton>(&form, &form, "BitBtn3");
  button->OnClick = [](TComponent*) { throw EDatabaseError("El registro fue cambiado por otro usuario"); };
  form.Show();
  // The exception from OnClick stops at the click, which answers false. The second message is this
  // one, as the list keeps growing during a test.
  EXPECT_FALSE(button->UserClick());
  ASSERT_EQ(Ws->Messages.size(), 2u);
  EXPECT_EQ(Ws->Messages[1].Text, "El registro fue cambiado por otro usuario");
}

TEST_F(Vcl, UnreachableControlsIgnoreThePerson) {
  TForm form(nullptr);
  auto* panel = Make<TPanel>(&form, &form, "Panel1");
  auto* button = Make<TSpeedButton>(&form, panel, "VsFecha2");
  int clicks = 0;
  button->OnClick = [&](TComponent*) { ++clicks; };
  EXPECT_FALSE(button->UserClick());  // form not shown
  form.Show();
  button->SetEnabled(false);
  EXPECT_FALSE(button->UserClick());
  button->SetEnabled(true);
  // The button itself is enabled again, so this refusal comes from its parent. The same goes for
  // the hidden panel below.
  panel->SetEnabled(false);
  EXPECT_FALSE(button->UserClick());
  panel->SetEnabled(true);
  panel->SetVisible(false);
  EXPECT_FALSE(button->UserClick());
  panel->SetVisible(true);
  EXPECT_TRUE(button->UserClick());
  // Four clicks were refused before this one, and none of them may have run the handler.
  EXPECT_EQ(clicks, 1);
  button->Click();  // code may still click it
  EXPECT_EQ(clicks, 2);
}

// ---- focus ------------------------------------------------------------------------------

TEST_F(Vcl, FocusMovesRunExitsOutwardsThenEntersInwards) {
  // The tree is form, Panel1, DBECodCont on one side and form, pnlGrupos, Grupo, then the two
  // edits on the other. The form is the nearest parent both sides share.
  TForm form(nullptr);
  auto* left = Make<TPanel>(&form, &form, "Panel1");
  auto* right = Make<TPanel>(&form, &form, "pnlGrupos");
  auto* inner = Make<TGroupBox>(&form, right, "Grupo");
  auto* a = Make<TEdit>(&form, left, "DBECodCont");
  auto* b = Make<TEdit>(&form, inner, "DBEdit1");
  auto* c = Make<TEdit>(&form, inner, "DBEdit2");
  for (TWinControl* w : std::vector<TWinControl*>{left, right, inner, a, b, c}) Watch(w);
  form.Show();  // the first control in tab order takes the focus
  EXPECT_EQ(Log, (std::vector<std::string>{"enter Panel1", "enter DBECodCont"}));
  Log.clear();
  // Exits climb from the old edit up to the shared parent, which is itself not left. Enters then
  // go down from there to the new edit.
  EXPECT_TRUE(b->UserFocus());
  EXPECT_EQ(Log, (std::vector<std::string>{"exit DBECodCont", "exit Panel1", "enter pnlGrupos", "enter Grupo",
                                           "enter DBEdit1"}));
  EXPECT_TRUE(b->Focused());
  EXPECT_FALSE(a->Focused());
  Log.clear();
  c->SetFocus();  // a sibling: only the two edits
  EXPECT_EQ(Log, (std::vector<std::string>{"exit DBEdit1", "enter DBEdit2"}));
  EXPECT_EQ(form.ActiveControl(), c);

  // An exit that raises keeps the focus where it was and shows the error.
  Log.clear();
  // Replaces the note Watch had set, so the log below stays empty unless some other control is
  // entered or left.
  c->OnExit = [](TComponent*) { throw EConvertError("'abc' no es un valor entero válido"); };
  EXPECT_FALSE(a->UserFocus());
  EXPECT_TRUE(c->Focused());
  // No enter was noted either: the exit runs before anything is entered, so a failed exit leaves
  // no half-made move behind.
  EXPECT_TRUE(Log.empty());
  ASSERT_EQ(Ws->Messages.size(), 1u);
  EXPECT_EQ(Ws->Messages[0].Text, "'abc' no es un valor entero válido");
  // Nor does a click on another control happen then.
  auto* ok = Make<TButton>(&form, &form, "BitBtnAceptar");
  int clicks = 0;
  ok->OnClick = [&](TComponent*) { ++clicks; };
  // A button takes the focus before it is clicked. The exit of c raises again, so the click is
  // given up before OnClick.
  EXPECT_FALSE(ok->UserClick());
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(c->Focused());
}

TEST_F(Vcl, HiddenFormOnlyRemembersTheActiveControlUntilShown) {
  TForm form(nullptr);
  auto* a = Make<TEdit>(&form, &form, "edtBusqueda");
  auto* b = Make<TEdit>(&form, &form, "edtValor");
  Watch(a);
  Watch(b);
  // With the form hidden there is nothing to focus, so the call records the active control and
  // fires no events.
  b->SetFocus();
  EXPECT_EQ(form.ActiveControl(), b);
  EXPECT_FALSE(b->Focused());
  EXPECT_TRUE(Log.empty());
  form.Show();
  // edtBusqueda is first in tab order, but the remembered control goes before it and is the one
  // entered.
  EXPECT_EQ(Log, (std::vector<std::string>{"enter edtValor"}));
  EXPECT_TRUE(b->Focused());
  // Hiding the focused control gives the focus up, with its exit.
  Log.clear();
  b->SetVisible(false);
  EXPECT_EQ(Log, (std::vector<std::string>{"exit edtValor"}));
  // The focus is given up rather than passed on to edtBusqueda, which is still visible.
  EXPECT_EQ(form.ActiveControl(), nullptr);
  // A hidden control is refused both ways, directly and through the form, so the active control
  // cannot become one that is not visible.
  EXPECT_THROW(b->SetFocus(), EInvalidOperation);
  EXPECT_THROW(form.SetActiveControl(b), EInvalidOperation);
}

TEST_F(Vcl, TabOrderGivenOutOfOrderWhileBuildingIsSortedAtCreation) {
  // The slots' radio groups are built 1..10 but tab 6, 5, 7, 10, 9, 8, 4, 3, 2, 1.
  struct TSlots : public TForm {
    explicit TSlots(TComponent* owner) : TForm(owner) {
      auto* p = Make<TPanel>(this, this, "pnlGrupos");
      // Entry n - 1 is the tab order of group n: DBRGrp1 gets 9 and DBRGrp6 gets 0. DBRGrp1 asks
      // for 9 while it is the panel's first child, so the number has to be kept until the others
      // exist.
      const int order[] = {9, 8, 7, 6, 1, 0, 2, 5, 4, 3};
      for (int n = 1; n <= 10; ++n) Make<TRadioGroup>(this, p, "DBRGrp" + IntToStr(n))->SetTabOrder(order[n - 1]);
      auto* skipped = Make<TEdit>(this, p, "DBE1");
      skipped->SetTabStop(false);
      skipped->SetTabOrder(10);
    }
  };
  // Create finishes the creation after the constructor has run, and that is where the kept tab
  // orders are applied. A plain new would leave that step to the caller.
  std::unique_ptr<TSlots> form(Create<TSlots>(nullptr));
  std::vector<TWinControl*> list;
  // The list holds the panel before its children and also DBE1, which has no tab stop. Skipping is
  // left to the moves of the focus.
  form->GetTabOrderList(list);
  std::vector<std::string> names;
  for (TWinControl* w : list) names.push_back(w->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"pnlGrupos", "DBRGrp6", "DBRGrp5", "DBRGrp7", "DBRGrp10", "DBRGrp9",
                                             "DBRGrp8", "DBRGrp4", "DBRGrp3", "DBRGrp2", "DBRGrp1", "DBE1"}));
  form->Show();
  EXPECT_EQ(form->ActiveControl()->Name(), "DBRGrp6");
  // Tab skips what has no tab stop and wraps around; Shift+Tab goes back.
  form->Find<TRadioGroup>("DBRGrp1")->SetFocus();
  // After DBRGrp1 comes DBE1, which is skipped. The search then wraps to the panel and goes on to
  // its first group.
  EXPECT_TRUE(form->UserTab());
  EXPECT_EQ(form->ActiveControl()->Name(), "DBRGrp6");
  EXPECT_TRUE(form->UserTab(true));
  EXPECT_EQ(form->ActiveControl()->Name(), "DBRGrp1");
  // After creation a new tab order applies at once.
  form->Find<TRadioGroup>("DBRGrp1")->SetTabOrder(0);
  EXPECT_EQ(form->Find<TRadioGroup>("DBRGrp1")->TabOrder(), 0);
  // Moving DBRGrp1 to the front pushes the former first group one place back.
  EXPECT_EQ(form->Find<TRadioGroup>("DBRGrp6")->TabOrder(), 1);
}

// ---- keys and typing --------------------------------------------------------------------

TEST_F(Vcl, KeyPressMayChangeOrSwallowTheKey) {
  TForm form(nullptr);
  auto* edit = Make<TEdit>(&form, &form, "edtBusqueda");
  std::vector<std::string> before;
  // The key comes by reference and before the text changes, so the handler can still see the old
  // text. Setting it to 0 drops the key. "ñ" is in neither range and passes as it is.
  edit->OnKeyPress = [&](TComponent*, char32_t& key) {
    before.push_back(edit->Text());
    if (key >= U'a' && key <= U'z') key = key - U'a' + U'A';
    if (key >= U'0' && key <= U'9') key = 0;
  };
  int changes = 0;
  edit->OnChange = [&](TComponent*) { ++changes; };
  form.Show();
  EXPECT_TRUE(edit->UserType("ab1ñ"));
  EXPECT_EQ(edit->Text(), "ABñ");
  // Text seen before each of the four keys. "AB" stands twice because the digit in between added
  // nothing.
  EXPECT_EQ(before, (std::vector<std::string>{"", "A", "AB", "AB"}));
  EXPECT_EQ(changes, 3);  // the swallowed digit changed nothing
  EXPECT_TRUE(edit->Modified());
  EXPECT_TRUE(edit->UserKeyPress(8));  // backspace takes one character, not one byte
  EXPECT_EQ(edit->Text(), "AB");
  edit->SetText("xyz");  // set by code: OnChange too, and not modified
  // Three typed letters, one backspace and one SetText make five changes.
  EXPECT_EQ(changes, 5);
  EXPECT_FALSE(edit->Modified());
}

TEST_F(Vcl, TypingFollowsTheSelectionAndTheEditsLimits) {
  // One way of typing into an edit and the text it must leave. A MaxLength of 0 sets no limit.
  struct Case {
    const char* Start;
    bool ByKeyboard;  // tabbing in selects the text, clicking in does not
    int MaxLength;
    bool ReadOnly;
    const char* Typed;
    const char* Result;
  };
  // Examples: clicked into with a limit of 4, "123" takes the 4 and refuses the 5. Tabbed into
  // with a limit of 3, "ñandú" is replaced and the fourth letter is refused, so the limit counts
  // characters, not bytes. In the last case the backspace removes the "a" before "b" is typed.
  const Case cases[] = {
      {"123", true, 0, false, "45", "45"},
      {"123", false, 0, false, "45", "12345"},
      {"123", false, 4, false, "45", "1234"},
      {"ñandú", true, 3, false, "áéíó", "áéí"},
      {"123", true, 0, true, "45", "123"},
      {"", true, 0, false, "a\bb", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    TForm form(nullptr);
    // Made first so that it takes the focus on Show. The edit under test is then entered by the
    // means the case asks for.
    auto* other = Make<TEdit>(&form, &form, "Otro");
    auto* edit = Make<TEdit>(&form, &form, "DBEPorDist");
    // The text goes in before the limit, so a case may start with more than the limit allows:
    // "ñandú" has five characters against a limit of three.
    edit->SetText(c.Start);
    edit->SetMaxLength(c.MaxLength);
    edit->SetReadOnly(c.ReadOnly);
    form.Show();
    ASSERT_TRUE(other->Focused());
    if (c.ByKeyboard)
      ASSERT_TRUE(form.UserTab());
    else
      ASSERT_TRUE(edit->UserClick());
    ASSERT_TRUE(edit->Focused());
    // True also for the read-only edit: the answer tells that the keys got through, not that they
    // changed the text.
    EXPECT_TRUE(edit->UserType(c.Typed));
    EXPECT_EQ(edit->Text(), c.Result);
  }
}

TEST_F(Vcl, TabInTypedTextMovesOnAndFormPreviewSeesKeysFirst) {
  TForm form(nullptr);
  auto* a = Make<TEdit>(&form, &form, "edtBusqueda");
  auto* b = Make<TEdit>(&form, &form, "edtValor");
  form.SetKeyPreview(true);
  // With key preview on, the form's handler comes before the edit, and a key it sets to 0 does not
  // reach the text.
  form.OnKeyPress = [](TComponent*, char32_t& key) {
    if (key == U'x') key = 0;
  };
  form.Show();
  // Typing starts at a, but the tab moves the focus and the keys after it go to whichever control
  // has it: "12" stays in a and "34" lands in b.
  EXPECT_TRUE(a->UserType("1x2\t34"));
  EXPECT_EQ(a->Text(), "12");
  EXPECT_EQ(b->Text(), "34");
  EXPECT_TRUE(b->Focused());
}

// ---- buttons and modal forms ------------------------------------------------------------

TEST_F(Vcl, BitBtnModalResultEndsAHeadlessShowModal) {
  TForm dialog(nullptr);
  dialog.SetCaption("Captura");
  dialog.SetPosition(poScreenCenter);
  dialog.SetClientWidth(721);
  dialog.SetClientHeight(409);
  auto* edit = Make<TEdit>(&dialog, &dialog, "edtValor");
  auto* accept = Make<TBitBtn>(&dialog, &dialog, "BitBtnAceptar");
  accept->SetCaption("Aceptar");
  accept->SetModalResult(mrOk);
  accept->SetDefault(true);
  auto* cancel = Make<TBitBtn>(&dialog, &dialog, "BitBtn2");
  // The kind brings the button's behaviour with it: further down Esc presses it and the form ends
  // with mrCancel, though neither was set here by hand.
  cancel->SetKind(bkCancel);
  int resultSeenByHandler = -1;
  accept->OnClick = [&](TComponent*) { resultSeenByHandler = dialog.ModalResult(); };
  std::vector<std::string> closes;
  dialog.OnShow = Note("show");
  dialog.OnClose = [&](TComponent*, TCloseAction& action) { closes.push_back(IntToStr(action)); };

  // A click on the accept button: the result is given before OnClick runs.
  Ws->ModalHandler = [&](TComponent* f) {
    EXPECT_EQ(f, &dialog);
    EXPECT_TRUE(dialog.Visible());
    EXPECT_TRUE(accept->UserClick());
    return mrNone;
  };
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(resultSeenByHandler, mrOk);
  TSize screen = Ws->ScreenSize();
  // The form is centred with whole-number division, and its bounds equal the client size set
  // above, so no frame is added in the headless set.
  EXPECT_EQ(dialog.BoundsRect(), Bounds((screen.cx - 721) / 2, (screen.cy - 409) / 2, 721, 409));
  EXPECT_FALSE(dialog.Visible());
  // OnClose receives caHide unless it changes it: the form is hidden, not freed, which is why the
  // same dialog can be shown again below.
  EXPECT_EQ(closes, (std::vector<std::string>{IntToStr(caHide)}));
  EXPECT_EQ(Log, (std::vector<std::string>{"show"}));

  // Enter in an edit presses the default button, Esc the cancel button.
  struct Case {
    char32_t Key;
    int Result;
  };
  // The handler set in the loop holds the case by reference, so it may be called no later than
  // this step's ShowModal. It is replaced right after the loop.
  for (const Case& c : {Case{U'\r', mrOk}, Case{27, mrCancel}}) {
    Ws->ModalHandler = [&](TComponent*) {
      edit->UserKeyPress(c.Key);
      return mrNone;
    };
    EXPECT_EQ(dialog.ShowModal(), c.Result);
  }
  // No handler: cancelled. A handler's own answer counts when no button gave one.
  Ws->ModalHandler = nullptr;
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  Ws->ModalHandler = [](TComponent*) { return mrRetry; };
  EXPECT_EQ(dialog.ShowModal(), mrRetry);

  // OnClose may refuse: the form keeps running, the handler plays again.
  int rounds = 0;
  dialog.OnClose = [&](TComponent*, TCloseAction& action) {
    if (++rounds == 1) action = caNone;
  };
  // Presses cancel in each round. The first close is refused with caNone, so ShowModal calls the
  // handler again, and the second press ends it: two rounds in all.
  Ws->ModalHandler = [&](TComponent*) {
    cancel->UserClick();
    return mrNone;
  };
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  EXPECT_EQ(rounds, 2);

  dialog.Show();
  // The form is already visible, and a modal run has to start from a hidden one.
  EXPECT_THROW(dialog.ShowModal(), EInvalidOperation);
}

TEST_F(Vcl, ClosingWithCaFreeFreesTheFormWhenTheActionEnds) {
  // Made with new and held by no smart pointer, because closing with caFree deletes it. Another
  // owner would free it a second time.
  auto* form = new TForm(nullptr);
  auto* closer = Make<TBitBtn>(form, form, "BtnCerrar");
  closer->SetKind(bkClose);
  bool clicked = false;
  closer->OnClick = [&](TComponent*) { clicked = true; };
  form->OnClose = [](TComponent*, TCloseAction& action) { action = caFree; };
  bool destroyed = false;
  form->OnDestroy = [&](TComponent*) { destroyed = true; };
  // A plain new does not finish the creation, so the test does it by hand.
  form->AfterConstruction();
  form->Show();
  bool inside = false;
  // UserClick dispatches an action of its own inside this one. The form is freed when the
  // outermost action ends, so code that runs after the nested click can still use the form and its
  // button.
  Application->Dispatch([&] {
    EXPECT_TRUE(closer->UserClick());  // a nested action: still alive afterwards
    inside = !destroyed;
  });
  EXPECT_TRUE(inside);
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(clicked);  // a close button closes instead of running OnClick
}

TEST_F(Vcl, CheckBoxRadioGroupComboAndSpeedButtonsReactAsTheClassicOnes) {
  TForm form(nullptr);
  auto* check = Make<TCheckBox>(&form, &form, "dbchkCBChkDisFija");
  auto* group = Make<TRadioGroup>(&form, &form, "DBRGTipTerc");
  group->Items().SetCommaText("&Empleado,&Tercero");
  auto* combo = Make<TComboBox>(&form, &form, "CmbCampos");
  combo->Items().SetCommaText("COD_EMPL,NOM_EMPL");
  auto* first = Make<TSpeedButton>(&form, &form, "spbGrid");
  auto* second = Make<TSpeedButton>(&form, &form, "spbFicha");
  check->OnClick = Note("check");
  group->OnClick = Note("group");
  combo->OnClick = Note("combo click");
  combo->OnChange = Note("combo change");
  form.Show();

  EXPECT_TRUE(check->UserToggle());
  EXPECT_TRUE(check->Checked());
  check->SetChecked(false);  // by code: OnClick too
  EXPECT_TRUE(check->UserKeyPress(U' '));
  EXPECT_TRUE(check->Checked());
  // One note each for the toggle, the change by code and the space key, which checks the box
  // again.
  EXPECT_EQ(Log, (std::vector<std::string>{"check", "check", "check"}));

  Log.clear();
  EXPECT_TRUE(group->UserSelect(1));
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->UserSelect(1));  // the item already picked: nothing
  // An ignored choice still answers true: the answer means that the person could reach the
  // control, not that something changed.
  EXPECT_TRUE(group->UserSelect(5));  // no such item: nothing
  group->SetItemIndex(0);             // by code: OnClick too
  group->SetItemIndex(-1);            // none checked: no click
  // The two notes come from picking item 1 and from setting item 0 by code.
  EXPECT_EQ(Log, (std::vector<std::string>{"group", "group"}));
  group->SetItemIndex(1);
  // Removing the picked item leaves nothing picked, rather than an index past the end of the list.
  group->Items().Delete(1);
  EXPECT_EQ(group->ItemIndex(), -1);

  Log.clear();
  combo->SetItemIndex(1);  // by code: no events
  EXPECT_EQ(combo->Text(), "NOM_EMPL");
  EXPECT_TRUE(combo->UserSelect(0));
  EXPECT_EQ(combo->Text(), "COD_EMPL");
  // OnClick comes before OnChange, and setting the index by code left no note.
  EXPECT_EQ(Log, (std::vector<std::string>{"combo click", "combo change"}));
  // In this style the text must be one of the items. Setting a known one picks it, and an unknown
  // one such as "otra" clears both the index and the text.
  combo->SetStyle(csDropDownList);
  combo->SetText("NOM_EMPL");
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("otra");
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Text(), "");

  // Speed buttons of one group: one down at a time; they never take the focus.
  first->SetGroupIndex(1);
  second->SetGroupIndex(1);
  // Kept to compare with after the three clicks, since speed buttons must leave the active control
  // alone.
  TWinControl* focused = form.ActiveControl();
  EXPECT_TRUE(first->UserClick());
  EXPECT_TRUE(first->Down());
  EXPECT_TRUE(second->UserClick());
  EXPECT_TRUE(second->Down());
  EXPECT_FALSE(first->Down());
  EXPECT_TRUE(second->UserClick());  // the last one down stays down without AllowAllUp
  EXPECT_TRUE(second->Down());
  EXPECT_EQ(form.ActiveControl(), focused);
}

TEST_F(Vcl, MenuItemsClickWhenTheirFormIsShownAndTheyAreEnabled) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* archivo = new TMenuItem(&form);
  archivo->SetCaption("&Archivo");
  auto* imprimir = new TMenuItem(&form);
  imprimir->SetCaption("&Imprimir");
  menu->Items()->Add(archivo);
  archivo->Add(imprimir);
  // The item already hangs under archivo. An item has one parent, so adding it elsewhere is
  // refused instead of moving it.
  EXPECT_THROW(menu->Items()->Add(imprimir), EInvalidOperation);
  int clicks = 0;
  imprimir->OnClick = [&](TComponent*) { ++clicks; };
  form.SetMenu(menu);
  EXPECT_FALSE(imprimir->UserClick());
  form.Show();
  // The search ignores case and the "&" in the caption.
  EXPECT_EQ(menu->Items()->Find("archivo"), archivo);
  EXPECT_TRUE(archivo->Find("Imprimir")->UserClick());
  archivo->SetEnabled(false);
  EXPECT_FALSE(imprimir->UserClick());
  imprimir->Click();  // a disabled parent does not stop code
  EXPECT_EQ(clicks, 2);
  imprimir->SetEnabled(false);
  // The item's own state does stop code, unlike that of its parent. The count stays at 2: one
  // click by the person and one by code.
  imprimir->Click();
  EXPECT_EQ(clicks, 2);
  delete archivo;  // and with it its sub-items
  EXPECT_EQ(menu->Items()->Count(), 0);
  // Both items are gone from the form that owned them, and the menu is what remains.
  EXPECT_EQ(form.ComponentCount(), 1);
}

// ---- progress bars ----------------------------------------------------------------------

TEST_F(Vcl, ProgressBarKeepsThePositionGivenAndShowsItWithinTheRange) {
  struct Case {
    int Min, Max, Position, Shown;
  };
  const Case cases[] = {{0, 100, 40, 40}, {0, 100, 150, 100}, {0, 100, -20, 0}, {10, 20, 5, 10}, {10, 20, 20, 20}};
  // One bar serves all the cases, so each also starts from the range and position the last one
  // left.
  TProgressBar bar(nullptr);
  for (const Case& c : cases) {
    bar.SetRange(c.Min, c.Max);
    bar.SetPosition(c.Position);
    // The position is stored as given, outside the range too: 150 of 0 to 100 stays 150 and is
    // shown as 100.
    EXPECT_EQ(bar.Position(), c.Position);
    EXPECT_EQ(bar.DisplayPosition(), c.Shown);
  }
  EXPECT_THROW(bar.SetRange(5, 4), EInvalidOperation);
  // The refused range changed nothing: 10 is the lower end from the last case.
  EXPECT_EQ(bar.Min(), 10);
}

// ---- peers and handles ------------------------------------------------------------------

TEST_F(Vcl, WindowsAreMadeForTheWholeTreeWithUniqueStableHandles) {
  TForm form(nullptr);
  auto* panel = Make<TPanel>(&form, &form, "Panel1");
  auto* edit = Make<TEdit>(&form, panel, "DBECodCont");
  auto* label = Make<TLabel>(&form, panel, "LblCodCont");
  TPanel loose(nullptr);
  EXPECT_FALSE(edit->HandleAllocated());
  // A panel outside any form has no top window to be made in, so asking for its handle is an
  // error.
  EXPECT_THROW(loose.Handle(), EInvalidOperation);

  // Windows are made on demand, and from the form down, since a child's window needs its parent's.
  // Asking for one therefore makes those of the whole tree.
  HWND h = edit->Handle();  // asking a child makes the form's windows
  EXPECT_TRUE(form.HandleAllocated());
  // A label gets a peer as well, though it is left out of the handles compared below.
  EXPECT_TRUE(label->HasPeer());
  std::set<HWND> handles{form.Handle(), panel->Handle(), h};
  EXPECT_EQ(handles.size(), 3u);
  EXPECT_EQ(edit->Handle(), h);
  EXPECT_EQ(form.Handle(), form.Handle());

  auto* later = Make<TEdit>(&form, panel, "DBEdit11");
  // The panel already has its window, so a control added to it gets one at once, without being
  // asked.
  EXPECT_TRUE(later->HandleAllocated());
  EXPECT_EQ(handles.count(later->Handle()), 0u);

  // The peer hears of every change, and of nothing that did not change.
  auto* peer = dynamic_cast<THeadlessPeer*>(edit->Peer());
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->Control(), edit);
  edit->SetBounds(189, 32, 64, 22);
  // The same bounds again: the count of 1 below shows that the peer was told once.
  edit->SetBounds(189, 32, 64, 22);
  edit->SetColor(RGB(233, 233, 233));
  edit->SetEnabled(false);
  edit->SetText("7");
  EXPECT_EQ(peer->Changes(TControlProp::Bounds), 1);
  EXPECT_EQ(peer->Changes(TControlProp::Color), 1);
  EXPECT_EQ(peer->Changes(TControlProp::Enabled), 1);
  // An edit's text is reported to its peer as Caption.
  EXPECT_EQ(peer->Changes(TControlProp::Caption), 1);
  // Moving to another parent with a window keeps the window.
  edit->SetParent(&form);
  // Code that keeps the handle can go on using it after the move.
  EXPECT_EQ(edit->Handle(), h);
}

// ---- layout -----------------------------------------------------------------------------

TEST_F(Vcl, AlignedPanelsFillWhatTheirParentsLeave) {
  TForm form(nullptr);
  form.SetClientWidth(748);
  form.SetClientHeight(611);
  auto* top = Make<TPanel>(&form, &form, "GridPanel1");
  // Heights are set before aligning, because a panel aligned to the top or bottom keeps its height
  // and gets its position and width from the parent.
  top->SetHeight(65);
  top->SetAlign(alTop);
  auto* main = Make<TPanel>(&form, &form, "PnlFrmPrncpal");
  main->SetAlign(alClient);
  main->SetBevelOuter(bvLowered);
  auto* inner = Make<TPanel>(&form, main, "Panel2");
  inner->SetAlign(alClient);
  inner->SetBevelInner(bvRaised);
  inner->SetBevelOuter(bvLowered);
  auto* status = Make<TPanel>(&form, inner, "PnlStatus");
  status->SetHeight(35);
  status->SetAlign(alBottom);
  auto* audit = Make<TPanel>(&form, inner, "pnlAuditor");
  audit->SetHeight(34);
  audit->SetAlign(alBottom);
  // Two panels share the bottom edge, and their Top values decide which lies higher.
  audit->SetTop(0);  // above the status panel
  auto* holder = Make<TPanel>(&form, inner, "PnlGrdFrm");
  holder->SetAlign(alClient);
  // The border adds to the bevel: 5 and 1 for the outer bevel put the grid 6 in from each side.
  holder->SetBorderWidth(5);
  auto* grid = Make<TPanel>(&form, holder, "DBGFrm");
  grid->SetAlign(alClient);
  auto* left = Make<TPanel>(&form, holder, "Izquierda");
  left->SetWidth(30);
  left->SetAlign(alLeft);
  left->SetVisible(false);  // hidden: takes no room

  struct Case {
    TControl* Control;
    TRect Bounds;
  };
  // Bounds are relative to the parent, less 1 for each bevel. Inside inner, two bevels leave 2 to
  // 744 across and 2 to 542 down. Status takes 35 from the bottom (507), audit another 34 (473),
  // and holder gets the rest.
  const Case cases[] = {
      {top, {0, 0, 748, 65}},          {main, {0, 65, 748, 611}},     {inner, {1, 1, 747, 545}},
      {status, {2, 507, 744, 542}},    {audit, {2, 473, 744, 507}},   {holder, {2, 2, 744, 473}},
      {grid, {6, 6, 736, 465}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control->Name());
    EXPECT_EQ(c.Control->BoundsRect(), c.Bounds);
  }
  EXPECT_EQ(main->Width(), 748);
  EXPECT_EQ(main->Height(), 546);
  EXPECT_EQ(inner->Width(), 746);
  EXPECT_EQ(holder->Width(), 742);
  EXPECT_EQ(grid->Width(), 730);
  EXPECT_EQ(grid->Height(), 459);

  // Resizing the form lays everything out again; showing the left panel takes its room.
  form.SetClientWidth(800);
  left->SetVisible(true);
  EXPECT_EQ(inner->Width(), 798);
  EXPECT_EQ(left->BoundsRect(), (TRect{6, 6, 36, 465}));
  // The holder is now 794 wide, so the grid ends at 794 - 6 = 788 and starts at 36, where the left
  // panel of width 30 ends.
  EXPECT_EQ(grid->BoundsRect(), (TRect{36, 6, 788, 465}));
  // An aligned panel keeps only the size its alignment leaves free.
  top->SetBounds(50, 50, 10, 80);
  // Of the four values given, the height of 80 survives. Left, top and width follow from the
  // alignment.
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 800, 80}));
}

TEST_F(Vcl, LabelsSizeToTheirCaptionAndControlsTakeTheirParentsFont) {
  TForm form(nullptr);
  auto* panel = Make<TPanel>(&form, &form, "sistemas");
  auto* label = Make<TLabel>(&form, panel, "LblVersion");
  // Set on the form and read from the label: the font passes down through the panel between them.
  form.Font().SetName("Arial");
  EXPECT_EQ(label->Font().Name(), "Arial");
  label->SetCaption("&Nombres");
  EXPECT_EQ(label->DisplayText(), "Nombres");
  int width = label->Width();
  label->SetCaption("&Nombres y apellidos");
  EXPECT_GT(label->Width(), width);
  // Changing the label's own font cuts it loose from its parent. The later change of the form's
  // font no longer reaches it, and it keeps the Arial it had taken.
  label->Font().SetHeight(-9);
  label->Font().SetColor(clNavy);
  EXPECT_FALSE(label->ParentFont());
  form.Font().SetName("MS Sans Serif");
  EXPECT_EQ(label->Font().Name(), "Arial");
  // At 96 dots per inch a height of 9 is 9 * 72 / 96 = 6.75 points, rounded to 7.
  EXPECT_EQ(label->Font().Size(), 7);
  label->SetAutoSize(false);
  label->SetCaption("x");
  // Without auto size the width stays as the long caption left it.
  EXPECT_GT(label->Width(), 10);
}

// ---- creation of forms and data modules -------------------------------------------------

namespace {
// Declared ahead so that the global pointer can come before the class, whose FormCreate compares
// itself with it.
class TTestForm;
TTestForm* TestForm = nullptr;

// The tree is built in a separate function, as the .form.cpp files do.
class TTestForm : public TForm {
public:
  // The constructor builds the tree and only assigns OnCreate. Calling FormCreate from here would
  // be too early, as the global pointer is not set until the constructor has returned.
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    InitializeComponents();
    OnCreate = [this](TComponent*) { FormCreate(); };
  }
  TEdit* DBECodCont = nullptr;
  bool SawReference = false;
  bool SawEdit = false;
  bool SawFixup = false;
  // Static because the test has to set it before the form exists. It must be put back afterwards,
  // or later forms of this class would fail too.
  static inline bool Fail = false;
  static inline TComponent* Fixed = nullptr;

private:
  void InitializeComponents() {
    SetName("FrmPrueba");
    DBECodCont = Make<TEdit>(this, this, "DBECodCont");
  }
  // Notes what is already in place when OnCreate runs. The failure comes last, so the flags are
  // set even then.
  void FormCreate() {
    SawReference = TestForm == this;
    SawFixup = Fixed == DBECodCont;
    SawEdit = FindComponent("DBECodCont") == DBECodCont;
    if (Fail) throw Exception("Usuario o contraseña no válidos");
  }
};

class TTestModule : public TDataModule {
public:
  // The counter is held by reference and must outlive the module.
  explicit TTestModule(TComponent* owner, int& created) : TDataModule(owner) {
    OnCreate = [&created](TComponent*) { ++created; };
  }
};
}  // namespace

TEST_F(Vcl, CreationRunsOnCreateOnceTheTreeIsBuiltAndTheReferenceSet) {
  // A data module built earlier names a component of the form; it is set before OnCreate.
  TComponent earlier(nullptr);
  // No form of that name exists yet. The request waits under the two names and is served once the
  // form is being created.
  AddFixup(&earlier, "FrmPrueba", "DBECodCont", [](TComponent* c) { TTestForm::Fixed = c; });
  Application->CreateForm(TestForm);
  ASSERT_NE(TestForm, nullptr);
  EXPECT_TRUE(TestForm->SawReference);
  EXPECT_TRUE(TestForm->SawEdit);
  EXPECT_TRUE(TestForm->SawFixup);
  // CreateForm makes the application the owner. The form may still be deleted directly, as below,
  // and then leaves its owner.
  EXPECT_EQ(TestForm->Owner(), Application);
  delete TestForm;

  TTestForm::Fail = true;
  // Counted before the failing attempt, to show that the half-created form is freed and stays in
  // neither the variable nor the application's list.
  int before = Application->ComponentCount();
  EXPECT_THROW(Application->CreateForm(TestForm), Exception);
  EXPECT_EQ(TestForm, nullptr);
  EXPECT_EQ(Application->ComponentCount(), before);
  EXPECT_THROW(Create<TTestForm>(nullptr), Exception);
  TTestForm::Fail = false;

  int created = 0;
  // Create passes its further arguments on to the constructor, here the counter by reference.
  std::unique_ptr<TTestModule> module(Create<TTestModule>(nullptr, created));
  module->AfterConstruction();  // once only
  EXPECT_EQ(created, 1);
  auto plain = std::make_unique<TTestModule>(nullptr, created);
  EXPECT_EQ(created, 1);  // a plain new builds the tree only
}

// ---- graphics ---------------------------------------------------------------------------

TEST_F(Vcl, ColoursPackLikeTheClassicOnesAndPicturesReadTheirSize) {
  EXPECT_EQ(static_cast<int32_t>(RGB(233, 233, 233)), 0x00E9E9E9);
  // Red lies in the lowest byte and blue in the third, so the digits read in reverse: 3, 2, 1.
  EXPECT_EQ(static_cast<int32_t>(RGB(1, 2, 3)), 0x00030201);
  EXPECT_EQ(ColorToString(clInfoBk), "clInfoBk");
  EXPECT_EQ(ColorToString(RGB(233, 233, 233)), "$00E9E9E9");
  EXPECT_TRUE(IsSystemColor(clWindow));
  EXPECT_FALSE(IsSystemColor(clNavy));
  // A system colour is looked up to get a real one, while an ordinary colour such as clNavy comes
  // back unchanged.
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clNavy), clNavy);

  // A 138 x 48 PNG header and a 16 x 16 BMP header.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x8a\0\0\0\x30\x08\x06\0\0\0", 29);
  std::string bmp(54, '\0');
  // Numbers in a BMP header are little-endian: the bytes F0 FF FF FF from offset 22 make -16. The
  // sign gives the order of the rows, so the picture's height is still 16.
  bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = 16, bmp[22] = static_cast<char>(0xF0);
  bmp[23] = bmp[24] = bmp[25] = static_cast<char>(0xFF);  // -16: rows top-down
  TImage image(nullptr);
  image.SetAutoSize(true);
  image.Picture().LoadFromBytes(png);
  EXPECT_EQ(image.Picture().Bitmap().Format(), "png");
  // With auto size on, loading the picture is enough to resize the control.
  EXPECT_EQ(image.Width(), 138);
  EXPECT_EQ(image.Height(), 48);
  image.Picture().LoadFromBytes(bmp);
  EXPECT_EQ(image.Picture().Width(), 16);
  EXPECT_EQ(image.Picture().Height(), 16);
  EXPECT_THROW(image.Picture().LoadFromBytes("not an image"), EInvalidGraphic);
  EXPECT_EQ(image.Picture().Bitmap().Format(), "bmp");  // the earlier image stays

  TFont font;
  font.SetHeight(-11);
  // A negative height measures the characters themselves. 11 * 72 / 96 = 8.25 gives size 8, and
  // the other way 10 * 96 / 72 = 13.3 gives -13.
  EXPECT_EQ(font.Size(), 8);
  font.SetSize(10);
  EXPECT_EQ(font.Height(), -13);
}
