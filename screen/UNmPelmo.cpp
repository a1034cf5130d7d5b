#include "UNmPelmo.h"

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VInfoAyuda.h"
#include "components/VNotas.h"
#include "components/VSDBQbe.h"
#include "db/DataSource.h"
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
// Bound now; the lookups of the record's keys come with the lookup dialog.
void TFrmNmPelmo::VPFNmNcconClick(TComponent*) {}
void TFrmNmPelmo::VPFNmNcconAssignSQL(TComponent*) {}
void TFrmNmPelmo::VPFldCOD_EMPLClick(TComponent*) {}
void TFrmNmPelmo::VPFldCOD_TERCClick(TComponent*) {}
// Bound now; the slot lookups come with the slot layout.
void TFrmNmPelmo::VPF1Click(TComponent*) {}
void OrdenarReporte(TStringList& Lineas) {
  const std::string texto = UpperCase(Lineas.Text());
  const size_t p = texto.find("ORDER BY");
  if (p == std::string::npos)
    Lineas.Add("ORDER BY TIP_TERC, COD_CONT");
  else
    Lineas.SetText(texto.substr(0, p) + " ORDER BY TIP_TERC,COD_CONT");
}

// Print, preview and both menu entries. The ordering goes into the filter's base and the
// filter is applied again on it: the records are re-read in the report's order before it walks
// them, and a later filter still starts from all the company's records.
void TFrmNmPelmo::BitBtnReporte(TComponent*) {
  SClientDataSet* qry = DtmNmPelmo->QryNmPelmo;
  // A record being typed goes first, as a company change does; refused, nothing prints.
  if (qry->Active()) qry->CheckBrowseMode();
  TStringList base;
  base.SetText(DBQbe1->TextoBase());
  OrdenarReporte(base);
  DBQbe1->TomarTextoOriginal(base.Text());
  DtmNmPelmo->frxRptNmPelmo->ShowReport(true);
}

// The paper and margins the report prints on.
void TFrmNmPelmo::PrepararPgina1Click(TComponent*) { DtmNmPelmo->frxRptNmPelmo->PageSetup(); }

// Called by the data module; their layouts come with the editing states and the slot layout.
void TFrmNmPelmo::CambiarTipo(int16_t) {}
void TFrmNmPelmo::ActivarCentrodeCosto(bool) {}
void TFrmNmPelmo::Asignar() {}
void TFrmNmPelmo::Limpiar() {}
