#include "WidgetSet.h"

int DefaultButtonResult(TMsgDlgButtons b) {
  if (b & mbOK) return mrOk;
  if (b & mbYes) return mrYes;
  if (b & mbNo) return mrNo;
  if (b & mbCancel) return mrCancel;
  if (b & mbAbort) return mrAbort;
  if (b & mbRetry) return mrRetry;
  if (b & mbIgnore) return mrIgnore;
  return mrNone;
}

std::string MsgDlgTypeCaption(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning: return "Advertencia";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Información";
    case TMsgDlgType::mtConfirmation: return "Confirmación";
    case TMsgDlgType::mtCustom: break;
  }
  return "";
}

int THeadlessWidgetSet::MessageBox(TMsgDlgType kind, const std::string& caption, const std::string& text,
                                   TMsgDlgButtons buttons) {
  Messages.push_back({kind, caption, text, buttons});
  if (MessageHandler) return MessageHandler(Messages.back());
  return DefaultButtonResult(buttons);
}

int THeadlessWidgetSet::RunModal(TComponent* form) {
  if (ModalHandler) return ModalHandler(form);
  return mrCancel;
}
