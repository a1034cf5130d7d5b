#pragma once
// TVPField: the lookup button. It only holds a lookup request; the screen's click handlers
// hand it to the lookup dialog, which reads it and writes the taken values back.
#include <string>

#include "rtl/Classes.h"
#include "vcl/Buttons.h"

class TDataSet;
class SDCOMConnection;

class TVPField : public TSpeedButton {
public:
  explicit TVPField(TComponent* AOwner);

  // The lookup query, one line each; the dialog sends the lines joined by line breaks.
  TStringList& SQL() { return FSQL; }
  const TStringList& SQL() const { return FSQL; }
  void SetSQL(const TStringList& lines) { FSQL.Assign(lines); }
  // Columns of the query to take, and the fields of DataSet that receive them, line by line.
  TStringList& Variables() { return FVariables; }
  const TStringList& Variables() const { return FVariables; }
  void SetVariables(const TStringList& v) { FVariables.Assign(v); }
  TStringList& Destino() { return FDestino; }
  const TStringList& Destino() const { return FDestino; }
  void SetDestino(const TStringList& v) { FDestino.Assign(v); }
  // Written by the dialog: the values taken, one per line of Variables.
  TStringList& Valores() { return FValores; }
  const TStringList& Valores() const { return FValores; }
  void SetValores(const TStringList& v) { FValores.Assign(v); }
  // Column titles of the list, in column order; empty keeps the field names.
  TStringList& Titulos() { return FTitulos; }
  const TStringList& Titulos() const { return FTitulos; }
  void SetTitulos(const TStringList& v) { FTitulos.Assign(v); }
  const std::string& Titulo() const { return FTitulo; }
  void SetTitulo(std::string v) { FTitulo = std::move(v); }

  // The target dataset of the taken values; none: they go into Valores only.
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  const std::string& DataBaseName() const { return FDataBaseName; }
  void SetDataBaseName(std::string v) { FDataBaseName = std::move(v); }
  const std::string& LookUpField() const { return FLookUpField; }
  void SetLookUpField(std::string v) { FLookUpField = std::move(v); }
  const std::string& ValorLookUp() const { return FValorLookUp; }
  void SetValorLookUp(std::string v) { FValorLookUp = std::move(v); }

  // The connection the dialog's dataset uses. No resource sets one, so without an explicit
  // one the button takes the remote server of its target dataset: the same server as the
  // screen's own connection.
  SDCOMConnection* Conexion() const;
  void SetConexion(SDCOMConnection* c);

  // Asks the owner to write the query into SQL; runs AssignSQL when it is set. The button
  // never runs it by itself: the screen's click handlers call their own handler first.
  void AsignarSQL();
  TNotifyEvent AssignSQL;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TStringList FSQL, FVariables, FDestino, FValores, FTitulos;
  std::string FTitulo;
  TDataSet* FDataSet = nullptr;
  std::string FDataBaseName;
  std::string FLookUpField;
  std::string FValorLookUp;
  SDCOMConnection* FConexion = nullptr;
};
