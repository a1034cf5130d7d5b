#pragma once
// TVsCmbCodigo: a combo box that keeps a code for each item, in a list parallel to Items.
#include <string>
#include <string_view>

#include "rtl/Classes.h"
#include "vcl/StdCtrls.h"

class TVsCmbCodigo : public TComboBox {
public:
  explicit TVsCmbCodigo(TComponent* AOwner);

  TStringList& Codigos() { return FCodigos; }
  const TStringList& Codigos() const { return FCodigos; }
  void SetCodigos(const TStringList& v) { FCodigos.Assign(v); }
  // The code of the selected item; empty when none is selected or it has no code.
  std::string Codigo() const;
  // Selects the first item whose code is `codigo` (exactly); -1 when there is none.
  void SetCodigo(std::string_view codigo);
  // Adds an item together with its code.
  int AgregarItem(std::string item, std::string codigo);
  void Limpiar();

private:
  TStringList FCodigos;
};
