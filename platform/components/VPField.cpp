/*
 * Keeps the lookup button's links to its dataset and connection, neither of which it owns. The
 * setters register for free notification and Notification clears a pointer when its component is
 * removed, so neither outlives its target.
 */
#include "components/VPField.h"

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"

TVPField::TVPField(TComponent* AOwner) : TSpeedButton(AOwner) {
  SetFlat(true);
  SetNumGlyphs(2);
  SetShowHint(true);
}

void TVPField::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) RemoveFreeNotification(FDataSet);
  FDataSet = ds;
  if (ds) FreeNotification(ds);
}

SDCOMConnection* TVPField::Conexion() const {
  // An explicit connection wins; a missing dataset, or one that is not an SClientDataSet, gives
  // null.
  if (FConexion) return FConexion;
  if (auto* cds = dynamic_cast<SClientDataSet*>(FDataSet)) return cds->RemoteServer();
  return nullptr;
}

void TVPField::SetConexion(SDCOMConnection* c) {
  if (c == FConexion) return;
  if (FConexion) RemoveFreeNotification(FConexion);
  FConexion = c;
  if (c) FreeNotification(c);
}

void TVPField::AsignarSQL() {
  if (AssignSQL) AssignSQL(this);
}

void TVPField::Notification(TComponent* AComponent, TOperation Operation) {
  TSpeedButton::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FDataSet) FDataSet = nullptr;
  if (AComponent == FConexion) FConexion = nullptr;
}
