#pragma once
// The widget set shows what the controls hold and reports what the user does. The headless one
// keeps no windows; the Qt one makes real widgets.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Graphics.h"

class TComponent;
class TControl;
class TfrxReport;

// A native window id: an X11 window with the Qt widget set, a unique number headless.
using HWND = std::uintptr_t;

// What changed on a control; the peer reads the new value from the control itself.
enum class TControlProp : uint8_t {
  Bounds, Visible, Enabled, Color, Caption, Font, Hint, ReadOnly, Items, ItemIndex, Checked,
  Position, Picture, Down, Focus, Parent, Order, Style, Menu, ModalResult, Paint, Other,
  Count_
};

// The widget-set side of one control. The control keeps the truth and tells its peer what
// changed; the peer shows it and reports what the user does by calling the control's User*
// methods. A peer is destroyed while its control is being destroyed, so its destructor must
// not read the control.
class TControlPeer {
public:
  virtual ~TControlPeer() = default;
  virtual HWND Handle() const = 0;
  virtual void PropertyChanged(TControlProp prop) = 0;
};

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
  // The peer that shows `control`; made when its window is made.
  virtual std::unique_ptr<TControlPeer> CreatePeer(TControl* control) = 0;
  // Pixels a one-line text takes in a font (labels that size themselves).
  virtual TSize TextExtent(const TFont& font, std::string_view text);
  // The work area forms are centred on.
  virtual TSize ScreenSize() const { return {1920, 1080}; }
  // Shows a report's prepared pages in a preview window, from which the user prints and
  // exports them. A widget set without one shows nothing.
  virtual void ShowPreview(TfrxReport& report);
  // Asks the paper and margins a report prints on (its PrintOptions); answers whether the
  // user accepted. A widget set without the dialog asks nothing.
  virtual bool PageSetup(TfrxReport&) { return false; }
  // Where a control's top-left corner stands on the screen (a popup opens at it).
  virtual TPoint ScreenOrigin(const TControl* control) const;
};

// The result of the default button of a set: OK, else Yes, else the first present.
int DefaultButtonResult(TMsgDlgButtons buttons);
std::string MsgDlgTypeCaption(TMsgDlgType kind);

// The headless peer: a unique window number, and a count of the changes it was told of.
class THeadlessPeer : public TControlPeer {
public:
  explicit THeadlessPeer(TControl* control);
  HWND Handle() const override { return FHandle; }
  void PropertyChanged(TControlProp prop) override { ++FChanges[static_cast<size_t>(prop)]; }
  TControl* Control() const { return FControl; }
  int Changes(TControlProp prop) const { return FChanges[static_cast<size_t>(prop)]; }

private:
  TControl* FControl;
  HWND FHandle;
  std::array<int, static_cast<size_t>(TControlProp::Count_)> FChanges{};
};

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
  // Calls ModalHandler, which plays the user on the form (clicking a button that sets the
  // form's ModalResult, or answering a result itself); without a handler: mrCancel.
  int RunModal(TComponent* form) override;
  std::unique_ptr<TControlPeer> CreatePeer(TControl* control) override;

  // Records the report whose preview was asked for; its prepared pages are what it shows.
  void ShowPreview(TfrxReport& report) override { Previews.push_back(&report); }
  // Records the report whose page set-up was asked for; answers PageSetupResult.
  bool PageSetup(TfrxReport& report) override {
    PageSetups.push_back(&report);
    return PageSetupResult;
  }

  std::vector<TMessage> Messages;
  std::vector<TfrxReport*> Previews;
  std::vector<TfrxReport*> PageSetups;
  bool PageSetupResult = false;
  // Answer of the next message boxes, when set; otherwise the default button.
  std::function<int(const TMessage&)> MessageHandler;
  std::function<int(TComponent* form)> ModalHandler;
};
