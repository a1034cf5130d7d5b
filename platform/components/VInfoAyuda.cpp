/*
 * Turns captions into links. Each linked label has one TEnlace in FEnlaces, whose path and keys
 * are filled by two separate setup calls, in either order. A left press reaches Abrir, which pairs
 * the key names with values of the current record and hands the request to the global handler, or
 * shows it in a message when there is none. Free notifications drop the links of destroyed labels,
 * and the destructor clears the handlers, since those capture this.
 */
#include "components/VInfoAyuda.h"

#include <algorithm>

#include "db/DBCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

std::function<void(const TPeticionPrograma&)> AbrirProgramaRelacionado;

namespace {
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> out;
  if (Trim(text).empty()) return out;
  size_t start = 0;
  // Empty pieces are kept so that positions still pair up with the other list: "a;;b" gives "a",
  // "", "b", and "a;" gives "a", "". Only a blank text gives an empty list.
  for (;;) {
    const size_t end = text.find(';', start);
    out.push_back(Trim(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TDataSource* SourceOf(TWinControl* c) {
  // A null control fails all three casts, so a label without a FocusControl ends in nullptr too.
  if (auto* e = dynamic_cast<TDBEdit*>(c)) return e->DataSource();
  if (auto* r = dynamic_cast<TDBRadioGroup*>(c)) return r->DataSource();
  if (auto* k = dynamic_cast<TDBCheckBox*>(c)) return k->DataSource();
  return nullptr;
}
}  // namespace

TVInfoAyuda::~TVInfoAyuda() {
  for (TEnlace& e : FEnlaces) e.Etiqueta->OnMouseDown = nullptr;
}

void TVInfoAyuda::SetDataSource(TDataSource* ds) {
  if (ds == FDataSource) return;
  if (FDataSource) RemoveFreeNotification(FDataSource);
  FDataSource = ds;
  if (ds) FreeNotification(ds);
}

// The reference points into FEnlaces, so adding or removing a link can invalidate it; use it
// before the next such call.
TVInfoAyuda::TEnlace& TVInfoAyuda::EnlaceDe(TLabel* label) {
  for (TEnlace& e : FEnlaces)
    if (e.Etiqueta == label) return e;
  FreeNotification(label);
  TEnlace e;
  e.Etiqueta = label;
  FEnlaces.push_back(std::move(e));
  return FEnlaces.back();
}

const TVInfoAyuda::TEnlace* TVInfoAyuda::Enlace(const TLabel* label) const {
  for (const TEnlace& e : FEnlaces)
    if (e.Etiqueta == label) return &e;
  return nullptr;
}

void TVInfoAyuda::AsignarEventosMouseDown(const std::vector<TLabel*>& labels, const Variant& paths) {
  std::vector<std::string> list;
  if (paths.IsArray()) {
    for (int i = 0; i < paths.ArrayLength(); ++i) list.push_back(paths[i].AsString());
  } else if (!paths.IsEmptyOrNull()) {
    list.push_back(paths.AsString());
  }
  // Labels left out of this call keep their mouse handler, but with TienePath false Abrir ignores
  // the press.
  for (TEnlace& e : FEnlaces) {
    e.TienePath = false;
    e.Path.clear();
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    TLabel* label = labels[i];
    // A null label still uses up its index, so the labels after it keep their own paths.
    if (!label) continue;
    TEnlace& e = EnlaceDe(label);
    // An empty path in the list counts as a path; only a missing one turns the link off. With
    // three labels and two paths, the third gets TienePath false.
    e.TienePath = i < list.size();
    e.Path = e.TienePath ? list[i] : std::string();
    label->OnMouseDown = [this, label](TComponent*, TMouseButton button, TShiftState, int, int) {
      if (button == mbLeft) Abrir(label);
    };
  }
}

void TVInfoAyuda::CrearLlavesInformacion(const std::string& keyNames, const std::string& fieldNames, TLabel* label) {
  if (!label) throw EInvalidOperation("CrearLlavesInformacion necesita una etiqueta");
  std::vector<std::string> keys = SplitNames(keyNames);
  std::vector<std::string> fields = SplitNames(fieldNames);
  if (keys.size() != fields.size())
    throw EInvalidOperation("Las llaves \"" + keyNames + "\" y los campos \"" + fieldNames + "\" de " + label->Name() +
                            " no son la misma cantidad");
  // The link is touched only after the counts agree, so a mismatch leaves the earlier keys in
  // place.
  TEnlace& e = EnlaceDe(label);
  e.Llaves = std::move(keys);
  e.Campos = std::move(fields);
}

TDataSet* TVInfoAyuda::DataSetDe(const TLabel* label) const {
  TDataSource* src = FDataSource ? FDataSource : SourceOf(label->FocusControl());
  return src ? src->DataSet() : nullptr;
}

std::vector<TLlaveInformacion> TVInfoAyuda::LlavesActuales(const TLabel* label) const {
  const TEnlace* e = Enlace(label);
  std::vector<TLlaveInformacion> out;
  // Returns before looking for a record, so a link without keys can open its program even when the
  // dataset is closed or empty.
  if (!e || e->Llaves.empty()) return out;
  TDataSet* ds = DataSetDe(label);
  if (!ds || !ds->Active() || ds->IsEmpty())
    throw EDatabaseError("No hay un registro actual para abrir el programa relacionado");
  for (size_t i = 0; i < e->Llaves.size(); ++i)
    out.push_back({e->Llaves[i], ds->FieldByName(e->Campos[i])->AsString()});
  return out;
}

void TVInfoAyuda::Abrir(TLabel* label) {
  const TEnlace* e = Enlace(label);
  if (!e || !e->TienePath) return;
  // Built in full before anything opens: an error for a missing record leaves here. The request
  // has its own copies of path and keys, so it does not depend on FEnlaces afterwards.
  TPeticionPrograma p{e->Path, LlavesActuales(label), label};
  if (AbrirProgramaRelacionado) {
    AbrirProgramaRelacionado(p);
    return;
  }
  std::string llaves;
  for (const TLlaveInformacion& k : p.Llaves) llaves += (llaves.empty() ? "" : "; ") + k.Nombre + "=" + k.Valor;
  MessageDlg("Programa relacionado: " + p.Path + "\nLlaves: " + (llaves.empty() ? "(ninguna)" : llaves),
             TMsgDlgType::mtInformation, mbOK);
}

void TVInfoAyuda::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove) return;
  if (AComponent == FDataSource) FDataSource = nullptr;
  FEnlaces.erase(std::remove_if(FEnlaces.begin(), FEnlaces.end(),
                                [&](const TEnlace& e) { return e.Etiqueta == AComponent; }),
                 FEnlaces.end());
}
