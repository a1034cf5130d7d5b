#include "ComCtrls.h"

#include <algorithm>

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
