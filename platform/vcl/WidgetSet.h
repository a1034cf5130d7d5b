#pragma once
// The widget set shows what the controls hold and reports what the user does. The headless one
// keeps no windows; the Qt one makes real widgets.
#include <functional>
#include <string>
#include <vector>

class TComponent;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
  mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64
};
using TMsgDlgButtons = unsigned;

enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7
};

class TWidgetSet {
public:
  virtual ~TWidgetSet() = default;
  virtual const char* Name() const = 0;
  // Shows a modal message box and answers the modal result of the button pressed.
  virtual int MessageBox(TMsgDlgType kind, const std::string& caption, const std::string& text,
                         TMsgDlgButtons buttons) = 0;
  // Runs a form modally until it sets a modal result; answers that result.
  virtual int RunModal(TComponent* form) = 0;
};

// The result of the default button of a set: OK, else Yes, else the first present.
int DefaultButtonResult(TMsgDlgButtons buttons);
std::string MsgDlgTypeCaption(TMsgDlgType kind);

// Plays the user in tests: message boxes are recorded and answered with their default button,
// modal forms are handed to a handler the test installs (none: the form closes as cancelled).
class THeadlessWidgetSet : public TWidgetSet {
public:
  struct TMessage {
    TMsgDlgType Kind;
    std::string Caption;
    std::string Text;
    TMsgDlgButtons Buttons;
  };
  const char* Name() const override { return "headless"; }
  int MessageBox(TMsgDlgType kind, const std::string& caption, const std::string& text,
                 TMsgDlgButtons buttons) override;
  int RunModal(TComponent* form) override;

  std::vector<TMessage> Messages;
  // Answer of the next message boxes, when set; otherwise the default button.
  std::function<int(const TMessage&)> MessageHandler;
  std::function<int(TComponent* form)> ModalHandler;
};
