// TDateTime: whole days since 1899-12-30 plus the time of day as a fraction. Before that day
// the value is negative and the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "SysUtils.h"

namespace {

constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t DaysTo1970 = 25569;  // 1899-12-30 .. 1970-01-01

// Days from 1970-01-01, negative before it. Years are counted from March, which puts the leap day
// at the end of the counting year, and each era of 400 years has 146097 days. For 1970-01-01, y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so the result is 4 * 146097 + 135080 -
// 719468 = 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Integer division truncates towards zero; y - 399 turns it into a floor for negative years, so
  // that yoe stays in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: it finds the era, the year in the era, the day in the March-based
// year and then the month.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of doe before dividing by 365, otherwise the last days of a long era
  // would spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp 0 is March, so 10 and 11 are January and February. Those two belong to the next civil year,
  // which is why the year below gains one when m <= 2.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table; IsValidDate tests the month before it calls this.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The day number and the milliseconds into it, rounded to the nearest millisecond.
void SplitDateTime(double v, int64_t& day, int64_t& ms) {
  // llround has no usable result for NaN or infinity, so these read as day zero. The limits below
  // keep the product near 8.64e16, well inside int64_t.
  if (!std::isfinite(v)) v = 0;
  if (v > 1e9) v = 1e9;
  if (v < -1e9) v = -1e9;
  // Rounding the whole value before splitting lets it carry into the day: 0.999999999999 becomes
  // 86400000 ms, which is day 1 at 0 ms and not a time of 24:00.
  const int64_t total = std::llround(v * double(MSecsPerDay));
  day = total / MSecsPerDay;
  ms = total % MSecsPerDay;
  // The remainder takes the sign of total. For -1.25, total is -108000000, day is -1 and the
  // remainder -21600000, which without its sign is 06:00.
  if (ms < 0) ms = -ms;
}

// The inverse of SplitDateTime, with ms counting forward from midnight. On a negative day the time
// is added to the magnitude: day -1 with 21600000 ms gives -1.25, whereas a plain sum would give
// -0.75.
double JoinDateTime(int64_t day, int64_t ms) {
  if (day >= 0) return double(day * MSecsPerDay + ms) / double(MSecsPerDay);
  return -double(-day * MSecsPerDay + ms) / double(MSecsPerDay);
}

struct TParts {
  int Year, Month, Day, Hour, Min, Sec, MSec, DayOfWeek;  // DayOfWeek 0 = Sunday
  bool TimeZero;
};

// Splits the value once, so the date and time fields come from the same rounded number and agree
// when rounding reaches midnight.
TParts PartsOf(TDateTime d) {
  int64_t day, ms;
  SplitDateTime(d.Val, day, ms);
  TParts p{};
  CivilFromDays(day - DaysTo1970, p.Year, p.Month, p.Day);
  p.Hour = int(ms / 3600000);
  p.Min = int(ms / 60000 % 60);
  p.Sec = int(ms / 1000 % 60);
  p.MSec = int(ms % 1000);
  // Day 0 was a Saturday, hence the 6. The 7 keeps the sum from going negative: day -1 gives (-1 +
  // 13) % 7 = 5, a Friday.
  p.DayOfWeek = int(((day % 7) + 7 + 6) % 7);
  p.TimeZero = ms == 0;
  return p;
}

char Up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// i must not exceed s.size(), or the subtraction wraps. An empty text never matches, so an empty
// am/pm setting is not taken for a marker.
bool StartsWithNoCase(std::string_view s, size_t i, std::string_view what) {
  if (what.empty() || s.size() - i < what.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Up(s[i + k]) != Up(what[k])) return false;
  return true;
}

void AppendNumber(std::string& out, int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  out += buf;
}

// Appends d's parts as the pattern directs, one token per pass; each case must move i forward. A
// run of the same letter, in either case, is one token and its length picks the form. Tokens that
// stand for a whole format from the settings recurse with depth + 1 and append nothing at depth 2,
// so a setting that refers to itself cannot recurse without end.
void AppendFormat(std::string& out, std::string_view fmt, const TParts& p, int depth) {
  const TFormatSettings& fs = FormatSettings;
  char last = 0;
  size_t i = 0;
  while (i < fmt.size()) {
    const char starter = fmt[i];
    char tok = Up(starter);
    if (tok >= 'A' && tok <= 'Z') {
      // An m right after an hour is minutes.
      if (tok == 'M' && last == 'H') tok = 'N';
      // Only letters update last, so the colon in hh:mm does not hide the hour. After those
      // minutes last is N, and a further mm is a month again.
      last = tok;
    }
    size_t count = 1;
    // Compares with starter and not tok, because an m read as minutes has tok N while the pattern
    // still holds m.
    auto takeRun = [&] {
      size_t j = i + 1;
      while (j < fmt.size() && Up(fmt[j]) == Up(starter)) ++j;
      count = j - i;
      i = j;
    };
    switch (tok) {
      case 'Y':
        takeRun();
        if (count <= 2) AppendNumber(out, p.Year % 100, 2);
        else AppendNumber(out, p.Year, 4);
        break;
      case 'M':
        takeRun();
        if (count <= 2) AppendNumber(out, p.Month, int(count));
        else if (count == 3) out += fs.ShortMonthNames[size_t(p.Month - 1)];
        else out += fs.LongMonthNames[size_t(p.Month - 1)];
        break;
      case 'D':
        takeRun();
        if (count <= 2) AppendNumber(out, p.Day, int(count));
        else if (count == 3) out += fs.ShortDayNames[size_t(p.DayOfWeek)];
        else if (count == 4) out += fs.LongDayNames[size_t(p.DayOfWeek)];
        else if (depth < 2) AppendFormat(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, depth + 1);
        break;
      case 'H': {
        takeRun();
        // A 12-hour clock when an am/pm marker follows somewhere in the pattern.
        bool twelve = false;
        for (size_t j = i; j < fmt.size() && !twelve; ++j)
          twelve = StartsWithNoCase(fmt, j, "am/pm") || StartsWithNoCase(fmt, j, "a/p") ||
                   StartsWithNoCase(fmt, j, "ampm");
        int h = p.Hour;
        if (twelve) {
          // Hours 0 and 12 both show as 12, and 13 shows as 1.
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, count >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        takeRun();
        AppendNumber(out, p.Min, count >= 2 ? 2 : 1);
        break;
      case 'S':
        takeRun();
        AppendNumber(out, p.Sec, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        takeRun();
        // Either the full three digits or no padding: 7 ms prints as 007 for zz or zzz and as 7
        // for z.
        AppendNumber(out, p.MSec, count >= 2 ? 3 : 1);
        break;
      case 'T':
        takeRun();
        if (depth < 2) AppendFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, depth + 1);
        break;
      case 'C':
        takeRun();
        if (depth < 2) {
          AppendFormat(out, fs.ShortDateFormat, p, depth + 1);
          // At exactly midnight only the date is shown.
          if (!p.TimeZero) {
            out += ' ';
            AppendFormat(out, fs.LongTimeFormat, p, depth + 1);
          }
        }
        break;
      case 'A': {
        const bool pm = p.Hour >= 12;
        if (StartsWithNoCase(fmt, i, "am/pm")) {
          // Copies the half out of the pattern itself, so its letter case is kept: AM/PM gives PM
          // and am/pm gives pm. The ampm form below takes the configured strings instead.
          const std::string_view w = fmt.substr(i + (pm ? 3 : 0), 2);
          out += w;
          i += 5;
        } else if (StartsWithNoCase(fmt, i, "a/p")) {
          out += fmt[i + (pm ? 2 : 0)];
          i += 3;
        } else if (StartsWithNoCase(fmt, i, "ampm")) {
          out += pm ? fs.TimePMString : fs.TimeAMString;
          i += 4;
        } else {
          out += starter;
          ++i;
        }
        break;
      }
      case '/':
        out += fs.DateSeparator;
        ++i;
        break;
      case ':':
        out += fs.TimeSeparator;
        ++i;
        break;
      case '\'':
      case '"': {
        // Text between quotes is copied as it stands; without a closing quote the rest of the
        // pattern is literal.
        const size_t close = fmt.find(starter, i + 1);
        const size_t end = close == std::string_view::npos ? fmt.size() : close;
        out.append(fmt.substr(i + 1, end - i - 1));
        i = close == std::string_view::npos ? fmt.size() : close + 1;
        break;
      }
      default:
        out += starter;
        ++i;
    }
  }
}

// ---- scanning ---------------------------------------------------------------------------
void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Fails on no digits and on more than maxDigits, which also keeps value from overflowing. On
// success i is at the first character after the number; digits tells "05" from "5".
bool ScanNumber(std::string_view s, size_t& i, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (++digits > maxDigits) return false;
    value = value * 10 + (s[i] - '0');
    ++i;
  }
  return digits > 0;
}

bool IsDateSep(char c) { return c == '/' || c == '-' || c == '.' || c == FormatSettings.DateSeparator; }

// Reads two or three numbers in the order the short format uses. On success i is left after the
// last digit, so the caller decides what may follow.
bool ScanDate(std::string_view s, size_t& i, TDateTime& out) {
  // Order of day, month and year as they first appear in the short format.
  std::string order;
  for (char c : FormatSettings.ShortDateFormat) {
    const char u = Up(c);
    if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
  }
  if (order.size() != 3) order = "DMY";

  SkipBlanks(s, i);
  int n[3], len[3], parts = 0;
  if (!ScanNumber(s, i, 4, n[0], len[0])) return false;
  parts = 1;
  // A separator counts only with a digit behind it; otherwise it stays unread and the caller's end
  // check rejects it.
  while (parts < 3 && i + 1 < s.size() && IsDateSep(s[i]) && s[i + 1] >= '0' && s[i + 1] <= '9') {
    ++i;
    if (!ScanNumber(s, i, 4, n[parts], len[parts])) return false;
    ++parts;
  }
  if (parts < 2) return false;

  // yLen starts at 4 so that the current year, used when none is typed, is not taken for a
  // two-digit one.
  int y = 0, m = 0, d = 0, yLen = 4;
  if (parts == 3) {
    for (int k = 0; k < 3; ++k) {
      if (order[size_t(k)] == 'D') d = n[k];
      else if (order[size_t(k)] == 'M') m = n[k];
      else {
        y = n[k];
        yLen = len[k];
      }
    }
  } else {
    // Day and month alone: the current year.
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    y = cy;
    const bool monthFirst = order.find('M') < order.find('D');
    m = monthFirst ? n[0] : n[1];
    d = monthFirst ? n[1] : n[0];
  }
  // A year typed with one or two digits falls in 1950..2049: 49 becomes 2049 and 50 becomes 1950.
  if (yLen <= 2) y += y < 50 ? 2000 : 1900;
  return TryEncodeDate(y, m, d, out);
}

// Hours and minutes are required; seconds, a fraction and an am/pm marker are optional. The
// fraction is read only after seconds.
bool ScanTime(std::string_view s, size_t& i, TDateTime& out) {
  auto isTimeSep = [](char c) { return c == ':' || c == FormatSettings.TimeSeparator; };
  SkipBlanks(s, i);
  int h, n, sec = 0, ms = 0, digits;
  if (!ScanNumber(s, i, 2, h, digits)) return false;
  if (i >= s.size() || !isTimeSep(s[i])) return false;
  ++i;
  if (!ScanNumber(s, i, 2, n, digits)) return false;
  if (i < s.size() && isTimeSep(s[i])) {
    ++i;
    if (!ScanNumber(s, i, 2, sec, digits)) return false;
    if (i < s.size() && (s[i] == '.' || s[i] == FormatSettings.DecimalSeparator)) {
      ++i;
      if (!ScanNumber(s, i, 3, ms, digits)) return false;
      // Scales short fractions to milliseconds: ".5" is 500 and ".25" is 250.
      for (; digits < 3; ++digits) ms *= 10;  // a fraction of a second
    }
  }
  // Looks past the blanks with a copy, so i stays right after the digits when no marker is found.
  size_t j = i;
  SkipBlanks(s, j);
  const TFormatSettings& fs = FormatSettings;
  int half = -1;  // 0 am, 1 pm
  const std::pair<std::string_view, int> markers[] = {{"am", 0}, {"pm", 1}, {"a", 0}, {"p", 1},
                                                      {fs.TimeAMString, 0}, {fs.TimePMString, 1}};
  for (const auto& [text, which] : markers) {
    if (StartsWithNoCase(s, j, text)) {
      const size_t after = j + text.size();
      // The marker must be a whole word, so "a" does not match the start of "am" or of a longer
      // word.
      if (after == s.size() || s[after] == ' ') {
        half = which;
        i = after;
        break;
      }
    }
  }
  if (half >= 0) {
    if (h < 1 || h > 12) return false;
    // 12 am becomes 0, 12 pm stays 12 and 1 pm becomes 13.
    h = h % 12 + (half == 1 ? 12 : 0);
  }
  return TryEncodeTime(h, n, sec, ms, out);
}

// i is taken by value: the caller's position does not move past the blanks, which TryStrToDateTime
// relies on.
bool AtEnd(std::string_view s, size_t i) {
  SkipBlanks(s, i);
  return i == s.size();
}

// Takes exactly width digits and stops there. i must not exceed s.size().
bool ScanFixed(std::string_view s, size_t& i, size_t width, int& v) {
  if (s.size() - i < width) return false;
  v = 0;
  for (size_t k = 0; k < width; ++k, ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// ---- encoding ---------------------------------------------------------------------------
bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// out is written only on success. The result is a whole number of days, with midnight as its time.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out = TDateTime(double(DaysFromCivil(year, month, day) + DaysTo1970));
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  out = TDateTime(double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(MSecsPerDay));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d))
    throw EConvertError("Argumento no válido para codificar una fecha (" + std::to_string(year) + "-" +
                        std::to_string(month) + "-" + std::to_string(day) + ")");
  return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t))
    throw EConvertError("Argumento no válido para codificar una hora (" + std::to_string(hour) + ":" +
                        std::to_string(min) + ":" + std::to_string(sec) + "." + std::to_string(msec) + ")");
  return t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  const TDateTime d = EncodeDate(year, month, day);
  EncodeTime(hour, min, sec, msec);  // validates
  // Adding the two encoded values would go wrong before day zero, where the time must extend the
  // magnitude.
  return TDateTime(JoinDateTime(int64_t(d.Val), ((hour * 60 + min) * 60 + sec) * 1000 + msec));
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
  const TParts p = PartsOf(d);
  year = p.Year;
  month = p.Month;
  day = p.Day;
}

void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec) {
  const TParts p = PartsOf(d);
  hour = p.Hour;
  min = p.Min;
  sec = p.Sec;
  msec = p.MSec;
}

// Sunday is 1 and Saturday 7, one more than in TParts.
int DayOfWeek(TDateTime d) { return PartsOf(d).DayOfWeek + 1; }

// Local time to the millisecond. A leap second can give tm_sec 60, which EncodeTime would reject
// with an exception, so it is held at 59.
TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, int(ts.tv_nsec / 1000000));
}

// Truncation towards zero is right on both sides of day zero, as -1.25 belongs to day -1.
TDateTime Date() { return TDateTime(std::trunc(Now().Val)); }

// ---- formatting -------------------------------------------------------------------------
std::string FormatDateTime(std::string_view fmt, TDateTime d) {
  std::string out;
  AppendFormat(out, fmt, PartsOf(d), 0);
  return out;
}

std::string DateToStr(TDateTime d) { return FormatDateTime(FormatSettings.ShortDateFormat, d); }
std::string TimeToStr(TDateTime d) { return FormatDateTime(FormatSettings.LongTimeFormat, d); }
std::string DateTimeToStr(TDateTime d) { return FormatDateTime("c", d); }

std::string DateTimeToISO(TDateTime d) {
  const TParts p = PartsOf(d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Min,
                p.Sec, p.MSec);
  return buf;
}

// Accepts yyyy-mm-dd, alone or followed by a blank or T and hh:nn:ss, with an optional fraction of
// exactly three digits. No blanks are skipped and the settings play no part. out is unchanged on
// failure.
bool TryISOToDateTime(std::string_view s, TDateTime& out) {
  size_t i = 0;
  int y, mo, d, h = 0, mi = 0, se = 0, ms = 0;
  // Moves i even on a mismatch, which is harmless because each caller then gives up.
  auto sep = [&](char c) { return i < s.size() && s[i++] == c; };
  if (!ScanFixed(s, i, 4, y) || !sep('-') || !ScanFixed(s, i, 2, mo) || !sep('-') || !ScanFixed(s, i, 2, d))
    return false;
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return false;
    ++i;
    if (!ScanFixed(s, i, 2, h) || !sep(':') || !ScanFixed(s, i, 2, mi) || !sep(':') || !ScanFixed(s, i, 2, se))
      return false;
    if (i < s.size() && (!sep('.') || !ScanFixed(s, i, 3, ms) || i != s.size())) return false;
  }
  TDateTime date, time;
  if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, se, ms, time)) return false;
  out = TDateTime(JoinDateTime(int64_t(date.Val), ((h * 60 + mi) * 60 + se) * 1000 + ms));  // as EncodeDateTime
  return true;
}

// ---- parsing ----------------------------------------------------------------------------
bool TryStrToDate(std::string_view s, TDateTime& out) {
  size_t i = 0;
  TDateTime d;
  if (!ScanDate(s, i, d) || !AtEnd(s, i)) return false;
  out = d;
  return true;
}

TDateTime StrToDate(std::string_view s) {
  TDateTime d;
  if (!TryStrToDate(s, d)) throw EConvertError("'" + std::string(s) + "' no es una fecha válida");
  return d;
}

bool TryStrToTime(std::string_view s, TDateTime& out) {
  size_t i = 0;
  TDateTime t;
  if (!ScanTime(s, i, t) || !AtEnd(s, i)) return false;
  out = t;
  return true;
}

TDateTime StrToTime(std::string_view s) {
  TDateTime t;
  if (!TryStrToTime(s, t)) throw EConvertError("'" + std::string(s) + "' no es una hora válida");
  return t;
}

// Tries a date, then a date with a time, then a time alone from the start of the text. "10:30"
// fails as a date because the colon does not separate date parts by default, and the last step
// picks it up.
bool TryStrToDateTime(std::string_view s, TDateTime& out) {
  size_t i = 0;
  TDateTime d, t;
  if (ScanDate(s, i, d)) {
    if (AtEnd(s, i)) {
      out = d;
      return true;
    }
    // At least one blank must part the date from the time.
    if (i < s.size() && s[i] == ' ' && ScanTime(s, i, t) && AtEnd(s, i)) {
      int64_t day, ms;
      // Turns the time back into milliseconds so that it can be joined to a negative day:
      // 1899-12-29 with 06:00 must give -1.25.
      SplitDateTime(t.Val, day, ms);
      out = TDateTime(JoinDateTime(int64_t(d.Val), ms));
      return true;
    }
  }
  return TryStrToTime(s, out);  // a time alone is a time on day zero
}

TDateTime StrToDateTime(std::string_view s) {
  TDateTime d;
  if (!TryStrToDateTime(s, d)) throw EConvertError("'" + std::string(s) + "' no es una fecha y hora válida");
  return d;
}
