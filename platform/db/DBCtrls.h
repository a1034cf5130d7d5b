#pragma once
// Data-aware controls: an edit, a radio group and a check box bound to one field of a data
// source.
//
// What they share: DataSource and DataField can be changed at any time (the control shows
// the new field at once); ReadOnly stops the control from changing the field; a control
// bound to a field that cannot be written (calculated, lookup, read-only) cannot be changed
// by the user. When the user starts changing a control while the dataset browses, the
// control asks the data source to edit (it does when AutoEdit is on and the dataset can be
// modified); when it cannot, the change is refused.
#include <functional>
#include <string>

#include "db/DB.h"
#include "rtl/Classes.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

// The link of a control to one field of a data source.
class TFieldDataLink : public TDataLink {
public:
  const std::string& FieldName() const { return FFieldName; }
  // Rebinds at once; EDatabaseError when the open dataset has no such field.
  void SetFieldName(std::string name);
  // The bound field while the source is active, else nullptr.
  TField* Field() const { return FField; }
  // The field exists and the user may change it (data field, not read-only, neither the
  // link nor the dataset read-only); it says nothing of the dataset's state.
  bool CanModify() const;
  // Puts the dataset into edit when the field can be changed; answers whether editing now.
  bool Edit();
  // The control holds a change not yet written.
  bool IsModified() const { return FModified; }
  void Modified() { FModified = true; }
  // Drops the control's change: it shows the field again.
  void Reset();

  // Show the field's value (the record or the field changed, or the field was rebound).
  std::function<void()> OnDataChange;
  // Write the control's value into the field; an exception keeps the change pending.
  std::function<void()> OnUpdateData;
  std::function<void()> OnEditingChange;

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
  void UpdateField();
  void ShowField();
};

// An edit bound to a field. It shows the field's DisplayText, and its AsString while it has
// the focus and can be changed. What the user types reaches the field when the edit is left
// and when the dataset posts; text that the field cannot take raises the field's error
// (EConvertError for a number given letters) and stays in the edit, the focus with it.
// Esc gives back the field's value.
class TDBEdit : public TCustomEdit {
public:
  explicit TDBEdit(TComponent* AOwner);
  ~TDBEdit() override;
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(std::string name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v);

protected:
  bool EditCanModify() override;
  void Change() override;
  void KeyPress(char32_t& key) override;
  void DoEnter() override;
  void DoExit() override;

private:
  TFieldDataLink FDataLink;
  bool FMaxLengthFromField = false;
  bool FEditing = false;  // has the focus: shows the text to edit
  void DataChange();
  void UpdateData();
};

// A radio group bound to a field: item i stands for Values[i] (or, when Values has no text
// there, the item's own text). ItemIndex follows the field (-1 when no item matches) without
// running OnClick. Picking an item in edit or insert writes its value into the field at once,
// then runs OnClick; picking while the dataset browses puts it into edit first; when the
// field cannot be changed the pick does nothing.
class TDBRadioGroup : public TCustomRadioGroup {
public:
  explicit TDBRadioGroup(TComponent* AOwner);
  ~TDBRadioGroup() override;
  using TControl::Caption;
  using TControl::SetCaption;
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(std::string name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  TStringList& Values() { return FValues; }
  const TStringList& Values() const { return FValues; }
  void SetValues(const TStringList& v) { FValues.Assign(v); }
  // The value of the checked item, or the field's text when none matches.
  const std::string& Value() const { return FValue; }
  // The value item i stands for.
  std::string ButtonValue(int index) const;

  TNotifyEvent OnChange;

protected:
  bool CanModify() override;
  void DoUserSelect(int index) override;
  void ItemsChanged() override;
  void DoExit() override;

private:
  TFieldDataLink FDataLink;
  TStringList FValues;
  std::string FValue;
  void DataChange();
  void ShowValue(const std::string& value);
};

// A check box bound to a field. A boolean field is checked when true; another field when its
// text matches one of the ';'-separated ValueChecked texts (ignoring case), unchecked when it
// matches ValueUnchecked, grayed otherwise and when null. Ticking writes the first text of
// ValueChecked or ValueUnchecked (or the boolean) at once, then runs OnClick; changes that
// come from the field run no OnClick.
class TDBCheckBox : public TCheckBox {
public:
  explicit TDBCheckBox(TComponent* AOwner);
  ~TDBCheckBox() override;
  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds) { FDataLink.SetDataSource(ds); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(std::string name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }
  const std::string& ValueChecked() const { return FValueChecked; }
  void SetValueChecked(std::string v);
  const std::string& ValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(std::string v);

protected:
  void Toggle() override;
  void DoExit() override;

private:
  TFieldDataLink FDataLink;
  std::string FValueChecked = "True";
  std::string FValueUnchecked = "False";
  bool FToggling = false;
  void DataChange();
  void UpdateData();
  TCheckBoxState FieldState() const;
};
