/*
 * Relays a dataset's state changes and data events to the links that controls hold, then to the
 * source's own handlers. The dataset enters through TDataSource::DataEvent; its state is cached in
 * FState, from which each link derives FActive and FEditing. Edit requests travel the other way,
 * from link to source to dataset. Sources and links point at each other without ownership, so both
 * destructors have to unhook.
 */
#include "db/DataSource.h"

#include <algorithm>

namespace {

bool IsEditing(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// Walks up the owner chain, so a source also counts as dying while an owner above it is being
// destroyed.
bool TearingDown(const TComponent* c) {
  for (; c; c = c->Owner())
    if (c->Destroying()) return true;
  return false;
}

}  // namespace

// ---- TDataSource ----------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  FEnabled = false;  // no handlers of ours run from here on
  OnDataChange = nullptr;
  OnStateChange = nullptr;
  OnUpdateData = nullptr;
  // Links are still attached here, so they learn of the inactive state before FDataSource is
  // cleared; a link that outlives the source then won't call into it.
  SetDataSet(nullptr);
  for (TDataLink* link : FDataLinks) link->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    FDataSet = nullptr;
    // Passing through dsInactive makes links see a close and an open. Going straight from one
    // dataset in browse to another in browse would leave FState equal and notify nobody.
    UpdateState();
  }
  FDataSet = ds;
  if (ds) {
    ds->AddDataSource(this);
    UpdateState();
  }
}

void TDataSource::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FDataSet && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  const TDataSetState now = (FEnabled && FDataSet) ? FDataSet->State() : TDataSetState::dsInactive;
  if (now == FState) return;
  const TDataSetState prior = FState;
  FState = now;
  // Callbacks may add or remove links, so the loop runs over a copy and looks each pointer up in
  // the live list before using it.
  const auto links = FDataLinks;
  auto alive = [this](TDataLink* l) { return std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end(); };
  for (TDataLink* l : links)
    if (alive(l)) l->UpdateState();
  const bool quiet = TearingDown(this);
  if (OnStateChange && !quiet) OnStateChange(this);
  // Coming to life is a data change for everyone: there is a record to show.
  if (prior == TDataSetState::dsInactive && FState != TDataSetState::dsInactive) {
    for (TDataLink* l : links)
      if (alive(l)) l->DataEvent(TDataEvent::deDataSetChange, nullptr, 0);
    if (OnDataChange && !quiet) OnDataChange(this, nullptr);
  }
}

void TDataSource::DataEvent(TDataEvent ev, TField* field, int info) {
  if (ev == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) return;
  const auto links = FDataLinks;
  for (TDataLink* l : links)
    if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(ev, field, info);
  if (TearingDown(this)) return;
  switch (ev) {
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(this, field);
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  if (std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) FDataLinks.push_back(link);
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
}

// ---- TDataLink ------------------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == FDataSource) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = ds;
  if (ds) ds->AddDataLink(this);
  const bool was = FActive;
  UpdateState();
  // UpdateState reports only flag changes, so a link that just became active has to announce the
  // record already in view itself.
  if (FActive && !was) DataSetChanged();
}

void TDataLink::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  UpdateState();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  // A read-only link keeps FEditing false, so it answers false even when another link has put the
  // dataset into edit mode.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    // Left set after a failed UpdateData, the flag would make DataEvent swallow later field and
    // record changes.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const TDataSetState s = FDataSource ? FDataSource->State() : TDataSetState::dsInactive;
  const bool active = s != TDataSetState::dsInactive;
  const bool editing = active && IsEditing(s) && !FReadOnly;
  // Each flag is stored before its callback. On closing from edit mode, ActiveChanged therefore
  // still sees Editing() true, and EditingChanged follows.
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent ev, TField* field, int info) {
  if (ev == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (ev) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!FUpdating) RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(info); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deUpdateRecord: UpdateRecord(); break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deUpdateState: break;
  }
}
