#pragma once
// The data module of the historical accounting distribution: the record dataset NM_PELMO and
// the read-only datasets behind the record rules and the screen.
#include <cstdint>
#include <string>

#include <string>
#include <vector>

#include "components/SClientDataSet.h"
#include "db/Fields.h"
#include "report/PDFExport.h"
#include "report/Report.h"
#include "vcl/Forms.h"

class TDtmNmPelmo : public TDataModule {
public:
  // Builds the component tree (DNmPelmo.form.cpp); OnCreate runs in AfterConstruction.
  explicit TDtmNmPelmo(TComponent* AOwner);

  // Slot the screen's slot layout is working on.
  int16_t gSmItem = 0;

  // ---- the record dataset -------------------------------------------------------------
  SClientDataSet* QryNmPelmo = nullptr;
  TStringField* QryNmPelmoACT_USUA = nullptr;
  TDateTimeField* QryNmPelmoACT_HORA = nullptr;
  TStringField* QryNmPelmoACT_ESTA = nullptr;
  TSmallintField* QryNmPelmoCOD_EMPR = nullptr;
  TIntegerField* QryNmPelmoRMT_DIST = nullptr;
  TSmallintField* QryNmPelmoCOD_CONT = nullptr;
  TFloatField* QryNmPelmoCOD_EMPL = nullptr;
  TStringField* QryNmPelmoNRO_CONT = nullptr;
  TStringField* QryNmPelmoTIP_TERC = nullptr;
  TFloatField* QryNmPelmoPOR_DIST = nullptr;
  TDateTimeField* QryNmPelmoFEC_HIST = nullptr;
  TStringField* QryNmPelmoVAL_CAM1 = nullptr;
  TStringField* QryNmPelmoVAL_CAM2 = nullptr;
  TStringField* QryNmPelmoVAL_CAM3 = nullptr;
  TStringField* QryNmPelmoVAL_CAM4 = nullptr;
  TStringField* QryNmPelmoVAL_CAM5 = nullptr;
  TStringField* QryNmPelmoVAL_CAM6 = nullptr;
  TStringField* QryNmPelmoVAL_CAM7 = nullptr;
  TStringField* QryNmPelmoVAL_CAM8 = nullptr;
  TStringField* QryNmPelmoVAL_CAM9 = nullptr;
  TStringField* QryNmPelmoVAL_CA10 = nullptr;
  TSmallintField* QryNmPelmoCOD_ARBO = nullptr;
  TStringField* QryNmPelmoDIS_FIJA = nullptr;
  TDateTimeField* QryNmPelmoFEC_INIC = nullptr;
  TDateTimeField* QryNmPelmoFEC_FINA = nullptr;
  TStringField* QryNmPelmoDtfNmbEmpresa = nullptr;
  TStringField* QryNmPelmoDtfNmbContabiliz = nullptr;
  TStringField* QryNmPelmoDtfNmbEmple = nullptr;
  TStringField* QryNmPelmoDtfApeEmpl = nullptr;
  TStringField* QryNmPelmoDtfCodInte = nullptr;
  TStringField* QryNmPelmoDtfNmbClaseNomina = nullptr;
  TStringField* QryNmPelmoDtfNmbGrupoPro = nullptr;
  TStringField* QryNmPelmoDtfNmbCodCcos = nullptr;
  TStringField* QryNmPelmoDtfNmGastoCont = nullptr;
  TStringField* QryNmPelmoDtfNmbDependen = nullptr;
  TStringField* QryNmPelmoDtfNmbUnidNegoc = nullptr;
  TStringField* QryNmPelmoDtfNmbSucur = nullptr;
  TStringField* QryNmPelmoDtfNmbAreas = nullptr;
  TStringField* QryNmPelmoDtfNmbProye = nullptr;

  // ---- names and existence of the accounting code, person and contract ---------------
  SClientDataSet* QryNmNccon = nullptr;
  TStringField* QryNmNcconNOM_CONT = nullptr;
  TStringField* QryNmNcconTIP_CONT = nullptr;
  SClientDataSet* QryBiEmple = nullptr;
  TStringField* QryBiEmplenom_empl = nullptr;
  TStringField* QryBiEmpleape_empl = nullptr;
  TStringField* QryBiEmplecod_inte = nullptr;
  SClientDataSet* QryGnTerce = nullptr;
  TFloatField* QryGnTercecod_terc = nullptr;
  TStringField* QryGnTercenom_terc = nullptr;
  TStringField* QryGnTerceape_terc = nullptr;
  SClientDataSet* QryNmContr = nullptr;
  TFloatField* QryNmContrcod_empl = nullptr;
  TStringField* QryNmContrnro_cont = nullptr;
  TSmallintField* QryNmContrcod_arbo = nullptr;
  TIntegerField* QryNmContrrmt_nive = nullptr;
  TStringField* QryNmContride_arbo = nullptr;
  TSmallintField* QryNmContrcod_tnom = nullptr;
  TSmallintField* QryNmContrcod_gpro = nullptr;
  TSmallintField* QryNmContrcod_ccos = nullptr;
  SClientDataSet* QryExisDepen = nullptr;
  SClientDataSet* QryDepenEmpl = nullptr;
  TStringField* QryDepenEmplnom_nive = nullptr;

  // ---- names of slot values, one dataset per kind ------------------------------------
  SClientDataSet* QryTnomi = nullptr;
  TStringField* QryTnominom_tnom = nullptr;
  SClientDataSet* QryNmGprot = nullptr;
  TStringField* QryNmGprotnom_gpro = nullptr;
  SClientDataSet* QryGnCcost = nullptr;
  TStringField* QryGnCcostnom_ccos = nullptr;
  SClientDataSet* QryNmGacon = nullptr;
  TStringField* QryNmGaconnom_gast = nullptr;
  SClientDataSet* QryDependencia = nullptr;
  TSmallintField* QryDependenciacod_arbo = nullptr;
  TStringField* QryDependencianom_nive = nullptr;
  SClientDataSet* QryNmUnest = nullptr;
  TStringField* QryNmUnestnom_unes = nullptr;
  SClientDataSet* QryIcArbSu = nullptr;
  TStringField* QryIcArbSuARB_NOMB = nullptr;
  SClientDataSet* QryIcArbAr = nullptr;
  TStringField* QryIcArbArARB_NOMB = nullptr;
  SClientDataSet* QryIcArbPr = nullptr;
  TStringField* QryIcArbPrARB_NOMB = nullptr;

  // ---- slot layout, numbering, proportions ---------------------------------------------
  SClientDataSet* QryNmNccdi = nullptr;
  TStringField* QryNmNccdiCOD_CAMP = nullptr;
  SClientDataSet* QryRmt = nullptr;
  SClientDataSet* QryDistProp = nullptr;
  TFloatField* QryDistPropPOR_DIST = nullptr;
  SClientDataSet* QryTemporal = nullptr;

  // ---- read by the screen --------------------------------------------------------------
  SClientDataSet* QryNmParic = nullptr;
  TSmallintField* QryNmParicCOD_EMPR = nullptr;
  TStringField* QryNmParicDIS_CCOS = nullptr;
  TStringField* QryNmParicVDS_PRNO = nullptr;
  SClientDataSet* QryTipCont = nullptr;
  TStringField* QryTipContTIP_CONT = nullptr;
  SClientDataSet* QryGnEmpre = nullptr;
  TSmallintField* QryGnEmpreCOD_EMPR = nullptr;
  TStringField* QryGnEmpreINI_EMPR = nullptr;
  TStringField* QryGnEmpreNOM_EMPR = nullptr;
  TBlobField* QryGnEmpreBMP_REPO = nullptr;
  TFloatField* QryGnEmpreNIT_EMPR = nullptr;
  TSmallintField* QryGnEmprePAI_EMPR = nullptr;

  // ---- the report -----------------------------------------------------------------------
  TfrxReport* frxRptNmPelmo = nullptr;
  TfrxDBDataset* frxDBGnEmpre = nullptr;
  TfrxDBDataset* frxDBNmPelmo = nullptr;
  TfrxDBDataset* frxDBNmNccdi = nullptr;
  TfrxPDFExport* frxPDFExport1 = nullptr;

  // The values of the report's variables.
  void frxRptNmPelmoGetValue(const std::string& VarName, Variant& Value);
  // The report registers no functions: nothing to answer.
  Variant frxRptNmPelmoUserFunction(const std::string& MethodName, std::vector<Variant>& Params);

  // ---- handlers ------------------------------------------------------------------------
  void DataModuleCreate(TComponent* Sender);
  void QryNmPelmoNewRecord(TDataSet* DataSet);
  void QryNmPelmoAfterInsert(TDataSet* DataSet);
  void QryNmPelmoAfterEdit(TDataSet* DataSet);
  void QryNmPelmoBeforePost(TDataSet* DataSet);
  void QryNmPelmoAfterCancel(TDataSet* DataSet);
  void QryNmPelmoBeforeRefresh(TDataSet* DataSet);
  void QryNmPelmoAfterOpen(TDataSet* DataSet);
  void QryNmPelmoAfterScroll(TDataSet* DataSet);
  void QryNmPelmoCalcFields(TDataSet* DataSet);

  // The proportion gauge of the screen, on every data change.
  void ObtDistProp();

  // Names the value of dimension slot n by the caption of the screen's Label<n>.
  void AsignarNombre1();
  void AsignarNombre2();
  void AsignarNombre3();
  void AsignarNombre4();
  void AsignarNombre5();
  void AsignarNombre6();
  void AsignarNombre7();
  void AsignarNombre8();
  void AsignarNombre9();
  void AsignarNombre10();

private:
  friend struct TDtmNmPelmoAccess;  // the module's tests reach the private operations

  void CreateComponents();
  // The report's definition, as the resource holds it (DNmPelmo.form.cpp).
  void CreateReportComponents();

  // The one rule behind AsignarNombre1 ... AsignarNombre10.
  void AsignarNombre(int pInCampo);
  // The name of a dependency slot's value, by the record's type; never raises.
  void AsignarDependencia(const std::string& pStValor);
  // The employee's contract dependency into DtfNmbDependen, when its code has such a slot.
  void NombrarDependenciaContrato();
  // Whether the record being computed is an employee's ("E"); any other type is a third party.
  bool EsEmpleado() const;

  // TIP_CONT of the record's own accounting code; blank without one.
  std::string TipoContabilizacion();
  // The next RMT_DIST of the login company, for a record being inserted.
  int32_t ObtConsecutivo();
  // The 100 % rule on the current record: raises above the bound, warns under 100.
  void ValidarDistProp();
  // What NM_NCDIS already holds for the record's person, contract and accounting code,
  // rounded; 0 when a key field is null or the read fails.
  int16_t ValorDistProp();
};

extern TDtmNmPelmo* DtmNmPelmo;
