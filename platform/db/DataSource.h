#pragma once
// TDataSource connects a dataset to the data-aware controls; TDataLink is what each control holds.
#include <functional>
#include <vector>

#include "db/DataSet.h"
#include "vcl/Component.h"

class TDataLink;

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  // Controls may put the dataset into edit mode when the user types.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool v) { FAutoEdit = v; }
  // The dataset's state; inactive without a dataset or while disabled.
  TDataSetState State() const { return FState; }
  // Edit through the source: only with AutoEdit, from browse.
  void Edit();
  int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }

  // Field is the changed field, or nullptr when the record changed as a whole.
  std::function<void(TComponent* Sender, TField* Field)> OnDataChange;
  std::function<void(TComponent* Sender)> OnStateChange;
  // Before a post: the place to write into the record what is not written yet.
  std::function<void(TComponent* Sender)> OnUpdateData;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent ev, TField* field, int info);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = TDataSetState::dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

// The base of data-aware controls and grids: override the notifications you need.
class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is inserting or editing and this link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Asks for edit mode through the source (AutoEdit); answers whether editing now.
  bool Edit();
  // Runs UpdateData; changes written meanwhile do not come back as RecordChanged.
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  // The whole record changed (open, move, insert, post, cancel, delete, refresh).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void LayoutChanged() { DataSetChanged(); }
  // field: the changed field; nullptr for a whole-record change.
  virtual void RecordChanged(TField* /*field*/) {}
  // Write what the control holds into the record (before a post).
  virtual void UpdateData() {}
  // The dataset is about to leave the record.
  virtual void CheckBrowseMode() {}

private:
  friend class TDataSource;
  void DataEvent(TDataEvent ev, TField* field, int info);
  void UpdateState();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};
