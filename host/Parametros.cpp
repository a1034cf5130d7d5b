// The load's handling of its texts: the extra parameter text and the client version and date.
#include "CNmPelmoUnit.h"

#include "base/Ugnnorma.h"
#include "rtl/SysUtils.h"

namespace {

// Byte length of the UTF-8 character starting at s[i].
size_t CharLen(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

}  // namespace

void ProcesarParametros(std::string& text) {
  gSlParams = std::make_unique<TStringList>();
  while (!Trim(text).empty()) {
    std::string word;
    // The text does not change until the word is taken; the word can only equal it once it
    // is at least as long, which keeps long texts from costing a comparison per character.
    const std::string trimmed = Trim(text);
    for (size_t i = 0; i < text.size(); i += CharLen(text, i)) {
      std::string c = text.substr(i, CharLen(text, i));
      if (c != " " && c != "\"") word += c;
      if (c == " " || (word.size() >= trimmed.size() && Trim(word) == trimmed)) {
        gSlParams->Add(Trim(word));
        size_t at = word.empty() ? std::string::npos : text.find(word);
        if (at != std::string::npos) text.erase(at, word.size());
        text = Trim(text);
        break;
      }
      if (c == "\"") {
        text.erase(0, CharLen(text, 0));
        size_t quote = text.find('"');
        word = quote == std::string::npos ? std::string() : text.substr(0, quote);
        gSlParams->Add(Trim(word));
        text = Trim(quote == std::string::npos ? text : text.substr(quote + 1));
        break;
      }
    }
  }
  // The entry that begins with AND is a query condition, not a parameter; the first one wins.
  for (int k = gSlParams->Count() - 1; k >= 0; --k) {
    if (UpperCase((*gSlParams)[k]).rfind("AND", 0) == 0) {
      text = (*gSlParams)[k];
      gSlParams->Delete(k);
    }
  }
}

void DividirVersionFecha(const std::string& param, std::string& version, std::string& fecha) {
  size_t first = param.find(';');
  version = param.substr(0, first);
  fecha.clear();
  if (first == std::string::npos) return;
  size_t second = param.find(';', first + 1);
  fecha = param.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}
