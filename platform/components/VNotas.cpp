#include "components/VNotas.h"

#include <map>
#include <memory>
#include <utility>

#include "db/DB.h"
#include "vcl/StdCtrls.h"

namespace {
std::map<std::pair<std::string, std::string>, TNotaVardel>& Notas() {
  static std::map<std::pair<std::string, std::string>, TNotaVardel> notas;
  return notas;
}

template <class T>
T* Place(TForm* form, const char* name, int left, int top, int width, int height) {
  auto* c = new T(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(left, top, width, height);
  return c;
}
}  // namespace

TFrmNotas::TFrmNotas(TComponent* AOwner) : TForm(AOwner) {
  SetName("FrmNotas");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(150);
  LblRegistro = Place<TLabel>(this, "LblRegistro", 10, 8, 400, 14);
  MemNotas = Place<TEdit>(this, "MemNotas", 10, 28, 400, 60);
  MemNotas->SetTabStop(true);
  LblAutor = Place<TLabel>(this, "LblAutor", 10, 94, 400, 14);
  BtnAceptar = Place<TBitBtn>(this, "BtnAceptar", 240, 116, 80, 25);
  BtnAceptar->SetKind(bkOK);
  BtnAceptar->SetCaption("Aceptar");
  BtnCancelar = Place<TBitBtn>(this, "BtnCancelar", 330, 116, 80, 25);
  BtnCancelar->SetKind(bkCancel);
  BtnCancelar->SetCaption("Cancelar");
}

TVNotas::TVNotas(TComponent* AOwner) : TSpeedButton(AOwner) {
  SetFlat(true);
  SetShowHint(true);
  SetBounds(0, 0, 21, 21);
}

void TVNotas::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) RemoveFreeNotification(FDataSet);
  FDataSet = ds;
  if (ds) FreeNotification(ds);
}

void TVNotas::Notification(TComponent* AComponent, TOperation Operation) {
  TSpeedButton::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

std::string TVNotas::Llave() const {
  if (FCampo.empty()) return {};
  if (!FDataSet || !FDataSet->Active() || FDataSet->IsEmpty())
    throw EDatabaseError("No hay un registro actual para sus notas");
  return FDataSet->FieldByName(FCampo)->AsString();
}

TNotaVardel TVNotas::Nota(const std::string& forma, const std::string& llave) {
  auto it = Notas().find({forma, llave});
  return it == Notas().end() ? TNotaVardel{} : it->second;
}

void TVNotas::GuardarNota(const std::string& forma, const std::string& llave, TNotaVardel nota) {
  Notas()[{forma, llave}] = std::move(nota);
}

void TVNotas::Click() {
  const std::string llave = Llave();
  auto dlg = std::make_unique<TFrmNotas>(nullptr);
  dlg->SetCaption("Notas - " + FTituloForma);
  dlg->LblRegistro->SetCaption(FCampo.empty() ? FTituloForma : FCampo + ": " + llave);
  const TNotaVardel nota = Nota(FForma, llave);
  dlg->MemNotas->SetText(nota.Texto);
  dlg->LblAutor->SetCaption(nota.Usuario.empty() ? std::string()
                                                  : "Modificada por " + nota.Usuario + " el " + DateTimeToStr(nota.Fecha));
  if (dlg->ShowModal() == mrOk && dlg->MemNotas->Text() != nota.Texto)
    GuardarNota(FForma, llave, {dlg->MemNotas->Text(), FUsuarioNotas, Now()});
  TSpeedButton::Click();
}
