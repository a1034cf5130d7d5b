#pragma once
// The application object: the company code in its Tag, the active widget set, the default
// error display and the dispatcher of user actions.
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "Component.h"
#include "WidgetSet.h"

class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;

  std::string Title() const { return FTitle; }
  void SetTitle(std::string t) { FTitle = std::move(t); }

  TWidgetSet& WidgetSet() const { return *FWidgetSet; }
  // Takes over the widget set; the previous one is dropped.
  void SetWidgetSet(std::unique_ptr<TWidgetSet> ws);
  // The headless one, when it is active (tests), else nullptr.
  THeadlessWidgetSet* Headless() const;

  // Default error display: an error box with the exception's message; EAbort shows nothing.
  void HandleException(const std::exception& e);
  // Runs a user action; an exception that escapes it goes to HandleException, as the host's
  // message loop would. Answers whether the action ended normally.
  bool Dispatch(const std::function<void()>& action);
  // Replaces the default error display (the host may show errors its own way).
  std::function<void(const std::exception&)> OnException;

  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, TMsgDlgButtons buttons);

private:
  std::string FTitle = "Vardel";
  std::unique_ptr<TWidgetSet> FWidgetSet;
};

// The one application object of the process, shared by the host and every module.
extern TApplication* Application;

int MessageDlg(const std::string& msg, TMsgDlgType kind, TMsgDlgButtons buttons, int helpCtx = 0);
void ShowMessage(const std::string& msg);
