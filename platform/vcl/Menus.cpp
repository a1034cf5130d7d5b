/*
 * Keeps menus as trees of items under a hidden root that alone points to its menu. A visible
 * change to an item climbs the parent chain to that root and reaches the menu's change hook; items
 * outside a menu change silently. Parents free their children, and a dying item takes itself out
 * of its parent's list. UserClick applies the checks a person would meet, then runs Click through
 * the application's dispatcher.
 */
#include "Menus.h"

#include <algorithm>

#include "Forms.h"
#include "rtl/SysUtils.h"

namespace {
// "&File" becomes "File" and "Save && Exit" becomes "Save & Exit"; a lone mark at the end is
// dropped.
std::string WithoutAccel(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out.push_back('&'), ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}
}  // namespace

// ---- TMenuItem --------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Each deleted child removes itself from FItems through the Remove call below, which is what ends
// the loop.
TMenuItem::~TMenuItem() {
  while (!FItems.empty()) delete FItems.back();
  if (FParent) FParent->Remove(this);
}

void TMenuItem::MenuChanged() {
  if (TMenu* m = GetParentMenu()) m->Changed();
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->FParent) root = root->FParent;
  return root->FMenu;
}

void TMenuItem::SetCaption(std::string v) {
  if (v == FCaption) return;
  FCaption = std::move(v);
  MenuChanged();
}

void TMenuItem::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  MenuChanged();
}

void TMenuItem::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  MenuChanged();
}

void TMenuItem::SetChecked(bool v) {
  if (v == FChecked) return;
  FChecked = v;
  MenuChanged();
}

void TMenuItem::SetShortCut(std::string v) {
  if (v == FShortCut) return;
  FShortCut = std::move(v);
  MenuChanged();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  // A root item has no parent but has FMenu set, so it is refused too.
  if (item->FParent || item->FMenu) throw EInvalidOperation("El elemento ya está en un menú");
  // Refuses this item itself and its ancestors; a cycle would make the walk in GetParentMenu
  // endless.
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == item) throw EInvalidOperation("Un elemento no puede contenerse a sí mismo");
  // Out-of-range positions go to the nearest end: -3 inserts first, 99 last.
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  MenuChanged();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
  // Reported from the parent, because the item no longer leads to the menu.
  MenuChanged();
}

// The item's destructor takes it out of the list; a bad index, negative included, throws before
// anything is freed.
void TMenuItem::Delete(int index) { delete FItems.at(index); }

void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Searches direct sub-items only, hidden and disabled ones too, and returns the first match.
TMenuItem* TMenuItem::Find(std::string_view caption) const {
  std::string wanted = WithoutAccel(caption);
  for (TMenuItem* i : FItems)
    if (SameText(WithoutAccel(i->FCaption), wanted)) return i;
  return nullptr;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  if (FAutoCheck) SetChecked(!FChecked);
  if (OnClick) OnClick(this);
}

bool TMenuItem::UserClick() {
  // Stops before the root, whose own flags therefore do not count.
  for (const TMenuItem* p = this; p && p->FParent; p = p->FParent)
    if (!p->FVisible || !p->FEnabled) return false;
  if (IsLine()) return false;
  TMenu* menu = GetParentMenu();
  // Items of other menus, or of none, skip the form check.
  if (auto* main = dynamic_cast<TMainMenu*>(menu)) {
    auto* form = dynamic_cast<TCustomForm*>(main->Owner());
    if (!form || form->Menu() != main || !form->Reachable()) return false;
  }
  return Application->Dispatch([this] { Click(); });
}

// ---- TMenu ------------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) { FItems->FMenu = this; }

TMenu::~TMenu() {
  // Set first: freeing the items reports each removal back here, and the hook must not run for a
  // menu being destroyed.
  FDestroying = true;
  delete FItems;
}

void TMenu::Changed() {
  if (!FDestroying && FChangeHook) FChangeHook();
}

// ---- TPopupMenu -------------------------------------------------------------------------

void TPopupMenu::Popup(int x, int y) {
  // Stored first so that the OnPopup handler can read PopupPoint.
  FPopupPoint = {x, y};
  if (OnPopup) OnPopup(this);
}
