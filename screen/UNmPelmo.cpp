#include "UNmPelmo.h"

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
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

// The report header and the information links come with the company change's own work.
void TFrmNmPelmo::cmbEmpresaChange(TComponent* Sender) { TfrmFormaMaestro::cmbEmpresaChange(Sender); }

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
// Bound now; printing comes with the report.
void TFrmNmPelmo::BitBtnReporte(TComponent*) {}
void TFrmNmPelmo::PrepararPgina1Click(TComponent*) {}

// Called by the data module; their layouts come with the editing states and the slot layout.
void TFrmNmPelmo::CambiarTipo(int16_t) {}
void TFrmNmPelmo::ActivarCentrodeCosto(bool) {}
void TFrmNmPelmo::Asignar() {}
void TFrmNmPelmo::Limpiar() {}
