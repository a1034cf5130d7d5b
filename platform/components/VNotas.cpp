/*
 * Shows and stores one note per program, field and value, using a short-lived query on the
 * application server for each read or save. Click loads the note into a modal form and, when a
 * changed text is accepted, passes it to GuardarNota, which updates the stored row or appends one.
 * Reading and saving both go through LeerNota, so they look up the same key. The dataset and the
 * connection are not owned; free notifications clear the pointers when either is destroyed.
 */
#include "components/VNotas.h"

#include <memory>

#include "components/SClientDataSet.h"
#include "components/SDCOMConnection.h"
#include "db/DB.h"
#include "vcl/StdCtrls.h"

namespace {
// Field and value of the notes of the whole form (no Campo): key columns hold no empty text.
constexpr const char* kTodaLaForma = "*";

// The notes of one program, field and value, as the server keeps them.
std::unique_ptr<SClientDataSet> LeerNota(SDCOMConnection* conexion, const std::string& forma, const std::string& campo,
                                         const std::string& llave) {
  if (!conexion) throw EDatabaseError("Las notas no tienen conexión con el servidor");
  auto qry = std::make_unique<SClientDataSet>(nullptr);
  qry->SetProviderName("DtsPGnNotas");
  qry->SetRemoteServer(conexion);
  qry->SetSMainTable("GN_NOTAS");
  // The query is destroyed soon after a save, so the change must be sent inside Post; that is also
  // how a refusal reaches the caller of GuardarNota.
  qry->SetApplyOnPost(true);
  // The parameters come from the ":name" markers, so the text has to be complete before
  // ParamByName looks them up.
  qry->SQL().Add("SELECT NOM_PROG, NOM_CAMP, VAL_LLAV, TXT_NOTA, COD_USUA, FEC_NOTA FROM GN_NOTAS");
  qry->SQL().Add("WHERE NOM_PROG = :NOM_PROG AND NOM_CAMP = :NOM_CAMP AND VAL_LLAV = :VAL_LLAV");
  qry->ParamByName("NOM_PROG")->SetAsString(forma);
  // Program P1 with field COD and value 7 looks up (P1, COD, 7); with no field it looks up (P1, *,
  // *), whatever llave holds.
  qry->ParamByName("NOM_CAMP")->SetAsString(campo.empty() ? kTodaLaForma : campo);
  qry->ParamByName("VAL_LLAV")->SetAsString(campo.empty() ? kTodaLaForma : llave);
  qry->Open();
  // Flags the three columns that name a note as its key, used to find the row on an update. This
  // follows Open because the fields come from the opened query.
  for (const char* clave : {"NOM_PROG", "NOM_CAMP", "VAL_LLAV"})
    qry->FieldByName(clave)->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
  return qry;
}

template <class T>
T* Place(TForm* form, const char* name, int left, int top, int width, int height) {
  // The form is the owner and frees the control, so callers can hold plain pointers.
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
  if (Operation == TOperation::opRemove && AComponent == FRemoteServer) FRemoteServer = nullptr;
}

SDCOMConnection* TVNotas::RemoteServer() const {
  // A connection set on the button wins over the dataset's. The result may be null, which LeerNota
  // turns into an exception.
  if (FRemoteServer) return FRemoteServer;
  auto* cds = dynamic_cast<SClientDataSet*>(FDataSet);
  return cds ? cds->RemoteServer() : nullptr;
}

void TVNotas::SetRemoteServer(SDCOMConnection* c) {
  if (c == FRemoteServer) return;
  if (FRemoteServer) RemoveFreeNotification(FRemoteServer);
  FRemoteServer = c;
  if (c) FreeNotification(c);
}

std::string TVNotas::Llave() const {
  // Tested before the dataset, so the notes of a whole form need neither a dataset nor a current
  // record.
  if (FCampo.empty()) return {};
  if (!FDataSet || !FDataSet->Active() || FDataSet->IsEmpty())
    throw EDatabaseError("No hay un registro actual para sus notas");
  return FDataSet->FieldByName(FCampo)->AsString();
}

TNotaVardel TVNotas::Nota() const {
  auto qry = LeerNota(RemoteServer(), FForma, FCampo, Llave());
  if (qry->IsEmpty()) return {};
  return {qry->FieldByName("TXT_NOTA")->AsString(), qry->FieldByName("COD_USUA")->AsString(),
          qry->FieldByName("FEC_NOTA")->AsDateTime()};
}

void TVNotas::GuardarNota(const TNotaVardel& nota) {
  const std::string llave = Llave();
  // Looks the row up again instead of relying on an earlier read, so a note stored in the meantime
  // is edited rather than appended a second time.
  auto qry = LeerNota(RemoteServer(), FForma, FCampo, llave);
  if (qry->IsEmpty()) {
    // Only a new row needs its key columns filled; an existing one was found by these same values.
    qry->Append();
    qry->FieldByName("NOM_PROG")->SetAsString(FForma);
    qry->FieldByName("NOM_CAMP")->SetAsString(FCampo.empty() ? kTodaLaForma : FCampo);
    qry->FieldByName("VAL_LLAV")->SetAsString(FCampo.empty() ? kTodaLaForma : llave);
  } else {
    qry->Edit();
  }
  qry->FieldByName("TXT_NOTA")->SetAsString(nota.Texto);
  // Without a user of its own the note is the logged-in user's.
  qry->FieldByName("COD_USUA")->SetAsString(nota.Usuario.empty() ? RemoteServer()->AppServer().UserCode() : nota.Usuario);
  qry->FieldByName("FEC_NOTA")->SetAsDateTime(nota.Fecha);
  qry->Post();
}

void TVNotas::Click() {
  // Taken first, so that a missing record raises its error before any form is created.
  const std::string llave = Llave();
  auto dlg = std::make_unique<TFrmNotas>(nullptr);
  dlg->SetCaption("Notas - " + FTituloForma);
  // The clerk knows the field by its label, not by its column.
  std::string campo = FCampo;
  // FDataSet needs no null test: with a non-empty FCampo, Llave has already required an open
  // dataset.
  if (TField* f = FCampo.empty() ? nullptr : FDataSet->FindField(FCampo)) campo = f->DisplayLabel();
  dlg->LblRegistro->SetCaption(FCampo.empty() ? FTituloForma : campo + ": " + llave);
  const TNotaVardel nota = Nota();
  dlg->MemNotas->SetText(nota.Texto);
  // With no stored note the user is empty, and the author line stays blank.
  dlg->LblAutor->SetCaption(nota.Usuario.empty() ? std::string()
                                                  : "Modificada por " + nota.Usuario + " el " + DateTimeToStr(nota.Fecha));
  // Accepting an unchanged text writes nothing, so the note keeps its author and date. A cleared
  // text is saved as an empty note; the row is not deleted. If the save throws, the inherited
  // Click below is not reached.
  if (dlg->ShowModal() == mrOk && dlg->MemNotas->Text() != nota.Texto)
    GuardarNota({dlg->MemNotas->Text(), FUsuarioNotas, Now()});
  TSpeedButton::Click();
}
