#include "UNmPelmo.h"

#include "base/Ugnlibre.h"
#include "base/Ugnnorma.h"
#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VInfoAyuda.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "db/DBCtrls.h"
#include "db/DataSource.h"
#include "lookup/DLLUFORM.h"
#include "lookup/UtilVardel.h"
#include "records/DNmPelmo.h"
#include "rtl/HostStrings.h"
#include "vcl/StdCtrls.h"

TFrmNmPelmo* FrmNmPelmo = nullptr;
int16_t gSmCodCont = -1;
std::optional<int32_t> gOpEmpCodCont;

namespace {

const TColor kGrisClaro = RGB(233, 233, 233);

// A kind of dimension slot: what its label says, which name its name edit shows and what its
// lookup offers. The query is the head, the company code, then the tail.
struct TTipoCampo {
  const char* Codigo;
  const char* Titulo;
  const char* CampoNombre;  // nullptr: the slot is a radio group
  const char* Cabeza;
  const char* Cola;
};

const char* const kArbol = "SELECT ARB_CODI AS codigo, ARB_NOMB AS nombre FROM IC_ARBOL WHERE EMP_CODI = ";

// Compared in this order.
const TTipoCampo kTiposCampo[] = {
    {"COD_TNOM", "Clase de Nómina", "DtfNmbClaseNomina",
     "Select cod_tnom as codigo, nom_tnom as nombre from nm_tnomi where cod_empr=", ""},
    {"COD_GPRO", "Grupo de Prototipos", "DtfNmbGrupoPro",
     "Select cod_gpro as codigo, nom_gpro as nombre from nm_gprot where cod_empr =", ""},
    {"COD_CCOS", "Centro de Costo", "DtfNmbCodCcos",
     "Select cod_ccos as codigo, nom_ccos as nombre from gn_ccost where cod_empr =", ""},
    {"COD_GAST", "Gasto Contable", "DtfNmGastoCont",
     "Select cod_gast as codigo, nom_gast as nombre from nm_gacon where cod_empr =", ""},
    {"RMT_NIVE", "Dependencia", "DtfNmbDependen",
     "select a.rmt_aniv as codigo, b.nom_nive as nombre from gn_anive a, gn_nivel b, gn_arbol c where "
     "a.cod_empr = b.cod_empr and a.cod_arbo = b.cod_arbo and a.ide_arbo = b.ide_arbo and a.num_nive = "
     "b.num_nive and a.cod_nive = b.cod_nive and a.cod_empr = c.cod_empr and a.cod_arbo = c.cod_arbo and "
     "a.ide_arbo = c.ide_arbo and a.ide_arbo ='BI' and a.cod_empr = ",
     ""},
    {"TIP_MANO", "Mano de Obra", nullptr, nullptr, nullptr},
    {"COD_UNID", "Unidad de Negocio", "DtfNmbUnidNegoc",
     "Select cod_unes as codigo, nom_unes as nombre from nm_unest where cod_empr =", ""},
    {"ARB_SUCU", "Sucursal", "DtfNmbSucur", kArbol, " AND TAR_CODI = 2"},
    {"ARB_AREA", "Area", "DtfNmbAreas", kArbol, " AND TAR_CODI = 1"},
    {"ARB_PROY", "Proyecto", "DtfNmbProye", kArbol, " AND TAR_CODI = 4"},
};

const TTipoCampo* BuscarTipoCampo(const std::string& codigo) {
  for (const TTipoCampo& t : kTiposCampo)
    if (codigo == t.Codigo) return &t;
  return nullptr;
}

std::string CampoValor(int n) { return n == 10 ? "VAL_CA10" : "VAL_CAM" + IntToStr(n); }

bool Insertando() { return DtmNmPelmo->QryNmPelmo->State() == TDataSetState::dsInsert; }

}  // namespace

TFrmNmPelmo::TFrmNmPelmo(TComponent* AOwner) : TfrmFormaMaestro(AOwner) { CrearComponentes(); }

void TFrmNmPelmo::FormCreate(TComponent* Sender) {
  dtsFrm->SetDataSet(DtmNmPelmo->QryNmPelmo);
  DBQbe1->SetDataset(DtmNmPelmo->QryNmPelmo);
  gStNombProg = u"VNmPelmo";
  gByParametro = 3;
  gSmCodCont = -1;
  gOpEmpCodCont.reset();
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

void TFrmNmPelmo::dtsFrmDataChange(TComponent* Sender, TField* Field) {
  TfrmFormaMaestro::dtsFrmDataChange(Sender, Field);
  // The type and the accounting code are chosen only for a new record.
  const bool insertando = Insertando();
  DBRGTipTerc->SetReadOnly(!insertando);
  DBECodCont->SetEnabled(insertando);
  DBECodCont->SetColor(insertando ? clWindow : kGrisClaro);
  DBEDtfNmbContabiliz->SetColor(insertando ? clWindow : kGrisClaro);
  VPFNmNccon->SetEnabled(insertando);
  ActivarColumnas(insertando,
                  {"TIP_TERC", "COD_CONT", "VAL_CAM1", "VAL_CAM2", "VAL_CAM3", "VAL_CAM4", "VAL_CAM5", "VAL_CAM6",
                   "VAL_CAM7", "VAL_CAM8", "VAL_CAM9", "VAL_CA10"},
                  DBGFrm);
  DtmNmPelmo->ObtDistProp();
}

void TFrmNmPelmo::DBRGTipTercClick(TComponent*) {
  TDataSet* registro = DtmNmPelmo->QryNmPelmo;
  if (registro->State() != TDataSetState::dsEdit && registro->State() != TDataSetState::dsInsert) return;
  registro->FieldByName("COD_EMPL")->Clear();
  registro->FieldByName("NRO_CONT")->Clear();
  if (DBRGTipTerc->ItemIndex() == 0) {
    CambiarTipo(0);
    ActivarCentrodeCosto(false);
  } else {
    CambiarTipo(1);
    ActivarCentrodeCosto(true);
  }
  // A dependency belongs to the person's type: the slots laid out as one lose their value.
  for (int n = 1; n <= 10; ++n) {
    auto* etiqueta = ControlCampo<TLabel>("Label", n);
    if (etiqueta->Caption() == "Dependencia" && etiqueta->Visible()) registro->FieldByName(CampoValor(n))->Clear();
  }
  registro->FieldByName("DtfNmbDependen")->Clear();
}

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

// Any of the ten slot buttons: the button carries its own query and target column.
void TFrmNmPelmo::VPF1Click(TComponent* Sender) { AbrirCaptura(dynamic_cast<TVPField*>(Sender)); }


// ---- report launch ----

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

// ---- employee or third party ----------------------------------------------------------

void TFrmNmPelmo::CambiarTipo(int16_t pSmtipo) {
  if (pSmtipo != 0 && pSmtipo != 1) return;
  const bool empleado = pSmtipo == 0;
  DBENroCont->SetVisible(empleado);
  LblNroCont->SetVisible(empleado);
  VPFldCOD_EMPL->SetVisible(empleado);
  VPFldCOD_TERC->SetVisible(!empleado);
  LblCodEmpl->SetVisible(empleado);
  if (empleado) LblCodEmpl->SetLeft(138);
  LblCodTerc->SetVisible(!empleado);
  if (!empleado) LblCodTerc->SetLeft(94);
  DBECodEmpl->SetLeft(empleado ? 138 : 94);
  VNtsCodEmpl->SetLeft(empleado ? 100 : 156);
  LblNomEmpl->SetLeft(empleado ? 206 : 187);
  DBEdtDtfNmbEmple->SetLeft(empleado ? 202 : 183);
  LblApeEmpl->SetLeft(empleado ? 356 : 337);
  DBEdtDtfApeEmpl->SetLeft(empleado ? 356 : 337);
  LblCodInte->SetVisible(empleado);
  DBEdtDtfCodInte->SetVisible(empleado);
  LblPorDist->SetLeft(empleado ? 592 : 534);
  DBEPorDist->SetLeft(empleado ? 592 : 534);
}

void TFrmNmPelmo::ActivarCentrodeCosto(bool pBoActivar) {
  if (pBoActivar) return;
  SClientDataSet* parametros = DtmNmPelmo->QryNmParic;
  // An empty result reads as company 0, so it is read again next time.
  if (!parametros->Active() || parametros->FieldByName("COD_EMPR")->AsInteger() != Application->Tag())
    DtmGnLibre->ReConsultar(parametros, {Application->Tag()});
}

// ---- dimension slots ------------------------------------------------------------------

template <class T>
T* TFrmNmPelmo::ControlCampo(const char* prefijo, int n) const {
  auto* c = dynamic_cast<T*>(FindComponent(prefijo + IntToStr(n)));
  if (!c) throw Exception(std::string("No se encontró el control ") + prefijo + IntToStr(n));
  return c;
}

void TFrmNmPelmo::Asignar() {
  TField* codCont = DtmNmPelmo->QryNmPelmo->FieldByName("COD_CONT");
  const int16_t codigo = codCont->IsNull() ? 0 : static_cast<int16_t>(codCont->AsInteger());
  const int32_t empresa = Application->Tag();
  // Kinds and queries belong to the company as much as to the code.
  if (codigo == gSmCodCont && gOpEmpCodCont == empresa) return;
  gOpEmpCodCont.reset();
  Limpiar();
  if (!codCont->IsNull()) {
    SClientDataSet* tipos = DtmNmPelmo->QryNmNccdi;
    DtmGnLibre->ReConsultar(tipos, {empresa, codigo});
    // A kind outside the catalogue keeps the name and query of the slot before it.
    std::string campoNombre, consulta;
    DtmNmPelmo->gSmItem = 1;
    for (; !tipos->Eof(); tipos->Next()) {
      const int n = DtmNmPelmo->gSmItem;
      if (n > 10) continue;  // no control for more than ten slots
      const TTipoCampo* tipo = BuscarTipoCampo(tipos->FieldByName("COD_CAMP")->AsString());
      if (tipo && !tipo->CampoNombre) {
        ControlCampo<TDBRadioGroup>("DBRGrp", n)->SetVisible(true);
        ControlCampo<TLabel>("Label", n)->SetCaption(tipo->Titulo);
        campoNombre.clear();
        consulta.clear();
      } else {
        if (tipo) {
          campoNombre = tipo->CampoNombre;
          consulta = tipo->Cabeza + IntToStr(empresa) + tipo->Cola;
        }
        ControlCampo<TLabel>("Label", n)->SetVisible(true);
        ControlCampo<TLabel>("Label", n)->SetCaption(tipo ? tipo->Titulo : "");
        ControlCampo<TDBEdit>("DBEdit", n)->SetVisible(true);
        ControlCampo<TDBEdit>("DBE", n)->SetVisible(true);
        ControlCampo<TDBEdit>("DBE", n)->SetDataField(campoNombre);
        ControlCampo<TVPField>("VPF", n)->SetVisible(true);
        ControlCampo<TVPField>("VPF", n)->SQL().SetText(consulta);
      }
      DtmNmPelmo->gSmItem = static_cast<int16_t>(n + 1);
    }
  }
  gSmCodCont = codigo;
  gOpEmpCodCont = empresa;
}

void TFrmNmPelmo::Limpiar() {
  for (int n = 1; n <= 10; ++n) {
    ControlCampo<TLabel>("Label", n)->SetVisible(false);
    ControlCampo<TDBEdit>("DBEdit", n)->SetVisible(false);
    ControlCampo<TDBEdit>("DBE", n)->SetVisible(false);
    ControlCampo<TVPField>("VPF", n)->SetVisible(false);
    ControlCampo<TDBRadioGroup>("DBRGrp", n)->SetVisible(false);
  }
}
