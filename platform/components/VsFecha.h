#pragma once
// TVsFecha: the calendar button beside a date edit. A click opens a calendar at the button
// with the field's day selected (or today); the day picked, or typed and accepted, goes into
// the field, keeping the field's time of day, with the dataset put into edit if needed. Esc
// closes it unchanged. Unbound, the chosen date stays in Fecha().
#include <string>

#include "db/DBCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"

class TEdit;
class TBitBtn;
class TMonthCalendar;

// The date dialog: a pick in CalFecha chooses its day and closes; EdtFecha holds the date as
// text in the short date format, and BtnAceptar refuses a text that is no date (the message
// names it) and keeps the dialog open.
class TFrmFecha : public TForm {
public:
  explicit TFrmFecha(TComponent* AOwner);
  TDateTime Fecha() const { return FFecha; }
  void SetFecha(TDateTime d);
  TMonthCalendar* CalFecha;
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
