#pragma once
// Speed buttons and bitmap buttons.
#include "Controls.h"
#include "StdCtrls.h"

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A button drawn on its parent; it never takes the focus, so the control that has it keeps
// it (and keeps what was typed into it) while the button is pressed. Buttons of one parent
// with the same GroupIndex above 0 stay down one at a time.
class TSpeedButton : public TGraphicControl {
public:
  explicit TSpeedButton(TComponent* AOwner);
  using TControl::Caption;
  using TControl::SetCaption;
  bool Flat() const { return FFlat; }
  void SetFlat(bool v);
  TBitmap& Glyph() { return FGlyph; }
  const TBitmap& Glyph() const { return FGlyph; }
  void SetGlyph(const TBitmap& v) { FGlyph.Assign(v); }
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int v);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  // Only buttons of a group can be down; the last one down in a group stays down unless
  // AllowAllUp.
  bool Down() const { return FDown; }
  void SetDown(bool v);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool v);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  void Click() override { TGraphicControl::Click(); }

protected:
  void DoUserClick() override;

private:
  bool FFlat = false;
  TBitmap FGlyph;
  int FNumGlyphs = 1;
  int FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
  bool FTransparent = true;
  void UpdateExclusive();
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// A push button with a glyph. Setting Kind gives the usual caption, modal result and
// Default or Cancel of that kind; bkClose closes the form instead of running OnClick.
class TBitBtn : public TButton {
public:
  explicit TBitBtn(TComponent* AOwner);
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind v);
  TBitmap& Glyph() { return FGlyph; }
  const TBitmap& Glyph() const { return FGlyph; }
  void SetGlyph(const TBitmap& v) { FGlyph.Assign(v); }
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int v) { FNumGlyphs = v; }
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout v);
  int Margin() const { return FMargin; }
  void SetMargin(int v) { FMargin = v; }
  int Spacing() const { return FSpacing; }
  void SetSpacing(int v) { FSpacing = v; }
  void Click() override;

private:
  TBitBtnKind FKind = bkCustom;
  TBitmap FGlyph;
  int FNumGlyphs = 1;
  TButtonLayout FLayout = blGlyphLeft;
  int FMargin = -1;
  int FSpacing = 4;
};
