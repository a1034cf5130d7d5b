/*
 * Implements ownership and free notification. A component registers with its owner when
 * constructed; when destroyed it tells its linked components, deletes what it owns and then leaves
 * its owner. Notification links are mutual, so whichever side dies first can take itself off the
 * survivor's list.
 */
#include "Component.h"

#include <algorithm>

#include "Fixups.h"
#include "rtl/SysUtils.h"

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  RemoveFixups(this);
  FDestroying = true;
  // Tell everyone holding a pointer to us first, then free what we own, newest first.
  auto notifies = FFreeNotifies;
  // The loop walks a copy, so a handler that calls RemoveFreeNotification on this object does not
  // disturb it.
  FFreeNotifies.clear();
  for (TComponent* c : notifies) {
    auto& back = c->FFreeNotifies;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Taken off the list and orphaned before the delete, so its destructor does not come back to
    // this list. The loop rereads back() each time because deleting one component can delete
    // others owned here, such as child controls.
    FComponents.pop_back();
    c->FOwner = nullptr;
    delete c;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(std::string name) {
  if (name == FName) return;
  if (FOwner && !name.empty()) {
    // The lookup ignores case, so a component finds itself when "edit1" becomes "Edit1"; that is
    // allowed.
    TComponent* other = FOwner->FindComponent(name);
    if (other && other != this)
      throw EInvalidOperation("Ya existe un componente llamado " + name);
  }
  FName = std::move(name);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
  // A component has one owner at a time, otherwise two owners would delete it.
  if (c->FOwner) c->FOwner->RemoveComponent(c);
  c->FOwner = this;
  FComponents.push_back(c);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it != FComponents.end()) FComponents.erase(it);
  if (c->FOwner == this) c->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end()) FFreeNotifies.push_back(c);
  if (std::find(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this) == c->FFreeNotifies.end())
    c->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
  if (!c) return;
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), c), FFreeNotifies.end());
  c->FFreeNotifies.erase(std::remove(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this), c->FFreeNotifies.end());
}

void TComponent::Notification(TComponent*, TOperation) {}
