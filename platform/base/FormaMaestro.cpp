/*
 * Drives the master form once its components exist: it logs in to the server, fills the company
 * selector and reopens the record dataset when the company changes. Start-up and the user's choice
 * both end in cmbEmpresaChange, which stores the company in Application's tag and gStCodiEmpr
 * before AbrirRegistros builds the query from that tag. The connection must be open before the
 * company list is read, and the list before the login's company can be located in it.
 * FSeleccionando is raised while code changes the selector, so those changes do not count as the
 * user's.
 */
#include "FormaMaestro.h"

#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DataSource.h"
#include "db/Fields.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

TfrmFormaMaestro::TfrmFormaMaestro(TComponent* AOwner) : TForm(AOwner) { CrearComponentes(); }

// The start-up: the login reaches the server, the user's companies are listed, and the login's
// company is selected and reported as a company change, which opens its records.
void TfrmFormaMaestro::FormCreate(TComponent*) {
  ConectarServidor();
  AbrirEmpresas();
  int32_t empresa = 0;
  if (!TryStrToInt(Trim(gStParEmp), empresa))
    throw Exception("La empresa '" + gStParEmp + "' no es un código de empresa válido");
  // A valid number is not enough: the company must be among the rows just listed, or start-up
  // stops here.
  if (!CdsGnEmpre->Locate("COD_EMPR", empresa))
    throw Exception("El usuario " + gStCodiUsua + " no tiene acceso a la empresa " + IntToStr(empresa));
  FSeleccionando = true;
  cmbEmpresa->SetCodigo(IntToStr(empresa));
  FSeleccionando = false;
  // Called directly because the selector's own event is muted above. The call is virtual, so a
  // derived screen's override runs.
  cmbEmpresaChange(cmbEmpresa);
}

void TfrmFormaMaestro::ConectarServidor() {
  // A GUID or server name already set on the connection wins; the globals only fill an empty one.
  if (DCOMCnction->ServerGUID().empty()) DCOMCnction->SetServerGUID(gStServerGUID);
  if (DCOMCnction->ServerName().empty()) DCOMCnction->SetServerName(gStServerName);
  DCOMCnction->SetLogin({gStProtocolo, gStAliasCnx, gStParSrv, gStParUsu, gStParPas});
  DCOMCnction->Open();
  TAppServer& server = DCOMCnction->AppServer();
  // Asked only after Open. The code the server returns, not gStParUsu, is the one FormCreate names
  // in its access message.
  gStCodiUsua = server.UserCode();
  gStPassUsua = gStParPas;
  gStTipoUsuario = server.UserType();
}

void TfrmFormaMaestro::AbrirEmpresas() {
  CdsGnEmpre->Close();
  CdsGnEmpre->Open();
  cmbEmpresa->Limpiar();
  FSeleccionando = true;
  for (CdsGnEmpre->First(); !CdsGnEmpre->Eof(); CdsGnEmpre->Next())
    cmbEmpresa->AgregarItem(CdsGnEmpre->FieldByName("NOM_EMPR")->AsString(),
                            CdsGnEmpre->FieldByName("COD_EMPR")->AsString());
  FSeleccionando = false;
}

void TfrmFormaMaestro::cmbEmpresaChange(TComponent*) {
  int32_t empresa = 0;
  // An empty or non-numeric code leaves the current company and its records as they are.
  if (!TryStrToInt(cmbEmpresa->Codigo(), empresa)) return;
  // A record being typed is posted first; when that is refused, the company stays.
  if (TDataSet* ds = dtsFrm->DataSet(); ds && ds->Active()) {
    try {
      ds->CheckBrowseMode();
    } catch (...) {
      FSeleccionando = true;
      // The tag changes only after the check succeeds, so it still holds the previous company:
      // with 3 open and 5 refused, the selector returns to 3.
      cmbEmpresa->SetCodigo(IntToStr(Application->Tag()));
      FSeleccionando = false;
      throw;
    }
  }
  Application->SetTag(empresa);
  gStCodiEmpr = IntToStr(empresa);
  AbrirRegistros();
}

// The records of the current company, through the filter so that later criteria keep it.
void TfrmFormaMaestro::AbrirRegistros() {
  auto* registros = dynamic_cast<SClientDataSet*>(dtsFrm->DataSet());
  if (!registros) return;
  registros->SetApplyOnPost(true);
  // The text is taken once, before a company is added, and each later change starts from it again.
  // Going from company 3 to 5 therefore leaves one condition, COD_EMPR = 5, and not both.
  if (!FTextoRegistrosTomado) {
    FTextoRegistros = registros->SQL();
    FTextoRegistrosTomado = true;
  }
  registros->Close();
  registros->SQL().Assign(FTextoRegistros);
  DBQbe1->Inicializar(false);
  // Decides how the condition is joined: company 3 adds "AND COD_EMPR = 3" after an existing
  // WHERE, and "WHERE COD_EMPR = 3" otherwise.
  const bool where = DBQbe1->TieneWhere();
  // The company is part of the dataset's own text, so the filter's criteria extend it.
  registros->SQL().Add(std::string(where ? "  AND" : " WHERE") + " COD_EMPR = " + IntToStr(Application->Tag()));
  DBQbe1->Inicializar(true);
}

void TfrmFormaMaestro::dtsFrmDataChange(TComponent*, TField*) { MostrarAuditoria(); }

void TfrmFormaMaestro::MostrarAuditoria() {
  TDataSet* ds = dtsFrm->DataSet();
  // A closed dataset, or one without the audit field, gives an empty text, so only the label's
  // prefix shows.
  auto texto = [ds](const char* campo) -> std::string {
    TField* f = ds && ds->Active() ? ds->FindField(campo) : nullptr;
    return f ? f->DisplayText() : std::string();
  };
  LblAudUsuario->SetCaption("Usuario: " + texto("ACT_USUA"));
  LblAudFecha->SetCaption("Fecha: " + texto("ACT_HORA"));
  LblAudOperacion->SetCaption("Operación: " + texto("ACT_ESTA"));
  if (ds && ds->Active())
    PnlStatus->SetCaption("  Registro " + IntToStr(ds->RecNo()) + " de " + IntToStr(ds->RecordCount()));
  else
    PnlStatus->SetCaption("");
}

void TfrmFormaMaestro::BxAsignarRptPreview(const std::vector<TComponent*>& Componentes) {
  FComponentesReporte = Componentes;
}

void TfrmFormaMaestro::CambiarAltura(int32_t Alto) { SetClientHeight(Alto); }

void TfrmFormaMaestro::CambiarTamano(int32_t Ancho, int32_t Alto) {
  SetClientWidth(Ancho);
  SetClientHeight(Alto);
}

bool TfrmFormaMaestro::VistaRegistro() const { return ScBFrm->Visible(); }

void TfrmFormaMaestro::MostrarVistaRegistro(bool registro) {
  ScBFrm->SetVisible(registro);
  DBGFrm->SetVisible(!registro);
}

void TfrmFormaMaestro::Resize() {
  Acomodar();
  TForm::Resize();
}

void TfrmFormaMaestro::Acomodar() {
  if (!PnlStatus) return;  // still building
  // Below 600 by 300 the layout stops shrinking. At a height of 611 the grid panel runs from 2 to
  // 473, the audit panel from 473 to 507 and the status panel from 507 to 542, inside a Panel2 544
  // high; a height changed in one must be carried to the others.
  const int w = std::max(ClientWidth(), 600);
  const int h = std::max(ClientHeight(), 300);
  GridPanel1->SetBounds(0, 0, w, 65);
  PnlMenu->SetBounds(0, 0, 561, 65);
  PnlLogo->SetBounds(562, 0, w - 562, 65);
  ImgLogo->SetBounds(2, 2, std::max(w - 566, 0), 61);
  PnlFrmPrncpal->SetBounds(0, 65, w, h - 65);
  Panel2->SetBounds(1, 1, w - 2, h - 67);
  PnlGrdFrm->SetBounds(2, 2, w - 6, h - 140);
  DBGFrm->SetBounds(6, 6, w - 18, h - 152);
  ScBFrm->SetBounds(6, 6, w - 18, h - 152);
  pnlAuditor->SetBounds(2, h - 138, w - 6, 34);
  PnlStatus->SetBounds(2, h - 104, w - 6, 35);
}
