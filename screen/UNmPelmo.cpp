#include "UNmPelmo.h"

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "components/SDCOMConnection.h"
#include "components/VInfoAyuda.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "db/DataSource.h"
#include "lookup/DLLUFORM.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"

TFrmNmPelmo* FrmNmPelmo = nullptr;
int16_t gSmCodCont = -1;

TFrmNmPelmo::TFrmNmPelmo(TComponent* AOwner) : TfrmFormaMaestro(AOwner) { CrearComponentes(); }

void TFrmNmPelmo::FormCreate(TComponent* Sender) {
  dtsFrm->SetDataSet(DtmNmPelmo->QryNmPelmo);
  DBQbe1->SetDataset(DtmNmPelmo->QryNmPelmo);
  gStNombProg = u"VNmPelmo";
  gByParametro = 3;
  gSmCodCont = -1;
  TfrmFormaMaestro::FormCreate(Sender);
  DtmGnLibre->CodigoUsuario = gStCodiUsua;
  DtmGnLibre->NombrePrograma = Utf16ToUtf8(gStNombProg);
  DtmGnLibre->TituloReporteErrores = "Reporte de Errores";
  DtmGnLibre->TextoAuxiliar = "";
  VNtsCodEmpl->SetUsuarioNotas(gStCodiUsua);
  BxAsignarRptPreview({DtmNmPelmo});
}

// The company header for the report, then where the four related programs are and which
// record fields key each of them.
void TFrmNmPelmo::cmbEmpresaChange(TComponent* Sender) {
  TfrmFormaMaestro::cmbEmpresaChange(Sender);
  DtmNmPelmo->QryGnEmpre->Close();
  DtmNmPelmo->QryGnEmpre->ParamByName("PSM_COD_EMPR")->SetAsSmallInt(Application->Tag());
  DtmNmPelmo->QryGnEmpre->Open();

  TStringList lista;  // freed whatever happens
  Variant programas = VarArrayOf({Variant("\"VBiEmple\",\"VNmContr\",\"VGnTerce\",\"VNmNccon\"")});
  // Goes to the server only: never shown, stored or logged.
  const std::string usuario = gStCodiUsua + " " + gStPassUsua + " " + gStCodiEmpr + gStTipoUsuario;
  Variant tipoUsuario(gStTipoUsuario);
  Variant codigoUsuario(gStCodiUsua);
  Variant respuesta;
  DCOMCnction->CallMethod("BuscarPathProgramaArreglo",
                          {TDispArg::ByRef(programas), TDispArg::ByVal(Variant(usuario)), TDispArg::ByRef(tipoUsuario),
                           TDispArg::ByRef(codigoUsuario), TDispArg::ByRef(respuesta)});
  // The login's own variables take what the server left in them.
  gStTipoUsuario = tipoUsuario.AsString();
  gStCodiUsua = codigoUsuario.AsString();

  if (!respuesta.IsArray() || respuesta.ArrayLength() < 1 || respuesta[0].IsNull() || respuesta[0].IsArray())
    throw EConvertError("La respuesta de BuscarPathProgramaArreglo no trae las rutas de los programas");
  lista.SetCommaText(respuesta[0].AsString());
  std::vector<Variant> rutas;
  for (int i = 0; i < lista.Count(); ++i) rutas.push_back(Variant(lista[i]));

  VInfoAyuda1->AsignarEventosMouseDown({LblCodEmpl, LblNroCont, LblCodTerc, LblCodCont}, VarArrayOf(std::move(rutas)));
  VInfoAyuda1->CrearLlavesInformacion("cod_empl", "COD_EMPL", LblCodEmpl);
  VInfoAyuda1->CrearLlavesInformacion("cod_empl;nro_cont", "COD_EMPL;NRO_CONT", LblNroCont);
  VInfoAyuda1->CrearLlavesInformacion("cod_terc", "COD_EMPL", LblCodTerc);
  VInfoAyuda1->CrearLlavesInformacion("COD_CONT", "COD_CONT", LblCodCont);
}

// The editing states and the grid's columns come with the editing work; the gauge is last.
void TFrmNmPelmo::dtsFrmDataChange(TComponent* Sender, TField* Field) {
  TfrmFormaMaestro::dtsFrmDataChange(Sender, Field);
  DtmNmPelmo->ObtDistProp();
}

// Bound now; the employee or third party switch comes with the editing states.
void TFrmNmPelmo::DBRGTipTercClick(TComponent*) {}
// ---- lookups of the record's keys ----

void TFrmNmPelmo::VPFNmNcconClick(TComponent* Sender) {
  VPFNmNcconAssignSQL(Sender);
  AbrirCaptura(VPFNmNccon);
}

void TFrmNmPelmo::VPFNmNcconAssignSQL(TComponent*) {
  VPFNmNccon->SQL().Clear();
  VPFNmNccon->SQL().Add("SELECT COD_CONT, NOM_CONT");
  VPFNmNccon->SQL().Add("FROM NM_NCCON");
  VPFNmNccon->SQL().Add("WHERE COD_EMPR =" + IntToStr(Application->Tag()));
}

void TFrmNmPelmo::VPFldCOD_EMPLClick(TComponent*) {
  TStringList lSlSQL;  // freed on every path
  TField* codCont = DtmNmPelmo->QryNmPelmo->FieldByName("COD_CONT");
  if (codCont->IsNull() || codCont->AsString().empty()) throw Exception("Debe seleccionar la contabilización");
  SClientDataSet* tipCont = DtmNmPelmo->QryTipCont;
  tipCont->Close();
  tipCont->Params()[0].SetAsInteger(Application->Tag());
  tipCont->Params()[1].SetAsInteger(codCont->AsInteger());
  tipCont->Open();
  if (tipCont->IsEmpty() || tipCont->FieldByName("TIP_CONT")->AsString().empty())
    throw Exception("La contabilización seleccionada no tiene definido un tipo de contabilidad");
  const std::string lsTipCont = tipCont->FieldByName("TIP_CONT")->AsString();
  const std::string lsEmpresa = IntToStr(Application->Tag());
  if (lsTipCont == "C") {
    lSlSQL.Add("SELECT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, B.NRO_CONT, A.COD_INTE");
    lSlSQL.Add("FROM BI_EMPLE A, NM_CONTR B");
    lSlSQL.Add("WHERE A.COD_EMPR = B.COD_EMPR");
    lSlSQL.Add("  AND A.COD_EMPL = B.COD_EMPL");
    lSlSQL.Add("  AND A.COD_EMPR = " + lsEmpresa);
  }
  if (lsTipCont == "P") {
    lSlSQL.Add("SELECT DISTINCT A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, B.NRO_CONT, A.COD_INTE");
    lSlSQL.Add("FROM BI_EMPLE A, NM_PREIN B");
    lSlSQL.Add("WHERE A.COD_EMPR = B.COD_EMPR");
    lSlSQL.Add("  AND A.COD_EMPL = B.COD_EMPL");
    lSlSQL.Add("  AND A.COD_EMPR = " + lsEmpresa);
  }
  VPFldCOD_EMPL->SQL().Clear();
  VPFldCOD_EMPL->SetSQL(lSlSQL);
  AbrirCaptura(VPFldCOD_EMPL);
}

void TFrmNmPelmo::VPFldCOD_TERCClick(TComponent*) {
  VPFldCOD_TERC->SQL().Clear();
  VPFldCOD_TERC->SQL().Add("select cod_terc, nom_terc, ape_terc from gn_terce");
  VPFldCOD_TERC->SQL().Add("where cod_empr = " + IntToStr(Application->Tag()));
  AbrirCaptura(VPFldCOD_TERC);
}
// Bound now; the slot lookups come with the slot layout.
void TFrmNmPelmo::VPF1Click(TComponent*) {}
// Bound now; printing comes with the report.
void TFrmNmPelmo::BitBtnReporte(TComponent*) {}
void TFrmNmPelmo::PrepararPgina1Click(TComponent*) {}

// Called by the data module; their layouts come with the editing states and the slot layout.
void TFrmNmPelmo::CambiarTipo(int16_t) {}
void TFrmNmPelmo::ActivarCentrodeCosto(bool) {}
void TFrmNmPelmo::Asignar() {}
void TFrmNmPelmo::Limpiar() {}
