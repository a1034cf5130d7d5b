#pragma once
// TfrmFormaMaestro: the master maintenance form every screen of the package derives from. It
// gives the frame (menu panel, brand panel, grid and record view in one place, audit and status
// panels), the connection to the application server, the company list and selector, the
// navigator and the query-by-example filter.
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "vcl/Forms.h"

class TPanel;
class TImage;
class TLabel;
class TSpeedButton;
class TScrollBox;
class TMainMenu;
class TMenuItem;
class TDataSource;
class TField;
class TDataSet;
class TVNavegador;
class TVSDBQbe;
class TVNotas;
class TVsCmbCodigo;
class TVardelDBgrid;
class SDCOMConnection;
class SClientDataSet;

class TfrmFormaMaestro : public TForm {
public:
  explicit TfrmFormaMaestro(TComponent* AOwner);

  // ---- the frame ----
  TPanel* GridPanel1 = nullptr;
  TPanel* PnlMenu = nullptr;
  TVNavegador* VNvgdrFrm = nullptr;
  TVSDBQbe* DBQbe1 = nullptr;
  TVNotas* NotasVardel = nullptr;
  TSpeedButton* spbReporte = nullptr;
  TSpeedButton* spbPreview = nullptr;
  TSpeedButton* spbVista = nullptr;
  TVsCmbCodigo* cmbEmpresa = nullptr;
  TPanel* PnlLogo = nullptr;
  TImage* ImgLogo = nullptr;
  TPanel* PnlFrmPrncpal = nullptr;
  TPanel* Panel2 = nullptr;
  TPanel* PnlGrdFrm = nullptr;
  TVardelDBgrid* DBGFrm = nullptr;
  TScrollBox* ScBFrm = nullptr;
  TPanel* pnlAuditor = nullptr;
  TLabel* LblAudUsuario = nullptr;
  TLabel* LblAudFecha = nullptr;
  TLabel* LblAudOperacion = nullptr;
  TPanel* PnlStatus = nullptr;
  TMainMenu* MMnFrm = nullptr;
  TMenuItem* Archivo1 = nullptr;
  TMenuItem* Imprimir1 = nullptr;
  TMenuItem* Imprimir3 = nullptr;
  TMenuItem* PrepararPgina1 = nullptr;
  // ---- data ----
  TDataSource* dtsFrm = nullptr;
  SDCOMConnection* DCOMCnction = nullptr;
  SClientDataSet* CdsGnEmpre = nullptr;

  // Handlers bound by name; a derived screen's handlers of the same names take their place
  // and call these.
  virtual void FormCreate(TComponent* Sender);
  virtual void cmbEmpresaChange(TComponent* Sender);
  virtual void dtsFrmDataChange(TComponent* Sender, TField* Field);

  // The components that hold the reports the print and preview entries use.
  void BxAsignarRptPreview(const std::vector<TComponent*>& Componentes);
  const std::vector<TComponent*>& ComponentesReporte() const { return FComponentesReporte; }

  void CambiarAltura(int32_t Alto);
  // The first integer is the width, the second the height.
  void CambiarTamano(int32_t Ancho, int32_t Alto);

  // The grid and the record view share one place; one of them shows.
  bool VistaRegistro() const;
  void MostrarVistaRegistro(bool registro);

protected:
  void Resize() override;

private:
  void CrearComponentes();
  // Places the frame's panels for the form's client size.
  void Acomodar();
  void ConectarServidor();
  void AbrirEmpresas();
  void AbrirRegistros();
  void MostrarAuditoria();
  bool FSeleccionando = false;
  TStringList FTextoRegistros;  // the record dataset's text before the company was added
  bool FTextoRegistrosTomado = false;
  std::vector<TComponent*> FComponentesReporte;
};
