#pragma once
// TFrmNmPelmo: the maintenance screen of the historical accounting distribution.
#include <cstdint>
#include <optional>
#include <string>

#include "base/FormaMaestro.h"
#include "rtl/Classes.h"

class TDBEdit;
class TDBRadioGroup;
class TDBCheckBox;
class TProgressBar;
class TVPField;
class TVsFecha;
class TVInfoAyuda;

class TFrmNmPelmo : public TfrmFormaMaestro {
public:
  explicit TFrmNmPelmo(TComponent* AOwner);

  // ---- record view: the record's own fields ----
  TPanel* Panel1 = nullptr;
  TDBRadioGroup* DBRGTipTerc = nullptr;
  TLabel* LblCodCont = nullptr;
  TDBEdit* DBECodCont = nullptr;
  TDBEdit* DBEDtfNmbContabiliz = nullptr;
  TVPField* VPFNmNccon = nullptr;
  TLabel* Label12 = nullptr;
  TDBEdit* DBEdit11 = nullptr;
  TVsFecha* VsFecha1 = nullptr;
  TLabel* LblNroCont = nullptr;
  TDBEdit* DBENroCont = nullptr;
  TVNotas* VNtsCodEmpl = nullptr;
  TLabel* LblCodEmpl = nullptr;
  TLabel* LblCodTerc = nullptr;
  TDBEdit* DBECodEmpl = nullptr;
  TLabel* LblNomEmpl = nullptr;
  TDBEdit* DBEdtDtfNmbEmple = nullptr;
  TLabel* LblApeEmpl = nullptr;
  TDBEdit* DBEdtDtfApeEmpl = nullptr;
  TLabel* LblCodInte = nullptr;
  TDBEdit* DBEdtDtfCodInte = nullptr;
  TVPField* VPFldCOD_TERC = nullptr;
  TVPField* VPFldCOD_EMPL = nullptr;
  TLabel* LblPorDist = nullptr;
  TDBEdit* DBEPorDist = nullptr;
  TLabel* LblFecInic = nullptr;
  TDBEdit* DBEFecInic = nullptr;
  TVsFecha* VsFecha2 = nullptr;
  TLabel* LblFecFina = nullptr;
  TDBEdit* DBEFecFina = nullptr;
  TVsFecha* VsFecha3 = nullptr;
  TDBCheckBox* dbchkCBChkDisFija = nullptr;
  TLabel* Label11 = nullptr;
  TLabel* LabelDistProp = nullptr;
  TProgressBar* pbDistProp = nullptr;

  // ---- record view: the ten dimension slots ----
  TPanel* pnlGrupos = nullptr;
  TLabel* Label1 = nullptr;
  TDBEdit* DBEdit1 = nullptr;
  TDBEdit* DBE1 = nullptr;
  TVPField* VPF1 = nullptr;
  TDBRadioGroup* DBRGrp1 = nullptr;
  TLabel* Label2 = nullptr;
  TDBEdit* DBEdit2 = nullptr;
  TDBEdit* DBE2 = nullptr;
  TVPField* VPF2 = nullptr;
  TDBRadioGroup* DBRGrp2 = nullptr;
  TLabel* Label3 = nullptr;
  TDBEdit* DBEdit3 = nullptr;
  TDBEdit* DBE3 = nullptr;
  TVPField* VPF3 = nullptr;
  TDBRadioGroup* DBRGrp3 = nullptr;
  TLabel* Label4 = nullptr;
  TDBEdit* DBEdit4 = nullptr;
  TDBEdit* DBE4 = nullptr;
  TVPField* VPF4 = nullptr;
  TDBRadioGroup* DBRGrp4 = nullptr;
  TLabel* Label5 = nullptr;
  TDBEdit* DBEdit5 = nullptr;
  TDBEdit* DBE5 = nullptr;
  TVPField* VPF5 = nullptr;
  TDBRadioGroup* DBRGrp5 = nullptr;
  TLabel* Label6 = nullptr;
  TDBEdit* DBEdit6 = nullptr;
  TDBEdit* DBE6 = nullptr;
  TVPField* VPF6 = nullptr;
  TDBRadioGroup* DBRGrp6 = nullptr;
  TLabel* Label7 = nullptr;
  TDBEdit* DBEdit7 = nullptr;
  TDBEdit* DBE7 = nullptr;
  TVPField* VPF7 = nullptr;
  TDBRadioGroup* DBRGrp7 = nullptr;
  TLabel* Label8 = nullptr;
  TDBEdit* DBEdit8 = nullptr;
  TDBEdit* DBE8 = nullptr;
  TVPField* VPF8 = nullptr;
  TDBRadioGroup* DBRGrp8 = nullptr;
  TLabel* Label9 = nullptr;
  TDBEdit* DBEdit9 = nullptr;
  TDBEdit* DBE9 = nullptr;
  TVPField* VPF9 = nullptr;
  TDBRadioGroup* DBRGrp9 = nullptr;
  TLabel* Label10 = nullptr;
  TDBEdit* DBEdit10 = nullptr;
  TDBEdit* DBE10 = nullptr;
  TVPField* VPF10 = nullptr;
  TDBRadioGroup* DBRGrp10 = nullptr;

  // ---- other components ----
  SClientDataSet* qryError = nullptr;
  SClientDataSet* QryGnUempr = nullptr;
  TVInfoAyuda* VInfoAyuda1 = nullptr;

  // ---- handlers of the event map ----
  void FormCreate(TComponent* Sender) override;
  void cmbEmpresaChange(TComponent* Sender) override;
  void dtsFrmDataChange(TComponent* Sender, TField* Field) override;
  void DBRGTipTercClick(TComponent* Sender);
  void VPFNmNcconClick(TComponent* Sender);
  void VPFNmNcconAssignSQL(TComponent* Sender);
  void VPFldCOD_EMPLClick(TComponent* Sender);
  void VPFldCOD_TERCClick(TComponent* Sender);
  void VPF1Click(TComponent* Sender);
  void BitBtnReporte(TComponent* Sender);
  void PrepararPgina1Click(TComponent* Sender);

  // ---- used by the data module ----
  void CambiarTipo(int16_t pSmtipo);
  void ActivarCentrodeCosto(bool pBoActivar);
  void Asignar();
  void Limpiar();

private:
  void CrearComponentes();
  // The slot control prefix+n, found by name on the form.
  template <class T>
  T* ControlCampo(const char* prefijo, int n) const;
};

extern TFrmNmPelmo* FrmNmPelmo;
// The report's ordering written into query lines: by person type, then accounting code.
void OrdenarReporte(TStringList& Lineas);
// The accounting code whose slots are laid out; -1 when none is.
extern int16_t gSmCodCont;
// The company the slots were laid out for: their kinds and lookup queries belong to it. None
// until a layout is complete, so that a failed one is done again.
extern std::optional<int32_t> gOpEmpCodCont;
