/*
 * Switches grid columns between an editable and a read-only look: ActivarColumnas walks them from
 * index 0, asks BuscarEnArreglo about each field name and sets colour and lock together.
 */
#include "UtilVardel.h"

#include "components/VardelDBgrid.h"

std::array<Variant, 2> BuscarEnArreglo(const std::string& pStValor, const std::vector<std::string>& pArValores,
                                       const Variant& pVaPosicion) {
  std::array<Variant, 2> Result{Variant(false), pVaPosicion};
  for (size_t i = 0; i < pArValores.size(); ++i)
    if (pArValores[i] == pStValor) {
      Result[0] = true;
      Result[1] = static_cast<int>(i);
      break;
    }
  return Result;
}

void ActivarColumnas(bool pBoActivar, const std::vector<std::string>& pArCampos, TVardelDBgrid* pGrid) {
  int i = 0;
  // A name without a column keeps this count short, so the walk then runs to the last column; an
  // empty list switches nothing.
  size_t liCambiadas = 0;
  // Stops early: the grid's key and slot columns come first, the rest is left unread.
  while (i < pGrid->Columns().Count() && liCambiadas < pArCampos.size()) {
    TColumn* col = pGrid->Columns().Items(i);
    if (BuscarEnArreglo(col->FieldName(), pArCampos)[0].AsBoolean()) {
      col->SetColor(pBoActivar ? clInfoBk : clBtnFace);
      col->SetReadOnly(!pBoActivar);
      ++liCambiadas;
    }
    ++i;
  }
}
