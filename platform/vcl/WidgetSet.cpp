/*
 * Supplies the message box defaults, the headless widget set that answers without a user, and the
 * base class's position and text size estimates. Headless dialogs go to an installed handler first
 * and otherwise get a fixed answer.
 */
#include "WidgetSet.h"

#include "Controls.h"

// Tests the bits in a fixed order, so mbYes | mbNo (3) answers mrYes and an empty set answers
// mrNone.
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
  // Recorded before it is answered, so the list also holds boxes that a handler deals with.
  Messages.push_back({kind, caption, text, buttons});
  if (MessageHandler) return MessageHandler(Messages.back());
  return DefaultButtonResult(buttons);
}

int THeadlessWidgetSet::RunModal(TComponent* form) {
  if (ModalHandler) return ModalHandler(form);
  return mrCancel;
}

namespace {
// Code points, so accented letters measure as one character.
int CodePoints(std::string_view s) {
  int n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
HWND GNextHandle = 0x1000;
}  // namespace

TPoint TWidgetSet::ScreenOrigin(const TControl* control) const {
  TPoint p{0, 0};
  // Adds each parent's offset up to the top; a null control gives 0,0.
  for (const TControl* c = control; c; c = c->Parent()) {
    p.X += c->Left();
    p.Y += c->Top();
  }
  return p;
}

TSize TWidgetSet::TextExtent(const TFont& font, std::string_view text) {
  // Without real metrics: an average character half as wide as the character height.
  int h = font.Height() < 0 ? -font.Height() : font.Height() * 4 / 5;
  if (h <= 0) h = 11;
  // Rounded up: a font height of -13 gives h 13 and width 7, so "Hola" measures 28 by 15.
  int charWidth = (h + 1) / 2;
  return {CodePoints(text) * charWidth, h + 2};
}

void TWidgetSet::ShowPreview(TfrxReport&) {}

THeadlessPeer::THeadlessPeer(TControl* control) : FControl(control), FHandle(GNextHandle++) {}

std::unique_ptr<TControlPeer> THeadlessWidgetSet::CreatePeer(TControl* control) {
  return std::make_unique<THeadlessPeer>(control);
}
