/*
 * Holds the state of a progress bar and a month calendar and reports changes to their peers. The
 * bar stores the position as given and limits it only when it is read for display. The calendar
 * stores whole days, and a user's selection runs through UserAction.
 */
#include "ComCtrls.h"

#include <algorithm>
#include <cmath>

#include "rtl/SysUtils.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds(0, 0, 150, 16);
}

void TProgressBar::SetRange(int min, int max) {
  if (max < min) throw EInvalidOperation("Valor de propiedad fuera de rango en TProgressBar");
  if (min == FMin && max == FMax) return;
  FMin = min;
  FMax = max;
  Changed(TControlProp::Position);
}

void TProgressBar::SetPosition(int v) {
  if (v == FPosition) return;
  FPosition = v;
  Changed(TControlProp::Position);
}

// In a range of 0..100 a stored 130 displays as 100, and as 130 once Max is 200. SetRange refuses
// Max below Min, which std::clamp needs.
int TProgressBar::DisplayPosition() const { return std::clamp(FPosition, FMin, FMax); }

void TProgressBar::SetSmooth(bool v) {
  if (v == FSmooth) return;
  FSmooth = v;
  Changed(TControlProp::Style);
}

void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  if (v == FOrientation) return;
  FOrientation = v;
  Changed(TControlProp::Style);
}

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TWinControl(AOwner), FDate(::Date()) {
  SetColor(clWindow);
  SetBounds(0, 0, 240, 170);
  SetTabStop(true);
}

void TMonthCalendar::SetDate(TDateTime v) {
  // Drops the time of day: 100.75 becomes 100, so another hour of the same day is no change.
  const TDateTime day(std::floor(v.Val));
  if (day.Val == FDate.Val) return;
  FDate = day;
  Changed(TControlProp::Other);
}

bool TMonthCalendar::UserSelectDate(TDateTime d, bool pick) {
  return UserAction([this, d, pick] {
    if (!Focused() && CanFocus()) SetFocus();
    SetDate(d);
    if (pick) Click();
  });
}
