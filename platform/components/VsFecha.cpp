/*
 * Lets the user pick a day in a modal calendar and writes it to a bound field. The button's click
 * seeds the dialog from the field, places it on screen and shows it; the dialog's edit text is the
 * single source of the result, since a calendar click only fills that text and asks to close. The
 * close query parses the text, and the button reads the date once the dialog returns mrOk.
 */
#include "components/VsFecha.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "vcl/ComCtrls.h"
#include "vcl/StdCtrls.h"

TFrmFecha::TFrmFecha(TComponent* AOwner) : TForm(AOwner), FFecha(Date()) {
  SetName("FrmFecha");
  SetCaption("Fecha");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(266);
  SetClientHeight(240);
  CalFecha = new TMonthCalendar(this);
  CalFecha->SetName("CalFecha");
  CalFecha->SetParent(this);
  CalFecha->SetBounds(8, 8, 250, 192);
  // The text must be set before the modal result, because CloseQueryFecha takes the date from the
  // edit, not from the calendar.
  CalFecha->OnClick = [this](TComponent*) {
    EdtFecha->SetText(DateToStr(CalFecha->Date()));
    SetModalResult(mrOk);
  };
  EdtFecha = new TEdit(this);
  EdtFecha->SetName("EdtFecha");
  EdtFecha->SetParent(this);
  EdtFecha->SetBounds(8, 210, 90, 22);
  EdtFecha->SetTabStop(true);
  EdtFecha->SetHint("Fecha (" + FormatSettings.ShortDateFormat + ")");
  EdtFecha->SetShowHint(true);
  // A date typed whole shows in the calendar.
  EdtFecha->OnChange = [this](TComponent*) {
    TDateTime d;
    if (TryStrToDate(Trim(EdtFecha->Text()), d)) CalFecha->SetDate(d);
  };
  BtnAceptar = new TBitBtn(this);
  BtnAceptar->SetName("BtnAceptar");
  BtnAceptar->SetParent(this);
  BtnAceptar->SetKind(bkOK);
  BtnAceptar->SetCaption("Aceptar");
  BtnAceptar->SetBounds(104, 208, 74, 25);
  BtnCancelar = new TBitBtn(this);
  BtnCancelar->SetName("BtnCancelar");
  BtnCancelar->SetParent(this);
  BtnCancelar->SetKind(bkCancel);
  BtnCancelar->SetCaption("Cancelar");
  BtnCancelar->SetBounds(184, 208, 74, 25);
  SetActiveControl(CalFecha);
  // Runs once both controls exist, since it writes to each of them.
  SetFecha(FFecha);
  OnCloseQuery = [this](TComponent*, bool& canClose) { CloseQueryFecha(canClose); };
}

void TFrmFecha::SetFecha(TDateTime d) {
  FFecha = d;
  EdtFecha->SetText(DateToStr(d));
  CalFecha->SetDate(d);
}

// Only an OK close is checked, so cancelling works even with unreadable text, and FFecha then
// keeps its earlier value.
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
  // The dialog offers the day alone; the time of the stored value stays as it was.
  double hora = 0;
  if (f && !f->IsNull()) {
    const double valor = f->AsDateTime().Val;
    dlg->SetFecha(TDateTime(std::floor(valor)));
    // With 45000.75 stored, the dialog gets 45000 and hora keeps 0.75; picking 45010 writes
    // 45010.75. A null field leaves hora at 0.
    hora = valor - std::floor(valor);
  }
  // At the button, under it, inside the screen (above it when there is no room below).
  const TPoint at = Application->WidgetSet().ScreenOrigin(this);
  const TSize area = Application->WidgetSet().ScreenSize();
  int top = at.Y + Height();
  // On a screen 1080 high, a button at 1000 with height 23 puts a 270-high dialog at 1023; it
  // would end at 1293, so it moves up to 730.
  if (top + dlg->Height() > area.cy) top = at.Y - dlg->Height();
  dlg->SetPosition(poDesigned);
  // The inner max keeps the upper limit from going below 0 when the dialog is larger than the
  // screen, as std::clamp requires.
  dlg->SetBounds(std::clamp(at.X, 0, std::max(0, area.cx - dlg->Width())),
                 std::clamp(top, 0, std::max(0, area.cy - dlg->Height())), dlg->Width(), dlg->Height());
  if (dlg->ShowModal() == mrOk) {
    FFecha = dlg->Fecha();
    if (f) {
      if (!FLink.Edit()) throw EDatabaseError("No se puede modificar el campo " + f->DisplayLabel());
      f->SetAsDateTime(TDateTime(FFecha.Val + hora));
    }
  }
  TSpeedButton::Click();
}
