#pragma once
// Progress bars and the month calendar.
#include "Controls.h"
#include "rtl/SysUtils.h"

enum TProgressBarOrientation { pbHorizontal, pbVertical };

// Position keeps the value given; the bar shows it within Min..Max (DisplayPosition).
class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TComponent* AOwner);
  int Min() const { return FMin; }
  void SetMin(int v) { SetRange(v, FMax); }
  int Max() const { return FMax; }
  void SetMax(int v) { SetRange(FMin, v); }
  // EInvalidOperation when max is below min.
  void SetRange(int min, int max);
  int Position() const { return FPosition; }
  void SetPosition(int v);
  int DisplayPosition() const;
  int Step() const { return FStep; }
  void SetStep(int v) { FStep = v; }
  void StepIt() { SetPosition(FPosition + FStep); }
  void StepBy(int delta) { SetPosition(FPosition + delta); }
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation v);

private:
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
  bool FSmooth = false;
  TProgressBarOrientation FOrientation = pbHorizontal;
};

// A month calendar: Date is the day it shows selected. The user moves the selection (arrows)
// or picks a day (a click, Enter); a pick runs OnClick.
class TMonthCalendar : public TWinControl {
public:
  explicit TMonthCalendar(TComponent* AOwner);
  TDateTime Date() const { return FDate; }
  // Keeps the day of v.
  void SetDate(TDateTime v);
  bool UserSelectDate(TDateTime d, bool pick);

private:
  TDateTime FDate;
};
