#include "SysUtils.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <iterator>
#include <langinfo.h>
#include <locale.h>

#include "Utf8Decode.h"

namespace {

// The locale a category takes from the environment, as setlocale(cat, "") would.
std::string EnvironmentLocale(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

bool IsCLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// A locale's date format (strftime's %d, %m, %Y ...) in the runtime's letters.
bool DateFormatOf(const std::string& fmt, std::string& out, char& separator) {
  std::string r;
  char sep = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      if (!sep) sep = fmt[i];
      r += fmt[i];
      continue;
    }
    if (++i == fmt.size()) return false;
    switch (fmt[i]) {
      case 'd': r += "dd"; break;
      case 'e': r += "d"; break;
      case 'm': r += "mm"; break;
      case 'y':  // a two-digit year loses the century of what is typed and shown
      case 'Y': r += "yyyy"; break;
      case 'D': r += "mm/dd/yyyy", sep = sep ? sep : '/'; break;
      case 'F': r += "yyyy-mm-dd", sep = sep ? sep : '-'; break;
      default: return false;
    }
  }
  if (r.find("dd") == std::string::npos && r.find('d') == std::string::npos) return false;
  if (r.find("mm") == std::string::npos || r.find("yyyy") == std::string::npos || !sep) return false;
  out = r;
  separator = sep;
  return true;
}

}  // namespace

TFormatSettings TFormatSettings::Create(const std::string& locale) {
  TFormatSettings fs;
  const std::string numeric = locale.empty() ? EnvironmentLocale("LC_NUMERIC") : locale;
  const std::string time = locale.empty() ? EnvironmentLocale("LC_TIME") : locale;
  if (!IsCLocale(numeric)) {
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric.c_str(), static_cast<locale_t>(nullptr))) {
      const std::string dec = nl_langinfo_l(RADIXCHAR, loc);
      const std::string thou = nl_langinfo_l(THOUSEP, loc);
      if (dec.size() == 1) fs.DecimalSeparator = dec[0];
      // A separator of more than one byte (a narrow blank) is shown as a blank.
      fs.ThousandSeparator = thou.size() == 1 ? thou[0] : thou.empty() ? fs.ThousandSeparator : ' ';
      if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
      freelocale(loc);
    }
  }
  if (!IsCLocale(time)) {
    if (locale_t loc = newlocale(LC_TIME_MASK, time.c_str(), static_cast<locale_t>(nullptr))) {
      std::string fmt;
      char sep = 0;
      if (DateFormatOf(nl_langinfo_l(D_FMT, loc), fmt, sep)) {
        fs.ShortDateFormat = fmt;
        fs.DateSeparator = sep;
      }
      freelocale(loc);
    }
  }
  return fs;
}

TFormatSettings FormatSettings = TFormatSettings::Create();

void Abort() { throw EAbort(); }

// ---- text -------------------------------------------------------------------------------
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte offset of the character with 0-based index `chars`, or s.size() when past the end.
size_t ByteOffsetOf(std::string_view s, int64_t chars) {
  size_t i = 0;
  while (chars > 0 && i < s.size()) {
    i += DecodeUtf8Unit(s, i).Bytes;
    --chars;
  }
  return i;
}

struct TFoldPair {
  char32_t From, To;
};
constexpr TFoldPair kCaseFold[] = {
#include "CaseFold.inc"
};

// Unicode's simple case folding: one code point for another, so lengths in characters hold.
char32_t FoldCase(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp - 'A' + 'a' : cp;
  size_t lo = 0, hi = std::size(kCaseFold);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kCaseFold[mid].From < cp) lo = mid + 1;
    else hi = mid;
  }
  return lo < std::size(kCaseFold) && kCaseFold[lo].From == cp ? kCaseFold[lo].To : cp;
}

// Walks a text one comparison key at a time: the folded code point of each character, with
// a..z ordered as A..Z (so ASCII sorts as it always has). Each byte of a broken sequence is
// a key of its own above every code point, so different broken bytes never compare equal.
class TFoldedKeys {
public:
  explicit TFoldedKeys(std::string_view s) : FText(s) {}
  bool AtEnd() const { return FPos >= FText.size() && FPending == 0; }
  uint32_t Next() {
    if (FPending > 0) {
      --FPending;
      return 0x110000u + static_cast<unsigned char>(FText[FPos - 1 - FPending]);
    }
    const TUtf8Unit u = DecodeUtf8Unit(FText, FPos);
    FPos += static_cast<size_t>(u.Bytes);
    if (!u.Valid) {
      FPending = u.Bytes - 1;
      return 0x110000u + static_cast<unsigned char>(FText[FPos - u.Bytes]);
    }
    const char32_t f = FoldCase(u.CodePoint);
    return (f >= 'a' && f <= 'z') ? f - 'a' + 'A' : f;
  }

private:
  std::string_view FText;
  size_t FPos = 0;
  int FPending = 0;  // bytes of a broken sequence still to hand out
};

}  // namespace

// Blanks and control characters are all single bytes in UTF-8, so byte trimming is exact.
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlankOrControl(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlankOrControl(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

int CompareStr(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
// How many leading bytes of both texts are ASCII and equal ignoring case; `order` is set when
// they differ there. Field and column names are ASCII: they never reach the folding table.
size_t AsciiPrefix(std::string_view a, std::string_view b, int& order) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  order = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x | y) & 0x80) return i;
    const auto ux = static_cast<unsigned char>(AsciiUpper(static_cast<char>(x)));
    const auto uy = static_cast<unsigned char>(AsciiUpper(static_cast<char>(y)));
    if (ux != uy) {
      order = ux < uy ? -1 : 1;
      return i;
    }
  }
  return n;
}
}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  int order = 0;
  const size_t i = AsciiPrefix(a, b, order);
  if (order != 0) return order;
  a.remove_prefix(i);
  b.remove_prefix(i);
  TFoldedKeys x(a), y(b);
  while (!x.AtEnd() && !y.AtEnd()) {
    const uint32_t p = x.Next(), q = y.Next();
    if (p != q) return p < q ? -1 : 1;
  }
  if (x.AtEnd() && y.AtEnd()) return 0;
  return x.AtEnd() ? -1 : 1;
}

bool StartsText(std::string_view subText, std::string_view text) {
  int order = 0;
  const size_t i = AsciiPrefix(subText, text, order);
  if (order != 0) return false;
  subText.remove_prefix(i);
  text.remove_prefix(i);
  // Character by character: a folded letter may take fewer bytes than the one typed.
  TFoldedKeys sub(subText), t(text);
  while (!sub.AtEnd()) {
    if (t.AtEnd() || sub.Next() != t.Next()) return false;
  }
  return true;
}

int Length(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); i += DecodeUtf8Unit(s, i).Bytes) ++n;
  return n;
}

int Pos(std::string_view sub, std::string_view s) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  // Only matches that start on a character boundary count.
  size_t boundary = 0;
  int index = 1;
  size_t from = 0;
  while (true) {
    const size_t hit = s.find(sub, from);
    if (hit == std::string_view::npos) return 0;
    while (boundary < hit) {
      boundary += DecodeUtf8Unit(s, boundary).Bytes;
      ++index;
    }
    if (boundary == hit) return index;
    from = hit + 1;
  }
}

std::string Copy(std::string_view s, int index, int count) {
  if (count <= 0) return {};
  if (index < 1) index = 1;
  const size_t b = ByteOffsetOf(s, int64_t(index) - 1);
  const std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, ByteOffsetOf(rest, count)));
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string r;
  size_t i = 0;
  while (true) {
    const size_t hit = s.find(from, i);
    if (hit == std::string_view::npos) break;
    r.append(s.substr(i, hit - i));
    r.append(to);
    i = hit + from.size();
  }
  r.append(s.substr(i));
  return r;
}

std::string QuotedStr(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  r += '\'';
  return r;
}

// ---- numbers ----------------------------------------------------------------------------
std::string IntToStr(int64_t v) { return std::to_string(v); }

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  // 15 significant digits, rounded: d.dddddddddddddde[+-]x, whatever the C library's locale
  char buf[48];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
  const char* p = buf;
  std::string out;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int e10 = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char dec = FormatSettings.DecimalSeparator;
  const int exp = e10 + 1;  // value = 0.digits x 10^exp
  const int nd = static_cast<int>(digits.size());
  if (exp <= 15 && exp >= -3) {
    if (exp <= 0) {
      out += '0';
      out += dec;
      out.append(static_cast<size_t>(-exp), '0');
      out += digits;
    } else if (nd <= exp) {
      out += digits;
      out.append(static_cast<size_t>(exp - nd), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp));
      out += dec;
      out.append(digits, static_cast<size_t>(exp));
    }
  } else {
    out += digits[0];
    if (nd > 1) {
      out += dec;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp - 1);
  }
  return out;
}

namespace {

// Optional leading blanks, optional sign, then decimal digits or $ / 0x hex digits; nothing
// after them. The value, sign applied, must lie in [lo, hi].
bool ParseInteger(std::string_view s, int64_t lo, int64_t hi, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  const uint64_t limit = neg ? uint64_t(-(lo + 1)) + 1 : uint64_t(hi);
  uint64_t mag = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    if (d >= base) return false;
    if (mag > (limit - d) / base) return false;
    mag = mag * base + d;
  }
  out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return true;
}

[[noreturn]] void RaiseNotInteger(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' no es un valor entero válido");
}

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

}  // namespace

bool TryStrToInt64(std::string_view s, int64_t& out) {
  return ParseInteger(s, INT64_MIN, INT64_MAX, out);
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v;
  if (!ParseInteger(s, INT32_MIN, INT32_MAX, v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v;
  if (!TryStrToInt(s, v)) RaiseNotInteger(s);
  return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) RaiseNotInteger(s);
  return v;
}

bool TryStrToFloat(std::string_view s, double& out) {
  // [blanks] [sign] digits [sep digits] | sep digits, then [e|E [sign] digits]; the text is
  // checked here and handed to strtod in the C locale with '.' as separator.
  const char sep = FormatSettings.DecimalSeparator;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string norm;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
  size_t mantissaDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    norm += s[i++];
    ++mantissaDigits;
  }
  if (i < s.size() && s[i] == sep) {
    norm += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      norm += s[i++];
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) norm += s[i++];
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      norm += s[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  errno = 0;
  const double v = strtod_l(norm.c_str(), nullptr, CLocale());
  if (errno == ERANGE && std::isinf(v)) return false;  // overflow; underflow reads as tiny or 0
  out = v;
  return true;
}

double StrToFloat(std::string_view s) {
  double v;
  if (!TryStrToFloat(s, v))
    throw EConvertError("'" + std::string(s) + "' no es un valor de punto flotante válido");
  return v;
}
