#pragma once
// One step of UTF-8 decoding, shared by the text helpers (which count characters) and the
// host-boundary conversion (which replaces what is broken).
#include <cstddef>
#include <string_view>

struct TUtf8Unit {
  char32_t CodePoint;  // U+FFFD when the unit is not a valid sequence
  int Bytes;           // bytes taken, at least 1
  bool Valid;
};

// Decodes the unit that starts at byte i (i < s.size()). An invalid sequence is consumed as
// its maximal well-formed prefix (at least one byte), so each broken sequence counts as one
// character and becomes one U+FFFD: overlongs, encoded surrogates, values above U+10FFFF,
// stray continuation bytes and truncated sequences included.
inline TUtf8Unit DecodeUtf8Unit(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  int need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // overlong
    else if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // overlong
    else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0xFFFD, 1, false};
  }
  size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) return {0xFFFD, static_cast<int>(j - i), false};
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lo || b > hi) return {0xFFFD, static_cast<int>(j - i), false};
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {cp, need + 1, true};
}

inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
