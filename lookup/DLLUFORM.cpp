#include "DLLUFORM.h"

TCaptura* Captura = nullptr;

// The dialog's controls and its query-by-example come with the lookups themselves; for now it
// is the one reusable dialog instance that the load creates last.
TCaptura::TCaptura(TComponent* AOwner) : TForm(AOwner) {
  SetName("Captura");
  SetCaption("Captura");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetVisible(false);
}

#include "rtl/SysUtils.h"

// The dialog's run comes with the lookup dialog itself; until then a lookup says so.
void AbrirCaptura(TVPField*) { throw Exception("La ventana de búsqueda aún no está disponible"); }
