#pragma once
// The lookup dialog that every lookup button of the screen runs.
#include "vcl/Forms.h"

class TCaptura : public TForm {
public:
  explicit TCaptura(TComponent* AOwner);
};

extern TCaptura* Captura;

class TVPField;
// Runs the lookup of the button on the one dialog instance; returns when the values are back.
void AbrirCaptura(TVPField* pVPField);
