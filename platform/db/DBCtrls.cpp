/*
 * Moves values between one dataset field and a control, through a link that holds the field
 * pointer and a flag for unwritten changes. Field to control, the link's ShowField runs
 * OnDataChange and then clears the flag. Control to field, a user's change first asks Edit, then
 * marks the link modified, and UpdateData runs OnUpdateData only if the flag is set and the
 * dataset is editing. The edit delays its write until exit or post, while the radio group and
 * check box write at once, with their click counter raised while they set their own state.
 */
#include "db/DBCtrls.h"

#include "rtl/SysUtils.h"

namespace {

// Whether text is one of the ';'-separated values, ignoring case.
bool ValueMatch(const std::string& values, const std::string& text) {
  size_t start = 0;
  // The <= lets an empty last piece be tested: "S;N;" gives "S", "N" and "", with start at 4,
  // equal to the size. Then start becomes 5 and the loop ends.
  while (start <= values.size()) {
    size_t end = values.find(';', start);
    if (end == std::string::npos) end = values.size();
    if (SameText(Trim(std::string_view(values).substr(start, end - start)), text)) return true;
    start = end + 1;
  }
  return false;
}

std::string FirstValue(const std::string& values) { return Trim(values.substr(0, values.find(';'))); }

}  // namespace

// ---- TFieldDataLink ---------------------------------------------------------------------

void TFieldDataLink::SetFieldName(std::string name) {
  if (name == FFieldName) return;
  FFieldName = std::move(name);
  UpdateField();
  ShowField();
}

// The flag is cleared after the callback because filling the control can itself report a change,
// as TDBEdit::Change does, and that must not count as the user's.
void TFieldDataLink::ShowField() {
  if (OnDataChange) OnDataChange();
  FModified = false;  // what the control shows now is the field's own value
}

void TFieldDataLink::UpdateField() {
  TDataSet* ds = DataSet();
  FField = nullptr;
  if (Active() && ds && !FFieldName.empty()) FField = ds->FieldByName(FFieldName);
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField && FField->FieldKind() == TFieldKind::fkData && !FField->ReadOnly() &&
         FField->DataSet() && FField->DataSet()->CanModify();
}

// The result is read back from the state rather than assumed, since the request to edit can be
// declined.
bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing() && CanModify();
}

void TFieldDataLink::Reset() { ShowField(); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (!Active()) ShowField();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  TDataLink::LayoutChanged();
}

// A null field stands for the whole record and always refreshes. A change to another field is
// ignored when the bound one is a data field, which keeps text being typed from being overwritten.
void TFieldDataLink::RecordChanged(TField* field) {
  // A calculated or looked-up value is computed afresh on every change of the record.
  if (field && field != FField && (!FField || FField->FieldKind() == TFieldKind::fkData)) return;
  ShowField();
}

// The flag is cleared only after the callback returns, so an exception leaves the change pending
// for another attempt.
void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  // A change can only reach a record being edited; anything else is shown afresh.
  if (FField && Editing() && OnUpdateData) OnUpdateData();
  FModified = false;
}

// ---- TDBEdit ----------------------------------------------------------------------------

TDBEdit::TDBEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
}

// The callbacks capture this, so they are dropped before the members go; a late notification from
// the link then cannot reach a half-destroyed control.
TDBEdit::~TDBEdit() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
}

void TDBEdit::SetDataField(std::string name) { FDataLink.SetFieldName(std::move(name)); }

void TDBEdit::SetReadOnly(bool v) {
  FDataLink.SetReadOnly(v);
  TCustomEdit::SetReadOnly(v);
}

// A limit set on the control itself wins: with MaxLength 5 and a field of size 20 it stays 5. With
// 0 it becomes 20, and the flag lets a later rebinding replace or remove it.
void TDBEdit::DataChange() {
  TField* f = FDataLink.Field();
  if (!f) {
    if (FMaxLengthFromField) SetMaxLength(0), FMaxLengthFromField = false;
    SetText("");
    return;
  }
  // Text fields limit what can be typed to their width.
  if (f->DataType() == TFieldType::ftString && (MaxLength() == 0 || FMaxLengthFromField)) {
    SetMaxLength(f->Size());
    FMaxLengthFromField = true;
  } else if (FMaxLengthFromField && f->DataType() != TFieldType::ftString) {
    SetMaxLength(0);
    FMaxLengthFromField = false;
  }
  SetText(FEditing && FDataLink.CanModify() ? f->AsString() : f->DisplayText());
}

// Needs no null check because the link calls it only with a bound field.
void TDBEdit::UpdateData() { FDataLink.Field()->SetAsString(Text()); }

bool TDBEdit::EditCanModify() { return !TCustomEdit::ReadOnly() && FDataLink.Edit(); }

void TDBEdit::Change() {
  FDataLink.Modified();
  TCustomEdit::Change();
}

// Esc is consumed by zeroing the key, so code that looks at it afterwards does not act on it too.
void TDBEdit::KeyPress(char32_t& key) {
  TCustomEdit::KeyPress(key);
  if (key == 27) {
    FDataLink.Reset();
    SelectAll();
    key = 0;
  }
}

void TDBEdit::DoEnter() {
  // While it has the focus the edit shows the value as it is typed, not as displayed.
  FEditing = true;
  // FEditing must already be true, as DataChange reads it to choose the text. A pending change is
  // not reset, or the typed text would be lost.
  if (!FDataLink.IsModified()) FDataLink.Reset();
  TCustomEdit::DoEnter();
}

void TDBEdit::DoExit() {
  // Hidden while the record's names are computed: nothing can be written then, so what was
  // typed stays pending for the post or the next exit.
  if (TField* f = FDataLink.Field(); FDataLink.IsModified() && f && f->DataSet() && f->DataSet()->Calculating()) {
    FEditing = false;
    TCustomEdit::DoExit();
    return;
  }
  // What was typed goes to the field first; when the field refuses it, the focus stays.
  try {
    FDataLink.UpdateRecord();
  } catch (...) {
    SelectAll();
    throw;
  }
  FEditing = false;
  FDataLink.Reset();
  TCustomEdit::DoExit();
}

// ---- TDBRadioGroup ----------------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  // An empty value is stored as null, not as an empty text.
  FDataLink.OnUpdateData = [this] {
    if (FValue.empty()) FDataLink.Field()->Clear();
    else FDataLink.Field()->SetAsString(FValue);
  };
  FValues.OnChange = [this] { DataChange(); };
}

TDBRadioGroup::~TDBRadioGroup() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FValues.OnChange = nullptr;
}

void TDBRadioGroup::SetDataField(std::string name) { FDataLink.SetFieldName(std::move(name)); }

// With items "Alta", "Baja" and the single value "A", index 0 gives "A" and index 1 falls back to
// "Baja".
std::string TDBRadioGroup::ButtonValue(int index) const {
  if (index >= 0 && index < FValues.Count() && !FValues[index].empty()) return FValues[index];
  if (index >= 0 && index < Items().Count()) return Items()[index];
  return "";
}

void TDBRadioGroup::ShowValue(const std::string& value) {
  int found = -1;
  // Searches from the end, so among items with the same value the last one is selected.
  for (int i = Items().Count() - 1; i >= 0; --i)
    if (ButtonValue(i) == value) {
      found = i;
      break;
    }
  ++FClicksDisabled;
  SetItemIndex(found);
  --FClicksDisabled;
  if (value != FValue) {
    FValue = value;
    if (OnChange) OnChange(this);
  }
}

void TDBRadioGroup::DataChange() {
  TField* f = FDataLink.Field();
  ShowValue(f ? f->AsString() : std::string());
}

void TDBRadioGroup::ItemsChanged() {
  TCustomRadioGroup::ItemsChanged();
  if (FDataLink.Active()) DataChange();
}

bool TDBRadioGroup::CanModify() { return FDataLink.Edit(); }

// FValue is set before UpdateRecord because the write callback reads it, and Modified comes first
// because UpdateData skips an unmodified link. Handlers run last and see the field already
// written.
void TDBRadioGroup::DoUserSelect(int index) {
  if (!CanModify()) return;
  ++FClicksDisabled;
  SetItemIndex(index);
  --FClicksDisabled;
  FValue = ButtonValue(index);
  FDataLink.Modified();
  FDataLink.UpdateRecord();
  if (OnChange) OnChange(this);
  Click();
}

void TDBRadioGroup::DoExit() {
  FDataLink.UpdateRecord();
  TCustomRadioGroup::DoExit();
}

// ---- TDBCheckBox ------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(TComponent* AOwner) : TCheckBox(AOwner) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
}

TDBCheckBox::~TDBCheckBox() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
}

void TDBCheckBox::SetDataField(std::string name) { FDataLink.SetFieldName(std::move(name)); }

void TDBCheckBox::SetValueChecked(std::string v) {
  FValueChecked = std::move(v);
  DataChange();
}

void TDBCheckBox::SetValueUnchecked(std::string v) {
  FValueUnchecked = std::move(v);
  DataChange();
}

// Checked texts are tried first, so a text in both lists counts as checked. With "S;Y" against
// "N", a field holding "y" is checked and "X" is grayed.
TCheckBoxState TDBCheckBox::FieldState() const {
  TField* f = FDataLink.Field();
  if (!f) return cbUnchecked;
  if (f->IsNull()) return cbGrayed;
  if (f->DataType() == TFieldType::ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
  std::string text = f->AsString();
  if (ValueMatch(FValueChecked, text)) return cbChecked;
  if (ValueMatch(FValueUnchecked, text)) return cbUnchecked;
  return cbGrayed;
}

void TDBCheckBox::DataChange() {
  ++FClicksDisabled;
  SetState(FieldState());
  --FClicksDisabled;
}

// Grayed writes null; otherwise only the first listed text is written, so ticking with "S;Y"
// stores "S".
void TDBCheckBox::UpdateData() {
  TField* f = FDataLink.Field();
  if (State() == cbGrayed) f->Clear();
  else if (f->DataType() == TFieldType::ftBoolean) f->SetAsBoolean(Checked());
  else f->SetAsString(FirstValue(Checked() ? FValueChecked : FValueUnchecked));
}

// The state flips before the write because UpdateData reads it. Click is called by hand
// afterwards, so its handler finds the new value in the field.
void TDBCheckBox::Toggle() {
  if (!FDataLink.Edit()) return;
  ++FClicksDisabled;
  TCheckBox::Toggle();
  --FClicksDisabled;
  FDataLink.Modified();
  FDataLink.UpdateRecord();
  Click();
}

void TDBCheckBox::DoExit() {
  FDataLink.UpdateRecord();
  TCheckBox::DoExit();
}
