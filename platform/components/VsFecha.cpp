#include "components/VsFecha.h"

#include <cmath>
#include <memory>

#include "vcl/StdCtrls.h"

TFrmFecha::TFrmFecha(TComponent* AOwner) : TForm(AOwner), FFecha(Date()) {
  SetName("FrmFecha");
  SetCaption("Fecha");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(220);
  SetClientHeight(90);
  auto* lbl = new TLabel(this);
  lbl->SetName("LblFecha");
  lbl->SetParent(this);
  lbl->SetCaption("Fecha (" + FormatSettings.ShortDateFormat + ")");
  lbl->SetBounds(10, 8, 200, 14);
  EdtFecha = new TEdit(this);
  EdtFecha->SetName("EdtFecha");
  EdtFecha->SetParent(this);
  EdtFecha->SetBounds(10, 24, 200, 22);
  EdtFecha->SetTabStop(true);
  BtnAceptar = new TBitBtn(this);
  BtnAceptar->SetName("BtnAceptar");
  BtnAceptar->SetParent(this);
  BtnAceptar->SetKind(bkOK);
  BtnAceptar->SetCaption("Aceptar");
  BtnAceptar->SetBounds(30, 56, 80, 25);
  BtnCancelar = new TBitBtn(this);
  BtnCancelar->SetName("BtnCancelar");
  BtnCancelar->SetParent(this);
  BtnCancelar->SetKind(bkCancel);
  BtnCancelar->SetCaption("Cancelar");
  BtnCancelar->SetBounds(120, 56, 80, 25);
  SetFecha(FFecha);
  OnCloseQuery = [this](TComponent*, bool& canClose) { CloseQueryFecha(canClose); };
}

void TFrmFecha::SetFecha(TDateTime d) {
  FFecha = d;
  EdtFecha->SetText(DateToStr(d));
}

void TFrmFecha::CloseQueryFecha(bool& canClose) {
  if (ModalResult() != mrOk) return;
  TDateTime d;
  if (!TryStrToDate(Trim(EdtFecha->Text()), d)) {
    Application->HandleException(EConvertError("'" + EdtFecha->Text() + "' no es una fecha válida (" +
                                               FormatSettings.ShortDateFormat + ")"));
    canClose = false;
    return;
  }
  FFecha = d;
}

TVsFecha::TVsFecha(TComponent* AOwner) : TSpeedButton(AOwner), FFecha(Date()) {
  SetFlat(true);
  SetBounds(0, 0, 22, 23);
}

TVsFecha::~TVsFecha() { FLink.SetDataSource(nullptr); }

void TVsFecha::Click() {
  TField* f = FLink.Field();
  auto dlg = std::make_unique<TFrmFecha>(nullptr);
  // The dialog offers the day alone; the time of the stored value is not shown.
  if (f && !f->IsNull()) dlg->SetFecha(TDateTime(std::floor(f->AsDateTime().Val)));
  if (dlg->ShowModal() == mrOk) {
    FFecha = dlg->Fecha();
    if (f) {
      if (!FLink.Edit()) throw EDatabaseError("No se puede modificar el campo " + f->DisplayLabel());
      f->SetAsDateTime(FFecha);
    }
  }
  TSpeedButton::Click();
}
