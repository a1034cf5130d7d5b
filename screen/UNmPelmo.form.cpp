// The component tree of the maintenance screen.
#include "UNmPelmo.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VInfoAyuda.h"
#include "components/VSDBQbe.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VardelDBgrid.h"
#include "components/VsFecha.h"
#include "db/DBCtrls.h"
#include "db/DataSource.h"
#include "host/Settings.h"
#include "records/DNmPelmo.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Shared by the grid columns and the edit boxes of FEC_INIC and FEC_FINA, so the read-only dates
// look the same in both views.
const TColor kGrisClaro = RGB(233, 233, 233);

// The returned pointer is stored in a form field, because SetFocusControl can be called only once
// the edit box it points at exists. No width is set here.
TLabel* Etiqueta(TComponent* owner, const std::string& name, TWinControl* parent, const char* caption, int left,
                 int top) {
  auto* l = NewComponent<TLabel>(owner, name, parent);
  l->SetCaption(caption);
  l->SetLeft(left);
  l->SetTop(top);
  return l;
}

// Binds to the data source first and to the field second. The box stays visible, editable and in
// the tab cycle unless the caller changes that afterwards.
TDBEdit* Edicion(TComponent* owner, const std::string& name, TWinControl* parent, TDataSource* ds,
                 const std::string& field, int left, int top, int width, int height) {
  auto* e = NewComponent<TDBEdit>(owner, name, parent);
  e->SetDataSource(ds);
  // An empty field name leaves the box attached to the data source but to no column.
  if (!field.empty()) e->SetDataField(field);
  e->SetBounds(left, top, width, height);
  return e;
}

// Builds a lookup button with the settings they all share. Click handlers are not attached here,
// so each caller must add its own. Every call passes as many destino names as variables, while
// titulos may be longer.
TVPField* Lupa(TComponent* owner, const std::string& name, TWinControl* parent, int tag, const char* hint,
               const char* titulo, std::initializer_list<std::string> variables,
               std::initializer_list<std::string> destino, std::initializer_list<std::string> titulos, int left,
               int top, int size) {
  auto* b = NewComponent<TVPField>(owner, name, parent);
  b->SetTag(tag);
  b->SetHint(hint);
  b->SetShowHint(true);
  b->SetFlat(true);
  b->SetNumGlyphs(2);
  b->SetTitulo(titulo);
  b->SetVariables(TStringList(variables));
  b->SetDestino(TStringList(destino));
  b->SetTitulos(TStringList(titulos));
  // Dereferences the data module, so DtmNmPelmo must exist before the form builds its components.
  b->SetDataSet(DtmNmPelmo->QryNmPelmo);
  b->SetDataBaseName("DBVardel");
  b->SetBounds(left, top, size, size);
  return b;
}

// Keeps the tenth name at eight characters like the others: 9 gives VAL_CAM9, 10 gives VAL_CA10.
// The range is not checked, and 11 would give VAL_CAM11, a column the grid does not have.
std::string CampoValor(int n) { return n == 10 ? "VAL_CA10" : "VAL_CAM" + IntToStr(n); }

}  // namespace

// Builds the screen in code: inherited components are configured first, then the grid columns, the
// two panels, the non-visual datasets and the print commands. The inherited components used here,
// such as ScBFrm and dtsFrm, must already exist. It must run once, since a second call would
// create everything again and overwrite the pointers.
void TFrmNmPelmo::CrearComponentes() {
  SetName("FrmNmPelmo");
  SetCaption("GESTION ADMON. DE REC. HUMANOS - Nómina - Historico De Distribución Contable");
  SetClientWidth(748);
  SetClientHeight(611);

  // Has to match the name the server class is registered under. The server tests show that letter
  // case does not matter, and that an unknown name is refused.
  DCOMCnction->SetServerName("VNmPelmo.VNmPelmoDmr");
  DCOMCnction->SetServerGUID(ModuleSettings().ServerGUID);
  DBQbe1->SetSQLUpperCase(true);
  NotasVardel->SetTituloForma("Maestro Historico De Distribución Contable");
  NotasVardel->SetForma("FrmNmNcdis");

  // Grid columns, in order.
  for (const char* campo : {"COD_CONT", "TIP_TERC", "COD_EMPL", "NRO_CONT", "POR_DIST", "VAL_CAM1", "VAL_CAM2",
                            "VAL_CAM3", "VAL_CAM4", "VAL_CAM5", "VAL_CAM6", "VAL_CAM7", "VAL_CAM8", "VAL_CAM9",
                            "VAL_CA10", "COD_ARBO", "DIS_FIJA", "FEC_HIST", "FEC_INIC", "FEC_FINA"}) {
    // Columns are appended, so the order of the list is the order on screen.
    TColumn* col = DBGFrm->Columns().Add();
    col->SetFieldName(campo);
    // Converting to std::string compares the text. Comparing the two char pointers directly would
    // compare addresses.
    if (std::string(campo) == "FEC_INIC" || std::string(campo) == "FEC_FINA") {
      col->SetReadOnly(true);
      col->SetColor(kGrisClaro);
    }
  }

  // ---- Panel1: the record's own fields ----
  Panel1 = NewComponent<TPanel>(this, "Panel1", ScBFrm);
  Panel1->SetCaption("");
  Panel1->SetBounds(1, 0, 720, 201);
  Panel1->SetBevelInner(bvLowered);
  TWinControl* p = Panel1;

  DBRGTipTerc = NewComponent<TDBRadioGroup>(this, "DBRGTipTerc", p);
  DBRGTipTerc->SetCaption("  Tipo  ");
  DBRGTipTerc->SetBounds(6, 16, 179, 39);
  DBRGTipTerc->SetColumns(2);
  // Items and Values pair up by line: Empleado stores E and Tercero stores T. The ampersands mark
  // the shortcut letters.
  DBRGTipTerc->Items().SetText("&Empleado\n&Tercero");
  DBRGTipTerc->Values().SetText("E\nT");
  DBRGTipTerc->SetDataSource(dtsFrm);
  DBRGTipTerc->SetDataField("TIP_TERC");
  DBRGTipTerc->OnClick = [this](TComponent* s) { DBRGTipTercClick(s); };

  LblCodCont = Etiqueta(this, "LblCodCont", p, "Contabilización", 189, 17);
  DBECodCont = Edicion(this, "DBECodCont", p, dtsFrm, "COD_CONT", 189, 32, 64, 22);
  // Starts at 252 while the code box ends at 189 + 64 = 253, so the two borders overlap by one
  // pixel and read as one field.
  DBEDtfNmbContabiliz = Edicion(this, "DBEDtfNmbContabiliz", p, dtsFrm, "DtfNmbContabiliz", 252, 32, 244, 22);
  // Tab skips the name box. It still receives a tab order below.
  DBEDtfNmbContabiliz->SetTabStop(false);
  VPFNmNccon = Lupa(this, "VPFNmNccon", p, 0, "Lupa de Ayuda  Contabilizaciones", " Lista de Contabilizaciones",
                    {"COD_CONT"}, {"COD_CONT"}, {"Contabilización", "Nombre Contabilización"}, 500, 30, 22);
  VPFNmNccon->OnClick = [this](TComponent* s) { VPFNmNcconClick(s); };
  // Of the lookups built here, this one alone also has an AssignSQL handler.
  VPFNmNccon->AssignSQL = [this](TComponent* s) { VPFNmNcconAssignSQL(s); };
  Label12 = Etiqueta(this, "Label12", p, "Fecha Historico", 537, 18);
  DBEdit11 = Edicion(this, "DBEdit11", p, dtsFrm, "FEC_HIST", 536, 32, 81, 22);
  VsFecha1 = NewComponent<TVsFecha>(this, "VsFecha1", p);
  VsFecha1->SetBounds(616, 32, 22, 23);
  VsFecha1->SetFlat(true);
  VsFecha1->SetDataSource(dtsFrm);
  // Same field as DBEdit11, so a picked date and a typed one end up in the same column.
  VsFecha1->SetDatField("FEC_HIST");

  LblNroCont = Etiqueta(this, "LblNroCont", p, "Nro. Contrato", 8, 59);
  DBENroCont = Edicion(this, "DBENroCont", p, dtsFrm, "NRO_CONT", 8, 73, 76, 22);
  VNtsCodEmpl = NewComponent<TVNotas>(this, "VNtsCodEmpl", p);
  VNtsCodEmpl->SetBounds(85, 74, 21, 21);
  VNtsCodEmpl->SetHint("Notas Vardel");
  VNtsCodEmpl->SetShowHint(true);
  VNtsCodEmpl->SetFlat(true);
  VNtsCodEmpl->SetDataSet(DtmNmPelmo->QryNmPelmo);
  VNtsCodEmpl->SetTituloForma("Distribución Contable");
  VNtsCodEmpl->SetForma("FrmNmNcdis");
  VNtsCodEmpl->SetCampo("COD_EMPL");
  LblCodEmpl = Etiqueta(this, "LblCodEmpl", p, "Identificación", 112, 58);
  // Both captions of the identification box start hidden. They point at the same edit box,
  // DBECodEmpl, so other code has to show the one that applies.
  LblCodEmpl->SetVisible(false);
  LblCodTerc = Etiqueta(this, "LblCodTerc", p, "Identificación", 93, 58);
  LblCodTerc->SetVisible(false);
  DBECodEmpl = Edicion(this, "DBECodEmpl", p, dtsFrm, "COD_EMPL", 109, 73, 64, 22);
  LblNomEmpl = Etiqueta(this, "LblNomEmpl", p, "Nombres", 184, 58);
  DBEdtDtfNmbEmple = Edicion(this, "DBEdtDtfNmbEmple", p, dtsFrm, "DtfNmbEmple", 176, 74, 154, 22);
  DBEdtDtfNmbEmple->SetTabStop(false);
  LblApeEmpl = Etiqueta(this, "LblApeEmpl", p, "Apellidos", 332, 58);
  DBEdtDtfApeEmpl = Edicion(this, "DBEdtDtfApeEmpl", p, dtsFrm, "DtfApeEmpl", 330, 74, 154, 22);
  DBEdtDtfApeEmpl->SetTabStop(false);
  LblCodInte = Etiqueta(this, "LblCodInte", p, "Cod. Interno", 484, 58);
  DBEdtDtfCodInte = Edicion(this, "DBEdtDtfCodInte", p, dtsFrm, "DtfCodInte", 484, 74, 40, 22);
  DBEdtDtfCodInte->SetTabStop(false);
  // The third party's cod_terc is listed against COD_EMPL, the column that also holds an
  // employee's identification.
  VPFldCOD_TERC = Lupa(this, "VPFldCOD_TERC", p, 1, "Lupa de Ayuda Terceros", " Lista de Terceros", {"cod_terc"},
                       {"COD_EMPL"}, {"Identificación", "Nombres", "Apellidos"}, 491, 73, 22);
  VPFldCOD_TERC->OnClick = [this](TComponent* s) { VPFldCOD_TERCClick(s); };
  // An employee lookup carries the contract number as well, because one person can have more than
  // one contract.
  VPFldCOD_EMPL = Lupa(this, "VPFldCOD_EMPL", p, 1, "Lupa de Ayuda Empleados", " Lista de Empleados",
                       {"COD_EMPL", "NRO_CONT"}, {"COD_EMPL", "NRO_CONT"},
                       {"Identificación", "Nombres", "Apellidos", "Nro. Contrato", "Código Interno"}, 525, 73, 22);
  VPFldCOD_EMPL->OnClick = [this](TComponent* s) { VPFldCOD_EMPLClick(s); };
  LblPorDist = Etiqueta(this, "LblPorDist", p, "Proporción", 553, 58);
  DBEPorDist = Edicion(this, "DBEPorDist", p, dtsFrm, "POR_DIST", 553, 73, 64, 22);

  LblFecInic = Etiqueta(this, "LblFecInic", p, "Fecha Inicial", 11, 106);
  DBEFecInic = Edicion(this, "DBEFecInic", p, dtsFrm, "", 8, 121, 100, 22);
  DBEFecInic->SetReadOnly(true);
  DBEFecInic->SetColor(kGrisClaro);
  VsFecha2 = NewComponent<TVsFecha>(this, "VsFecha2", p);
  VsFecha2->SetBounds(111, 118, 28, 28);
  // Disabled to match the read-only box beside it.
  VsFecha2->SetEnabled(false);
  VsFecha2->SetFlat(true);
  LblFecFina = Etiqueta(this, "LblFecFina", p, "Fecha Final", 151, 106);
  DBEFecFina = Edicion(this, "DBEFecFina", p, dtsFrm, "", 151, 121, 121, 22);
  DBEFecFina->SetReadOnly(true);
  DBEFecFina->SetColor(kGrisClaro);
  VsFecha3 = NewComponent<TVsFecha>(this, "VsFecha3", p);
  VsFecha3->SetBounds(272, 118, 28, 28);
  VsFecha3->SetEnabled(false);
  VsFecha3->SetFlat(true);

  dbchkCBChkDisFija = NewComponent<TDBCheckBox>(this, "dbchkCBChkDisFija", p);
  dbchkCBChkDisFija->SetCaption("Distribución Fija");
  dbchkCBChkDisFija->SetBounds(8, 152, 97, 17);
  dbchkCBChkDisFija->SetValueChecked("S");
  dbchkCBChkDisFija->SetValueUnchecked("N");
  dbchkCBChkDisFija->SetDataSource(dtsFrm);
  dbchkCBChkDisFija->SetDataField("DIS_FIJA");
  Label11 = Etiqueta(this, "Label11", p, "Distribución de proporción actual:", 28, 170);
  LabelDistProp = Etiqueta(this, "LabelDistProp", p, "0%", 195, 170);
  pbDistProp = NewComponent<TProgressBar>(this, "pbDistProp", p);
  pbDistProp->SetBounds(227, 170, 417, 17);
  pbDistProp->SetSmooth(true);
  // The bar works in whole percent, the same scale as the label that starts at 0%.
  pbDistProp->SetMin(0);
  pbDistProp->SetMax(100);

  // Done after all boxes are created, because most labels are built before the box they give the
  // focus to.
  LblCodCont->SetFocusControl(DBECodCont);
  LblNroCont->SetFocusControl(DBENroCont);
  LblCodEmpl->SetFocusControl(DBECodEmpl);
  LblCodTerc->SetFocusControl(DBECodEmpl);
  LblNomEmpl->SetFocusControl(DBEdtDtfNmbEmple);
  LblApeEmpl->SetFocusControl(DBEdtDtfApeEmpl);
  LblCodInte->SetFocusControl(DBEdtDtfCodInte);
  LblPorDist->SetFocusControl(DBEPorDist);
  // Tab order follows this list and not the order of creation: the history date DBEdit11 is
  // created early but gets number 11, after the check box.
  int orden = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{
           DBRGTipTerc, DBECodCont, DBEDtfNmbContabiliz, DBENroCont, DBECodEmpl, DBEdtDtfNmbEmple, DBEdtDtfApeEmpl,
           DBEdtDtfCodInte, DBEPorDist, pbDistProp, dbchkCBChkDisFija, DBEdit11, DBEFecInic, DBEFecFina})
    c->SetTabOrder(orden++);

  // ---- pnlGrupos: the ten dimension slots ----
  pnlGrupos = NewComponent<TPanel>(this, "pnlGrupos", ScBFrm);
  pnlGrupos->SetCaption("");
  pnlGrupos->SetBounds(1, 207, 712, 217);
  // These tables hold the addresses of the named fields, so the loop can fill them by number.
  // Entry n - 1 must belong to slot n in all five.
  TLabel** etiquetas[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9, &Label10};
  TDBEdit** valores[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5,
                         &DBEdit6, &DBEdit7, &DBEdit8, &DBEdit9, &DBEdit10};
  TDBEdit** nombres[] = {&DBE1, &DBE2, &DBE3, &DBE4, &DBE5, &DBE6, &DBE7, &DBE8, &DBE9, &DBE10};
  TVPField** lupas[] = {&VPF1, &VPF2, &VPF3, &VPF4, &VPF5, &VPF6, &VPF7, &VPF8, &VPF9, &VPF10};
  TDBRadioGroup** grupos[] = {&DBRGrp1, &DBRGrp2, &DBRGrp3, &DBRGrp4, &DBRGrp5,
                              &DBRGrp6, &DBRGrp7, &DBRGrp8, &DBRGrp9, &DBRGrp10};
  // Top of each of the five rows; two slots share a row.
  const int filas[] = {5, 45, 86, 126, 166};
  for (int n = 1; n <= 10; ++n) {
    const std::string campo = CampoValor(n);
    const std::string sn = IntToStr(n);
    // Odd slots go left and even ones right. Slot 7 gets x 5 and y filas[3] = 126.
    const int x0 = n % 2 ? 5 : 352;
    const int y0 = filas[(n - 1) / 2];
    // The names matter: ControlCampo finds slot controls by prefix and number. Label11, Label12
    // and DBEdit11 sit on Panel1, so a number above 10 could reach an unrelated control.
    TLabel* etiqueta = Etiqueta(this, "Label" + sn, pnlGrupos, "", x0, y0);
    etiqueta->SetCaption(campo);
    TDBEdit* valor = Edicion(this, "DBEdit" + sn, pnlGrupos, dtsFrm, campo, x0, y0 + 14, 80, 22);
    etiqueta->SetFocusControl(valor);
    TDBEdit* nombre = Edicion(this, "DBE" + sn, pnlGrupos, dtsFrm, "DtfNmbClaseNomina", x0 + 80, y0 + 14, 235, 22);
    nombre->SetTabStop(false);
    // The chosen code goes to this slot's own column.
    TVPField* lupa = Lupa(this, "VPF" + sn, pnlGrupos, 0, "Lupa de Ayuda", " Lista de Valores", {"codigo"}, {campo},
                          {"Código", "Nombre"}, x0 + 316, y0 + 13, 24);
    // All ten buttons share one handler, which can tell them apart only by the sender.
    lupa->OnClick = [this](TComponent* s) { VPF1Click(s); };
    auto* grupo = NewComponent<TDBRadioGroup>(this, "DBRGrp" + sn, pnlGrupos);
    grupo->SetCaption(" Mano de Obra ");
    // Covers the same cell as the label, boxes and button, and is bound to the same column. The
    // two are alternative editors for one slot and are not meant to be shown together.
    grupo->SetBounds(x0, y0, n % 2 ? 341 : 340, 37);
    grupo->SetColumns(4);
    grupo->Items().SetText("&Admon.\n&Ventas\n&Directa\n&Indirecta");
    grupo->Values().SetText("A\nV\nD\nI");
    grupo->SetDataSource(dtsFrm);
    grupo->SetDataField(campo);
    // A slot stays invisible until its layout is chosen. The list uses TControl because it mixes
    // labels with windowed controls.
    for (TControl* c : std::initializer_list<TControl*>{etiqueta, valor, nombre, lupa, grupo}) c->SetVisible(false);
    *etiquetas[n - 1] = etiqueta;
    *valores[n - 1] = valor;
    *nombres[n - 1] = nombre;
    *lupas[n - 1] = lupa;
    *grupos[n - 1] = grupo;
  }
  // Tab order counts separately within each parent panel, so numbering restarts. Radio groups take
  // 0 to 9, value boxes 10 to 19 and name boxes 20 to 29.
  orden = 0;
  for (int n : {6, 5, 7, 10, 9, 8, 4, 3, 2, 1}) (*grupos[n - 1])->SetTabOrder(orden++);
  for (int n = 1; n <= 10; ++n) (*valores[n - 1])->SetTabOrder(orden++);
  for (int n = 1; n <= 10; ++n) (*nombres[n - 1])->SetTabOrder(orden++);

  Panel1->SetTabOrder(0);
  pnlGrupos->SetTabOrder(1);

  // ---- other components ----
  qryError = NewComponent<SClientDataSet>(this, "qryError", nullptr);
  qryError->SetProviderName("DtsPError");
  qryError->SetRemoteServer(DCOMCnction);
  QryGnUempr = NewComponent<SClientDataSet>(this, "QryGnUempr", nullptr);
  QryGnUempr->SetProviderName("DtsPGnUempr");
  QryGnUempr->SetRemoteServer(DCOMCnction);
  VInfoAyuda1 = NewComponent<TVInfoAyuda>(this, "VInfoAyuda1", nullptr);

  // Two buttons and two menu items share this handler, and only the sender distinguishes them.
  spbReporte->OnClick = [this](TComponent* s) { BitBtnReporte(s); };
  spbPreview->OnClick = [this](TComponent* s) { BitBtnReporte(s); };
  Imprimir3->OnClick = [this](TComponent* s) { BitBtnReporte(s); };
  Imprimir1->OnClick = [this](TComponent* s) { BitBtnReporte(s); };
  PrepararPgina1->OnClick = [this](TComponent* s) { PrepararPgina1Click(s); };
}
