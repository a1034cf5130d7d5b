/*
 * Keeps the rules of the distribution records: it stamps and validates them, numbers new ones, and
 * fills the calculated names shown beside their codes. Calculating a row reads the names of its
 * accounting code and person, has the form lay out its slot labels, then uses each visible label's
 * caption to choose the query that names the slot's value. Before a post, the person is checked, a
 * new record gets its number, and the shares of the same person and accounting code are summed
 * against 100%. The company comes from Application->Tag(), and the lookup queries are shared, so
 * each holds only the result of its latest read.
 */
#include "records/DNmPelmo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// A kind of slot as its label names it: where its values are named, and how one not found is
// reported. The dependency is named by its own steps.
struct TTipoNombre {
  // Must equal the label's caption exactly, accents included, or the slot gets no name.
  const char* Titulo;
  // A pointer to a member, so the static table can be applied to the module through this. Null
  // marks the dependency, which AsignarDependencia handles.
  SClientDataSet* TDtmNmPelmo::*Consulta;
  const char* Columna;
  TStringField* TDtmNmPelmo::*Nombre;
  // Opening of the error message, completed by the value and kNoExiste: "El Area [12] ... No
  // Existe."
  const char* Cabeza;
};

// Compared in this order.
const TTipoNombre kTiposNombre[] = {
    {"Clase de Nómina", &TDtmNmPelmo::QryTnomi, "nom_tnom", &TDtmNmPelmo::QryNmPelmoDtfNmbClaseNomina,
     "La Clase de Nómina ["},
    {"Grupo de Prototipos", &TDtmNmPelmo::QryNmGprot, "nom_gpro", &TDtmNmPelmo::QryNmPelmoDtfNmbGrupoPro,
     "El Grupo de Prototipos ["},
    {"Centro de Costo", &TDtmNmPelmo::QryGnCcost, "nom_ccos", &TDtmNmPelmo::QryNmPelmoDtfNmbCodCcos,
     "El Centro de Costo ["},
    {"Gasto Contable", &TDtmNmPelmo::QryNmGacon, "nom_gast", &TDtmNmPelmo::QryNmPelmoDtfNmGastoCont,
     "El Gasto Contable ["},
    {"Dependencia", nullptr, nullptr, nullptr, nullptr},
    {"Unidad de Negocio", &TDtmNmPelmo::QryNmUnest, "nom_unes", &TDtmNmPelmo::QryNmPelmoDtfNmbUnidNegoc,
     "La Unidad de Negocio ["},
    {"Sucursal", &TDtmNmPelmo::QryIcArbSu, "ARB_NOMB", &TDtmNmPelmo::QryNmPelmoDtfNmbSucur, "La Sucursal ["},
    {"Area", &TDtmNmPelmo::QryIcArbAr, "ARB_NOMB", &TDtmNmPelmo::QryNmPelmoDtfNmbAreas, "El Area ["},
    {"Proyecto", &TDtmNmPelmo::QryIcArbPr, "ARB_NOMB", &TDtmNmPelmo::QryNmPelmoDtfNmbProye, "El Proyecto ["},
};

const char* const kNoExiste = "] ... No Existe.";

}  // namespace

void TDtmNmPelmo::DataModuleCreate(TComponent*) {
  QryNmPelmo->AfterScroll = [this](TDataSet* DataSet) { QryNmPelmoAfterScroll(DataSet); };
  // An exception thrown by this handler stops the post, which is how the validation rules refuse a
  // record.
  QryNmPelmo->BeforePost = [this](TDataSet* DataSet) { QryNmPelmoBeforePost(DataSet); };
}

// ---- record events --------------------------------------------------------------------

void TDtmNmPelmo::QryNmPelmoNewRecord(TDataSet*) {
  QryNmPelmo->FieldByName("ACT_USUA")->SetAsString(DtmGnLibre->CodigoUsuario);
  QryNmPelmo->FieldByName("ACT_HORA")->SetAsDateTime(Now());
  // New records are marked "A"; QryNmPelmoAfterEdit marks changed ones "M" and renews user and
  // time.
  QryNmPelmo->FieldByName("ACT_ESTA")->SetAsString("A");
  QryNmPelmo->FieldByName("COD_EMPR")->SetAsInteger(Application->Tag());
  // A new record starts as an employee's, so the employee rules apply until the type is changed.
  QryNmPelmo->FieldByName("TIP_TERC")->SetAsString("E");
  QryNmPelmo->FieldByName("DIS_FIJA")->SetAsString("N");
}

void TDtmNmPelmo::QryNmPelmoAfterInsert(TDataSet*) {
  // Focus is moved only when the editing panel shows, because a control that is not visible cannot
  // take it.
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
  // A null code is treated as 0, which skips the contract check for an employee but is still
  // looked up for a third party.
  const double ldCodEmpl = codEmpl->IsNull() ? 0 : codEmpl->AsFloat();
  if (lsTipTerc != "E") {
    // A third party has no contract, so the field gets a single blank in place of whatever it
    // held.
    QryNmPelmo->FieldByName("NRO_CONT")->SetAsString(" ");
    DtmGnLibre->ReConsultar(QryGnTerce, {Application->Tag(), ldCodEmpl});
    if (QryGnTerce->IsEmpty()) throw Exception("Tercero No Existen en Base de Datos");
  } else if (ldCodEmpl != 0 && TipoContabilizacion() == "C") {
    DtmGnLibre->ReConsultar(QryNmContr,
                            {Application->Tag(), ldCodEmpl, QryNmPelmo->FieldByName("NRO_CONT")->AsString()});
    if (QryNmContr->IsEmpty()) throw Exception("Empleado y Nro. Contrato No Existen en Base de Datos");
  }
  // Only an insert takes a number; an edit keeps its own. It has to be set before ValidarDistProp,
  // which uses it to leave this record out of the sum.
  if (QryNmPelmo->State() == TDataSetState::dsInsert)
    QryNmPelmo->FieldByName("RMT_DIST")->SetAsInteger(ObtConsecutivo());
  // Last, so that the warning about a low total does not appear for a record already refused by
  // the checks above.
  ValidarDistProp();
}

std::string TDtmNmPelmo::TipoContabilizacion() {
  // The record's own accounting code decides, not whatever row the names read last.
  TField* codCont = QryNmPelmo->FieldByName("COD_CONT");
  // Without an accounting code there is nothing to look up, so no query is run.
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
  // The form is switched to the row's type before Asignar is called: mode 0 with the cost centre
  // off for an employee, mode 1 with it on for any other type.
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
  const int32_t empresa = Application->Tag();
  TField* codCont = QryNmPelmoCOD_CONT;
  if (!codCont->IsNull()) {
    DtmGnLibre->ReConsultar(QryNmNccon, {empresa, codCont->AsInteger()});
    // A code that is not found leaves the name unset and raises no error, unlike the slot values
    // below.
    if (!QryNmNccon->IsEmpty()) QryNmPelmoDtfNmbContabiliz->SetAsString(QryNmNcconNOM_CONT->AsString());
  }

  TField* codEmpl = QryNmPelmoCOD_EMPL;
  // Each branch writes the same three fields, so none keeps a value from another kind of person.
  // Only employees have an internal code; for the others it is blanked.
  if (codEmpl->IsNull()) {
    QryNmPelmoDtfNmbEmple->SetAsString("");
    QryNmPelmoDtfApeEmpl->SetAsString("");
    QryNmPelmoDtfCodInte->SetAsString("");
  } else if (!EsEmpleado()) {
    DtmGnLibre->ReConsultar(QryGnTerce, {empresa, codEmpl->AsFloat()});
    // The third party's names are longer than the fields: they are cut.
    QryNmPelmoDtfNmbEmple->SetAsString(QryGnTercenom_terc->AsString());
    QryNmPelmoDtfApeEmpl->SetAsString(QryGnTerceape_terc->AsString());
    QryNmPelmoDtfCodInte->SetAsString("");
  } else {
    DtmGnLibre->ReConsultar(QryBiEmple, {empresa, codEmpl->AsFloat()});
    QryNmPelmoDtfNmbEmple->SetAsString(QryBiEmplenom_empl->AsString());
    QryNmPelmoDtfApeEmpl->SetAsString(QryBiEmpleape_empl->AsString());
    QryNmPelmoDtfCodInte->SetAsString(QryBiEmplecod_inte->AsString());
    NombrarDependenciaContrato();
  }

  // Without the screen there are no slot captions to name the values by.
  if (!FrmNmPelmo) return;
  // Comes before the naming calls, which depend on the captions and visibility of the labels.
  FrmNmPelmo->Asignar();
  // Null slots are skipped: there is nothing to name, and a lookup that finds no row would raise
  // "No Existe".
  if (!QryNmPelmoVAL_CAM1->IsNull()) AsignarNombre1();
  if (!QryNmPelmoVAL_CAM2->IsNull()) AsignarNombre2();
  if (!QryNmPelmoVAL_CAM3->IsNull()) AsignarNombre3();
  if (!QryNmPelmoVAL_CAM4->IsNull()) AsignarNombre4();
  if (!QryNmPelmoVAL_CAM5->IsNull()) AsignarNombre5();
  if (!QryNmPelmoVAL_CAM6->IsNull()) AsignarNombre6();
  if (!QryNmPelmoVAL_CAM7->IsNull()) AsignarNombre7();
  if (!QryNmPelmoVAL_CAM8->IsNull()) AsignarNombre8();
  if (!QryNmPelmoVAL_CAM9->IsNull()) AsignarNombre9();
  if (!QryNmPelmoVAL_CA10->IsNull()) AsignarNombre10();
}

// Every row by its own type: the grid and the report compute rows that are not the one on
// screen, and the type radio group writes the record being typed at once.
bool TDtmNmPelmo::EsEmpleado() const { return QryNmPelmoTIP_TERC->AsString() == "E"; }

// Follows the employee's contract to its place in the organisation: the contract row gives tree,
// level id and level number, and these three find the name. The accounting code must also have a
// row in QryExisDepen. If any step finds nothing, the name is left as it was.
void TDtmNmPelmo::NombrarDependenciaContrato() {
  const int32_t empresa = Application->Tag();
  DtmGnLibre->ReConsultar(QryNmContr, {empresa, QryNmPelmoCOD_EMPL->AsFloat(), QryNmPelmoNRO_CONT->AsString()});
  if (QryNmContr->IsEmpty()) return;
  DtmGnLibre->ReConsultar(QryExisDepen, {empresa, QryNmPelmoCOD_CONT->AsInteger()});
  if (QryExisDepen->IsEmpty()) return;
  DtmGnLibre->ReConsultar(QryDepenEmpl, {empresa, QryNmContrcod_arbo->Value(), QryNmContride_arbo->Value(),
                                         QryNmContrrmt_nive->Value()});
  if (!QryDepenEmpl->IsEmpty()) QryNmPelmoDtfNmbDependen->SetAsString(QryDepenEmplnom_nive->AsString());
}

// ---- slot value names -----------------------------------------------------------------

void TDtmNmPelmo::AsignarNombre1() { AsignarNombre(1); }
void TDtmNmPelmo::AsignarNombre2() { AsignarNombre(2); }
void TDtmNmPelmo::AsignarNombre3() { AsignarNombre(3); }
void TDtmNmPelmo::AsignarNombre4() { AsignarNombre(4); }
void TDtmNmPelmo::AsignarNombre5() { AsignarNombre(5); }
void TDtmNmPelmo::AsignarNombre6() { AsignarNombre(6); }
void TDtmNmPelmo::AsignarNombre7() { AsignarNombre(7); }
void TDtmNmPelmo::AsignarNombre8() { AsignarNombre(8); }
void TDtmNmPelmo::AsignarNombre9() { AsignarNombre(9); }
void TDtmNmPelmo::AsignarNombre10() { AsignarNombre(10); }

// Names the value of one slot, numbered 1 to 10; the number is not checked, and both arrays are
// indexed with it minus one. The label's caption picks the row of kTiposNombre, and a caption that
// matches none leaves the slot unnamed without an error.
void TDtmNmPelmo::AsignarNombre(int pInCampo) {
  if (!FrmNmPelmo) return;
  TLabel* const etiquetas[] = {FrmNmPelmo->Label1, FrmNmPelmo->Label2, FrmNmPelmo->Label3, FrmNmPelmo->Label4,
                               FrmNmPelmo->Label5, FrmNmPelmo->Label6, FrmNmPelmo->Label7, FrmNmPelmo->Label8,
                               FrmNmPelmo->Label9, FrmNmPelmo->Label10};
  // Listed by hand in slot order, matching the labels above; the tenth field breaks the naming
  // pattern of the others.
  TStringField* const valores[] = {QryNmPelmoVAL_CAM1, QryNmPelmoVAL_CAM2, QryNmPelmoVAL_CAM3, QryNmPelmoVAL_CAM4,
                                   QryNmPelmoVAL_CAM5, QryNmPelmoVAL_CAM6, QryNmPelmoVAL_CAM7, QryNmPelmoVAL_CAM8,
                                   QryNmPelmoVAL_CAM9, QryNmPelmoVAL_CA10};
  TLabel* etiqueta = etiquetas[pInCampo - 1];
  // A hidden label is no slot of this record's code: its caption is from another layout.
  if (!etiqueta->Visible()) return;
  const std::string& titulo = etiqueta->Caption();
  const std::string valor = valores[pInCampo - 1]->AsString();
  for (const TTipoNombre& tipo : kTiposNombre) {
    if (titulo != tipo.Titulo) continue;
    if (!tipo.Consulta) {
      AsignarDependencia(valor);
      return;
    }
    SClientDataSet* consulta = this->*tipo.Consulta;
    try {
      // The value goes in as text, and its conversion to the parameter's type may fail. That
      // failure is reported like a missing code: "X7" in an Area slot gives "El Area [X7] ... No
      // Existe."
      DtmGnLibre->ReConsultar(consulta, {Application->Tag(), valor});
    } catch (const EConvertError&) {
      // A value that cannot be a code of this kind is one the kind does not hold.
      throw Exception(tipo.Cabeza + valor + kNoExiste);
    }
    if (consulta->IsEmpty()) throw Exception(tipo.Cabeza + valor + kNoExiste);
    (this->*tipo.Nombre)->SetAsString(consulta->FieldByName(tipo.Columna)->AsString());
    // Captions in the table are distinct, so the first match settles the slot.
    return;
  }
}

// For an employee the name comes from the contract and the slot's value is not used; for type "T"
// the value itself is looked up. Other types get no name. A dependency that is not found is left
// unnamed, where the other kinds raise an error.
void TDtmNmPelmo::AsignarDependencia(const std::string& pStValor) {
  if (QryNmPelmoCOD_EMPL->IsNull()) return;
  const std::string tipo = QryNmPelmoTIP_TERC->AsString();
  if (tipo == "E") {
    NombrarDependenciaContrato();
  } else if (tipo == "T") {
    try {
      DtmGnLibre->ReConsultar(QryDependencia, {Application->Tag(), pStValor});
    } catch (const EConvertError&) {
      return;  // no level has such a number
    }
    if (!QryDependencia->IsEmpty()) QryNmPelmoDtfNmbDependen->SetAsString(QryDependencianom_nive->AsString());
  }
}

// ---- numbering ------------------------------------------------------------------------

int32_t TDtmNmPelmo::ObtConsecutivo() {
  // Closed first, so that opening it runs the query again for the current company and does not
  // reuse an earlier result.
  QryRmt->Close();
  QryRmt->Params()[0].SetAsSmallInt(Application->Tag());
  QryRmt->Open();
  if (QryRmt->IsEmpty()) return 1;
  TField* mayor = QryRmt->FieldByName("RMT_DIST");
  // A row holding null also means there is no number yet, so numbering starts at 1; a highest
  // number of 41 gives 42.
  if (mayor->IsNull()) return 1;
  return mayor->AsInteger() + 1;
}

// ---- proportion rule and gauge --------------------------------------------------------

void TDtmNmPelmo::ValidarDistProp() {
  // Only an employee's own contract counts; a third party sums over every contract.
  const bool empleado = QryNmPelmo->FieldByName("TIP_TERC")->AsString() == "E";

  // The statement is rebuilt on each call because the contract condition depends on the type. That
  // condition and its parameter below are guarded by the same flag: a parameter without its
  // condition could not be found by name.
  QryTemporal->Close();
  QryTemporal->SQL().Clear();
  QryTemporal->SQL().Add("SELECT SUM(POR_DIST) AS POR_DIST FROM NM_NCDIS");
  QryTemporal->SQL().Add("WHERE COD_EMPR = :CODEMPR");
  QryTemporal->SQL().Add("  AND COD_EMPL = :CODEMPL");
  if (empleado) QryTemporal->SQL().Add("  AND NRO_CONT = :NROCONT");
  // Leaves out the stored copy of this record, which would otherwise count twice. Changing a share
  // from 40 to 60 with 40 elsewhere gives 100, not 140.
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
    // SUM over no rows returns one row holding null, so an empty result is not enough to detect
    // the first share; both cases count as 0.
    if (!suma->IsNull()) distribuido = suma->AsFloat();
  }
  const long double total =
      static_cast<long double>(QryNmPelmo->FieldByName("POR_DIST")->AsFloat()) + static_cast<long double>(distribuido);

  // The small margin accepts totals such as 100.0005, where rounded shares do not add up to
  // exactly 100; 60 + 40.01 is refused.
  if (total > kTopeProporcion) throw Exception("El Porcentaje de Proporción Sobrepasa el 100% para este Tercero");
  // A low total only warns and the post goes on, so shares can be entered one record at a time: 60
  // + 30 = 90 shows the message and is saved.
  if (total < 100.0L)
    MessageDlg("Cuidado. El Porcentaje de Proporción es Menor al 100% para este Tercero", TMsgDlgType::mtWarning, mbOK, 0);
}

// Gives the share already distributed as a whole percentage, or 0 when the keys are incomplete,
// nothing is found or the read fails. Under the default rounding mode 62.5 gives 62 and 63.5 gives
// 64; a sum of 40000 gives 32767.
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
    // Written as a negated "less than" so that NaN is caught too. The limit lies just under 2^63,
    // keeping the conversion to int64_t within range.
    if (!(std::fabs(redondeado) < 9.2e18)) return 0;  // Round would have failed
    // Kept to 16 bits: a sum beyond them shows the nearest end, never a wrapped value.
    return static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(redondeado), INT16_MIN, INT16_MAX));
  } catch (...) {
    // The gauge never reports: a failed read shows 0.
    return 0;
  }
}

// Reads the value once, so label and bar come from the same result. The form must exist, as it is
// used here without a check.
void TDtmNmPelmo::ObtDistProp() {
  const int16_t valor = ValorDistProp();
  FrmNmPelmo->LabelDistProp->SetCaption(IntToStr(valor) + "%");
  // The bar keeps its range; the label shows the value itself.
  FrmNmPelmo->pbDistProp->SetPosition(valor);
}

// ---- report variables -----------------------------------------------------------------

// Read at every call, so a report after a change of user or company shows the new values.
void TDtmNmPelmo::frxRptNmPelmoGetValue(const std::string& VarName, Variant& Value) {
  // The names are compared exactly, and an unknown one leaves Value as the caller passed it.
  if (VarName == "gStDateFormat") Value = Variant(FormatSettings.ShortDateFormat);
  if (VarName == "gSmCodEmpr") Value = Variant(Application->Tag());
  if (VarName == "gStCodUsua") Value = Variant(DtmGnLibre->CodigoUsuario);
  if (VarName == "gStNomProg") Value = Variant("VNmPelmo");
}

// Answers every function name with an empty Variant and leaves the arguments alone.
Variant TDtmNmPelmo::frxRptNmPelmoUserFunction(const std::string&, std::vector<Variant>&) { return Variant(); }
