#pragma once
// TVInfoAyuda: information links on captions. A caption linked to a related program's path
// and given key names and record fields opens that program, at a left press, for the current
// record: the key names paired with the current values of the fields.
//
// The record is read from the component's DataSource, or, when none is set, from the data
// source of the caption's FocusControl (the data edit it labels).
//
// Opening is the host's business: it sets AbrirProgramaRelacionado. Without it the press only
// shows an information message naming the program and the keys; nothing is started.
#include <functional>
#include <string>
#include <vector>

#include "rtl/Variants.h"
#include "vcl/Component.h"
#include "vcl/Controls.h"

class TLabel;
class TDataSource;
class TDataSet;

struct TLlaveInformacion {
  std::string Nombre;  // the key name in the related program
  std::string Valor;   // the current record's value of its field, as text
  bool operator==(const TLlaveInformacion&) const = default;
};

struct TPeticionPrograma {
  std::string Path;
  std::vector<TLlaveInformacion> Llaves;
  TLabel* Etiqueta = nullptr;
};

// Application-wide: the host's way to open a related program.
extern std::function<void(const TPeticionPrograma&)> AbrirProgramaRelacionado;

class TVInfoAyuda : public TComponent {
public:
  struct TEnlace {
    TLabel* Etiqueta = nullptr;
    bool TienePath = false;
    std::string Path;
    std::vector<std::string> Llaves;  // key names of the related program
    std::vector<std::string> Campos;  // the record fields that fill them, in the same order
  };

  explicit TVInfoAyuda(TComponent* AOwner) : TComponent(AOwner) {}
  ~TVInfoAyuda() override;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ds);

  // Label i gets path i (paths: a variant array, or one value); labels past the end of the
  // paths are linked without one, and a press on them does nothing. Earlier paths are
  // forgotten; the keys of each caption stay until set again.
  void AsignarEventosMouseDown(const std::vector<TLabel*>& labels, const Variant& paths);
  // The related program's key names ("a;b") and the fields of the current record that give
  // their values ("A;B"), pairwise. EInvalidOperation when the counts differ.
  void CrearLlavesInformacion(const std::string& keyNames, const std::string& fieldNames, TLabel* label);

  const std::vector<TEnlace>& Enlaces() const { return FEnlaces; }
  // The link of a caption, or nullptr.
  const TEnlace* Enlace(const TLabel* label) const;
  // The key names with the current record's values, for a linked caption.
  std::vector<TLlaveInformacion> LlavesActuales(const TLabel* label) const;
  // What a press on the caption does.
  void Abrir(TLabel* label);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TDataSource* FDataSource = nullptr;
  std::vector<TEnlace> FEnlaces;
  TEnlace& EnlaceDe(TLabel* label);
  TDataSet* DataSetDe(const TLabel* label) const;
};
