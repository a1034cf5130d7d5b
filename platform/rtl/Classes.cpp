/*
 * Keeps an ordered list of strings and converts it to and from line-separated and comma-separated
 * text. Members that take an index check it before touching the vector. Those that alter the list
 * update the strings first and then call Changed, so the OnChange callback sees the new content.
 * The two text setters parse into a separate vector and move it in whole, so one load fires one
 * callback.
 */
#include "Classes.h"

#include "SysUtils.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// An item that holds a blank, a control character, a comma or a quote, or is empty, is
// written in double quotes so that reading the comma text gives it back unchanged.
bool NeedsQuotes(const std::string& s) {
  if (s.empty()) return true;
  for (char c : s)
    if (IsBlankOrControl(c) || c == ',' || c == '"') return true;
  return false;
}

}  // namespace

TStringList::TStringList(std::initializer_list<std::string> items) : FItems(items) {}

// Goes through Assign so that only the strings are taken over; this list keeps its own OnChange
// callback.
TStringList& TStringList::operator=(const TStringList& o) {
  Assign(o);
  return *this;
}

void TStringList::Changed() {
  if (OnChange) OnChange();
}

// With allowEnd, i may equal Count(), the position past the last item, where Insert appends.
void TStringList::CheckIndex(int i, bool allowEnd) const {
  if (i < 0 || i > Count() || (i == Count() && !allowEnd))
    throw EListError("Índice de lista fuera de límites (" + std::to_string(i) + ")");
}

int TStringList::Add(std::string s) {
  FItems.push_back(std::move(s));
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int index, std::string s) {
  CheckIndex(index, true);
  FItems.insert(FItems.begin() + index, std::move(s));
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, false);
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  FItems.clear();
  Changed();
}

int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(FItems[static_cast<size_t>(i)], s)) return i;
  return -1;
}

// The reference points into the vector, so a later change to the list can leave it dangling.
const std::string& TStringList::operator[](int i) const {
  CheckIndex(i, false);
  return FItems[static_cast<size_t>(i)];
}

void TStringList::SetStrings(int i, std::string s) {
  CheckIndex(i, false);
  FItems[static_cast<size_t>(i)] = std::move(s);
  Changed();
}

void TStringList::Assign(const TStringList& o) {
  if (this != &o) FItems = o.FItems;
  Changed();
}

void TStringList::AddStrings(const TStringList& o) {
  const std::vector<std::string> copy = o.FItems;  // o may be this list
  FItems.insert(FItems.end(), copy.begin(), copy.end());
  Changed();
}

std::string TStringList::Text() const { return TextWith("\r\n"); }

std::string TStringList::TextWith(std::string_view lineBreak) const {
  std::string r;
  for (const auto& s : FItems) {
    r += s;
    r += lineBreak;
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  // text may view one of this list's own strings, so FItems stays untouched until parsing is over.
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    items.emplace_back(text.substr(start, i - start));
    // CR LF is skipped as one break, while LF LF leaves an empty item between. A break at the end
    // of the text adds no item.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  FItems = std::move(items);
  Changed();
}

std::string TStringList::CommaText() const {
  std::string r;
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (i) r += ',';
    const std::string& s = FItems[i];
    if (!NeedsQuotes(s)) {
      r += s;
      continue;
    }
    r += '"';
    for (char c : s) {
      r += c;
      if (c == '"') r += '"';
    }
    r += '"';
  }
  return r;
}

void TStringList::SetCommaText(std::string_view text) {
  std::vector<std::string> items;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && IsBlankOrControl(text[i])) ++i;
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      // Runs to the closing quote; two quotes inside stand for one. No closing quote: the rest.
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      // A blank ends an unquoted item just as a comma does, so "a b,c" reads as three items. The
      // item is empty only when text[i] is a comma, which is consumed below, so the loop still
      // advances.
      const size_t start = i;
      while (i < n && !IsBlankOrControl(text[i]) && text[i] != ',') ++i;
      item.assign(text.substr(start, i - start));
    }
    items.push_back(std::move(item));
    while (i < n && IsBlankOrControl(text[i])) ++i;
    if (i < n && text[i] == ',') {
      // The loop stops with the text, so the empty item after a final comma is added here: "a,"
      // gives "a" and "".
      if (i + 1 == n) items.emplace_back();  // a comma at the very end
      ++i;
      while (i < n && IsBlankOrControl(text[i])) ++i;
    }
  }
  FItems = std::move(items);
  Changed();
}
