#pragma once
// Panels, radio groups, images and bevels.
#include "Controls.h"
#include "StdCtrls.h"
#include "rtl/Classes.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A panel. Aligned children fill what is left inside its bevels and border width.
class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut v);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  TRect ClientRect() const override;

protected:
  void AdjustClientRect(TRect& r) const override;

private:
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
  void FrameChanged();
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
};

// A group of radio buttons, one per item. Setting ItemIndex to an item, by code or by a pick,
// runs OnClick, as the classic group does; -1 leaves no item checked.
class TCustomRadioGroup : public TCustomGroupBox {
public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  TStringList& Items() { return FItems; }
  const TStringList& Items() const { return FItems; }
  void SetItems(const TStringList& v) { FItems.Assign(v); }
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int v);
  int Columns() const { return FColumns; }
  void SetColumns(int v);

  // A person picks item `index`; nothing happens when the group may not change now.
  bool UserSelect(int index);

protected:
  // Whether a pick may change the group now (data groups ask their dataset).
  virtual bool CanModify() { return true; }
  virtual void DoUserSelect(int index);
  virtual void ItemsChanged();
  bool TakesFocusOnClick() const override { return true; }
  void DoUserClick() override;
  int FClicksDisabled = 0;

private:
  TStringList FItems;
  int FItemIndex = -1;
  int FColumns = 1;
};

class TRadioGroup : public TCustomRadioGroup {
public:
  explicit TRadioGroup(TComponent* AOwner) : TCustomRadioGroup(AOwner) {}
};

class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* AOwner);
  TPicture& Picture() { return FPicture; }
  const TPicture& Picture() const { return FPicture; }
  void SetPicture(const TPicture& p) { FPicture.Assign(p); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  // On, the image control takes the picture's size.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);

protected:
  void AdjustSize() override;

private:
  TPicture FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
  bool FTransparent = false;
  bool FAutoSize = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape v);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle v);

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};
