#pragma once
// TStringList: an unsorted list of texts that allows duplicates.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStringList {
public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items);
  TStringList(const TStringList& o) : FItems(o.FItems) {}
  TStringList& operator=(const TStringList& o);

  int Count() const { return static_cast<int>(FItems.size()); }
  int Add(std::string s);
  void Insert(int index, std::string s);
  void Delete(int index);
  void Clear();
  int IndexOf(std::string_view s) const;  // case-insensitive (SameText), as the classic list
  const std::string& operator[](int i) const;
  const std::string& Strings(int i) const { return (*this)[i]; }
  void SetStrings(int i, std::string s);
  void Assign(const TStringList& o);
  void AddStrings(const TStringList& o);
  const std::vector<std::string>& Items() const { return FItems; }

  // Every line followed by CR LF; setting splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  // Lines joined by the given break, each followed by it.
  std::string TextWith(std::string_view lineBreak) const;
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  // Fired after every change, so owners can keep a copy of the text in step.
  std::function<void()> OnChange;

private:
  std::vector<std::string> FItems;
  void Changed();
  void CheckIndex(int i, bool allowEnd) const;
};
using TStrings = TStringList;
