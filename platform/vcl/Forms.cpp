#include "Forms.h"

#include "rtl/SysUtils.h"

namespace {
TApplication GApplication;
}
TApplication* Application = &GApplication;

TApplication::TApplication() : TComponent(nullptr), FWidgetSet(std::make_unique<THeadlessWidgetSet>()) {}

TApplication::~TApplication() = default;

void TApplication::SetWidgetSet(std::unique_ptr<TWidgetSet> ws) {
  if (ws) FWidgetSet = std::move(ws);
}

THeadlessWidgetSet* TApplication::Headless() const {
  return dynamic_cast<THeadlessWidgetSet*>(FWidgetSet.get());
}

void TApplication::HandleException(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (OnException) {
    OnException(e);
    return;
  }
  FWidgetSet->MessageBox(TMsgDlgType::mtError, FTitle, e.what(), mbOK);
}

bool TApplication::Dispatch(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(Exception("Error desconocido"));
  }
  return false;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                             TMsgDlgButtons buttons) {
  return FWidgetSet->MessageBox(kind, caption, text, buttons);
}

int MessageDlg(const std::string& msg, TMsgDlgType kind, TMsgDlgButtons buttons, int) {
  return Application->WidgetSet().MessageBox(kind, MsgDlgTypeCaption(kind), msg, buttons);
}

void ShowMessage(const std::string& msg) {
  Application->WidgetSet().MessageBox(TMsgDlgType::mtCustom, Application->Title(), msg, mbOK);
}
