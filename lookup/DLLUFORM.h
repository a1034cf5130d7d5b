#pragma once
// The lookup dialog that every lookup button of the screen runs: the button's query through
// the provider "DtsPTemporal", narrowed by query by example, searched incrementally or by
// value, and the chosen row's columns copied into the button's Valores and the target record.
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "vcl/Forms.h"

class TLabel;
class TEdit;
class TSpeedButton;
class TBitBtn;
class TPanel;
class TImage;
class TDataSource;
class TDataSet;
class TField;
class TVsCmbCodigo;
class TVardelDBgrid;
class TVNavegador;
class TVSDBQbe;
class TVPField;
class SClientDataSet;
class SDCOMConnection;

class TCaptura : public TForm {
public:
  // Builds the form resource (DLLUFORM.form.cpp), then the three lists.
  explicit TCaptura(TComponent* AOwner);
  ~TCaptura() override;

  TLabel* Label3;
  TVsCmbCodigo* CmbCampos;
  TLabel* Label4;
  TEdit* edtBusqueda;
  TLabel* Label5;
  TEdit* edtValor;
  TSpeedButton* SpeedButton1;
  TVardelDBgrid* DBGrid1;
  TVNavegador* VNavegador1;
  TPanel* Panel2;
  TBitBtn* BitBtnAceptar;
  TBitBtn* BitBtn2;
  TVSDBQbe* VSDBQbe1;
  TBitBtn* BitBtn3;
  TPanel* sistemas;
  TImage* Image1;
  TLabel* LblVersion;
  TDataSource* Datos1;
  SClientDataSet* CdsTmp;

  // Handlers bound by the form resource.
  void FormShow(TComponent* Sender);
  void CdsTmpAfterOpen(TDataSet* DataSet);
  void Datos1DataChange(TComponent* Sender, TField* Field);
  void BitBtnAceptarClick(TComponent* Sender);
  void DBGrid1DblClick(TComponent* Sender);
  void CmbCamposClick(TComponent* Sender);
  void edtBusquedaKeyPress(TComponent* Sender, char32_t& Key);
  void edtBusquedaChange(TComponent* Sender);
  void SpeedButton1Click(TComponent* Sender);

private:
  friend void AbrirCaptura(TVPField* pVPField);
  friend void EjecutarCaptura(SDCOMConnection* Conexion, TDataSet* DataSet, TStringList* SQL, TStringList* Variables,
                              TStringList* Destino, TStringList* Valores, TStringList* Titulos,
                              const std::string& Titulo);
  friend struct TCapturaAccess;

  bool FBoAbrir = false;
  std::unique_ptr<TStringList> FVariables;
  std::unique_ptr<TStringList> FValores;
  std::unique_ptr<TStringList> FDestino;
  TDataSet* FDataSet = nullptr;

  void CrearComponentes();
};

// The one dialog instance, created at load.
extern TCaptura* Captura;
// The button of the current (or last) lookup.
extern TVPField* gVPField;
// The Titulos list of the current lookup: the button's own list, not a copy.
extern TStringList* gSlTitulos;
// The incremental search text before the last key press in it, or before the last value search.
extern std::string gStBusquedaAnt;

// Runs the lookup of the button on the one dialog instance; returns when the values are back.
void AbrirCaptura(TVPField* pVPField);
// Prepares Captura for a request, shows it modally and hands the values taken back in Valores.
void EjecutarCaptura(SDCOMConnection* Conexion, TDataSet* DataSet, TStringList* SQL, TStringList* Variables,
                     TStringList* Destino, TStringList* Valores, TStringList* Titulos, const std::string& Titulo);
