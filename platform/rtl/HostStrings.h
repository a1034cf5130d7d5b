#pragma once
// UTF-16 at the host boundary: conversion, and the two host string types.
#include <cstdint>
#include <string>
#include <string_view>

using WideChar = char16_t;

// Invalid input (lone surrogates, bad bytes) becomes U+FFFD; never throws.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::string Utf16ZToUtf8(const WideChar* z);  // zero-terminated; null reads as ""
// False when a surrogate stands without its other half: such a text has no faithful UTF-8 form.
bool IsWellFormedUtf16(std::u16string_view s);
// False when a byte sequence is not UTF-8: it would become U+FFFD.
bool IsWellFormedUtf8(std::string_view s);

extern "C" {
// System wide string: length-prefixed (a 32-bit byte count before the first character),
// zero-terminated UTF-16. The pointer is to the first character.
typedef WideChar* BSTR;
BSTR SysAllocString(const WideChar* z);
BSTR SysAllocStringLen(const WideChar* s, uint32_t len);
void SysFreeString(BSTR s);
uint32_t SysStringLen(const BSTR s);

// Reference-counted UTF-16 string: a header (count, length) before the first character.
typedef WideChar* PUnicodeString;
PUnicodeString UStrFromUtf16(const WideChar* s, int32_t len);  // refcount 1
void UStrAddRef(PUnicodeString s);
void UStrRelease(PUnicodeString s);  // frees at zero
int32_t UStrLength(const PUnicodeString s);
int32_t UStrRefCount(const PUnicodeString s);
}

std::string BStrToUtf8(const BSTR s);  // null reads as ""
BSTR Utf8ToBStr(std::string_view s);
std::string UStrToUtf8(const PUnicodeString s);
PUnicodeString Utf8ToUStr(std::string_view s);
