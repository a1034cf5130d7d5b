#pragma once
// Standard controls: labels, edits, group boxes, buttons, check boxes and combo boxes.
#include <string>

#include "Controls.h"
#include "rtl/Classes.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;
  // The control an accelerator of the caption focuses; dropped when it is freed.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* c);
  // On (the default), the label takes the size of its caption in its font.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  // "&Nombre" shows as "Nombre" with N as accelerator; "&&" shows one "&".
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);
  std::string DisplayText() const;

protected:
  void TextChanged() override { AdjustSize(); }
  void AdjustSize() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TWinControl* FFocusControl = nullptr;
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FTransparent = false;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
};

// A one-line text box. Typing goes to the selection (SelStart, SelLength, in characters);
// entering by keyboard selects the whole text when AutoSelect is on; setting Text puts the
// caret at its end. OnChange runs on every change of the text, typed or set.
class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* AOwner);
  using TControl::Text;
  void SetText(std::string v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Characters a person may type; 0 for no limit. Text set by code is not cut.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v) { FMaxLength = v < 0 ? 0 : v; }
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool v) { FAutoSelect = v; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // Set by typing, cleared when Text is set.
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  int SelStart() const { return FSelStart; }
  void SetSelStart(int v);
  int SelLength() const { return FSelLength; }
  void SetSelLength(int v);
  std::string SelText() const;
  void SetSelText(std::string_view v);
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;

protected:
  void TextChanged() override;
  void HandleKey(char32_t key) override;
  void DoEnter() override;
  bool TakesFocusOnClick() const override { return true; }
  // Whether typing may change the text now (data edits ask their field).
  virtual bool EditCanModify() { return !FReadOnly; }
  virtual void Change();
  // Replaces the text as typing does: caret after the change, Modified set.
  void TypeText(std::string v, int caret);

private:
  bool FReadOnly = false;
  int FMaxLength = 0;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  bool FModified = false;
  int FSelStart = 0;
  int FSelLength = 0;
  int FCaretAfter = -1;
};

class TEdit : public TCustomEdit {
public:
  explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

class TCustomGroupBox : public TWinControl {
public:
  explicit TCustomGroupBox(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;

protected:
  void AdjustClientRect(TRect& r) const override;
};

class TGroupBox : public TCustomGroupBox {
public:
  explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

class TButtonControl : public TWinControl {
public:
  explicit TButtonControl(TComponent* AOwner);

protected:
  bool TakesFocusOnClick() const override { return true; }
};

// A push button. Click() first gives the button's ModalResult to its form (mrNone too), then
// runs OnClick, so a dialog closes with that result once the handler ends.
class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v) { FModalResult = v; }
  // Pressed by Enter anywhere on the form.
  bool Default() const { return FDefault; }
  void SetDefault(bool v);
  // Pressed by Esc anywhere on the form.
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  void Click() override;

protected:
  void HandleKey(char32_t key) override;

private:
  int FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Changing its state, by code or by the user, runs OnClick, as the classic box
// does; a click or Space toggles it.
class TCheckBox : public TButtonControl {
public:
  explicit TCheckBox(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

  bool UserToggle();

protected:
  // Unchecked goes to grayed when allowed, else checked; checked to unchecked; grayed to checked.
  virtual void Toggle();
  void DoUserClick() override;
  void HandleKey(char32_t key) override;
  // Data check boxes set their state from the field without a click.
  int FClicksDisabled = 0;

private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A combo box. Picking an item sets ItemIndex and Text, then runs OnClick and OnChange;
// setting ItemIndex or Text by code runs neither. Typing edits the text (not in
// csDropDownList) and runs OnChange.
class TComboBox : public TWinControl {
public:
  explicit TComboBox(TComponent* AOwner);
  using TControl::Text;
  void SetText(std::string v);
  TStringList& Items() { return FItems; }
  const TStringList& Items() const { return FItems; }
  void SetItems(const TStringList& v) { FItems.Assign(v); }
  // -1 for none; out of range counts as none.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int v);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle v);
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int v) { FDropDownCount = v; }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v) { FMaxLength = v < 0 ? 0 : v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;

  bool UserSelect(int index);

protected:
  virtual void Change();
  virtual void Select();
  void ItemsChanged();
  void HandleKey(char32_t key) override;
  bool TakesFocusOnClick() const override { return true; }

private:
  TStringList FItems;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  int FMaxLength = 0;
  bool FReadOnly = false;
  void ShowText(std::string v);
};
