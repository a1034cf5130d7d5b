// Runtime library: text, numbers, dates, variants, string lists and host strings.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <locale.h>
#include <random>

#include "rtl/Classes.h"
#include "rtl/HostStrings.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

namespace {

// Every test that touches the process-wide settings gets them back as they were.
class RtlSettings : public ::testing::Test {
protected:
  // Copied when gtest constructs the fixture, which happens anew for each test and before its body
  // runs, so this holds the settings as they were before the test changed anything.
  TFormatSettings Saved = FormatSettings;
  // gtest calls this after a failed fatal assertion too, so a test that stops halfway does not
  // pass its separators or date format on to the next one.
  void TearDown() override { FormatSettings = Saved; }
};

// Runs the callable and hands back the text of the exception it raises. Only E and types derived
// from it are caught; anything else escapes and fails the test. E has to be named by the caller,
// while F is deduced from the lambda.
template <class E, class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  // A marker instead of an empty string, so a call that wrongly succeeds shows up in the
  // comparison as a missing exception and not as an empty message.
  return "<no exception>";
}

// Returns the items as a plain vector, which gtest can compare whole and print element by element
// when a test fails.
std::vector<std::string> Lines(const TStringList& l) { return l.Items(); }

// The replacement character U+FFFD as its three UTF-8 bytes, to be joined with other narrow text
// in the expected values.
const std::string U_FFFD = "\xEF\xBF\xBD";

}  // namespace

// ---- numbers ----------------------------------------------------------------------------
TEST(RtlNumbers, StrToIntAcceptsOnlyStrictIntegers) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  // Value counts only where Ok is true. The range is checked on the magnitude, for hexadecimal as
  // well: $80000000 is 2147483648, one above INT32_MAX, and is refused instead of wrapping round
  // to a negative number.
  const Case cases[] = {
      {"0", true, 0},
      {"12", true, 12},
      {"-0", true, 0},
      {"+7", true, 7},
      {"007", true, 7},
      {" 12", true, 12},  // leading blanks are skipped, as the classic conversion does
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {" ", false, 0},
      {"12a", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"\t12", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"$G1", false, 0},
      {"x1F", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"--1", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input [") + c.Text + "]");
    // No row expects -99, so a conversion that reports success without storing a result is caught
    // by the comparison below.
    int32_t v = -99;
    EXPECT_EQ(TryStrToInt(c.Text, v), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(v, c.Value);
      EXPECT_EQ(StrToInt(c.Text), c.Value);
    } else {
      // The message quotes the input exactly as it was given, blanks and tabs included.
      EXPECT_EQ(MessageOf<EConvertError>([&] { StrToInt(c.Text); }),
                std::string("'") + c.Text + "' no es un valor entero válido");
      // The default is returned for the same inputs that make StrToInt raise, so both must share
      // one idea of what is valid.
      EXPECT_EQ(StrToIntDef(c.Text, -5), -5);
    }
  }
}

TEST(RtlNumbers, StrToInt64CoversTheWholeSignedRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  // The lowest value has a magnitude one above INT64_MAX, so it cannot be read as a positive
  // int64_t and negated afterwards.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("2147483648"), 2147483648LL);
  // Left unset on purpose: both calls that receive it are expected to fail, and it is not read
  // afterwards.
  int64_t v;
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt64("-9223372036854775809", v));
  EXPECT_THROW(StrToInt64("1x"), EConvertError);
}

TEST_F(RtlSettings, StrToFloatFollowsTheDecimalSeparator) {
  struct Case {
    char Sep;
    const char* Text;
    bool Ok;
    double Value;
  };
  // Underflow and overflow differ: 1e-400 is accepted as 0, while 1e400 is an error. The spellings
  // nan, inf and 0x10, which the C library's strtod would take, are refused. With a comma as
  // separator the point is no longer accepted as an alternative.
  const Case cases[] = {
      {'.', "1.5", true, 1.5},   {'.', "-0.25", true, -0.25}, {'.', ".5", true, 0.5},
      {'.', "3.", true, 3.0},    {'.', "1e3", true, 1000},    {'.', "1.5E-2", true, 0.015},
      {'.', "+2", true, 2},      {'.', " 2", true, 2},        {'.', "1e-400", true, 0},
      {'.', "", false, 0},       {'.', ".", false, 0},        {'.', "1,5", false, 0},
      {'.', "1.5x", false, 0},   {'.', "1.5 ", false, 0},     {'.', "e5", false, 0},
      {'.', "1e", false, 0},     {'.', "1e+", false, 0},      {'.', "nan", false, 0},
      {'.', "inf", false, 0},    {'.', "0x10", false, 0},     {'.', "1e400", false, 0},
      {',', "1,5", true, 1.5},   {',', "1.5", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("input [") + c.Text + "] separator " + c.Sep);
    // The separator is process-wide state read at the moment of conversion, so it must be set
    // before both TryStrToFloat and StrToFloat run for the row.
    FormatSettings.DecimalSeparator = c.Sep;
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.Text, v), c.Ok);
    if (c.Ok) EXPECT_DOUBLE_EQ(v, c.Value);
    else
      EXPECT_EQ(MessageOf<EConvertError>([&] { StrToFloat(c.Text); }),
                std::string("'") + c.Text + "' no es un valor de punto flotante válido");
  }
}

TEST_F(RtlSettings, FloatToStrUsesTheGeneralForm) {
  // At most 15 significant digits are kept and trailing zeros dropped, so 0.1 + 0.2, stored as
  // 0.30000000000000004, prints as 0.3. The exponent form starts at 1E15 upwards and below 0.0001,
  // and its exponent carries neither a plus sign nor padding zeros.
  const std::pair<double, const char*> cases[] = {
      {100, "100"},
      {0.5, "0.5"},
      {-1.5, "-1.5"},
      {0, "0"},
      {1e20, "1E20"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345678.0, "1.23456789012346E17"},
      {2.675, "2.675"},
  };
  // These texts are written with a point, so the table has to run before the separator is changed
  // below.
  for (const auto& [v, text] : cases) EXPECT_EQ(FloatToStr(v), text) << v;
  // The separator applies to the mantissa in both the plain and the exponent form.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_EQ(FloatToStr(2.5e-9), "2,5E-9");
}

// The settings start from the locale as the classic runtime starts from the regional
// settings; scripts/deps.sh makes the two named locales on the machine.
TEST_F(RtlSettings, StartFromTheLocaleSeparatorsAndShortDate) {
  struct Case {
    const char* Locale;
    char Dec, Thou;
    const char* ShortDate;
    const char* Day;  // 31 May 2024
  };
  // The last two rows give the same settings: a locale name that cannot be loaded ends up with the
  // values of "C" and does not raise an error.
  const Case cases[] = {
      {"es_CO.UTF-8", ',', '.', "dd/mm/yyyy", "31/05/2024"},
      {"en_US.UTF-8", '.', ',', "mm/dd/yyyy", "05/31/2024"},
      {"C", '.', ',', "dd/mm/yyyy", "31/05/2024"},
      {"no_EXISTE.UTF-8", '.', ',', "dd/mm/yyyy", "31/05/2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    // The two names skipped here need no installed locale. For the others the check matters,
    // because a locale missing from the machine would fall back quietly and show up below as a
    // puzzling separator mismatch.
    if (std::strcmp(c.Locale, "C") != 0 && std::strncmp(c.Locale, "no_", 3) != 0) {
      locale_t loc = newlocale(LC_ALL_MASK, c.Locale, static_cast<locale_t>(nullptr));
      ASSERT_NE(loc, static_cast<locale_t>(nullptr)) << "the locale is missing: run scripts/deps.sh";
      freelocale(loc);
    }
    // Replaces the whole settings object, so nothing from the previous row carries over into the
    // conversions below.
    FormatSettings = TFormatSettings::Create(c.Locale);
    EXPECT_EQ(FormatSettings.DecimalSeparator, c.Dec);
    EXPECT_EQ(FormatSettings.ThousandSeparator, c.Thou);
    EXPECT_EQ(FormatSettings.ShortDateFormat, c.ShortDate);
    EXPECT_EQ(FormatSettings.DateSeparator, '/');
    // A number typed with the locale's separator is taken and shown with it; the other one
    // is refused with the message.
    const std::string typed = std::string("33") + c.Dec + "5";
    EXPECT_DOUBLE_EQ(StrToFloat(typed), 33.5);
    EXPECT_EQ(FloatToStr(33.5), typed);
    const std::string other = std::string("33") + (c.Dec == ',' ? '.' : ',') + "5";
    EXPECT_EQ(MessageOf<EConvertError>([&] { StrToFloat(other); }),
              "'" + other + "' no es un valor de punto flotante válido");
    // Formatting and parsing both go through the ShortDateFormat just loaded, so the same day is
    // written 31/05/2024 or 05/31/2024 depending on the locale and still reads back as one date.
    EXPECT_EQ(DateToStr(EncodeDate(2024, 5, 31)), c.Day);
    EXPECT_EQ(StrToDate(c.Day), EncodeDate(2024, 5, 31));
  }
  // The process's own locale comes from the environment, LC_ALL first.
  const char* saved = std::getenv("LC_ALL");
  // A copy is needed because setenv may invalidate the pointer that getenv returned.
  const std::string keep = saved ? saved : "";
  setenv("LC_ALL", "es_CO.UTF-8", 1);
  EXPECT_EQ(TFormatSettings::Create().DecimalSeparator, ',');
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(TFormatSettings::Create().DecimalSeparator, '.');
  // The fixture restores only FormatSettings, so the environment is put back by hand. A variable
  // that was absent is removed again, since being unset is not the same as being set to an empty
  // string.
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

// ---- text -------------------------------------------------------------------------------
TEST(RtlText, CopyPosAndLengthCountCharacters) {
  // Five characters but seven bytes, as Ñ and ú take two each. That is what separates counting
  // characters from counting bytes: "dú" starts at character 4 but at byte 5.
  const std::string s = "Ñandú";
  EXPECT_EQ(Length(s), 5);
  EXPECT_EQ(Pos("dú", s), 4);
  EXPECT_EQ(Pos("Ñ", s), 1);
  EXPECT_EQ(Pos("x", s), 0);
  EXPECT_EQ(Pos("", s), 0);
  // A lone continuation byte is not a character of "ñ": no match in its middle.
  EXPECT_EQ(Pos("\xB1", "ñ"), 0);
  EXPECT_EQ(Pos("a", "ña"), 2);

  struct Case {
    int Index, Count;
    const char* Expected;
  };
  // Positions start at 1. A start below 1 is moved to 1 without shortening the count, so {0, 2}
  // yields two characters, not one. A count running past the end is cut there, and a start past
  // the end or a count of zero or less gives an empty string.
  const Case cases[] = {
      {1, 3, "Ñan"}, {0, 2, "Ña"}, {-5, 1, "Ñ"}, {4, 10, "dú"},
      {5, 1, "ú"},   {6, 1, ""},   {2, 0, ""},   {3, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy(s, c.Index, c.Count), c.Expected) << c.Index << "," << c.Count;
}

TEST(RtlText, TrimRemovesBlanksAndControlsOnly) {
  // Everything up to U+0020 is cut from both ends, whatever the mix; the blank between a and b is
  // inside the text and stays.
  EXPECT_EQ(Trim("\t\r\n a b \x01\x1f"), "a b");
  EXPECT_EQ(TrimLeft("\x02 a "), "a ");
  EXPECT_EQ(TrimRight(" a \n"), " a");
  EXPECT_EQ(Trim(" \x7F "), "\x7F");                 // DEL is above U+0020
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space stays
  EXPECT_EQ(Trim(" \t "), "");
}

TEST(RtlText, UpperAndLowerCaseTouchOnlyAsciiWhileComparisonsFoldEveryLetter) {
  // Only the letters a to z change. The ñ and ú keep their case, so comparing two UpperCase
  // results is no substitute for CompareText.
  EXPECT_EQ(UpperCase("ñandú abc"), "ñANDú ABC");
  EXPECT_EQ(LowerCase("ÑANDÚ ABC"), "ÑandÚ abc");
  // CompareStr does not fold: 'a' is 0x61 and 'A' is 0x41, so the lower-case text sorts later.
  EXPECT_GT(CompareStr("abc", "ABC"), 0);

  struct Case {
    std::string A, B;
    int Order;  // CompareText's sign
  };
  // The first differing character decides, after folding. "_" is 0x5F and "a" folds to "A", 0x41,
  // so "_" sorts after it; folding to lower case would give 0x61 and turn the order round.
  // Changing the direction of the fold would therefore reorder sorted data.
  const Case cases[] = {
      {"Nm_Pelmo", "NM_PELMO", 0},
      {"ñandú", "ÑANDÚ", 0},            // Latin-1
      {"Peña Núñez", "PEÑA NÚÑEZ", 0},
      {"ŁÓDŹ ŒUVRE", "łódź œuvre", 0},  // Latin Extended-A
      {"ΣΊΣΥΦΟΣ", "σίσυφος", 0},        // Greek, the final sigma too
      {"МОСКВА", "москва", 0},          // Cyrillic
      {"\xE2\x84\xAA", "k", 0},         // the Kelvin sign folds to a shorter k
      {"abc", "ABD", -1},
      {"_", "a", 1},                    // ASCII still orders as upper case
      {"Ñ", "O", 1},                    // beyond ASCII, by folded code point
      {"á", "ab", 1},
      {"ñ", "ñ ", -1},
      {"\xFF", "\xFE", 1},              // broken bytes stay apart
      {"\xC3", "\xC2", 1},
      {"\xC3\xB1", "\xC3", -1},          // broken bytes order after every character
      {"Nombre ñandú", "NOMBRE ÑANDÚ", 0},  // an ASCII start, then the folding table
      {"codÑ", "CODn", 1},
      {"Nombre ñ", "NOMBRE Ñu", -1},
  };
  for (const Case& c : cases) {
    // The size of the result carries no meaning here, so it is reduced to -1, 0 or 1 before it is
    // compared with the table.
    const int got = CompareText(c.A, c.B);
    EXPECT_EQ((got > 0) - (got < 0), c.Order) << c.A << " / " << c.B;
    EXPECT_EQ(SameText(c.A, c.B), c.Order == 0) << c.A << " / " << c.B;
    // Swapping the arguments must give the exact opposite, which a sort needs for a consistent
    // order.
    EXPECT_EQ(CompareText(c.B, c.A), -got) << c.A << " / " << c.B;
  }
}

TEST(RtlText, StartsTextComparesCharacterByCharacterIgnoringCase) {
  struct Case {
    std::string Sub, Text;
    bool Starts;
  };
  // Upper and lower case of one letter may differ in byte length: the Kelvin sign takes three
  // bytes and k takes one. The prefix therefore cannot be tested by cutting Text to the byte
  // length of Sub; both must be walked one character at a time. An empty prefix matches
  // everything, even empty text.
  const Case cases[] = {
      {"ñ", "Ñandú", true},
      {"PEÑ", "peña", true},
      {"á", "Álvarez", true},
      {"k", "\xE2\x84\xAA" "elvin", true},  // a typed k against a longer Kelvin sign
      {"\xE2\x84\xAA", "kilo", true},
      {"", "lo que sea", true},
      {"", "", true},
      {"peña", "pen", false},
      {"n", "ñandú", false},               // accents are not blanks to ignore
      {"ab", "a", false},
      {"\xFF", "\xFE", false},
      {"cod ñ", "COD Ñandú", true},
      {"cod Ñ", "cod n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsText(c.Sub, c.Text), c.Starts) << c.Sub << " / " << c.Text;
}

TEST(RtlText, QuotingAndReplacing) {
  // The quotes are added around the text and each quote inside is doubled.
  EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
  // Inserted text is not searched again. Otherwise replacing "-" with "--" would keep finding new
  // dashes and never finish.
  EXPECT_EQ(StringReplaceAll("a-b-c", "-", "--"), "a--b--c");
}

// ---- UTF-16 at the host boundary ---------------------------------------------------------
TEST(RtlUtf16, InvalidUtf8BecomesReplacementCharacters) {
  // A sequence that starts correctly but is cut short becomes one U+FFFD, so E2 82 gives one.
  // Bytes that cannot begin a valid sequence are replaced one by one: F4 90 80 80 gives four.
  // Literals such as "a\x80" "b" are split because a hex escape would otherwise swallow the b, and
  // the text with a zero byte is built with an explicit length so that it is not cut there.
  const std::pair<std::string, std::u16string> cases[] = {
      {"Ñandú", u"Ñandú"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},          // needs a surrogate pair
      {"a\x80" "b", u"a\xFFFD" "b"},                   // stray continuation byte
      {"\xC3", u"\xFFFD"},                             // truncated at the end
      {"\xE2\x82", u"\xFFFD"},                         // truncated three-byte form
      {"\xE2\x82x", u"\xFFFDx"},                       // truncated in the middle
      {"\xF0\x9F\x98", u"\xFFFD"},
      {"\xC0\xAF", u"\xFFFD\xFFFD"},                   // overlong '/'
      {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},         // overlong, three bytes
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},         // a surrogate written in UTF-8
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\xFF\xFE", u"\xFFFD\xFFFD"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(Utf8ToUtf16(in), out) << "bytes: " << in.size();
  }
}

TEST(RtlUtf16, LoneSurrogatesBecomeReplacementCharacters) {
  // A high half that is not followed by a low half is replaced on its own, without consuming the
  // unit after it. In D83D D83D DE00 the second unit is thus still free to pair with the third.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"\xD83D", U_FFFD},
      {u"a\xDE00" "b", "a" + U_FFFD + "b"},
      {u"\xDE00\xD83D", U_FFFD + U_FFFD},                     // halves in the wrong order
      {u"\xD83D\xD83D\xDE00", U_FFFD + "\xF0\x9F\x98\x80"},  // high, then a full pair
      {u"Ñ\xD83D\xDE00", "Ñ\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Utf16ToUtf8(in), out);
  // The form that reads up to a terminator treats a null pointer as empty text.
  EXPECT_EQ(Utf16ZToUtf8(nullptr), "");
  EXPECT_EQ(Utf16ZToUtf8(u"hola"), "hola");
}

TEST(RtlUtf16, EveryShortByteSequenceConvertsToValidText) {
  // Whatever comes in, what goes out is valid and survives a second round unchanged.
  std::mt19937 rng(7);
  // An ASSERT inside a lambda leaves only the lambda, so a failing input is reported and the loops
  // below go on to the next one.
  auto check = [](const std::string& bytes) {
    const std::u16string w = Utf8ToUtf16(bytes);
    const std::string back = Utf16ToUtf8(w);
    ASSERT_EQ(Utf8ToUtf16(back), w);
    ASSERT_EQ(Utf16ToUtf8(Utf8ToUtf16(back)), back);
    // Length must count broken bytes in the same way as the conversion replaces them: the original
    // text and its repaired form have equally many characters, although their byte counts may
    // differ.
    ASSERT_EQ(static_cast<size_t>(Length(bytes)), static_cast<size_t>(Length(back)));
  };
  // Covers all 65536 pairs of bytes, hence every lead byte followed by every possible second byte.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) check(std::string{char(a), char(b)});
  // Random strings of 0 to 8 bytes reach the three- and four-byte forms that the pairs cannot. The
  // generator has a fixed seed, so a failure comes back on the next run.
  for (int n = 0; n < 20000; ++n) {
    std::string s(rng() % 9, '\0');
    // Bytes start in the range 0x80 to 0xFF; about one in four is lowered by 0x40 to 0x40 to 0xBF.
    // That mixes ASCII letters and extra continuation bytes among the lead bytes, so sequences get
    // broken in the middle as well as at the end.
    for (char& c : s) c = char(0x80 + rng() % 0x80 - (rng() % 4 == 0 ? 0x40 : 0));
    check(s);
  }
}

// ---- host string types --------------------------------------------------------------------
TEST(RtlHostStrings, BStrIsLengthPrefixedAndZeroTerminated) {
  BSTR b = SysAllocString(u"hola");
  ASSERT_NE(b, nullptr);
  uint32_t prefix;
  // The byte count sits in the four bytes just before the address the caller holds. It is copied
  // out with memcpy so that no integer is read through a pointer of another type. Four UTF-16
  // units of two bytes each give 8.
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 8u);  // bytes, not characters
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(b[4], 0);
  SysFreeString(b);

  // Without a source the three requested units come back as zeros, and the view of four units
  // takes in the terminator as well.
  BSTR z = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(std::u16string_view(z, 4), std::u16string_view(u"\0\0\0\0", 4));
  SysFreeString(z);

  // Length, not the terminator, decides what a BSTR holds.
  const std::string withZero("Ñ\0😀", 7);
  BSTR e = Utf8ToBStr(withZero);
  // One unit for Ñ, one for the zero and a surrogate pair for the emoji make 4, from 7 bytes of
  // UTF-8. Stopping at the first zero would give 1.
  EXPECT_EQ(SysStringLen(e), 4u);
  EXPECT_EQ(BStrToUtf8(e), withZero);
  SysFreeString(e);

  // Null is passed through as null, and the other functions take it as an empty string, so callers
  // need no check of their own.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BStrToUtf8(nullptr), "");
}

TEST(RtlHostStrings, UnicodeStringIsFreedWhenTheLastReferenceGoes) {
  PUnicodeString s = Utf8ToUStr("Ñandú");
  ASSERT_NE(s, nullptr);
  // The two 32-bit fields lie directly before the text: the reference count at 8 bytes before the
  // pointer, the length at 4. Unlike the BSTR prefix, this length counts UTF-16 units and not
  // bytes.
  int32_t header[2];
  std::memcpy(header, reinterpret_cast<char*>(s) - 8, 8);
  EXPECT_EQ(header[0], 1);  // count
  EXPECT_EQ(header[1], 5);  // length
  EXPECT_EQ(s[5], 0);
  EXPECT_EQ(UStrToUtf8(s), "Ñandú");

  // Each UStrAddRef needs one matching UStrRelease. The text stays readable after the first
  // release because one reference is left.
  UStrAddRef(s);
  EXPECT_EQ(UStrRefCount(s), 2);
  UStrRelease(s);
  EXPECT_EQ(UStrRefCount(s), 1);
  EXPECT_EQ(UStrLength(s), 5);
  UStrRelease(s);  // freed here: the sanitizer reports a leak or a double free otherwise

  // Empty text is still a real block with its own terminator, since empty[0] is read below, and it
  // has to be released like any other string.
  PUnicodeString empty = UStrFromUtf16(nullptr, 0);
  EXPECT_EQ(UStrLength(empty), 0);
  EXPECT_EQ(empty[0], 0);
  UStrRelease(empty);

  // Null has no header to update, so adding and releasing references does nothing and the count
  // reads as 0.
  UStrAddRef(nullptr);
  UStrRelease(nullptr);
  EXPECT_EQ(UStrLength(nullptr), 0);
  EXPECT_EQ(UStrRefCount(nullptr), 0);
  EXPECT_EQ(UStrToUtf8(nullptr), "");
}

// ---- string lists -----------------------------------------------------------------------
TEST(RtlStringList, SetCommaTextSplitsAsTheClassicList) {
  // Outside quotes both commas and runs of blanks or control characters separate items, and blanks
  // around a comma add no empty item. Inside quotes everything is literal and a doubled quote
  // stands for one. A comma adds an empty last item only if it is the very last character: "a,b,"
  // gives three items, while "a, " gives one.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {R"("C:\Program Files\Vardel\VBiEmple.exe","D:\a,b\VNmContr.exe",C:\x\VGnTerce.exe)",
       {R"(C:\Program Files\Vardel\VBiEmple.exe)", R"(D:\a,b\VNmContr.exe)", R"(C:\x\VGnTerce.exe)"}},
      {R"(C:\Program Files\a.exe)", {R"(C:\Program)", R"(Files\a.exe)"}},  // unquoted blank splits
      {"a,b,", {"a", "b", ""}},                                              // trailing comma
      {",", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {"a, ", {"a"}},  // the comma is not the last character
      {R"("say ""hi""",x)", {R"(say "hi")", "x"}},
      {R"("")", {""}},
      {R"("""")", {"\""}},
      {"  a ,  b  ", {"a", "b"}},
      {"a\tb\x01\x1f" "c\r\nd", {"a", "b", "c", "d"}},
      {R"("a"b)", {"a", "b"}},
      {R"("open ended)", {"open ended"}},
      {"", {}},
      {" \t ", {}},
      {R"("VBiEmple","VNmContr","VGnTerce","VNmNccon")", {"VBiEmple", "VNmContr", "VGnTerce", "VNmNccon"}},
  };
  for (const auto& [text, items] : cases) {
    // The list starts with an item, so every row also proves that the new text replaces the old
    // content, even when it yields no items at all.
    TStringList l{"old"};
    l.SetCommaText(text);
    EXPECT_EQ(Lines(l), items) << "text: " << text;
  }
}

TEST(RtlStringList, CommaTextQuotesWhatWouldNotReadBack) {
  // Quotes are added to an item that is empty or holds a blank, a control character, a comma or a
  // quote. A single empty item is written as a pair of quotes, because a list without items is
  // written as empty text and the two must stay apart.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a", "b c", "d,e", "q\"x", "", "t\tu"}, "a,\"b c\",\"d,e\",\"q\"\"x\",\"\",\"t\tu\""},
      {{"plain"}, "plain"},
      {{""}, "\"\""},
      {{}, ""},
      {{"Ñandú"}, "Ñandú"},
  };
  for (const auto& [items, text] : cases) {
    TStringList l;
    for (const auto& s : items) l.Add(s);
    EXPECT_EQ(l.CommaText(), text);
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(Lines(back), items) << "round trip of " << text;
  }
}

TEST(RtlStringList, TextSplitsAtEveryKindOfLineBreak) {
  // A break ends a line and does not separate two, so "\r\n" is one empty line while empty text
  // has none. CR followed by LF counts as a single break; in the opposite order each counts by
  // itself.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\n", {"a"}},  // a final break adds no empty line
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR are two breaks
      {"\r\n", {""}},
      {"", {}},
      {"Ñ\n\n", {"Ñ", ""}},
  };
  for (const auto& [text, items] : cases) {
    TStringList l;
    l.SetText(text);
    EXPECT_EQ(Lines(l), items) << "text: " << text;
    // Text writes CR LF whatever kind of break was read, so the second pass compares the items and
    // not the raw text.
    TStringList again;
    again.SetText(l.Text());
    EXPECT_EQ(Lines(again), items);
  }
  TStringList l{"a", "", "b"};
  // Every item is followed by its break, the last one included; TextWith does the same with its
  // own separator, which explains the final "|".
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(l.TextWith("|"), "a||b|");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(RtlStringList, BadIndexRaisesAndLeavesTheListAlone) {
  TStringList l{"a", "b"};
  int changes = 0;
  l.OnChange = [&] { ++changes; };
  // Two items make 0 and 1 the valid positions for Delete, while Insert also takes 2. The message
  // names the index that was passed in.
  EXPECT_EQ(MessageOf<EListError>([&] { l.Delete(2); }), "Índice de lista fuera de límites (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { l.Insert(3, "x"); }), "Índice de lista fuera de límites (3)");
  EXPECT_EQ(MessageOf<EListError>([&] { (void)l[-1]; }), "Índice de lista fuera de límites (-1)");
  EXPECT_THROW(l.SetStrings(2, "x"), EListError);
  EXPECT_EQ(Lines(l), (std::vector<std::string>{"a", "b"}));
  // The index has to be checked before anything is changed or announced, so a refused call is
  // invisible to whoever listens to OnChange.
  EXPECT_EQ(changes, 0);
  l.Insert(2, "c");  // at the end is a valid place to insert
  EXPECT_EQ(l[2], "c");
}

TEST(RtlStringList, IndexOfIgnoresCaseAndFindsTheFirst) {
  TStringList l{"uno", "Dos", "DOS", "ñu"};
  // The exact spelling "DOS" stands at 2, but case is ignored and the search stops at the first
  // match, "Dos" at 1.
  EXPECT_EQ(l.IndexOf("DOS"), 1);
  EXPECT_EQ(l.IndexOf("dos"), 1);
  EXPECT_EQ(l.IndexOf("ÑU"), 3);
  // Folding covers case only: ñ and n remain different letters.
  EXPECT_EQ(l.IndexOf("NU"), -1);
  EXPECT_EQ(l.IndexOf("tres"), -1);
}

TEST(RtlStringList, OnChangeFiresOncePerModifyingCall) {
  TStringList other{"x", "y"};
  // SetText, SetCommaText and AddStrings bring several items each. If they announced every Add on
  // its own, the count would exceed one.
  const std::pair<const char*, std::function<void(TStringList&)>> ops[] = {
      {"Add", [](TStringList& l) { l.Add("c"); }},
      {"Insert", [](TStringList& l) { l.Insert(0, "c"); }},
      {"Delete", [](TStringList& l) { l.Delete(0); }},
      {"SetStrings", [](TStringList& l) { l.SetStrings(1, "z"); }},
      {"Clear", [](TStringList& l) { l.Clear(); }},
      {"SetText", [](TStringList& l) { l.SetText("1\r\n2\r\n3"); }},
      {"SetCommaText", [](TStringList& l) { l.SetCommaText("1,2,3"); }},
      {"Assign", [&](TStringList& l) { l.Assign(other); }},
      {"operator=", [&](TStringList& l) { l = other; }},
      {"AddStrings", [&](TStringList& l) { l.AddStrings(other); }},
  };
  for (const auto& [name, op] : ops) {
    // A fresh list for each operation, with the handler attached after the first two items are in,
    // so building the list is not counted.
    TStringList l{"a", "b"};
    int changes = 0;
    std::string seen;
    l.OnChange = [&] {
      ++changes;
      // Keeps the content as the handler sees it. Comparing it with the final content shows that
      // the event came after the last change. For operator= the source has no handler, so the
      // counted call also shows that the target's own handler was used.
      seen = l.CommaText();
    };
    op(l);
    EXPECT_EQ(changes, 1) << name;
    EXPECT_EQ(seen, l.CommaText()) << name << ": fired before the change was complete";
  }
}

// ---- dates ------------------------------------------------------------------------------
TEST(RtlDates, DaysCountFromTheEpochBothWays) {
  // Val counts days, with 30 December 1899 as day 0; 1 January 1900 is therefore 2.
  EXPECT_EQ(EncodeDate(1899, 12, 30).Val, 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1).Val, 2);
  EXPECT_EQ(EncodeDate(2024, 2, 29).Val, 45351);
  EXPECT_EQ(EncodeDate(1899, 12, 29).Val, -1);
  // Before the epoch the fraction still counts forward from midnight.
  const TDateTime early = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // The whole part is the day and the size of the fraction is the time, so 06:00 on day -1 is -1 -
  // 0.25. Below zero the raw value thus falls as the clock advances: -1.25 is later in the day
  // than -1.
  EXPECT_EQ(early.Val, -1.25);
  int y, m, d, h, n, s, z;
  DecodeDate(early, y, m, d);
  DecodeTime(early, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({1899, 12, 29, 6, 0, 0, 0}));
  // Days run from 1 for Sunday to 7 for Saturday.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 15)), 6);  // a Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);

  // Valid years are 1 to 9999, and the day is checked against the real length of the month, leap
  // years included.
  const int bad[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {0, 1, 1}, {2024, 4, 31}, {10000, 1, 1}, {2024, 1, 0}};
  for (const auto& b : bad) EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError) << b[0] << "-" << b[1] << "-" << b[2];
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST_F(RtlSettings, FormatDateTimePatterns) {
  // Day, month, hour, minute, second and millisecond all differ, so a pattern letter that picks
  // the wrong field shows in the output.
  const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  // Letter case does not matter, and a doubled letter pads to two digits. An m means minutes if
  // the last field before it was the hour and the month otherwise, hence "mm/hh/mm" gives
  // 03/14/07. Quoted text is copied as it stands, up to the end if the quote is not closed. An
  // am/pm or a/p anywhere in the pattern turns the hours before it to the 12-hour clock.
  const std::pair<const char*, const char*> cases[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"d/m/yy", "5/3/24"},
      {"DD/MM/YYYY", "05/03/2024"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"h:n:s.z", "14:7:9.45"},
      {"hh:mm", "14:07"},  // m after an hour is minutes
      {"h:m", "14:7"},
      {"HH:MM:SS", "14:07:09"},
      {"yyyy-mm-dd hh:mm", "2024-03-05 14:07"},
      {"mm/hh/mm", "03/14/07"},
      {"'dd' dd \"mm\"", "dd 05 mm"},
      {"'open", "open"},
      {"hh am/pm", "02 pm"},
      {"h A/P", "2 P"},
      {"dddd d 'de' mmmm", "martes 5 de marzo"},
      {"ddd mmm", "mar mar"},
      {"ddddd", "05/03/2024"},
      {"c", "05/03/2024 14:07:09"},
      {"t", "14:07"},
  };
  for (const auto& [fmt, out] : cases) EXPECT_EQ(FormatDateTime(fmt, t), out) << fmt;
  // Hour 0 becomes 12 on the 12-hour clock.
  EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");

  EXPECT_EQ(DateToStr(t), "05/03/2024");
  EXPECT_EQ(DateTimeToStr(t), "05/03/2024 14:07:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");  // no time at midnight
  // In a pattern '/' and ':' are placeholders for these two settings, so the same pattern now
  // prints other characters.
  FormatSettings.DateSeparator = '-';
  FormatSettings.TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("dd/mm hh:nn", t), "05-03 14.07");
  FormatSettings.ShortDateFormat = "yyyy/mm/dd";
  // The dashes come from DateSeparator, although the format itself is written with slashes.
  EXPECT_EQ(DateToStr(t), "2024-03-05");
}

TEST(RtlDates, IsoTextRoundTripsToTheMillisecond) {
  // Chosen around the edges: both ends of the year range, the epoch, days before it, and the first
  // and last millisecond of a day, where rounding could spill into the next day.
  const char* texts[] = {
      "2024-03-05 14:07:09.045", "2024-03-05 23:59:59.999", "2024-03-05 00:00:00.001",
      "1899-12-30 00:00:00.000", "1899-12-29 06:00:00.500", "1850-07-01 12:34:56.789",
      "0001-01-01 00:00:00.000", "9999-12-31 23:59:59.999",
  };
  for (const char* text : texts) {
    TDateTime d;
    ASSERT_TRUE(TryISOToDateTime(text, d)) << text;
    EXPECT_EQ(DateTimeToISO(d), text);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", d), text);
  }
  // Every millisecond stamp, encoded, printed and read back, gives the same value exactly.
  std::mt19937_64 rng(42);
  // Days stop at 28 so that each random date exists in every month.
  for (int n = 0; n < 20000; ++n) {
    const int y = 1 + int(rng() % 9999), mo = 1 + int(rng() % 12), da = 1 + int(rng() % 28);
    const int h = int(rng() % 24), mi = int(rng() % 60), s = int(rng() % 60), ms = int(rng() % 1000);
    const TDateTime d = EncodeDateTime(y, mo, da, h, mi, s, ms);
    TDateTime back;
    ASSERT_TRUE(TryISOToDateTime(DateTimeToISO(d), back));
    // Compared without tolerance: parsing must arrive at the very same double as encoding the
    // fields, so values read back from text can be matched by equality.
    ASSERT_EQ(back.Val, d.Val) << DateTimeToISO(d);
    int dh, dm, dsec, dms;
    DecodeTime(d, dh, dm, dsec, dms);
    ASSERT_EQ(std::vector<int>({dh, dm, dsec, dms}), std::vector<int>({h, mi, s, ms}));
  }

  TDateTime d;
  // A date alone means midnight, and the milliseconds may be left out as a group.
  ASSERT_TRUE(TryISOToDateTime("2024-03-05", d));
  EXPECT_EQ(d, EncodeDate(2024, 3, 5));
  ASSERT_TRUE(TryISOToDateTime("2024-03-05 14:07:09", d));
  EXPECT_EQ(d, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  // A value a hair under the next millisecond prints as that millisecond.
  EXPECT_EQ(DateTimeToISO(TDateTime(EncodeDateTime(2024, 3, 5, 23, 59, 59, 999).Val + 0.4 / 86400000)),
            "2024-03-05 23:59:59.999");
  // Rounding goes to the nearest millisecond before the fields are split. Here 0.6 ms is rounded
  // up, and the carry runs through seconds, minutes and hours into the next day; 0.4 ms is
  // dropped.
  EXPECT_EQ(DateTimeToISO(TDateTime(EncodeDateTime(2024, 3, 5, 23, 59, 59, 999).Val + 0.6 / 86400000)),
            "2024-03-06 00:00:00.000");
  // The form is strict: two-digit fields, dashes only, seconds required once a time is given, and
  // a fraction of exactly three digits. Hour 24 is refused, not taken as the next midnight.
  for (const char* bad : {"", "2024-3-5", "2024-02-30", "2024-03-05 24:00:00", "2024-03-05 14:07:09.5",
                          "2024-03-05x", "2024-03-05 14:07", "2024/03/05", "2024-03-05 14:07:09.0451"})
    EXPECT_FALSE(TryISOToDateTime(bad, d)) << bad;
}

TEST_F(RtlSettings, StrToDateFollowsTheShortFormatOrder) {
  struct Case {
    const char* Format;
    const char* Text;
    int Y, M, D;  // Y == 0: not a date
  };
  // The format decides only the order of the fields; slash, dash and point all separate them.
  // Two-digit years split between 49 and 50, giving 2049 and 1950, while a year typed with four
  // digits is taken literally, so 0075 is the year 75.
  const Case cases[] = {
      {"dd/mm/yyyy", "05/03/2024", 2024, 3, 5},
      {"dd/mm/yyyy", "5-3-2024", 2024, 3, 5},
      {"dd/mm/yyyy", " 5.3.24 ", 2024, 3, 5},
      {"dd/mm/yyyy", "5/3/49", 2049, 3, 5},
      {"dd/mm/yyyy", "5/3/50", 1950, 3, 5},
      {"dd/mm/yyyy", "5/3/0075", 75, 3, 5},
      {"mm/dd/yyyy", "03/05/2024", 2024, 3, 5},
      {"yyyy-mm-dd", "2024-03-05", 2024, 3, 5},
      {"dd/mm/yyyy", "31/02/2024", 0, 0, 0},
      {"dd/mm/yyyy", "2024-03-05", 0, 0, 0},
      {"dd/mm/yyyy", "05/03/2024x", 0, 0, 0},
      {"dd/mm/yyyy", "05//2024", 0, 0, 0},
      {"dd/mm/yyyy", "05/03/", 0, 0, 0},
      {"dd/mm/yyyy", "", 0, 0, 0},
      {"dd/mm/yyyy", "5", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " [" + c.Text + "]");
    FormatSettings.ShortDateFormat = c.Format;
    // Zero can mark the failing rows because year 0 is not a valid date.
    if (c.Y) {
      EXPECT_EQ(StrToDate(c.Text), EncodeDate(c.Y, c.M, c.D));
    } else {
      EXPECT_EQ(MessageOf<EConvertError>([&] { StrToDate(c.Text); }),
                std::string("'") + c.Text + "' no es una fecha válida");
    }
  }
  // Set again so that the texts below do not depend on which row came last in the table.
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  int y, m, d;
  DecodeDate(Date(), y, m, d);
  EXPECT_EQ(StrToDate("15/03"), EncodeDate(y, 3, 15));  // day and month: this year

  EXPECT_EQ(StrToDateTime("05/03/2024 14:07:09"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("05/03/2024 2:07 pm"), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
  // The fraction is a decimal part of the second, so .5 means 500 ms and not 5.
  EXPECT_EQ(StrToDateTime("05/03/2024 14:07:09.5"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 500));
  EXPECT_EQ(StrToDateTime("05/03/2024"), EncodeDate(2024, 3, 5));
  // A time alone leaves the day part at 0.
  EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  EXPECT_EQ(MessageOf<EConvertError>([] { StrToDateTime("05/03/2024 25:00"); }),
            "'05/03/2024 25:00' no es una fecha y hora válida");
}

TEST(RtlDates, NowIsLocalTimeWithMilliseconds) {
  auto local = [](time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C structure counts years from 1900 and months from 0, hence the two corrections.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
  };
  // The clock is read on both sides of Now, so the result can be bounded without knowing the exact
  // moment.
  const time_t before = time(nullptr);
  const TDateTime now = Now();
  const time_t after = time(nullptr);
  EXPECT_LE(local(before), now);
  // time() drops the part of a second, so Now may lie up to one second beyond the later reading;
  // 1.0 / 86400 is that second as a fraction of a day.
  EXPECT_LT(now.Val, local(after).Val + 1.0 / 86400);
  EXPECT_EQ(Date().Val, std::trunc(now.Val));
}

// ---- variants ---------------------------------------------------------------------------
TEST(RtlVariant, ConversionsToText) {
  // Unassigned and null values both become empty text here, although the numeric conversions tell
  // them apart. Numbers and dates follow the process-wide settings, and blob bytes come through
  // unchanged.
  const std::pair<Variant, const char*> cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(-42), "-42"},
      {Variant(int64_t(9000000000)), "9000000000"},
      {Variant(2.5), "2.5"},
      {Variant("Ñandú"), "Ñandú"},
      {Variant(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), "05/03/2024 14:07:09"},
      {Variant(TBlob{"\x01\x02"}), "\x01\x02"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(v.AsString(), text) << v.TypeName();
  EXPECT_THROW(VarArrayOf({1}).AsString(), EVariantError);
}

TEST(RtlVariant, ConversionsToIntegers) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A date is rounded as a number
  // too, so 45351.75 becomes the following day. Text goes by the StrToInt rules, which is why
  // "$10" is 16.
  const std::pair<Variant, int32_t> cases[] = {
      {Variant(), 0},       {Variant(7), 7},        {Variant(true), 1},     {Variant("-12"), -12},
      {Variant(2.5), 2},    {Variant(3.5), 4},      {Variant(-2.5), -2},    {Variant(2.6), 3},
      {Variant("$10"), 16}, {Variant(TDateTime(45351.75)), 45352},
  };
  for (const auto& [v, n] : cases) EXPECT_EQ(v.AsInteger(), n) << v.TypeName() << " " << v.AsString();

  EXPECT_EQ(Variant(int64_t(3000000000)).AsInt64(), 3000000000);
  EXPECT_THROW(Variant(int64_t(3000000000)).AsInteger(), EVariantError);
  // The range must be checked before the conversion, since casting a double that does not fit into
  // an integer is undefined in C++.
  EXPECT_THROW(Variant(1e300).AsInt64(), EVariantError);
  EXPECT_THROW(Variant(TBlob{"x"}).AsInteger(), EVariantError);
  EXPECT_THROW(VarArrayOf({1}).AsInteger(), EVariantError);
  // Null raises where an unassigned value counts as 0.
  EXPECT_EQ(MessageOf<EVariantError>([] { Variant::Null().AsInteger(); }),
            "No se puede convertir un valor nulo en un entero");
  // Unreadable text raises EConvertError with the StrToInt message, not EVariantError, so callers
  // that guard a conversion must expect both types.
  EXPECT_EQ(MessageOf<EConvertError>([] { Variant("12a").AsInteger(); }), "'12a' no es un valor entero válido");
  // Text with a fraction is refused, while the number 1.5 would be rounded.
  EXPECT_THROW(Variant("1.5").AsInteger(), EConvertError);
}

TEST(RtlVariant, ConversionsToFloatsBooleansDatesAndBlobs) {
  EXPECT_EQ(Variant("1.5").AsFloat(), 1.5);
  EXPECT_EQ(Variant(3).AsFloat(), 3.0);
  EXPECT_EQ(Variant().AsFloat(), 0.0);
  EXPECT_THROW(Variant("x").AsFloat(), EConvertError);
  EXPECT_THROW(Variant::Null().AsFloat(), EVariantError);

  // Text may be the words true or false in either case, or a number, where anything but zero is
  // true.
  const std::pair<Variant, bool> booleans[] = {
      {Variant("TRUE"), true}, {Variant("false"), false}, {Variant("0"), false}, {Variant("2"), true},
      {Variant(0.0), false},   {Variant(-1), true},       {Variant(), false},
  };
  for (const auto& [v, b] : booleans) EXPECT_EQ(v.AsBoolean(), b) << v.AsString();
  EXPECT_THROW(Variant("yes").AsBoolean(), EConvertError);
  EXPECT_THROW(Variant::Null().AsBoolean(), EVariantError);

  // Text is accepted in the short date format and in the ISO form, so stored stamps and typed
  // dates both work.
  EXPECT_EQ(Variant("05/03/2024").AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(Variant("2024-03-05 14:07:09.045").AsDateTime(), EncodeDateTime(2024, 3, 5, 14, 7, 9, 45));
  // A plain number is taken as a count of days since the epoch.
  EXPECT_EQ(Variant(45351).AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_THROW(Variant("zz").AsDateTime(), EConvertError);
  EXPECT_THROW(Variant::Null().AsDateTime(), EVariantError);

  // The length is given explicitly, so the zero byte in the middle belongs to the data and must
  // survive.
  EXPECT_EQ(Variant(TBlob{std::string("a\0b", 3)}).AsBlob().Bytes, std::string("a\0b", 3));
  EXPECT_THROW(Variant(5).AsBlob(), EVariantError);
}

TEST(RtlVariant, EqualityComparesNumbersAcrossTypes) {
  struct Case {
    Variant A, B;
    bool Equal;
  };
  // Booleans, integers and floats compare by value, but text is not converted, so "1" differs from
  // 1. 9007199254740993 is 2^53 + 1, which a double cannot hold; turning it into a double first
  // would round it to 9007199254740992 and wrongly report equality. Arrays need the same length
  // and equal elements.
  const Case cases[] = {
      {Variant(1), Variant(1.0), true},
      {Variant(true), Variant(1), true},
      {Variant(false), Variant(0.0), true},
      {Variant(1), Variant(1.5), false},
      {Variant("1"), Variant(1), false},
      {Variant("a"), Variant("A"), false},
      {Variant("a"), Variant("a"), true},
      {Variant::Null(), Variant::Null(), true},
      {Variant(), Variant(), true},
      {Variant(), Variant::Null(), false},
      {Variant(), Variant(0), false},
      {Variant(int64_t(9007199254740993)), Variant(9007199254740992.0), false},
      {Variant(TDateTime(1.5)), Variant(TDateTime(1.5)), true},
      {VarArrayOf({1, "x"}), VarArrayOf({1.0, "x"}), true},
      {VarArrayOf({1, "x"}), VarArrayOf({1, "y"}), false},
      {VarArrayOf({1}), VarArrayOf({1, 2}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << c.A.TypeName() << " " << c.A.AsString() << " vs " << c.B.TypeName();
    // Equality must not depend on which side holds which type.
    EXPECT_EQ(c.B == c.A, c.Equal);
  }
}

TEST(RtlVariant, ArraysCheckBoundsAndCopyOnWrite) {
  Variant a = VarArrayOf({1, "dos", Variant::Null()});
  EXPECT_EQ(a.ArrayLength(), 3);
  EXPECT_EQ(a[1].AsString(), "dos");
  EXPECT_TRUE(a[2].IsNull());
  EXPECT_EQ(MessageOf<EVariantError>([&] { (void)a[3]; }), "Índice de arreglo de variantes fuera de límites (3)");
  EXPECT_THROW((void)a[-1], EVariantError);
  EXPECT_THROW(Variant(5).ArrayLength(), EVariantError);

  // Writing through b must first give b its own elements, otherwise the change would appear in a
  // as well.
  Variant b = a;
  b[0] = Variant("cambiado");
  EXPECT_EQ(a[0].AsInteger(), 1);
  EXPECT_EQ(b[0].AsString(), "cambiado");

  // Nested arrays, as the late-bound calls pass them.
  Variant outer = VarArrayOf({VarArrayOf({"ruta"})});
  // The write below goes two levels deep, so both the outer and the inner array must be separated
  // from this copy. Separating only the outer one would leave the inner one shared, and "ruta"
  // would change here too.
  Variant copy = outer;
  outer[0][0] = Variant("otra");
  EXPECT_EQ(copy[0][0].AsString(), "ruta");
  EXPECT_EQ(outer[0][0].AsString(), "otra");
  // An empty array is still an array with length 0, whereas asking a plain number for its length
  // raises.
  EXPECT_EQ(Variant(std::vector<Variant>{}).ArrayLength(), 0);
}

TEST(RtlExceptions, AbortIsSilentButStillAnException) {
  EXPECT_THROW(Abort(), EAbort);
  // A general handler catches aborts as well, so one that shows messages has to recognise EAbort
  // first. Catching by reference keeps the real type, which the dynamic_cast relies on.
  try {
    Abort();
  } catch (const Exception& e) {
    EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);
  }
}
