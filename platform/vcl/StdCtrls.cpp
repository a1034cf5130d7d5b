/*
 * Holds the state behind the standard controls and turns keys and clicks into changes of it. Most
 * setters return early when nothing changes, otherwise store the value and then call Changed, so
 * whoever is told reads the new state. Edits and combo boxes pass their text to TControl::SetText;
 * an edit then settles caret, selection and Modified in TextChanged, which tells typed text from
 * set text by FCaretAfter. Offsets and length limits count decoded characters, not bytes.
 */
#include "StdCtrls.h"

#include <algorithm>

#include "Forms.h"
#include "Utf8Text.h"

using vcl_detail::CharsToUtf8;
using vcl_detail::Utf8ToChars;

namespace {
// Counts decoded characters, the unit of SelStart and SelLength: "año" is four bytes but gives 3.
int CharCount(std::string_view s) { return static_cast<int>(Utf8ToChars(s).size()); }
}  // namespace

// ---- TLabel -----------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 65, 17);
}

void TLabel::SetFocusControl(TWinControl* c) {
  if (c == FFocusControl) return;
  // The old control's registration is given up before the pointer is replaced; afterwards nothing
  // here would remember it.
  if (FFocusControl) RemoveFreeNotification(FFocusControl);
  FFocusControl = c;
  if (c) FreeNotification(c);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Without this the label would keep a pointer to a destroyed control.
  if (Operation == TOperation::opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TLabel::SetAutoSize(bool v) {
  if (v == FAutoSize) return;
  FAutoSize = v;
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Changed(TControlProp::Style);
}

void TLabel::SetLayout(TTextLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Changed(TControlProp::Style);
}

void TLabel::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Changed(TControlProp::Style);
}

void TLabel::SetWordWrap(bool v) {
  if (v == FWordWrap) return;
  FWordWrap = v;
  Changed(TControlProp::Style);
  // Turning wrapping off fits the label to its caption again; turning it on leaves the size alone,
  // since AdjustSize returns at once for wrapped labels.
  AdjustSize();
}

void TLabel::SetShowAccelChar(bool v) {
  if (v == FShowAccelChar) return;
  FShowAccelChar = v;
  Changed(TControlProp::Caption);
  AdjustSize();
}

std::string TLabel::DisplayText() const {
  if (!FShowAccelChar) return Caption();
  std::string out;
  const std::string& c = Caption();
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] == '&') {
      // The comma also steps over the second "&", so "A&&B &C" gives "A&B C". A single "&" is
      // dropped, even at the end of the caption.
      if (i + 1 < c.size() && c[i + 1] == '&') out.push_back('&'), ++i;
      continue;
    }
    out.push_back(c[i]);
  }
  return out;
}

void TLabel::AdjustSize() {
  if (!FAutoSize || FWordWrap) return;
  TSize size = Application->WidgetSet().TextExtent(Font(), DisplayText());
  // Right-aligned and centred captions grow from their right edge and their middle.
  int left = Left();
  // The old Width is still needed here, so this comes before SetBounds. At Left 100 and Width 65,
  // a text 40 wide moves to 125 when right-aligned (the right edge stays at 165) and to 112 when
  // centred, as 25 / 2 gives 12.
  if (FAlignment == taRightJustify) left = Left() + Width() - size.cx;
  else if (FAlignment == taCenter) left = Left() + (Width() - size.cx) / 2;
  SetBounds(left, Top(), size.cx, size.cy);
}

// ---- TCustomEdit ------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetText(std::string v) { TControl::SetText(std::move(v)); }

void TCustomEdit::TextChanged() {
  int n = CharCount(Text());
  // Zero is a valid caret, so -1 stands for text set by code. The caret is cut to the new length
  // in case the stored text is shorter than the caller reckoned.
  if (FCaretAfter >= 0) {
    FSelStart = std::min(FCaretAfter, n);
    FModified = true;
  } else {
    FSelStart = n;
    FModified = false;
  }
  // The selection is cleared before Change, so an OnChange handler sees the caret already settled.
  FSelLength = 0;
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// FCaretAfter carries the caret to TextChanged while the base class stores the text. It returns to
// -1 on both ways out; left set after an exception, it would make the next SetText count as
// typing.
void TCustomEdit::TypeText(std::string v, int caret) {
  FCaretAfter = caret;
  try {
    TControl::SetText(std::move(v));
  } catch (...) {
    FCaretAfter = -1;
    throw;
  }
  FCaretAfter = -1;
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  Changed(TControlProp::ReadOnly);
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  Changed(TControlProp::Style);
}

void TCustomEdit::SetSelStart(int v) {
  FSelStart = std::clamp(v, 0, CharCount(Text()));
  // A length kept from the old start could reach past the end of the text.
  FSelLength = 0;
}

void TCustomEdit::SetSelLength(int v) {
  // Limited to what follows the start: with 5 characters and SelStart 3, at most 2.
  FSelLength = std::clamp(v, 0, CharCount(Text()) - FSelStart);
}

std::string TCustomEdit::SelText() const {
  std::u32string t = Utf8ToChars(Text());
  // substr throws when the start lies past the end; TextChanged and the selection setters keep it
  // within the text.
  return CharsToUtf8(std::u32string_view(t).substr(FSelStart, FSelLength));
}

// Replaces the selection, or inserts at the caret when nothing is selected, and leaves the caret
// after the new text. It sets Modified through TypeText but checks neither ReadOnly nor MaxLength.
void TCustomEdit::SetSelText(std::string_view v) {
  std::u32string t = Utf8ToChars(Text());
  std::u32string ins = Utf8ToChars(v);
  t.replace(FSelStart, FSelLength, ins);
  TypeText(CharsToUtf8(t), FSelStart + static_cast<int>(ins.size()));
}

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = CharCount(Text());
}

void TCustomEdit::DoEnter() {
  TCustomForm* form = GetParentForm(this);
  // A mouse click places its own caret, so the whole text is selected only when focus came another
  // way.
  if (FAutoSelect && !(form && form->FocusingByMouse())) SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::HandleKey(char32_t key) {
  bool backspace = key == 8;
  // Backspace is the one control character handled; the others, and 127, are ignored.
  if (!backspace && (key < 32 || key == 127)) return;
  if (!EditCanModify()) return;
  std::u32string t = Utf8ToChars(Text());
  int start = std::min<int>(FSelStart, static_cast<int>(t.size()));
  int len = std::min<int>(FSelLength, static_cast<int>(t.size()) - start);
  if (backspace) {
    if (len == 0) {
      if (start == 0) return;
      // With no selection, Backspace takes the character before the caret: "abc" with the caret at
      // 2 becomes "ac" with the caret at 1.
      --start;
      len = 1;
    }
    t.erase(start, len);
    TypeText(CharsToUtf8(t), start);
    return;
  }
  // The selected characters make room for the new one: at a limit of 5, a full text with 2
  // selected gives 5 - 2 + 1 = 4 and is accepted, while with none selected it gives 6 and the key
  // is ignored.
  if (FMaxLength > 0 && static_cast<int>(t.size()) - len + 1 > FMaxLength) return;
  t.replace(start, len, 1, key);
  TypeText(CharsToUtf8(t), start + 1);
}

// ---- TCustomGroupBox --------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 105);
}

// Narrows the rectangle in place. The caption line is measured with "0", not the caption, so a box
// without a caption reserves the same height.
void TCustomGroupBox::AdjustClientRect(TRect& r) const {
  // The caption line at the top, and the frame around.
  int captionHeight = Application->WidgetSet().TextExtent(Font(), "0").cy;
  r.Top += captionHeight;
  r.Left += 2;
  r.Top += 2;
  r.Right -= 2;
  r.Bottom -= 2;
}

// ---- buttons ----------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clBtnFace);
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 75, 25); }

void TButton::SetDefault(bool v) {
  if (v == FDefault) return;
  FDefault = v;
  Changed(TControlProp::Style);
}

void TButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TButtonControl::Click();
}

void TButton::HandleKey(char32_t key) {
  if (key == U' ') Click();
}

TCheckBox::TCheckBox(TComponent* AOwner) : TButtonControl(AOwner) { SetBounds(0, 0, 97, 17); }

void TCheckBox::SetState(TCheckBoxState v) {
  if (v == FState) return;
  FState = v;
  Changed(TControlProp::Checked);
  // Click comes after the state is stored, so OnClick reads the new value. It is skipped while
  // FClicksDisabled is not zero.
  if (FClicksDisabled == 0) Click();
}

void TCheckBox::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  Changed(TControlProp::Style);
}

void TCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::DoUserClick() {
  if (CanFocus()) {
    FocusByMouse();
    // If focus did not arrive, for example because another control held it, the box stays as it
    // was. A box that cannot take focus is toggled directly.
    if (!Focused()) return;
  }
  Toggle();
}

void TCheckBox::HandleKey(char32_t key) {
  if (key == U' ') Toggle();
}

bool TCheckBox::UserToggle() { return UserClick(); }

// ---- TComboBox --------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
  // Edits made straight through Items() also arrive here, keeping index and text in step with the
  // list.
  FItems.OnChange = [this] { ItemsChanged(); };
}

void TComboBox::ShowText(std::string v) { TControl::SetText(std::move(v)); }

void TComboBox::SetText(std::string v) {
  if (FStyle == csDropDownList) {
    // Only an item's text can stand in a list-only box.
    SetItemIndex(FItems.IndexOf(v));
    return;
  }
  int i = FItems.IndexOf(v);
  // The item found counts only when it equals the text exactly; otherwise the text stands as free
  // text with index -1.
  FItemIndex = i >= 0 && FItems[i] == v ? i : -1;
  Changed(TControlProp::ItemIndex);
  ShowText(std::move(v));
}

void TComboBox::SetItemIndex(int v) {
  if (v < -1 || v >= FItems.Count()) v = -1;
  // The same index still rewrites the text when it no longer matches the item. Setting -1 when
  // there is already no item leaves free text in place.
  if (v == FItemIndex && (v < 0 || Text() == FItems[v])) return;
  FItemIndex = v;
  Changed(TControlProp::ItemIndex);
  ShowText(v >= 0 ? FItems[v] : std::string());
}

void TComboBox::SetStyle(TComboBoxStyle v) {
  if (v == FStyle) return;
  FStyle = v;
  Changed(TControlProp::Style);
  // Free text cannot stay in a list-only box: it gives way to the current item, or to nothing.
  if (v == csDropDownList) ShowText(FItemIndex >= 0 ? FItems[FItemIndex] : std::string());
}

void TComboBox::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  Changed(TControlProp::ReadOnly);
}

void TComboBox::ItemsChanged() {
  Changed(TControlProp::Items);
  // An index past the new end is dropped. One still in range is kept by position, even if another
  // item now stands there.
  if (FItemIndex >= FItems.Count()) {
    FItemIndex = -1;
    Changed(TControlProp::ItemIndex);
  }
  if (FStyle == csDropDownList) ShowText(FItemIndex >= 0 ? FItems[FItemIndex] : std::string());
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::Select() {
  if (OnSelect) OnSelect(this);
}

bool TComboBox::UserSelect(int index) {
  return UserAction([this, index] {
    if (CanFocus()) {
      FocusByMouse();
      if (!Focused()) return;
    }
    // Tested after the focus move, just before the item is used.
    if (FReadOnly || index < 0 || index >= FItems.Count()) return;
    // Index and text are both in place before the three notifications, so their handlers read the
    // new choice.
    FItemIndex = index;
    Changed(TControlProp::ItemIndex);
    ShowText(FItems[index]);
    Click();
    Select();
    Change();
  });
}

// There is no caret here: keys add or remove at the end of the text. After each key the index is
// looked up again, so typing an item's full text selects it.
void TComboBox::HandleKey(char32_t key) {
  if (FStyle == csDropDownList || FReadOnly) return;
  bool backspace = key == 8;
  if (!backspace && (key < 32 || key == 127)) return;
  std::u32string t = Utf8ToChars(Text());
  if (backspace) {
    if (t.empty()) return;
    t.pop_back();
  } else {
    if (FMaxLength > 0 && static_cast<int>(t.size()) >= FMaxLength) return;
    t.push_back(key);
  }
  std::string v = CharsToUtf8(t);
  int i = FItems.IndexOf(v);
  FItemIndex = i >= 0 && FItems[i] == v ? i : -1;
  ShowText(std::move(v));
  Change();
}
