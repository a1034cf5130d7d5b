#pragma once
// Main and pop-up menus and their items.
#include <functional>
#include <string>
#include <vector>

#include "Component.h"
#include "Controls.h"

class TMenu;

// An item, with its own sub-items; an item frees its sub-items. Caption "-" is a separator.
class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  // Clicking flips Checked first.
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool v) { FAutoCheck = v; }
  const std::string& Hint() const { return FHint; }
  void SetHint(std::string v) { FHint = std::move(v); }
  // Shown beside the caption, as "Ctrl+P".
  const std::string& ShortCut() const { return FShortCut; }
  void SetShortCut(std::string v);
  bool IsLine() const { return FCaption == "-"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int i) const { return FItems.at(i); }
  // EInvalidOperation when the item already stands in a menu.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out without freeing it.
  void Remove(TMenuItem* item);
  // Frees the item at index.
  void Delete(int index);
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  // The sub-item whose caption, without its accelerator mark, is `caption` (case-insensitive).
  TMenuItem* Find(std::string_view caption) const;
  TMenuItem* Parent() const { return FParent; }
  int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
  // The menu this item belongs to, through its parents.
  TMenu* GetParentMenu() const;

  // Runs OnClick when enabled.
  virtual void Click();
  TNotifyEvent OnClick;

  // A person picks the item: it and every parent item visible and enabled, and the form of
  // a main menu shown.
  bool UserClick();

private:
  friend class TMenu;
  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  bool FAutoCheck = false;
  std::string FHint;
  std::string FShortCut;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on the root item only
  void MenuChanged();
};

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  // The root item; its sub-items are the menu's entries.
  TMenuItem* Items() const { return FItems; }

private:
  friend class TMenuItem;
  friend class TCustomForm;
  TMenuItem* FItems;
  bool FDestroying = false;
  // Set by the form that shows this menu, to tell its peer.
  std::function<void()> FChangeHook;
  void Changed();
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
};

class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
  // Runs OnPopup; the widget set then shows the entries at the point.
  void Popup(int x, int y);
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* c) { FPopupComponent = c; }
  TPoint PopupPoint() const { return FPopupPoint; }
  TNotifyEvent OnPopup;

private:
  TComponent* FPopupComponent = nullptr;
  TPoint FPopupPoint;
};
