#pragma once
// Colours, fonts and pictures of the controls, plus the geometry records they use.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rtl/SysUtils.h"

// ---- geometry ---------------------------------------------------------------------------
struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

// Right and Bottom are one past the last pixel, as in the classic rectangle.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// ---- colours ----------------------------------------------------------------------------
// Packed 0x00BBGGRR like the classic colour; system colours carry the top bit and the index
// of the system colour, and are resolved by ColorToRGB.
enum TColor : int32_t {};

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
constexpr uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GetGValue(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

namespace vcl_detail {
constexpr TColor SysColor(int index) { return static_cast<TColor>(static_cast<int32_t>(0x80000000u | unsigned(index))); }
}  // namespace vcl_detail

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clCream = RGB(255, 251, 240);

// System colours (index as the classic system palette numbers them).
constexpr TColor clScrollBar = vcl_detail::SysColor(0);
constexpr TColor clBackground = vcl_detail::SysColor(1);
constexpr TColor clActiveCaption = vcl_detail::SysColor(2);
constexpr TColor clInactiveCaption = vcl_detail::SysColor(3);
constexpr TColor clMenu = vcl_detail::SysColor(4);
constexpr TColor clWindow = vcl_detail::SysColor(5);
constexpr TColor clWindowFrame = vcl_detail::SysColor(6);
constexpr TColor clMenuText = vcl_detail::SysColor(7);
constexpr TColor clWindowText = vcl_detail::SysColor(8);
constexpr TColor clCaptionText = vcl_detail::SysColor(9);
constexpr TColor clHighlight = vcl_detail::SysColor(13);
constexpr TColor clHighlightText = vcl_detail::SysColor(14);
constexpr TColor clBtnFace = vcl_detail::SysColor(15);
constexpr TColor clBtnShadow = vcl_detail::SysColor(16);
constexpr TColor clGrayText = vcl_detail::SysColor(17);
constexpr TColor clBtnText = vcl_detail::SysColor(18);
constexpr TColor clBtnHighlight = vcl_detail::SysColor(20);
constexpr TColor clInfoText = vcl_detail::SysColor(23);
constexpr TColor clInfoBk = vcl_detail::SysColor(24);
// No colour: the control draws nothing of its own (transparent).
constexpr TColor clNone = static_cast<TColor>(0x1FFFFFFF);
constexpr TColor clDefault = static_cast<TColor>(0x20000000);

constexpr bool IsSystemColor(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0x80000000u; }
// The RGB value a colour shows as; system colours use the light desktop palette.
TColor ColorToRGB(TColor c);
// "clWindow", "clNavy", or "$00E9E9E9" for a colour without a name.
std::string ColorToString(TColor c);

// ---- fonts ------------------------------------------------------------------------------
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

// Height is in pixels (negative: character height without leading), Size in points; they are
// tied by the classic 96 pixels per inch, rounded: Size = -Height * 72 / 96.
class TFont {
public:
  static constexpr int PixelsPerInch = 96;
  TFont() = default;
  // Copies take the values, never the owner's change handler.
  TFont(const TFont& o) : FName(o.FName), FHeight(o.FHeight), FColor(o.FColor), FStyle(o.FStyle) {}
  TFont& operator=(const TFont& o) {
    Assign(o);
    return *this;
  }

  const std::string& Name() const { return FName; }
  void SetName(std::string v);
  int Size() const;
  void SetSize(int points);
  int Height() const { return FHeight; }
  void SetHeight(int pixels);
  TColor Color() const { return FColor; }
  void SetColor(TColor v);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles v);
  bool Bold() const { return (FStyle & fsBold) != 0; }

  void Assign(const TFont& o);
  bool operator==(const TFont& o) const {
    return FName == o.FName && FHeight == o.FHeight && FColor == o.FColor && FStyle == o.FStyle;
  }

  // Fired after every change; the owning control tells its peer.
  std::function<void()> OnChange;

private:
  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  void Changed();
};

// ---- pictures ---------------------------------------------------------------------------
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// An image as its encoded bytes (BMP, PNG or JPEG) with the size read from them; the widget
// set decodes it for display. SetSize alone makes a blank image of that size.
class TBitmap {
public:
  TBitmap() = default;
  TBitmap(const TBitmap& o) : FWidth(o.FWidth), FHeight(o.FHeight), FBytes(o.FBytes), FFormat(o.FFormat) {}
  TBitmap& operator=(const TBitmap& o) {
    Assign(o);
    return *this;
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetSize(int width, int height);
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  const std::string& Bytes() const { return FBytes; }
  // "bmp", "png", "jpeg", or "" for a blank image.
  const std::string& Format() const { return FFormat; }
  // Raises EInvalidGraphic when the bytes are no image of a known format; the empty text
  // clears the image.
  void LoadFromBytes(std::string bytes);
  void Assign(const TBitmap& o);
  void Clear();

  std::function<void()> OnChange;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::string FBytes;
  std::string FFormat;
  void Changed();
};

// The picture of an image control; holds one bitmap.
class TPicture {
public:
  TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture& o) {
    Assign(o);
    return *this;
  }
  TBitmap& Bitmap() { return FBitmap; }
  const TBitmap& Bitmap() const { return FBitmap; }
  int Width() const { return FBitmap.Width(); }
  int Height() const { return FBitmap.Height(); }
  bool Empty() const { return FBitmap.Empty(); }
  void LoadFromBytes(std::string bytes) { FBitmap.LoadFromBytes(std::move(bytes)); }
  void Assign(const TPicture& o) { FBitmap.Assign(o.FBitmap); }
  void Clear() { FBitmap.Clear(); }

  std::function<void()> OnChange;

private:
  TBitmap FBitmap;
};

// Reads width and height from the header of a BMP, PNG or JPEG image; false when the bytes
// are none of those.
bool ReadImageSize(std::string_view bytes, std::string& format, int& width, int& height);
