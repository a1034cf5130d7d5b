#pragma once
// TVSDBQbe: the query-by-example button over a client dataset.
//
// The button keeps the dataset's own query text (taken at SetDataset or Inicializar, and again
// whenever someone else replaces the dataset's text) and every query it makes is that text
// extended by one condition, so conditions never pile up. The condition goes at the end of the
// text, or before a final GROUP BY, ORDER BY or LIMIT of the main query.
//
// Criteria. A click shows the criteria dialog: one row per data field of the dataset, with
// the field's display label, an operator and a value; accepting opens the dataset on them.
// Values never become SQL text: each one is a bound parameter (:QBE1, :QBE2, ...) of the
// dataset, and the columns come from the dataset's fields (the select list's own expression
// when the field is a column like "A.COD_EMPL", so joins stay unambiguous). The condition
// begins with " AND " when the query text already has a WHERE of its own (outside literals
// and parentheses), with " WHERE " otherwise. Per type:
//   text     no operator: a value with * or % is a pattern (* and % match any run of
//            characters), any other value matches the texts that begin with it; an operator
//            compares the whole text. With SQLUpperCase both sides are upper-cased.
//   numbers  converted strictly; letters are refused with a message naming the field.
//   dates    read by FormatoFecha when UsarFormatoFecha is on, else by the short date format;
//            they compare by whole days (= is that day, whatever its time).
//   booleans S/N, SI/NO, 1/0, TRUE/FALSE.
// Operators: "" (the type's default, = for all but text), "=", "<>", ">", ">=", "<", "<=".
// Empty values take no part; no criteria at all give every row.
#include <string>
#include <string_view>
#include <vector>

#include "db/DB.h"
#include "vcl/Buttons.h"
#include "vcl/Forms.h"

class SClientDataSet;
class TEdit;
class TComboBox;
class TBitBtn;
class TScrollBox;

struct TQbeCriterio {
  std::string Campo;     // field name of the dataset
  std::string Operador;  // "" or one of the operators above
  std::string Valor;     // as typed
};

struct TQbeParametro {
  std::string Nombre;
  Variant Valor;  // already of the field's type
};

struct TQbeCondicion {
  std::string Texto;  // " WHERE ..." or " AND ...", empty for all rows
  std::vector<TQbeParametro> Parametros;
};

class TVSDBQbe;

// The criteria dialog. For field F the row holds LblF (caption), OpF (operator) and EdtF
// (value). Accepting with a value that does not convert shows the error and keeps it open.
class TFrmQbe : public TForm {
public:
  TFrmQbe(TComponent* AOwner, TVSDBQbe* qbe);
  std::vector<TQbeCriterio> Criterios() const;
  // The condition built when the dialog was accepted.
  const TQbeCondicion& Condicion() const { return FCondicion; }
  TScrollBox* ScbCampos;
  TBitBtn* BtnAceptar;
  TBitBtn* BtnCancelar;
  TBitBtn* BtnLimpiar;
  static const std::vector<std::string>& Operadores();

private:
  struct TFila {
    std::string Campo;
    TComboBox* Op;
    TEdit* Edt;
  };
  TVSDBQbe* FQbe;
  std::vector<TFila> FFilas;
  TQbeCondicion FCondicion;
};

class TVSDBQbe : public TSpeedButton {
public:
  explicit TVSDBQbe(TComponent* AOwner);

  SClientDataSet* Dataset() const { return FDataset; }
  void SetDataset(SClientDataSet* ds);
  // Takes the dataset's present query text as its own; with abrir, opens it on every row.
  void Inicializar(bool abrir);
  // Opens the dataset on its query text extended by the condition text as given
  // (" WHERE 1=0", " AND 1=0": the columns and no rows; "": every row).
  void Vquery(std::string_view condicion);
  // The condition for some criteria, on the fields of the open dataset; EConvertError for a
  // value that does not convert, EDatabaseError for a field the dataset does not have.
  // Runs nothing.
  TQbeCondicion Condicion(const std::vector<TQbeCriterio>& criterios) const;
  // Opens the dataset on its query text with a condition and its parameters. A record being
  // typed is posted first (a refusal raises and re-reads nothing); a query the server refuses
  // raises and leaves the dataset on its earlier text and rows.
  void Consultar(const TQbeCondicion& condicion);
  // The query text every condition extends.
  const std::string& TextoOriginal() const { return FOriginal; }
  // The text the next condition would extend: the dataset's own when someone else replaced it.
  std::string TextoBase() const;
  // Takes texto as the base every condition extends and opens the dataset on it with the
  // criteria applied now (those of the last accepted dialog, none after Vquery or Inicializar).
  void TomarTextoOriginal(std::string_view texto);
  // Whether that text has a WHERE of its own.
  bool TieneWhere() const;
  // What the user entered at the last accepted dialog; the next one starts from it.
  const std::vector<TQbeCriterio>& UltimosCriterios() const { return FUltimos; }

  bool SQLUpperCase() const { return FSQLUpperCase; }
  void SetSQLUpperCase(bool v) { FSQLUpperCase = v; }
  const std::string& FormatoFecha() const { return FFormatoFecha; }
  void SetFormatoFecha(std::string v) { FFormatoFecha = std::move(v); }
  bool UsarFormatoFecha() const { return FUsarFormatoFecha; }
  void SetUsarFormatoFecha(bool v) { FUsarFormatoFecha = v; }
  // Kept for the forms that set them; the button always queries the server anew.
  bool PermiteFiltro() const { return FPermiteFiltro; }
  void SetPermiteFiltro(bool v) { FPermiteFiltro = v; }
  bool Refrescar() const { return FRefrescar; }
  void SetRefrescar(bool v) { FRefrescar = v; }

  // Shows the criteria dialog; accepted, opens the dataset on the criteria; then OnClick.
  void Click() override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  SClientDataSet* FDataset = nullptr;
  std::string FOriginal;
  std::string FApplied;  // the text this button gave the dataset last
  std::vector<TQbeCriterio> FUltimos;
  std::vector<TQbeCriterio> FAplicados;  // the criteria the dataset's text holds now
  bool FSQLUpperCase = false;
  std::string FFormatoFecha;
  bool FUsarFormatoFecha = false;
  bool FPermiteFiltro = true;
  bool FRefrescar = false;
  void TakeOriginal();
  void SyncOriginal();
  void Abrir(const TQbeCondicion& condicion);
};
