#pragma once
// TVsFecha: the calendar button beside a date edit. A click offers a date in a modal dialog
// (the field's date, or today); when accepted it puts the dataset into edit if needed and
// writes the date into the field. Unbound, the chosen date stays in Fecha().
#include <string>

#include "db/DBCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"

class TEdit;
class TBitBtn;

// The date dialog: EdtFecha holds the date as text in the short date format; BtnAceptar
// refuses a text that is no date (the message names it) and keeps the dialog open.
class TFrmFecha : public TForm {
public:
  explicit TFrmFecha(TComponent* AOwner);
  TDateTime Fecha() const { return FFecha; }
  void SetFecha(TDateTime d);
  TEdit* EdtFecha;
  TBitBtn* BtnAceptar;
  TBitBtn* BtnCancelar;

private:
  TDateTime FFecha;
  void CloseQueryFecha(bool& canClose);
};

class TVsFecha : public TSpeedButton {
public:
  explicit TVsFecha(TComponent* AOwner);
  ~TVsFecha() override;

  TDataSource* DataSource() const { return FLink.DataSource(); }
  void SetDataSource(TDataSource* ds) { FLink.SetDataSource(ds); }
  const std::string& DatField() const { return FLink.FieldName(); }
  void SetDatField(std::string name) { FLink.SetFieldName(std::move(name)); }
  TField* Field() const { return FLink.Field(); }
  // The last date accepted in the dialog.
  TDateTime Fecha() const { return FFecha; }

  void Click() override;

private:
  TFieldDataLink FLink;
  TDateTime FFecha;
};
