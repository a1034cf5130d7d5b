/*
 * Resolves colours to RGB and text, and gives fonts, bitmaps and pictures their value semantics.
 * Setters store a new value and then call Changed, which runs the owner's OnChange handler if one
 * is set. Encoded images are kept as they came: ReadImageSize takes only the size and format from
 * the header, and LoadFromBytes relies on it to accept or reject the bytes. A picture has no state
 * beyond its bitmap and passes that bitmap's notifications on.
 */
#include "Graphics.h"

#include <cstdio>

namespace {

// Rounds half away from zero, as the classic MulDiv does.
int MulDiv(int a, int b, int c) {
  // Widened first so that the product cannot overflow int; the half added below takes the sign of
  // n because division truncates toward zero. This needs c > 0.
  long long n = static_cast<long long>(a) * b;
  long long q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
  return static_cast<int>(q);
}

struct TNamedColor {
  TColor Color;
  const char* Name;
};

constexpr TNamedColor NamedColors[] = {
    {clBlack, "clBlack"},       {clMaroon, "clMaroon"},   {clGreen, "clGreen"},
    {clOlive, "clOlive"},       {clNavy, "clNavy"},       {clPurple, "clPurple"},
    {clTeal, "clTeal"},         {clGray, "clGray"},       {clSilver, "clSilver"},
    {clRed, "clRed"},           {clLime, "clLime"},       {clYellow, "clYellow"},
    {clBlue, "clBlue"},         {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},
    {clWhite, "clWhite"},       {clCream, "clCream"},     {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"}, {clBtnHighlight, "clBtnHighlight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// The caller checks that four bytes exist at `at`. The uint8_t casts stop bytes of 0x80 and above
// from being sign-extended over the others.
uint32_t ReadLE32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t ReadBE32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint32_t(uint8_t(b[at + 3]));
}
unsigned ReadBE16(std::string_view b, size_t at) { return unsigned(uint8_t(b[at])) << 8 | unsigned(uint8_t(b[at + 1])); }

}  // namespace

TColor ColorToRGB(TColor c) {
  // clNone and clDefault lack the system-colour mark, so they come back unchanged and are no real
  // RGB value.
  if (!IsSystemColor(c)) return c;
  // The low byte is the palette index; indexes without a case, such as 10 or 19, get the
  // button-face grey.
  switch (static_cast<uint32_t>(c) & 0xFF) {
    case 0: return RGB(200, 200, 200);
    case 1: return RGB(0, 0, 0);
    case 2: return RGB(153, 180, 209);
    case 3: return RGB(191, 205, 219);
    case 4: return RGB(240, 240, 240);
    case 5: return RGB(255, 255, 255);
    case 6: return RGB(100, 100, 100);
    case 7: return RGB(0, 0, 0);
    case 8: return RGB(0, 0, 0);
    case 9: return RGB(0, 0, 0);
    case 13: return RGB(0, 120, 215);
    case 14: return RGB(255, 255, 255);
    case 15: return RGB(240, 240, 240);
    case 16: return RGB(160, 160, 160);
    case 17: return RGB(109, 109, 109);
    case 18: return RGB(0, 0, 0);
    case 20: return RGB(255, 255, 255);
    case 23: return RGB(0, 0, 0);
    case 24: return RGB(255, 255, 225);
    default: return RGB(240, 240, 240);
  }
}

// The hex form is in stored order, blue before red: RGB(255, 128, 0) gives "$000080FF".
std::string ColorToString(TColor c) {
  for (const auto& n : NamedColors)
    if (n.Color == c) return n.Name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return buf;
}

// ---- TFont ------------------------------------------------------------------------------

int TFont::Size() const { return -MulDiv(FHeight, 72, PixelsPerInch); }

void TFont::SetName(std::string v) {
  if (v == FName) return;
  FName = std::move(v);
  Changed();
}

// Stored as a negative pixel height: 8 points is 768 / 72, rounded to 11, so -11, and Size turns
// that back into 8. Notification is left to SetHeight.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, PixelsPerInch, 72)); }

void TFont::SetHeight(int pixels) {
  if (pixels == FHeight) return;
  FHeight = pixels;
  Changed();
}

void TFont::SetColor(TColor v) {
  if (v == FColor) return;
  FColor = v;
  Changed();
}

void TFont::SetStyle(TFontStyles v) {
  if (v == FStyle) return;
  FStyle = v;
  Changed();
}

void TFont::Assign(const TFont& o) {
  // Comparing values also covers self-assignment, and copying the fields directly gives one
  // notification instead of one per setter. OnChange stays the target's own.
  if (*this == o) return;
  FName = o.FName;
  FHeight = o.FHeight;
  FColor = o.FColor;
  FStyle = o.FStyle;
  Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

// ---- pictures ---------------------------------------------------------------------------

bool ReadImageSize(std::string_view b, std::string& format, int& width, int& height) {
  // 26 bytes reach just past the height field, which ends at offset 25 in the longer header.
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    // The header's own length tells the two layouts apart.
    uint32_t header = ReadLE32(b, 14);
    if (header == 12) {  // the old core header keeps 16-bit sizes
      width = int(uint8_t(b[18]) | uint8_t(b[19]) << 8);
      height = int(uint8_t(b[20]) | uint8_t(b[21]) << 8);
    } else {
      width = static_cast<int32_t>(ReadLE32(b, 18));
      height = static_cast<int32_t>(ReadLE32(b, 22));
      if (height < 0) height = -height;  // top-down rows
    }
    format = "bmp";
    // The outputs may already be written when this answers false, so callers must not use them
    // then.
    return width > 0 && height > 0;
  }
  static constexpr char PngMagic[] = "\x89PNG\r\n\x1a\n";
  // The signature fills bytes 0 to 7 and the first chunk's type bytes 12 to 15, so width and
  // height sit at 16 and 20, big-endian.
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view(PngMagic, 8) && b.substr(12, 4) == "IHDR") {
    width = static_cast<int>(ReadBE32(b, 16));
    height = static_cast<int>(ReadBE32(b, 20));
    format = "png";
    // A size of 2^31 or more turns negative in the cast and is refused here.
    return width > 0 && height > 0;
  }
  if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
    // Walk the segments to the first start-of-frame, which holds the size.
    size_t at = 2;
    // Each pass needs a marker and its length, four bytes; every branch that continues moves `at`
    // forward, so the loop ends.
    while (at + 4 <= b.size()) {
      if (uint8_t(b[at]) != 0xFF) return false;
      uint8_t marker = uint8_t(b[at + 1]);
      // Extra 0xFF bytes may pad a marker; skip one at a time.
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      // These markers stand alone, with no length field to read.
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
        at += 2;
        continue;
      }
      unsigned len = ReadBE16(b, at + 2);
      // C4, C8 and CC lie in the same range but are not frame headers.
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        // After the marker come length (2 bytes), precision (1), height (2) and width (2), nine
        // bytes in all with the marker.
        if (at + 9 > b.size()) return false;
        height = static_cast<int>(ReadBE16(b, at + 5));
        width = static_cast<int>(ReadBE16(b, at + 7));
        format = "jpeg";
        return width > 0 && height > 0;
      }
      // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
      // followed by one at 20.
      if (len < 2) return false;
      at += 2 + len;
    }
  }
  return false;
}

// Drops any encoded image, since its bytes would no longer match the size; notifies even when the
// size stays the same.
void TBitmap::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  FWidth = width;
  FHeight = height;
  FBytes.clear();
  FFormat.clear();
  Changed();
}

void TBitmap::LoadFromBytes(std::string bytes) {
  if (bytes.empty()) {
    Clear();
    return;
  }
  std::string format;
  int w = 0, h = 0;
  // Parsed into locals, so a refused image leaves the bitmap as it was and fires nothing.
  if (!ReadImageSize(bytes, format, w, h)) throw EInvalidGraphic("La imagen no es válida");
  FWidth = w;
  FHeight = h;
  FBytes = std::move(bytes);
  FFormat = std::move(format);
  Changed();
}

void TBitmap::Assign(const TBitmap& o) {
  if (this == &o) return;
  FWidth = o.FWidth;
  FHeight = o.FHeight;
  FBytes = o.FBytes;
  FFormat = o.FFormat;
  Changed();
}

void TBitmap::Clear() {
  // An already cleared bitmap stays silent.
  if (FWidth == 0 && FHeight == 0 && FBytes.empty()) return;
  FWidth = FHeight = 0;
  FBytes.clear();
  FFormat.clear();
  Changed();
}

void TBitmap::Changed() {
  if (OnChange) OnChange();
}

TPicture::TPicture() {
  // The picture's handler is looked up at each call, so it can be set later. Assigning a bitmap
  // does not copy OnChange, so this link survives Assign.
  FBitmap.OnChange = [this] {
    if (OnChange) OnChange();
  };
}
