#pragma once
// Text, number and date helpers with the semantics the module's code was written against.
// Text is UTF-8; positions and lengths count code points.
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>


class Exception : public std::exception {
public:
  explicit Exception(std::string msg) : FMessage(std::move(msg)) {}
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string m) { FMessage = std::move(m); }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define VRTL_EXCEPTION(Name, Base) \
  class Name : public Base {       \
  public:                          \
    using Base::Base;              \
  };
VRTL_EXCEPTION(EConvertError, Exception)
VRTL_EXCEPTION(EVariantError, Exception)
VRTL_EXCEPTION(EDatabaseError, Exception)
VRTL_EXCEPTION(EListError, Exception)
VRTL_EXCEPTION(EInvalidOperation, Exception)
#undef VRTL_EXCEPTION

// The silent exception: ends an action without a message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};
[[noreturn]] void Abort();

// ---- text -------------------------------------------------------------------------------
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Only a..z (A..Z) change: SQL text is upper-cased with these, and identifiers compare so.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// The case-insensitive comparisons fold the case of every Unicode letter (simple case
// folding: "ñ" is "Ñ", "á" is "Á", "σ" is "Σ"); ASCII orders as upper case, as it always has.
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
// Whether text begins with subText, ignoring case as CompareText does.
bool StartsText(std::string_view subText, std::string_view text);

int Length(std::string_view s);                    // code points
int Pos(std::string_view sub, std::string_view s);  // 1-based code point position, 0 when absent
std::string Copy(std::string_view s, int index, int count);  // 1-based, code points
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string QuotedStr(std::string_view s);  // 'O''Brien'

// ---- numbers ----------------------------------------------------------------------------
std::string IntToStr(int64_t v);
std::string FloatToStr(double v);  // shortest general form, up to 15 significant digits
int32_t StrToInt(std::string_view s);  // strict; EConvertError "'x' no es un valor entero válido"
int32_t StrToIntDef(std::string_view s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& out);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt64(std::string_view s, int64_t& out);
double StrToFloat(std::string_view s);  // EConvertError "'x' no es un valor de punto flotante válido"
bool TryStrToFloat(std::string_view s, double& out);

// ---- date and time ----------------------------------------------------------------------
// Days since 1899-12-30; the fraction is the time of day.
struct TDateTime {
  double Val = 0;
  TDateTime() = default;
  explicit constexpr TDateTime(double v) : Val(v) {}
  auto operator<=>(const TDateTime&) const = default;
};

struct TFormatSettings {
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  std::string TimeAMString = "a.m.";
  std::string TimePMString = "p.m.";
  std::array<std::string, 12> ShortMonthNames{"ene", "feb", "mar", "abr", "may", "jun",
                                              "jul", "ago", "sep", "oct", "nov", "dic"};
  std::array<std::string, 12> LongMonthNames{"enero", "febrero", "marzo", "abril",
                                             "mayo", "junio", "julio", "agosto",
                                             "septiembre", "octubre", "noviembre", "diciembre"};
  // Sunday first, as DayOfWeek counts.
  std::array<std::string, 7> ShortDayNames{"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
  std::array<std::string, 7> LongDayNames{"domingo", "lunes", "martes", "miércoles",
                                          "jueves", "viernes", "sábado"};

  // The separators and the short date format of a locale, as the classic runtime takes them
  // from the regional settings; "" is the process's own (LC_ALL, LC_NUMERIC or LC_TIME, LANG).
  // The C locale, or one this machine does not have, keeps the defaults above. Years always
  // show with four digits; the names of months and days stay Spanish.
  static TFormatSettings Create(const std::string& locale = "");
};
// Process-wide, shared by the host and every module; starts from the process's locale.
extern TFormatSettings FormatSettings;

TDateTime Now();
TDateTime Date();
TDateTime EncodeDate(int year, int month, int day);                 // EConvertError when invalid
TDateTime EncodeTime(int hour, int min, int sec, int msec);           // EConvertError when invalid
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
void DecodeTime(TDateTime d, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime d);  // 1 = Sunday ... 7 = Saturday
// Patterns: d dd m mm yyyy yy h hh n nn s ss z zzz, "..." / '...' literals, / and : separators.
std::string FormatDateTime(std::string_view fmt, TDateTime d);
std::string DateToStr(TDateTime d);      // ShortDateFormat
std::string DateTimeToStr(TDateTime d);  // ShortDateFormat + LongTimeFormat (time omitted at midnight)
std::string TimeToStr(TDateTime d);      // LongTimeFormat
// Separators '/', '-', '.'; two-digit years: below 50 are 20xx, else 19xx; day and month
// alone take the current year. EConvertError "'x' no es una fecha válida".
TDateTime StrToDate(std::string_view s);      // by ShortDateFormat's order of d, m, y
bool TryStrToDate(std::string_view s, TDateTime& out);
TDateTime StrToTime(std::string_view s);      // h:n[:s[.z]] [am/pm]
bool TryStrToTime(std::string_view s, TDateTime& out);
TDateTime StrToDateTime(std::string_view s);  // a date, optionally followed by a time
bool TryStrToDateTime(std::string_view s, TDateTime& out);
// ISO form "yyyy-mm-dd hh:nn:ss.zzz", used where dates are stored as text.
std::string DateTimeToISO(TDateTime d);
bool TryISOToDateTime(std::string_view s, TDateTime& out);

