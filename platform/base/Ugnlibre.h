#pragma once
// The general data module of the base package.
#include <string>
#include <vector>

#include "rtl/Variants.h"
#include "vcl/Forms.h"

class SClientDataSet;

class TDtmGnLibre : public TDataModule {
public:
  explicit TDtmGnLibre(TComponent* AOwner) : TDataModule(AOwner) {}

  std::string CodigoUsuario;
  std::string NombrePrograma;
  std::string TextoAuxiliar;
  std::string TituloReporteErrores;

  // Re-opens the dataset on its query for exactly these values, one per parameter in the
  // order declared, and leaves it on the first row. Whatever state it was in is dropped.
  void ReConsultar(SClientDataSet* DataSet, const std::vector<Variant>& Values);
};

extern TDtmGnLibre* DtmGnLibre;
