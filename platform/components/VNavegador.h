#pragma once
// TVNavegador: the record navigator, a row of buttons over a data source. Each button is
// enabled by the dataset's state:
//   first, prior   open and not at the beginning
//   next, last     open and not at the end
//   insert         browsing, and the dataset can be modified
//   edit, delete   browsing a record (not empty), and the dataset can be modified
//   post, cancel   inserting or editing
//   refresh        browsing
// A press runs BeforeAction (raise Abort there to stop it), then the action (delete asks
// "¿Borrar el registro?" first when ConfirmDelete is on), then OnClick: the place where the
// base form sends a posted record to the server.
#include <array>
#include <cstdint>
#include <functional>

#include "db/DB.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
constexpr int kNavigateBtnCount = 10;
using TNavButtonSet = uint16_t;
constexpr TNavButtonSet NavBtn(TNavigateBtn b) { return static_cast<TNavButtonSet>(1u << b); }
constexpr TNavButtonSet kAllNavButtons = (1u << kNavigateBtnCount) - 1;

using TNavClickEvent = std::function<void(TComponent* Sender, TNavigateBtn Button)>;

class TVNavegador : public TCustomPanel {
public:
  explicit TVNavegador(TComponent* AOwner);
  ~TVNavegador() override;

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  TNavButtonSet VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TNavButtonSet v);
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool v) { FConfirmDelete = v; }

  // The button of a kind (owned by the navigator); its Enabled follows the dataset.
  TSpeedButton* Button(TNavigateBtn b) const { return FButtons[b]; }
  bool ButtonEnabled(TNavigateBtn b) const { return FButtons[b]->Enabled(); }
  // Runs the action of a button, as a press does, without the user.
  void BtnClick(TNavigateBtn b);

  TNavClickEvent BeforeAction;
  TNavClickEvent OnClick;

  // ---- playing the user ----
  // Presses a button; false when it is hidden or disabled, or the action failed.
  bool UserClickButton(TNavigateBtn b);

protected:
  void BoundsChanged(bool resized) override;

private:
  class TNavDataLink : public TDataLink {
  public:
    explicit TNavDataLink(TVNavegador* n) : FNav(n) {}

  protected:
    void ActiveChanged() override { FNav->UpdateButtons(); }
    void EditingChanged() override { FNav->UpdateButtons(); }
    void DataSetChanged() override { FNav->UpdateButtons(); }
    void DataSetScrolled(int) override { FNav->UpdateButtons(); }

  private:
    TVNavegador* FNav;
  };

  TNavDataLink FLink;
  std::array<TSpeedButton*, kNavigateBtnCount> FButtons{};
  TNavButtonSet FVisibleButtons = kAllNavButtons;
  bool FFlat = false;
  bool FConfirmDelete = true;
  void UpdateButtons();
  void LayoutButtons();
};
