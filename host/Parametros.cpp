// The load's handling of its texts: the extra parameter text and the client version and date.
#include "CNmPelmoUnit.h"

#include <string_view>
#include <vector>

#include "base/Ugnnorma.h"
#include "rtl/SysUtils.h"

namespace {

bool Blanco(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Byte length of the UTF-8 character starting at s[i], within [i, e). A byte that does not
// begin a whole sequence is a character of its own, so no character ever holds a blank or a
// double quote.
size_t CharLen(std::string_view s, size_t i, size_t e) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (n > e - i) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

std::string Recortado(std::string_view s, size_t b, size_t e) {
  while (b < e && Blanco(s[b])) ++b;
  while (e > b && Blanco(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

// The text is kept as bounds [b, e) into the original: the words are taken off its front,
// and each character is looked at a bounded number of times, however long the text.
void ProcesarParametros(std::string& text) {
  gSlParams = std::make_unique<TStringList>();
  const std::string_view s(text);
  size_t b = 0, e = s.size();
  auto recortar = [&] {
    while (b < e && Blanco(s[b])) ++b;
    while (e > b && Blanco(s[e - 1])) --e;
  };
  // The end of the trimmed text: the last word is the one that reaches it.
  size_t fin = e;
  while (fin > b && Blanco(s[fin - 1])) --fin;
  const bool alguna = [&] {
    size_t i = b;
    while (i < fin && Blanco(s[i])) ++i;
    return i < fin;
  }();
  std::vector<std::string> entradas;
  while (alguna && b < e) {
    bool tomada = false;
    for (size_t i = b; i < e && !tomada;) {
      const size_t n = CharLen(s, i, e);
      const char c = n == 1 ? s[i] : '\0';
      const size_t finPalabra = c == ' ' || c == '"' ? i : i + n;  // the word is s[b, finPalabra)
      if (c == ' ' || finPalabra >= fin) {
        entradas.push_back(Recortado(s, b, finPalabra));
        b = finPalabra;
        recortar();
        tomada = true;
      } else if (c == '"') {
        b += CharLen(s, b, e);
        const size_t comilla = s.substr(b, e - b).find('"');
        entradas.push_back(comilla == std::string_view::npos ? std::string() : Recortado(s, b, b + comilla));
        if (comilla != std::string_view::npos) b += comilla + 1;
        recortar();
        tomada = true;
      } else {
        i += n;
      }
    }
    fin = e;
  }
  // The entry that begins with AND is a query condition, not a parameter; the first one wins.
  std::string filtro;
  bool hayFiltro = false;
  for (std::string& entrada : entradas) {
    if (UpperCase(entrada.substr(0, 3)) == "AND") {
      if (!hayFiltro) filtro = std::move(entrada);
      hayFiltro = true;
      continue;
    }
    gSlParams->Add(std::move(entrada));
  }
  if (hayFiltro)
    text = std::move(filtro);
  else if (alguna)
    text.clear();
}

void DividirVersionFecha(const std::string& param, std::string& version, std::string& fecha) {
  size_t first = param.find(';');
  version = param.substr(0, first);
  fecha.clear();
  if (first == std::string::npos) return;
  size_t second = param.find(';', first + 1);
  fecha = param.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}
