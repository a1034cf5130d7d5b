// The component tree of TCaptura, as its form resource holds it.
#include <cmath>
#include <functional>

#include "DLLUFORM.h"
#include "components/SClientDataSet.h"
#include "components/VNavegador.h"
#include "components/VSDBQbe.h"
#include "components/VardelDBgrid.h"
#include "components/VsCmbCodigo.h"
#include "db/DataSource.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

// A 24-bit picture painted point by point: the glyph of the value search and the logo.
std::string Dibujo(int ancho, int alto, const std::function<TColor(double x, double y)>& color) {
  // Bitmap rows are padded to a multiple of 4 bytes: 138 points take 414 bytes and are stored as
  // 416, while 16 points take 48 and need no padding.
  const int fila = (ancho * 3 + 3) / 4 * 4;
  const uint32_t datos = static_cast<uint32_t>(fila * alto);
  std::string b;
  // Writes the low byte first, as the bitmap format requires, whatever the machine's own order;
  // u32 builds on it by sending the low half first.
  auto u16 = [&b](uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  // The whole file size: 14 bytes of file header, 40 of picture header, then the points. The logo
  // gives 54 + 416 * 48 = 20022.
  u32(54 + datos);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(ancho));
  u32(static_cast<uint32_t>(alto));
  u16(1);
  u16(24);
  u32(0);
  u32(datos);
  // Horizontal and vertical resolution in points per metre, about 72 per inch.
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  // A positive height in the header means the rows are stored bottom up, so the last row is
  // written first.
  for (int y = alto - 1; y >= 0; --y) {
    for (int x = 0; x < ancho; ++x) {
      // The colour is asked for at the centre of the point, hence the halves; the bytes then go
      // out as blue, green, red.
      const TColor c = color(x + 0.5, y + 0.5);
      b += static_cast<char>(GetBValue(c));
      b += static_cast<char>(GetGValue(c));
      b += static_cast<char>(GetRValue(c));
    }
    b.append(static_cast<size_t>(fila - ancho * 3), '\0');
  }
  return b;
}

// A magnifier on the transparent colour (the bottom-left point's).
std::string Lupa() {
  return Dibujo(16, 16, [](double x, double y) {
    const double r = std::hypot(x - 6.5, y - 6.5);
    // The order of the tests matters: the rim comes before the handle, which would otherwise paint
    // over it where they meet near (10, 10). The bottom-left point (0.5, 15.5) lies outside both
    // and gets clFuchsia.
    if (r >= 3.8 && r <= 5.4) return clNavy;
    if (r < 3.8) return RGB(200, 225, 250);
    const double t = (x + y) / 2;
    if (t > 10 && t < 15 && std::abs(x - y) < 1.6) return RGB(90, 60, 30);
    return clFuchsia;
  });
}

// Our own mark: the bars of a distribution over a light ground.
std::string Logo() {
  return Dibujo(138, 48, [](double x, double y) {
    struct TBarra {
      double Desde, Hasta, Alto;
      TColor Color;
    };
    static const TBarra barras[] = {{14, 30, 16, RGB(0, 128, 128)}, {34, 50, 26, clNavy},
                                    {54, 70, 36, RGB(230, 140, 20)}, {74, 90, 22, RGB(0, 128, 128)},
                                    {94, 110, 30, clNavy}};
    // y grows downwards and the bars stand on this line at 40, so a bar with Alto 16 covers y from
    // 24 up to 40.
    if (y >= 40 && y < 42 && x >= 8 && x < 130) return clGray;
    for (const TBarra& b : barras)
      if (x >= b.Desde && x < b.Hasta && y < 40 && y >= 40 - b.Alto) return b.Color;
    // The ground fades from white to pale blue: tono is 255 in the top row and 227 in the bottom
    // one, at y = 47.5.
    const int tono = 255 - static_cast<int>(y * 0.6);
    return RGB(tono, tono, 255);
  });
}

// The label takes its place from the control, so the control's bounds must be set before this
// call; a control at top 24 gets its label at 8.
TLabel* Etiqueta(TCaptura* f, const char* name, const char* caption, TWinControl* sobre) {
  auto* l = NewComponent<TLabel>(f, name, f);
  l->SetLeft(sobre->Left());
  l->SetTop(sobre->Top() - 16);
  l->SetCaption(caption);
  l->SetFocusControl(sobre);
  return l;
}

// The parent is Panel2, which must exist before the first call. The caption is set after the kind,
// so the text given here is the one that stands.
TBitBtn* Boton(TCaptura* f, const char* name, TBitBtnKind kind, const char* caption, int top) {
  auto* b = NewComponent<TBitBtn>(f, name, f->Panel2);
  b->SetKind(kind);
  b->SetCaption(caption);
  b->SetBounds(8, top, 141, 30);
  return b;
}

}  // namespace

// The constructor calls this before it creates FVariables, FValores and FDestino, so nothing here
// may run a handler that uses those lists. The order of creation counts too: controls come before
// their labels, and panels before what they hold.
void TCaptura::CrearComponentes() {
  SetName("Captura");
  SetCaption("Captura");
  SetBorderStyle(bsDialog);
  SetBorderIcons(0);
  SetPosition(poScreenCenter);
  SetClientWidth(721);
  SetClientHeight(409);
  Font().SetName("MS Sans Serif");
  Font().SetHeight(-11);
  OnShow = [this](TComponent* s) { FormShow(s); };

  CdsTmp = NewComponent<SClientDataSet>(this, "CdsTmp");
  CdsTmp->SetProviderName("DtsPTemporal");
  CdsTmp->SetCompany(0);
  CdsTmp->SetSAuditFields(false);
  CdsTmp->AfterOpen = [this](TDataSet* ds) { CdsTmpAfterOpen(ds); };
  Datos1 = NewComponent<TDataSource>(this, "Datos1");
  Datos1->SetDataSet(CdsTmp);
  // Attached after the data set is linked, so a change raised by the linking cannot reach
  // Datos1DataChange, which uses BitBtnAceptar, created further down.
  Datos1->OnDataChange = [this](TComponent* s, TField* f) { Datos1DataChange(s, f); };

  // The field choice and the two searches along the top.
  CmbCampos = NewComponent<TVsCmbCodigo>(this, "CmbCampos", this);
  CmbCampos->SetBounds(8, 24, 190, 21);
  CmbCampos->SetDropDownCount(15);
  CmbCampos->OnClick = [this](TComponent* s) { CmbCamposClick(s); };
  edtBusqueda = NewComponent<TEdit>(this, "edtBusqueda", this);
  edtBusqueda->SetBounds(206, 24, 356, 21);
  edtBusqueda->OnChange = [this](TComponent* s) { edtBusquedaChange(s); };
  // The two handlers work as a pair: the key press saves the text before the key alters it, and
  // the change handler puts that text back when the new one does not convert to the column's type.
  edtBusqueda->OnKeyPress = [this](TComponent* s, char32_t& k) { edtBusquedaKeyPress(s, k); };
  edtValor = NewComponent<TEdit>(this, "edtValor", this);
  edtValor->SetBounds(570, 24, 121, 21);
  Label3 = Etiqueta(this, "Label3", "Campo", CmbCampos);
  Label4 = Etiqueta(this, "Label4", "Busqueda Incremental", edtBusqueda);
  Label5 = Etiqueta(this, "Label5", "Busqueda por Valor", edtValor);
  SpeedButton1 = NewComponent<TSpeedButton>(this, "SpeedButton1", this);
  // Ends exactly at the client width, 693 + 28 = 721, so moving or widening it means widening the
  // form.
  SpeedButton1->SetBounds(693, 20, 28, 28);
  SpeedButton1->SetFlat(true);
  SpeedButton1->Glyph().LoadFromBytes(Lupa());
  // edtValor has no handler of its own: the click copies its text into edtBusqueda, whose change
  // handler does the search.
  SpeedButton1->OnClick = [this](TComponent* s) { SpeedButton1Click(s); };

  // The list, and its navigator beneath it.
  DBGrid1 = NewComponent<TVardelDBgrid>(this, "DBGrid1", this);
  DBGrid1->SetBounds(8, 52, 546, 327);
  DBGrid1->SetDataSource(Datos1);
  DBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                      dgAlwaysShowEditor | dgConfirmDelete | dgCancelOnExit);
  DBGrid1->SetDefaultDrawing(false);
  DBGrid1->SetColorFilaA(clWhite);
  DBGrid1->SetColorFilaB(clInfoBk);
  DBGrid1->SetColorFoco(clHighlight);
  // A double click takes the row without going through BitBtnAceptar, so its handler checks for
  // rows itself instead of relying on the button being disabled.
  DBGrid1->OnDblClick = [this](TComponent* s) { DBGrid1DblClick(s); };
  VNavegador1 = NewComponent<TVNavegador>(this, "VNavegador1", this);
  VNavegador1->SetBounds(8, 382, 112, 25);
  VNavegador1->SetDataSource(Datos1);
  // Movement buttons alone: inserting, deleting and editing are not offered on the query's rows.
  VNavegador1->SetVisibleButtons(NavBtn(nbFirst) | NavBtn(nbPrior) | NavBtn(nbNext) | NavBtn(nbLast));
  VNavegador1->SetFlat(true);

  // The buttons at the right, and the logo under them.
  Panel2 = NewComponent<TPanel>(this, "Panel2", this);
  Panel2->SetBounds(562, 52, 157, 180);
  Panel2->SetBevelOuter(bvLowered);
  Panel2->SetCaption("");
  BitBtnAceptar = Boton(this, "BitBtnAceptar", bkOK, "Aceptar", 8);
  BitBtnAceptar->SetDefault(true);
  BitBtnAceptar->SetModalResult(mrOk);
  // The click fills FValores, and EjecutarCaptura goes by whether that list holds anything, not by
  // the modal result.
  BitBtnAceptar->OnClick = [this](TComponent* s) { BitBtnAceptarClick(s); };
  BitBtn2 = Boton(this, "BitBtn2", bkCancel, "Cancelar", 50);
  BitBtn2->SetCancel(true);
  BitBtn2->SetModalResult(mrCancel);
  VSDBQbe1 = NewComponent<TVSDBQbe>(this, "VSDBQbe1", Panel2);
  // Not made by Boton because its class differs, but it fills the gap left in the same column,
  // where the tops are 42 apart: 8, 50, 92, 134.
  VSDBQbe1->SetBounds(8, 92, 141, 30);
  VSDBQbe1->SetCaption("Query     ");
  VSDBQbe1->SetHint("Query By Example");
  VSDBQbe1->SetShowHint(true);
  VSDBQbe1->SetPermiteFiltro(false);
  VSDBQbe1->SetRefrescar(true);
  VSDBQbe1->SetSQLUpperCase(true);
  // A starting state: FormShow sets it to false whenever the dialog is shown.
  VSDBQbe1->SetFlat(true);
  BitBtn3 = Boton(this, "BitBtn3", bkHelp, "Ayuda", 134);

  sistemas = NewComponent<TPanel>(this, "sistemas", this);
  sistemas->SetBounds(562, 300, 157, 79);
  sistemas->SetBevelOuter(bvLowered);
  sistemas->SetCaption("");
  Image1 = NewComponent<TImage>(this, "Image1", sistemas);
  // The same size as the picture Logo draws, so stretching leaves it unscaled; change both
  // together.
  Image1->SetBounds(9, 6, 138, 48);
  Image1->SetStretch(true);
  Image1->Picture().LoadFromBytes(Logo());
  LblVersion = NewComponent<TLabel>(this, "LblVersion", sistemas);
  // With automatic sizing off the label keeps its 153 points, which centres the text in the 157
  // wide panel. FormShow supplies the caption from the current date.
  LblVersion->SetAutoSize(false);
  LblVersion->SetAlignment(taCenter);
  LblVersion->SetBounds(2, 58, 153, 14);
  LblVersion->Font().SetName("Arial");
  LblVersion->Font().SetHeight(-9);
  LblVersion->Font().SetColor(clNavy);

  // Tab order: the buttons first, the list last.
  Panel2->SetTabOrder(0);
  // Tab positions count separately within each parent: 0 to 2 here inside Panel2, 0 to 6 among the
  // form's own controls.
  BitBtnAceptar->SetTabOrder(0);
  BitBtn2->SetTabOrder(1);
  BitBtn3->SetTabOrder(2);
  sistemas->SetTabOrder(1);
  CmbCampos->SetTabOrder(2);
  edtBusqueda->SetTabOrder(3);
  edtValor->SetTabOrder(4);
  VNavegador1->SetTabOrder(5);
  DBGrid1->SetTabOrder(6);
}
