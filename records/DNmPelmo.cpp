#include "records/DNmPelmo.h"

#include <cmath>

#include "base/Ugnlibre.h"
#include "rtl/SysUtils.h"
#include "screen/UNmPelmo.h"
#include "db/DBCtrls.h"
#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

TDtmNmPelmo* DtmNmPelmo = nullptr;

namespace {
// Held in extended precision: a lone 100.001 in double lies above it, 60 + 40.001 below.
constexpr long double kTopeProporcion = 100.001L;
}  // namespace

void TDtmNmPelmo::DataModuleCreate(TComponent*) {
  QryNmPelmo->AfterScroll = [this](TDataSet* DataSet) { QryNmPelmoAfterScroll(DataSet); };
  QryNmPelmo->BeforePost = [this](TDataSet* DataSet) { QryNmPelmoBeforePost(DataSet); };
}

// ---- record events --------------------------------------------------------------------

void TDtmNmPelmo::QryNmPelmoNewRecord(TDataSet*) {
  QryNmPelmo->FieldByName("ACT_USUA")->SetAsString(DtmGnLibre->CodigoUsuario);
  QryNmPelmo->FieldByName("ACT_HORA")->SetAsDateTime(Now());
  QryNmPelmo->FieldByName("ACT_ESTA")->SetAsString("A");
  QryNmPelmo->FieldByName("COD_EMPR")->SetAsInteger(Application->Tag());
  QryNmPelmo->FieldByName("TIP_TERC")->SetAsString("E");
  QryNmPelmo->FieldByName("DIS_FIJA")->SetAsString("N");
}

void TDtmNmPelmo::QryNmPelmoAfterInsert(TDataSet*) {
  if (FrmNmPelmo->ScBFrm->Visible()) FrmNmPelmo->DBECodCont->SetFocus();
}

void TDtmNmPelmo::QryNmPelmoAfterEdit(TDataSet*) {
  QryNmPelmo->FieldByName("ACT_USUA")->SetAsString(DtmGnLibre->CodigoUsuario);
  QryNmPelmo->FieldByName("ACT_HORA")->SetAsDateTime(Now());
  QryNmPelmo->FieldByName("ACT_ESTA")->SetAsString("M");
}

void TDtmNmPelmo::QryNmPelmoBeforePost(TDataSet*) {
  const std::string lsTipTerc = QryNmPelmo->FieldByName("TIP_TERC")->AsString();
  TField* codEmpl = QryNmPelmo->FieldByName("COD_EMPL");
  const double ldCodEmpl = codEmpl->IsNull() ? 0 : codEmpl->AsFloat();
  if (lsTipTerc != "E") {
    QryNmPelmo->FieldByName("NRO_CONT")->SetAsString(" ");
    DtmGnLibre->ReConsultar(QryGnTerce, {Application->Tag(), ldCodEmpl});
    if (QryGnTerce->IsEmpty()) throw Exception("Tercero No Existen en Base de Datos");
  } else if (ldCodEmpl != 0 && TipoContabilizacion() == "C") {
    DtmGnLibre->ReConsultar(QryNmContr,
                            {Application->Tag(), ldCodEmpl, QryNmPelmo->FieldByName("NRO_CONT")->AsString()});
    if (QryNmContr->IsEmpty()) throw Exception("Empleado y Nro. Contrato No Existen en Base de Datos");
  }
  if (QryNmPelmo->State() == TDataSetState::dsInsert)
    QryNmPelmo->FieldByName("RMT_DIST")->SetAsInteger(ObtConsecutivo());
  ValidarDistProp();
}

std::string TDtmNmPelmo::TipoContabilizacion() {
  // The record's own accounting code decides, not whatever row the names read last.
  TField* codCont = QryNmPelmo->FieldByName("COD_CONT");
  if (codCont->IsNull()) return "";
  DtmGnLibre->ReConsultar(QryTipCont, {Application->Tag(), codCont->AsInteger()});
  if (QryTipCont->IsEmpty()) return "";
  return QryTipCont->FieldByName("TIP_CONT")->AsString();
}

void TDtmNmPelmo::QryNmPelmoAfterCancel(TDataSet*) { FrmNmPelmo->Asignar(); }

void TDtmNmPelmo::QryNmPelmoBeforeRefresh(TDataSet*) { FrmNmPelmo->Asignar(); }

void TDtmNmPelmo::QryNmPelmoAfterOpen(TDataSet*) {
  QryNmPelmo->First();
  FrmNmPelmo->Asignar();
}

void TDtmNmPelmo::QryNmPelmoAfterScroll(TDataSet*) {
  if (QryNmPelmo->FieldByName("TIP_TERC")->AsString() == "E") {
    FrmNmPelmo->CambiarTipo(0);
    FrmNmPelmo->ActivarCentrodeCosto(false);
  } else {
    FrmNmPelmo->CambiarTipo(1);
    FrmNmPelmo->ActivarCentrodeCosto(true);
  }
  FrmNmPelmo->Asignar();
}

void TDtmNmPelmo::QryNmPelmoCalcFields(TDataSet*) {
  // Bound placeholder: the calculated names come with their own work.
}

// ---- slot value names -----------------------------------------------------------------

void TDtmNmPelmo::AsignarNombre1() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre2() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre3() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre4() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre5() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre6() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre7() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre8() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre9() {
  // Placeholder: the slot value names come with their own work.
}
void TDtmNmPelmo::AsignarNombre10() {
  // Placeholder: the slot value names come with their own work.
}

// ---- numbering ------------------------------------------------------------------------

int32_t TDtmNmPelmo::ObtConsecutivo() {
  QryRmt->Close();
  QryRmt->Params()[0].SetAsSmallInt(Application->Tag());
  QryRmt->Open();
  if (QryRmt->IsEmpty()) return 1;
  TField* mayor = QryRmt->FieldByName("RMT_DIST");
  if (mayor->IsNull()) return 1;
  return mayor->AsInteger() + 1;
}

// ---- proportion rule and gauge --------------------------------------------------------

void TDtmNmPelmo::ValidarDistProp() {
  // Only an employee's own contract counts; a third party sums over every contract.
  const bool empleado = QryNmPelmo->FieldByName("TIP_TERC")->AsString() == "E";

  QryTemporal->Close();
  QryTemporal->SQL().Clear();
  QryTemporal->SQL().Add("SELECT SUM(POR_DIST) AS POR_DIST FROM NM_NCDIS");
  QryTemporal->SQL().Add("WHERE COD_EMPR = :CODEMPR");
  QryTemporal->SQL().Add("  AND COD_EMPL = :CODEMPL");
  if (empleado) QryTemporal->SQL().Add("  AND NRO_CONT = :NROCONT");
  QryTemporal->SQL().Add("  AND RMT_DIST <> :RMTDIST");
  QryTemporal->SQL().Add("  AND COD_CONT = :CODCONT");

  // The record's own company, unlike every other read of the module.
  QryTemporal->ParamByName("CODEMPR")->SetAsInteger(QryNmPelmo->FieldByName("COD_EMPR")->AsInteger());
  QryTemporal->ParamByName("CODEMPL")->SetAsFloat(QryNmPelmo->FieldByName("COD_EMPL")->AsFloat());
  QryTemporal->ParamByName("RMTDIST")->SetAsInteger(QryNmPelmo->FieldByName("RMT_DIST")->AsInteger());
  QryTemporal->ParamByName("CODCONT")->SetAsInteger(QryNmPelmo->FieldByName("COD_CONT")->AsInteger());
  if (empleado) QryTemporal->ParamByName("NROCONT")->SetAsString(QryNmPelmo->FieldByName("NRO_CONT")->AsString());
  QryTemporal->Open();

  double distribuido = 0;
  if (!QryTemporal->IsEmpty()) {
    TField* suma = QryTemporal->FieldByName("POR_DIST");
    if (!suma->IsNull()) distribuido = suma->AsFloat();
  }
  const long double total =
      static_cast<long double>(QryNmPelmo->FieldByName("POR_DIST")->AsFloat()) + static_cast<long double>(distribuido);

  if (total > kTopeProporcion) throw Exception("El Porcentaje de Proporción Sobrepasa el 100% para este Tercero");
  if (total < 100.0L)
    MessageDlg("Cuidado. El Porcentaje de Proporción es Menor al 100% para este Tercero", TMsgDlgType::mtWarning, mbOK, 0);
}

int16_t TDtmNmPelmo::ValorDistProp() {
  TField* codCont = QryNmPelmo->FieldByName("COD_CONT");
  TField* codEmpl = QryNmPelmo->FieldByName("COD_EMPL");
  TField* nroCont = QryNmPelmo->FieldByName("NRO_CONT");
  // A third party being inserted has no contract number yet: no read.
  if (codCont->IsNull() || codEmpl->IsNull() || nroCont->IsNull()) return 0;
  try {
    QryDistProp->Close();
    QryDistProp->ParamByName("cod_empr")->SetAsSmallInt(Application->Tag());
    QryDistProp->ParamByName("cod_cont")->SetAsSmallInt(codCont->AsInteger());
    QryDistProp->ParamByName("cod_empl")->SetAsFloat(codEmpl->AsFloat());
    QryDistProp->ParamByName("nro_cont")->SetAsString(nroCont->AsString());
    QryDistProp->Open();
    if (QryDistProp->IsEmpty() || QryDistProp->Fields(0)->IsNull()) return 0;
    // Half to the even neighbour, as the classic Round.
    const double redondeado = std::nearbyint(QryDistProp->Fields(0)->AsFloat());
    if (!(std::fabs(redondeado) < 9.2e18)) return 0;  // Round would have failed
    // Kept to 16 bits as the classic assignment does, without a range check.
    return static_cast<int16_t>(static_cast<int64_t>(redondeado));
  } catch (...) {
    // The gauge never reports: a failed read shows 0.
    return 0;
  }
}

void TDtmNmPelmo::ObtDistProp() {
  const int16_t valor = ValorDistProp();
  FrmNmPelmo->LabelDistProp->SetCaption(IntToStr(valor) + "%");
  // The bar keeps its range; the label shows the value itself.
  FrmNmPelmo->pbDistProp->SetPosition(valor);
}

// ---- report variables -----------------------------------------------------------------

// Read at every call, so a report after a change of user or company shows the new values.
void TDtmNmPelmo::frxRptNmPelmoGetValue(const std::string& VarName, Variant& Value) {
  if (VarName == "gStDateFormat") Value = Variant(FormatSettings.ShortDateFormat);
  if (VarName == "gSmCodEmpr") Value = Variant(Application->Tag());
  if (VarName == "gStCodUsua") Value = Variant(DtmGnLibre->CodigoUsuario);
  if (VarName == "gStNomProg") Value = Variant("VNmPelmo");
}

Variant TDtmNmPelmo::frxRptNmPelmoUserFunction(const std::string&, std::vector<Variant>&) { return Variant(); }
