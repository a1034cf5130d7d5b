#pragma once
// TVNotas: the notes button. A click opens a small modal form with the notes of the current
// record: the record is named by the value of its Campo field (no Campo: the notes of the
// whole form). Notes are kept on the application server (table GN_NOTAS, provider
// DtsPGnNotas) per program (Forma), field and value, with the user who wrote them last
// (UsuarioNotas) and when. The connection is the one set, else its dataset's.
#include <string>

#include "vcl/Buttons.h"
#include "vcl/Forms.h"

class TDataSet;
class SDCOMConnection;
class TEdit;
class TLabel;
class TBitBtn;

struct TNotaVardel {
  std::string Texto;
  std::string Usuario;
  TDateTime Fecha;
};

class TFrmNotas : public TForm {
public:
  explicit TFrmNotas(TComponent* AOwner);
  TLabel* LblRegistro;
  TLabel* LblAutor;
  TEdit* MemNotas;  // one text: the platform has no multi-line memo yet
  TBitBtn* BtnAceptar;
  TBitBtn* BtnCancelar;
};

class TVNotas : public TSpeedButton {
public:
  explicit TVNotas(TComponent* AOwner);

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  const std::string& TituloForma() const { return FTituloForma; }
  void SetTituloForma(std::string v) { FTituloForma = std::move(v); }
  const std::string& Forma() const { return FForma; }
  void SetForma(std::string v) { FForma = std::move(v); }
  const std::string& Campo() const { return FCampo; }
  void SetCampo(std::string v) { FCampo = std::move(v); }
  const std::string& UsuarioNotas() const { return FUsuarioNotas; }
  void SetUsuarioNotas(std::string v) { FUsuarioNotas = std::move(v); }
  SDCOMConnection* RemoteServer() const;
  void SetRemoteServer(SDCOMConnection* c);

  // The value that names the current record's notes; EDatabaseError without a record.
  std::string Llave() const;
  // The notes the server keeps for the current record; an empty note when there are none.
  TNotaVardel Nota() const;
  // Stores the current record's notes on the server; a refusal raises its message.
  void GuardarNota(const TNotaVardel& nota);

  void Click() override;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TDataSet* FDataSet = nullptr;
  SDCOMConnection* FRemoteServer = nullptr;
  std::string FTituloForma, FForma, FCampo, FUsuarioNotas;
};
