/*
 * Converts text between UTF-8 and UTF-16 and manages two kinds of heap strings whose pointers
 * address the first character, with a header in front of it. Length, release and reference
 * counting step back from that pointer to the header, so a pointer must come from the allocator of
 * its own kind. The UTF-8 wrappers at the end combine both halves: they convert and then allocate,
 * or read by the stored length and then convert.
 */
#include "HostStrings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Utf8Decode.h"

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const TUtf8Unit u = DecodeUtf8Unit(s, i);
    i += static_cast<size_t>(u.Bytes);
    if (u.CodePoint >= 0x10000) {
      // Code points above U+FFFF become a surrogate pair, ten bits in each half: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      const char32_t v = u.CodePoint - 0x10000;
      r += static_cast<char16_t>(0xD800 + (v >> 10));
      r += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      r += static_cast<char16_t>(u.CodePoint);
    }
  }
  return r;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    char32_t cp = c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // Puts the two ten-bit halves together again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600. The low half is then skipped, or it would be read as a lone one.
        cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;  // high surrogate without its low half
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      cp = 0xFFFD;  // low surrogate alone
    }
    AppendUtf8(r, cp);
  }
  return r;
}

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const TUtf8Unit u = DecodeUtf8Unit(s, i);
    if (!u.Valid) return false;
    i += static_cast<size_t>(u.Bytes);
  }
  return true;
}

bool IsWellFormedUtf16(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

std::string Utf16ZToUtf8(const WideChar* z) {
  if (!z) return {};
  return Utf16ToUtf8(std::u16string_view(z));
}

// ---- BSTR: [uint32 byte count][characters][0] -------------------------------------------
namespace {

constexpr size_t BStrPrefix = sizeof(uint32_t);

// s must not be null; the callers test that first.
uint32_t* BStrHeader(const BSTR s) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(const_cast<WideChar*>(s)) - BStrPrefix);
}

// ---- UnicodeString: [refcount][length][characters][0] -----------------------------------
struct TUStrHeader {
  std::atomic<int32_t> RefCount;
  int32_t Length;  // characters, without the terminator
};
// The characters start right after the header and UStrHeader steps back by its size, so both
// depend on this layout.
static_assert(sizeof(TUStrHeader) == 8, "the header is two 32-bit words");
static_assert(std::atomic<int32_t>::is_always_lock_free);

TUStrHeader* UStrHeader(const PUnicodeString s) {
  return reinterpret_cast<TUStrHeader*>(reinterpret_cast<char*>(const_cast<WideChar*>(s)) - sizeof(TUStrHeader));
}

}  // namespace

extern "C" {

// Returns null when the size is too large or memory runs out. A null s gives len zero characters
// to be filled in later. The prefix counts bytes without the terminator: two characters store 4 in
// a block of 10 bytes.
BSTR SysAllocStringLen(const WideChar* s, uint32_t len) {
  // Keeps prefix, characters and terminator together within 32 bits, so the byte count cannot
  // wrap.
  if (len > (UINT32_MAX - BStrPrefix - sizeof(WideChar)) / sizeof(WideChar)) return nullptr;
  const size_t bytes = size_t(len) * sizeof(WideChar);
  char* block = static_cast<char*>(std::malloc(BStrPrefix + bytes + sizeof(WideChar)));
  if (!block) return nullptr;
  const uint32_t count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, sizeof count);
  auto* chars = reinterpret_cast<WideChar*>(block + BStrPrefix);
  if (s) std::memcpy(chars, s, bytes);
  else std::memset(chars, 0, bytes);
  chars[len] = 0;
  return chars;
}

BSTR SysAllocString(const WideChar* z) {
  if (!z) return nullptr;
  uint32_t len = 0;
  while (z[len]) ++len;
  return SysAllocStringLen(z, len);
}

void SysFreeString(BSTR s) {
  if (s) std::free(BStrHeader(s));
}

// Reads the stored count, so zero characters inside the text are included.
uint32_t SysStringLen(const BSTR s) { return s ? *BStrHeader(s) / sizeof(WideChar) : 0; }

PUnicodeString UStrFromUtf16(const WideChar* s, int32_t len) {
  if (len < 0) len = 0;
  const size_t bytes = size_t(len) * sizeof(WideChar);
  void* block = std::malloc(sizeof(TUStrHeader) + bytes + sizeof(WideChar));
  if (!block) return nullptr;
  // Placement new starts the life of the atomic counter in the raw block; UStrRelease ends it by
  // hand before the free.
  auto* h = new (block) TUStrHeader;
  h->RefCount.store(1, std::memory_order_relaxed);
  h->Length = len;
  auto* chars = reinterpret_cast<WideChar*>(h + 1);
  if (s) std::memcpy(chars, s, bytes);
  else std::memset(chars, 0, bytes);
  chars[len] = 0;
  return chars;
}

void UStrAddRef(PUnicodeString s) {
  // Relaxed order is enough, since the caller already holds a reference that keeps the block
  // alive.
  if (s) UStrHeader(s)->RefCount.fetch_add(1, std::memory_order_relaxed);
}

void UStrRelease(PUnicodeString s) {
  if (!s) return;
  TUStrHeader* h = UStrHeader(s);
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire and release order makes what other holders did to the string visible before it is
  // freed.
  if (h->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    h->~TUStrHeader();
    std::free(h);
  }
}

int32_t UStrLength(const PUnicodeString s) { return s ? UStrHeader(s)->Length : 0; }

int32_t UStrRefCount(const PUnicodeString s) {
  return s ? UStrHeader(s)->RefCount.load(std::memory_order_relaxed) : 0;
}

}  // extern "C"

std::string BStrToUtf8(const BSTR s) {
  if (!s) return {};
  return Utf16ToUtf8(std::u16string_view(s, SysStringLen(s)));
}

// The caller owns the result and releases it with SysFreeString. Empty text gives an allocated
// string of length 0, not null; null means the allocation failed.
BSTR Utf8ToBStr(std::string_view s) {
  const std::u16string w = Utf8ToUtf16(s);
  return SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

std::string UStrToUtf8(const PUnicodeString s) {
  if (!s) return {};
  return Utf16ToUtf8(std::u16string_view(s, static_cast<size_t>(UStrLength(s))));
}

PUnicodeString Utf8ToUStr(std::string_view s) {
  const std::u16string w = Utf8ToUtf16(s);
  return UStrFromUtf16(w.data(), static_cast<int32_t>(w.size()));
}
