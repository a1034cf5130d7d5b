// The component tree of the master maintenance form.
#include "FormaMaestro.h"

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VNavegador.h"
#include "components/VNotas.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DataSource.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Builds one 25 by 25 menu button. The callers step left by 25, so the buttons at 308, 333 and 358
// lie edge to edge.
TSpeedButton* BotonMenu(TComponent* owner, const char* name, TWinControl* parent, int left, const char* hint) {
  auto* b = NewComponent<TSpeedButton>(owner, name, parent);
  b->SetBounds(left, 20, 25, 25);
  b->SetFlat(true);
  b->SetHint(hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

// Builds the tree from the outside in, because a child needs its parent panel to exist, and wires
// the form's own events last. It runs inside the constructor and does not open the connection;
// that waits for FormCreate.
void TfrmFormaMaestro::CrearComponentes() {
  SetName("frmFormaMaestro");
  SetClientWidth(748);
  SetClientHeight(611);

  // The source starts without a dataset, which is why the form's methods test for null before they
  // use it.
  dtsFrm = NewComponent<TDataSource>(this, "dtsFrm", nullptr);
  DCOMCnction = NewComponent<SDCOMConnection>(this, "DCOMCnction", nullptr);
  CdsGnEmpre = NewComponent<SClientDataSet>(this, "CdsGnEmpre", nullptr);
  // The provider is only named here; the list is opened in AbrirEmpresas, once DCOMCnction is
  // connected.
  CdsGnEmpre->SetProviderName("DtsPGnEmpreLista");
  CdsGnEmpre->SetRemoteServer(DCOMCnction);

  GridPanel1 = NewComponent<TPanel>(this, "GridPanel1", this);
  GridPanel1->SetCaption("");
  PnlMenu = NewComponent<TPanel>(this, "PnlMenu", GridPanel1);
  PnlMenu->SetCaption("");
  PnlMenu->SetBevelOuter(bvNone);

  VNvgdrFrm = NewComponent<TVNavegador>(this, "VNvgdrFrm", PnlMenu);
  VNvgdrFrm->SetBounds(4, 20, 250, 25);
  // The navigator and the grid share dtsFrm, so both work on the same current record.
  VNvgdrFrm->SetDataSource(dtsFrm);
  VNvgdrFrm->SetFlat(true);
  VNvgdrFrm->SetConfirmDelete(true);

  DBQbe1 = NewComponent<TVSDBQbe>(this, "DBQbe1", PnlMenu);
  // The row has no overlaps: navigator 4 to 254, filter 258 to 283, notes 283 to 308, then the
  // three buttons up to 383. A wider control means moving those to its right.
  DBQbe1->SetBounds(258, 20, 25, 25);
  DBQbe1->SetHint("Consulta por ejemplo");
  DBQbe1->SetShowHint(true);
  DBQbe1->SetFlat(true);

  NotasVardel = NewComponent<TVNotas>(this, "NotasVardel", PnlMenu);
  NotasVardel->SetBounds(283, 20, 25, 25);
  NotasVardel->SetHint("Notas Vardel");
  NotasVardel->SetShowHint(true);
  NotasVardel->SetFlat(true);
  NotasVardel->SetRemoteServer(DCOMCnction);

  spbReporte = BotonMenu(this, "spbReporte", PnlMenu, 308, "Imprimir");
  spbPreview = BotonMenu(this, "spbPreview", PnlMenu, 333, "Vista preliminar");
  spbVista = BotonMenu(this, "spbVista", PnlMenu, 358, "Ver el registro o la lista");
  // One button serves both directions, since it asks for the opposite of the view now showing.
  spbVista->OnClick = [this](TComponent*) { MostrarVistaRegistro(!VistaRegistro()); };

  auto* lblEmpresa = NewComponent<TLabel>(this, "LblEmpresa", PnlMenu);
  lblEmpresa->SetCaption("Empresa");
  lblEmpresa->SetBounds(392, 4, 60, 13);
  cmbEmpresa = NewComponent<TVsCmbCodigo>(this, "cmbEmpresa", PnlMenu);
  cmbEmpresa->SetBounds(392, 20, 164, 21);
  // This style takes no typed text, so the user can only pick a company that AbrirEmpresas listed.
  cmbEmpresa->SetStyle(csDropDownList);
  cmbEmpresa->OnChange = [this](TComponent* Sender) {
    // Without this test, filling the list or restoring a refused choice could start another
    // company change and reopen the records.
    if (!FSeleccionando) cmbEmpresaChange(Sender);
  };
  lblEmpresa->SetFocusControl(cmbEmpresa);

  PnlLogo = NewComponent<TPanel>(this, "PnlLogo", GridPanel1);
  PnlLogo->SetCaption("Vardel");
  PnlLogo->SetBevelOuter(bvNone);
  ImgLogo = NewComponent<TImage>(this, "ImgLogo", PnlLogo);
  ImgLogo->SetStretch(true);

  PnlFrmPrncpal = NewComponent<TPanel>(this, "PnlFrmPrncpal", this);
  PnlFrmPrncpal->SetCaption("");
  Panel2 = NewComponent<TPanel>(this, "Panel2", PnlFrmPrncpal);
  Panel2->SetCaption("");
  PnlGrdFrm = NewComponent<TPanel>(this, "PnlGrdFrm", Panel2);
  PnlGrdFrm->SetCaption("");

  DBGFrm = NewComponent<TVardelDBgrid>(this, "DBGFrm", PnlGrdFrm);
  DBGFrm->SetDataSource(dtsFrm);
  DBGFrm->SetColorFilaA(clWindow);
  DBGFrm->SetColorFilaB(RGB(240, 244, 250));
  DBGFrm->SetColorFoco(clHighlight);
  DBGFrm->OnDblClick = [this](TComponent*) { MostrarVistaRegistro(true); };
  // Only the grid is hidden, so the form opens on the record view; a double click in the grid
  // leads back to it.
  DBGFrm->SetVisible(false);

  ScBFrm = NewComponent<TScrollBox>(this, "ScBFrm", PnlGrdFrm);
  ScBFrm->SetColor(clBtnFace);

  pnlAuditor = NewComponent<TPanel>(this, "pnlAuditor", Panel2);
  pnlAuditor->SetCaption("");
  LblAudUsuario = NewComponent<TLabel>(this, "LblAudUsuario", pnlAuditor);
  LblAudUsuario->SetBounds(8, 10, 200, 13);
  LblAudFecha = NewComponent<TLabel>(this, "LblAudFecha", pnlAuditor);
  LblAudFecha->SetBounds(220, 10, 260, 13);
  LblAudOperacion = NewComponent<TLabel>(this, "LblAudOperacion", pnlAuditor);
  LblAudOperacion->SetBounds(500, 10, 200, 13);

  // This is the last created of the panels Acomodar places, so once its pointer is set the others
  // exist too. Create any further panel that Acomodar uses before this one.
  PnlStatus = NewComponent<TPanel>(this, "PnlStatus", Panel2);
  PnlStatus->SetCaption("");
  PnlStatus->SetAlignment(taLeftJustify);

  // The menu and its items have no parent control; they are tied together through Add and reach
  // the form through SetMenu.
  MMnFrm = NewComponent<TMainMenu>(this, "MMnFrm", nullptr);
  Archivo1 = NewComponent<TMenuItem>(this, "Archivo1", nullptr);
  Archivo1->SetCaption("&Archivo");
  MMnFrm->Items()->Add(Archivo1);
  Imprimir1 = NewComponent<TMenuItem>(this, "Imprimir1", nullptr);
  Imprimir1->SetCaption("&Imprimir");
  Imprimir3 = NewComponent<TMenuItem>(this, "Imprimir3", nullptr);
  Imprimir3->SetCaption("&Vista preliminar");
  PrepararPgina1 = NewComponent<TMenuItem>(this, "PrepararPgina1", nullptr);
  PrepararPgina1->SetCaption("&Preparar página");
  Archivo1->Add(Imprimir1);
  Archivo1->Add(Imprimir3);
  Archivo1->Add(PrepararPgina1);
  SetMenu(MMnFrm);

  // FormCreate is virtual and runs when the event fires. Called straight from this constructor, it
  // would stop at the base version and miss a derived screen's override.
  OnCreate = [this](TComponent* Sender) { FormCreate(Sender); };
  // Closing keeps what is being typed: the record is posted first, and a refusal is shown.
  OnCloseQuery = [this](TComponent*, bool& CanClose) {
    TDataSet* ds = dtsFrm->DataSet();
    // Without an active dataset CanClose keeps the value it came with.
    if (ds && ds->Active()) CanClose = Application->Dispatch([ds] { ds->CheckBrowseMode(); });
  };
  dtsFrm->OnDataChange = [this](TComponent* Sender, TField* Field) { dtsFrmDataChange(Sender, Field); };
  // The size set at the top could not place anything, as the panels did not exist yet; this call
  // gives them their first layout.
  Acomodar();
}
