/*
 * Ties each combo row to a code by sharing one index across two lists, so items and codes must be
 * added and cleared together.
 */
#include "components/VsCmbCodigo.h"

TVsCmbCodigo::TVsCmbCodigo(TComponent* AOwner) : TComboBox(AOwner) {
  SetStyle(csDropDownList);
}

std::string TVsCmbCodigo::Codigo() const {
  const int i = ItemIndex();
  if (i < 0 || i >= Items().Count() || i >= FCodigos.Count()) return {};
  return FCodigos[i];
}

void TVsCmbCodigo::SetCodigo(std::string_view codigo) {
  // Stops at the shorter list, so a code without an item never matches.
  for (int i = 0; i < FCodigos.Count() && i < Items().Count(); ++i)
    if (FCodigos[i] == codigo) {
      SetItemIndex(i);
      return;
    }
  SetItemIndex(-1);
}

int TVsCmbCodigo::AgregarItem(std::string item, std::string codigo) {
  FCodigos.Add(std::move(codigo));
  return Items().Add(std::move(item));
}

void TVsCmbCodigo::Limpiar() {
  FCodigos.Clear();
  Items().Clear();
}
