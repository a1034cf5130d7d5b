// The component tree of the master maintenance form.
#include "FormaMaestro.h"

#include <type_traits>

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

template <class T>
T* Make(TComponent* owner, const char* name, TWinControl* parent) {
  T* c = new T(owner);
  c->SetName(name);
  if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent);
  return c;
}

TSpeedButton* BotonMenu(TComponent* owner, const char* name, TWinControl* parent, int left, const char* hint) {
  auto* b = Make<TSpeedButton>(owner, name, parent);
  b->SetBounds(left, 20, 25, 25);
  b->SetFlat(true);
  b->SetHint(hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

void TfrmFormaMaestro::CrearComponentes() {
  SetName("frmFormaMaestro");
  SetClientWidth(748);
  SetClientHeight(611);

  dtsFrm = Make<TDataSource>(this, "dtsFrm", nullptr);
  DCOMCnction = Make<SDCOMConnection>(this, "DCOMCnction", nullptr);
  CdsGnEmpre = Make<SClientDataSet>(this, "CdsGnEmpre", nullptr);
  CdsGnEmpre->SetProviderName("DtsPGnEmpreLista");
  CdsGnEmpre->SetRemoteServer(DCOMCnction);

  GridPanel1 = Make<TPanel>(this, "GridPanel1", this);
  GridPanel1->SetCaption("");
  PnlMenu = Make<TPanel>(this, "PnlMenu", GridPanel1);
  PnlMenu->SetCaption("");
  PnlMenu->SetBevelOuter(bvNone);

  VNvgdrFrm = Make<TVNavegador>(this, "VNvgdrFrm", PnlMenu);
  VNvgdrFrm->SetBounds(4, 20, 250, 25);
  VNvgdrFrm->SetDataSource(dtsFrm);
  VNvgdrFrm->SetFlat(true);
  VNvgdrFrm->SetConfirmDelete(true);

  DBQbe1 = Make<TVSDBQbe>(this, "DBQbe1", PnlMenu);
  DBQbe1->SetBounds(258, 20, 25, 25);
  DBQbe1->SetHint("Consulta por ejemplo");
  DBQbe1->SetShowHint(true);
  DBQbe1->SetFlat(true);

  NotasVardel = Make<TVNotas>(this, "NotasVardel", PnlMenu);
  NotasVardel->SetBounds(283, 20, 25, 25);
  NotasVardel->SetHint("Notas Vardel");
  NotasVardel->SetShowHint(true);
  NotasVardel->SetFlat(true);

  spbReporte = BotonMenu(this, "spbReporte", PnlMenu, 308, "Imprimir");
  spbPreview = BotonMenu(this, "spbPreview", PnlMenu, 333, "Vista preliminar");
  spbVista = BotonMenu(this, "spbVista", PnlMenu, 358, "Ver el registro o la lista");
  spbVista->OnClick = [this](TComponent*) { MostrarVistaRegistro(!VistaRegistro()); };

  auto* lblEmpresa = Make<TLabel>(this, "LblEmpresa", PnlMenu);
  lblEmpresa->SetCaption("Empresa");
  lblEmpresa->SetBounds(392, 4, 60, 13);
  cmbEmpresa = Make<TVsCmbCodigo>(this, "cmbEmpresa", PnlMenu);
  cmbEmpresa->SetBounds(392, 20, 164, 21);
  cmbEmpresa->SetStyle(csDropDownList);
  cmbEmpresa->OnChange = [this](TComponent* Sender) {
    if (!FSeleccionando) cmbEmpresaChange(Sender);
  };
  lblEmpresa->SetFocusControl(cmbEmpresa);

  PnlLogo = Make<TPanel>(this, "PnlLogo", GridPanel1);
  PnlLogo->SetCaption("Vardel");
  PnlLogo->SetBevelOuter(bvNone);
  ImgLogo = Make<TImage>(this, "ImgLogo", PnlLogo);
  ImgLogo->SetStretch(true);

  PnlFrmPrncpal = Make<TPanel>(this, "PnlFrmPrncpal", this);
  PnlFrmPrncpal->SetCaption("");
  Panel2 = Make<TPanel>(this, "Panel2", PnlFrmPrncpal);
  Panel2->SetCaption("");
  PnlGrdFrm = Make<TPanel>(this, "PnlGrdFrm", Panel2);
  PnlGrdFrm->SetCaption("");

  DBGFrm = Make<TVardelDBgrid>(this, "DBGFrm", PnlGrdFrm);
  DBGFrm->SetDataSource(dtsFrm);
  DBGFrm->SetColorFilaA(clWindow);
  DBGFrm->SetColorFilaB(RGB(240, 244, 250));
  DBGFrm->SetColorFoco(clHighlight);
  DBGFrm->OnDblClick = [this](TComponent*) { MostrarVistaRegistro(true); };
  DBGFrm->SetVisible(false);

  ScBFrm = Make<TScrollBox>(this, "ScBFrm", PnlGrdFrm);
  ScBFrm->SetColor(clBtnFace);

  pnlAuditor = Make<TPanel>(this, "pnlAuditor", Panel2);
  pnlAuditor->SetCaption("");
  LblAudUsuario = Make<TLabel>(this, "LblAudUsuario", pnlAuditor);
  LblAudUsuario->SetBounds(8, 10, 200, 13);
  LblAudFecha = Make<TLabel>(this, "LblAudFecha", pnlAuditor);
  LblAudFecha->SetBounds(220, 10, 260, 13);
  LblAudOperacion = Make<TLabel>(this, "LblAudOperacion", pnlAuditor);
  LblAudOperacion->SetBounds(500, 10, 200, 13);

  PnlStatus = Make<TPanel>(this, "PnlStatus", Panel2);
  PnlStatus->SetCaption("");
  PnlStatus->SetAlignment(taLeftJustify);

  MMnFrm = Make<TMainMenu>(this, "MMnFrm", nullptr);
  Archivo1 = Make<TMenuItem>(this, "Archivo1", nullptr);
  Archivo1->SetCaption("&Archivo");
  MMnFrm->Items()->Add(Archivo1);
  Imprimir1 = Make<TMenuItem>(this, "Imprimir1", nullptr);
  Imprimir1->SetCaption("&Imprimir");
  Imprimir3 = Make<TMenuItem>(this, "Imprimir3", nullptr);
  Imprimir3->SetCaption("&Vista preliminar");
  PrepararPgina1 = Make<TMenuItem>(this, "PrepararPgina1", nullptr);
  PrepararPgina1->SetCaption("&Preparar página");
  Archivo1->Add(Imprimir1);
  Archivo1->Add(Imprimir3);
  Archivo1->Add(PrepararPgina1);
  SetMenu(MMnFrm);

  OnCreate = [this](TComponent* Sender) { FormCreate(Sender); };
  dtsFrm->OnDataChange = [this](TComponent* Sender, TField* Field) { dtsFrmDataChange(Sender, Field); };
  Acomodar();
}
