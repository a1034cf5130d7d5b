/*
 * Requeries a dataset for a new set of parameter values, replacing whatever it was showing or
 * editing.
 */
#include "Ugnlibre.h"

#include "components/SClientDataSet.h"
#include "db/Fields.h"

TDtmGnLibre* DtmGnLibre = nullptr;

void TDtmGnLibre::ReConsultar(SClientDataSet* DataSet, const std::vector<Variant>& Values) {
  TParams& params = DataSet->Params();
  // Checked before anything is touched, so a wrong count raises with the dataset still open and
  // its edit intact.
  if (static_cast<int>(Values.size()) != params.Count())
    DatabaseError("Se esperaban " + IntToStr(params.Count()) + " valores para los parámetros y se recibieron " +
                      IntToStr(static_cast<int64_t>(Values.size())),
                  DataSet);
  if (DataSet->State() == TDataSetState::dsEdit || DataSet->State() == TDataSetState::dsInsert) DataSet->Cancel();
  DataSet->Close();
  for (int i = 0; i < params.Count(); ++i) params[i].SetValue(Values[i]);
  DataSet->Open();
  DataSet->First();
}
