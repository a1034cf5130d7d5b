#include "DLLUFORM.h"

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DataSource.h"
#include "rtl/SysUtils.h"
#include "vcl/Buttons.h"
#include "vcl/StdCtrls.h"

TCaptura* Captura = nullptr;
TVPField* gVPField = nullptr;
TStringList* gSlTitulos = nullptr;
std::string gStBusquedaAnt;

namespace {

std::string Normalizado(const std::string& s) { return UpperCase(Trim(s)); }

bool HayTitulos() { return gSlTitulos && gSlTitulos->Count() > 0; }

// The search text as a value of the type the column's value has in the current row.
bool ConvertirBusqueda(const std::string& texto, const Variant& muestra, Variant& valor) {
  try {
    switch (muestra.VarType()) {
      case TVarType::varInteger: valor = Variant(static_cast<long long>(Variant(texto).AsInt64())); break;
      case TVarType::varDouble: valor = Variant(Variant(texto).AsFloat()); break;
      case TVarType::varDate: valor = Variant(Variant(texto).AsDateTime()); break;
      case TVarType::varBoolean: valor = Variant(Variant(texto).AsBoolean()); break;
      default: valor = Variant(texto); break;
    }
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace

TCaptura::TCaptura(TComponent* AOwner) : TForm(AOwner) {
  CrearComponentes();
  FVariables = std::make_unique<TStringList>();
  FValores = std::make_unique<TStringList>();
  FDestino = std::make_unique<TStringList>();
}

TCaptura::~TCaptura() {
  FVariables.reset();
  FValores.reset();
  FDestino.reset();
  // The buttons they point at go with the screen.
  gVPField = nullptr;
  gSlTitulos = nullptr;
}

// ---- the run ----------------------------------------------------------------------------

void AbrirCaptura(TVPField* pVPField) {
  if (!Captura) throw Exception("La ventana de búsqueda no está creada");
  Captura->FBoAbrir = pVPField->Tag() == 0;
  gVPField = pVPField;
  EjecutarCaptura(pVPField->Conexion(), pVPField->DataSet(), &pVPField->SQL(), &pVPField->Variables(),
                  &pVPField->Destino(), &pVPField->Valores(), &pVPField->Titulos(), pVPField->Titulo());
}

void EjecutarCaptura(SDCOMConnection* Conexion, TDataSet* DataSet, TStringList* SQL, TStringList* Variables,
                     TStringList* Destino, TStringList* Valores, TStringList* Titulos, const std::string& Titulo) {
  TCaptura* c = Captura;
  // 1. The request's lists, copied.
  c->FVariables->Clear();
  c->FValores->Clear();
  c->FDestino->Clear();
  c->FVariables->AddStrings(*Variables);
  c->FDestino->AddStrings(*Destino);
  c->FDataSet = DataSet;
  c->SetCaption(Titulo);

  // 2. The query.
  c->CdsTmp->SetRemoteServer(Conexion);
  c->CdsTmp->SetCommandText("");
  c->CdsTmp->SetCommandText(SQL->Text());

  // 3.
  c->VSDBQbe1->SetDataset(c->CdsTmp);
  gSlTitulos = Titulos;

  // 4. Whether the query has a condition already: the letters anywhere in a line.
  c->VSDBQbe1->SetTag(0);
  for (int i = 0; i < SQL->Count(); ++i)
    if (UpperCase((*SQL)[i]).find("WHERE") != std::string::npos) {
      c->VSDBQbe1->SetTag(1);
      break;
    }

  // 5. The host may leave the short date format blank; the criteria read dates by it.
  if (Trim(FormatSettings.ShortDateFormat).empty()) FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  c->VSDBQbe1->SetFormatoFecha(FormatSettings.ShortDateFormat);
  c->VSDBQbe1->SetUsarFormatoFecha(true);
  c->VSDBQbe1->Inicializar(false);

  // 6. The columns, without rows.
  c->VSDBQbe1->Vquery(c->VSDBQbe1->Tag() == 0 ? " WHERE 1=0" : " AND 1=0");

  // 7.
  c->DBGrid1->SetEnabled(true);
  c->ShowModal();

  // 8. Nothing taken: the button keeps what it held.
  if (c->FValores->Count() > 0) {
    Valores->Clear();
    Valores->AddStrings(*c->FValores);
  }

  // 9.
  c->CdsTmp->Close();
}

// ---- handlers ---------------------------------------------------------------------------

void TCaptura::FormShow(TComponent*) {
  VSDBQbe1->SetFlat(false);
  const TDateTime hoy = Date();
  LblVersion->SetCaption("Versión " + FormatDateTime("yy", hoy) + ".0 " + FormatDateTime("yyyy", hoy));
  if (FBoAbrir) VSDBQbe1->Vquery("");
  else VSDBQbe1->Click();

  CmbCampos->Limpiar();
  for (int i = 0; i < CdsTmp->FieldCount(); ++i) {
    const std::string& campo = CdsTmp->Fields(i)->FieldName();
    // A shorter list of titles leaves the remaining columns under their field names.
    CmbCampos->AgregarItem(HayTitulos() && i < gSlTitulos->Count() ? (*gSlTitulos)[i] : campo, campo);
  }
  CmbCampos->SetItemIndex(0);
  edtBusqueda->SetText("");
  edtValor->SetText("");
}

void TCaptura::CdsTmpAfterOpen(TDataSet*) {
  if (HayTitulos() && gSlTitulos->Count() != CdsTmp->FieldCount()) {
    ShowMessage("[Error en TITULOS][Falta definicion de titulos]");
  } else if (HayTitulos()) {
    for (int i = 0; i < gSlTitulos->Count(); ++i) CdsTmp->Fields(i)->SetDisplayLabel((*gSlTitulos)[i]);
  }
  // The grid lays its columns out afresh with the new titles.
  DBGrid1->SetWidth(DBGrid1->Width() + 1);
  DBGrid1->SetWidth(DBGrid1->Width() - 1);
}

void TCaptura::Datos1DataChange(TComponent*, TField*) {
  BitBtnAceptar->SetEnabled(CdsTmp->Active() && CdsTmp->RecordCount() > 0);
}

void TCaptura::BitBtnAceptarClick(TComponent*) {
  for (int i = 0; i < FVariables->Count(); ++i) {
    const std::string linea = IntToStr(i + 1);
    FVariables->SetStrings(i, Normalizado((*FVariables)[i]));
    const std::string variable = (*FVariables)[i];
    if (variable.empty()) {
      ShowMessage("[Error en VARIABLES][Linea (" + linea + ") vacia ]");
      return;
    }
    TField* columna = nullptr;
    if (FDataSet) {
      for (int k = 0; k < CdsTmp->FieldCount() && !columna; ++k)
        if (Normalizado(CdsTmp->Fields(k)->FieldName()) == variable) columna = CdsTmp->Fields(k);
      if (!columna) {
        ShowMessage("[Error en VARIABLES][no existe variable <" + variable + "> en Query ]");
        return;
      }
    } else {
      columna = CdsTmp->FieldByName(variable);
    }
    FValores->Add(columna->AsString());
    if (!FDataSet) continue;

    if (i < FDestino->Count()) FDestino->SetStrings(i, Normalizado((*FDestino)[i]));
    if (i >= FDestino->Count() || (*FDestino)[i].empty()) {
      ShowMessage("[Error en DESTINO][Linea (" + linea + ") vacia ]");
      return;
    }
    // The dialog never starts an edit or an insert of the target itself.
    if (FDataSet->State() != TDataSetState::dsEdit && FDataSet->State() != TDataSetState::dsInsert) continue;

    if (gVPField && !gVPField->LookUpField().empty()) {
      if (TField* f = CdsTmp->FindField(Trim(gVPField->LookUpField()))) {
        gVPField->SetValorLookUp(f->AsString());
      } else {
        MessageDlg(" Error de parametrización de componente [" + gVPField->Name() + "] campo LookUpField [" +
                       gVPField->LookUpField() + "] no encontrado en query de consulta ",
                   TMsgDlgType::mtError, mbOK);
      }
    } else if (gVPField) {
      gVPField->SetValorLookUp("");
    }

    // The target's handlers tell a value that comes from the lookup by the raised Tag.
    TField* destino = FDataSet->FieldByName((*FDestino)[i]);
    const int tag = destino->Tag();
    destino->SetTag(tag + 1000);
    try {
      destino->SetAsString(columna->AsString());
    } catch (...) {
      destino->SetTag(tag);
      throw;
    }
    destino->SetTag(tag);
  }
}

void TCaptura::DBGrid1DblClick(TComponent* Sender) {
  if (!CdsTmp->Active() || CdsTmp->RecordCount() == 0) return;
  BitBtnAceptarClick(Sender);
  Close();
}

void TCaptura::CmbCamposClick(TComponent*) {
  edtBusqueda->SetText("");
  edtValor->SetText("");
}

void TCaptura::edtBusquedaKeyPress(TComponent*, char32_t&) { gStBusquedaAnt = edtBusqueda->Text(); }

void TCaptura::edtBusquedaChange(TComponent*) {
  const std::string texto = edtBusqueda->Text();
  if (texto.empty()) return;
  const std::string campo = CmbCampos->Codigo();
  // With no column chosen, no rows or a null value there is nothing to search by.
  if (campo.empty() || !CdsTmp->Active() || CdsTmp->RecordCount() == 0) return;
  const Variant muestra = CdsTmp->FieldByName(campo)->Value();
  if (muestra.IsEmptyOrNull()) return;
  Variant valor;
  if (!ConvertirBusqueda(texto, muestra, valor)) {
    // Refused silently: the text as it was, which searches again.
    edtBusqueda->SetText(gStBusquedaAnt);
    edtValor->SetText("");
    return;
  }
  CdsTmp->Locate(campo, valor, loCaseInsensitive | loPartialKey);
}

void TCaptura::SpeedButton1Click(TComponent*) {
  gStBusquedaAnt = edtBusqueda->Text();
  edtBusqueda->SetText(edtValor->Text());
}
