// The file of saved prepared pages. Everything is little-endian: texts and pictures as a
// 32-bit length and their bytes, measures as 64-bit IEEE doubles. Each count read is checked
// against the bytes left, so a damaged file can neither run past its end nor ask for memory
// it cannot fill.
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

#include "report/Report.h"

namespace {

// Written as eight raw bytes without a closing zero, and compared before anything else is read.
constexpr char kMark[8] = {'C', 'N', 'M', 'P', 'R', 'E', 'P', '\x1A'};

// Appends to Out byte by byte, lowest first, so the result does not depend on the machine's byte
// order: U32(258) adds 02 01 00 00.
class TWriter {
public:
  std::string Out;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  // The cast keeps the bit pattern: -1 becomes FF FF FF FF, and the reader's I32 turns it back
  // into -1.
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double d) {
    const uint64_t v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) Out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Out += s;
  }
};

// Keeps a view of the bytes and a reference to the name, so both must outlive the reader. Each
// read calls Need before it moves Pos, which keeps Pos within the input.
class TReader {
public:
  TReader(std::string_view in, const std::string& file) : In(in), File(file) {}
  std::string_view In;
  const std::string& File;
  size_t Pos = 0;

  [[noreturn]] void Damaged() const {
    throw EfrxError("El archivo " + File + " del reporte preparado está incompleto o dañado");
  }
  // Subtracting cannot wrap because Pos is at most the size, whereas Pos + n could overflow with a
  // huge n.
  void Need(size_t n) const {
    if (In.size() - Pos < n) Damaged();
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set the
    // higher bits too.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(In[Pos + i])) << (8 * i);
    Pos += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    Need(8);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(In[Pos + i])) << (8 * i);
    Pos += 8;
    return std::bit_cast<double>(v);
  }
  std::string Str() {
    const uint32_t n = U32();
    Need(n);
    std::string s(In.substr(Pos, n));
    Pos += n;
    return s;
  }
  // A count of items each at least minBytes long.
  uint32_t Count(size_t minBytes) {
    // Dividing the bytes left avoids the overflow a multiplication could have. With 100 bytes left
    // and items of at least 28, a count of 3 passes and 4 is damage.
    const uint32_t n = U32();
    if (n > (In.size() - Pos) / minBytes) Damaged();
    return n;
  }
  // `last` is the highest valid value. The read is unsigned, so a negative number stored here is
  // far above it and is refused too.
  uint32_t Enum(uint32_t last) {
    const uint32_t v = U32();
    if (v > last) Damaged();
    return v;
  }
};

// ReadFont takes the fields in this same order. An empty name makes this 16 bytes, which is part
// of the least size of an object.
void WriteFont(TWriter& w, const TFont& f) {
  w.Str(f.Name());
  w.I32(f.Height());
  w.I32(static_cast<int32_t>(f.Color()));
  w.U32(f.Style());
}

TFont ReadFont(TReader& r) {
  TFont f;
  f.SetName(r.Str());
  f.SetHeight(r.I32());
  f.SetColor(static_cast<TColor>(r.I32()));
  f.SetStyle(static_cast<TFontStyles>(r.Enum(0xFF)));
  return f;
}

}  // namespace

// LoadFromBytes mirrors this field by field. A change to the order or the fields here must be made
// there as well, together with the least sizes it passes to Count.
std::string TfrxPreparedPages::SaveToBytes() const {
  TWriter w;
  w.Out.append(kMark, sizeof kMark);
  w.U32(FileVersion);
  w.U32(static_cast<uint32_t>(FPages.size()));
  for (const TfrxPreparedPage& p : FPages) {
    for (double d : {p.PaperWidth, p.PaperHeight, p.LeftMargin, p.TopMargin, p.RightMargin, p.BottomMargin}) w.F64(d);
    w.U32(static_cast<uint32_t>(p.Orientation));
    w.U32(static_cast<uint32_t>(p.Bands.size()));
    for (const TfrxPreparedBand& b : p.Bands) {
      w.Str(b.Name);
      w.U32(static_cast<uint32_t>(b.Kind));
      w.F64(b.Top);
      w.F64(b.Height);
      w.U32(static_cast<uint32_t>(b.Objects.size()));
      for (const TfrxPreparedObject& o : b.Objects) {
        w.U32(static_cast<uint32_t>(o.Kind));
        w.Str(o.Name);
        for (double d : {o.Left, o.Top, o.Width, o.Height}) w.F64(d);
        w.Str(o.Text);
        w.U32(static_cast<uint32_t>(o.Lines.size()));
        for (const std::string& l : o.Lines) w.Str(l);
        WriteFont(w, o.Font);
        w.U32(static_cast<uint32_t>(o.HAlign));
        w.U32(static_cast<uint32_t>(o.VAlign));
        w.Str(o.Picture.Bytes());
        for (double d : {o.PictureLeft, o.PictureTop, o.PictureWidth, o.PictureHeight, o.LineWidth}) w.F64(d);
        w.I32(static_cast<int32_t>(o.Color));
      }
    }
  }
  return w.Out;
}

// Reads everything into a local list and hands it to FPages only at the end, so an error on the
// way leaves the present pages as they were.
void TfrxPreparedPages::LoadFromBytes(std::string_view bytes, const std::string& fileName) {
  // The size is tested first, as memcmp would otherwise read beyond a short input.
  if (bytes.size() < sizeof kMark || std::memcmp(bytes.data(), kMark, sizeof kMark) != 0)
    throw EfrxError("El archivo " + fileName + " no es un reporte preparado");
  TReader r(bytes, fileName);
  r.Pos = sizeof kMark;
  const uint32_t version = r.U32();
  // Refused before any page is read, with its own message, so that a newer file is not reported as
  // damaged.
  if (version > FileVersion)
    throw EfrxError("El archivo " + fileName + " es de una versión más nueva del reporte preparado (" +
                    std::to_string(version) + "); esta versión lee hasta la " + std::to_string(FileVersion));
  if (version == 0) r.Damaged();

  // The least size of a page: six doubles (48), the orientation (4) and the band count (4) make
  // 56.
  std::vector<TfrxPreparedPage> pages(r.Count(56));
  for (TfrxPreparedPage& p : pages) {
    for (double* d : {&p.PaperWidth, &p.PaperHeight, &p.LeftMargin, &p.TopMargin, &p.RightMargin, &p.BottomMargin})
      *d = r.F64();
    p.Orientation = static_cast<TfrxOrientation>(r.Enum(static_cast<uint32_t>(TfrxOrientation::poLandscape)));
    // A band takes at least 28 bytes: empty name 4, kind 4, top and height 16, object count 4.
    p.Bands.resize(r.Count(28));
    for (TfrxPreparedBand& b : p.Bands) {
      b.Name = r.Str();
      b.Kind = static_cast<TfrxBandKind>(r.Enum(static_cast<uint32_t>(TfrxBandKind::PageFooter)));
      b.Top = r.F64();
      b.Height = r.F64();
      // An object with empty texts and no picture bytes takes 120: nine doubles are 72, the font
      // is 16, and eight 32-bit values (kind, name, text, line count, two alignments, picture
      // length, colour) are 32.
      b.Objects.resize(r.Count(120));
      for (TfrxPreparedObject& o : b.Objects) {
        o.Kind = static_cast<TfrxPreparedKind>(r.Enum(static_cast<uint32_t>(TfrxPreparedKind::pkLine)));
        o.Name = r.Str();
        for (double* d : {&o.Left, &o.Top, &o.Width, &o.Height}) *d = r.F64();
        o.Text = r.Str();
        o.Lines.resize(r.Count(4));
        for (std::string& l : o.Lines) l = r.Str();
        o.Font = ReadFont(r);
        o.HAlign = static_cast<TfrxHAlign>(r.Enum(static_cast<uint32_t>(TfrxHAlign::haCenter)));
        o.VAlign = static_cast<TfrxVAlign>(r.Enum(static_cast<uint32_t>(TfrxVAlign::vaCenter)));
        // A picture that cannot be decoded counts as damage to the file, so callers get the
        // EfrxError that names it.
        try {
          o.Picture.LoadFromBytes(r.Str());
        } catch (const EInvalidGraphic&) {
          r.Damaged();
        }
        for (double* d : {&o.PictureLeft, &o.PictureTop, &o.PictureWidth, &o.PictureHeight, &o.LineWidth})
          *d = r.F64();
        o.Color = static_cast<TColor>(r.I32());
      }
    }
  }
  // Bytes left over after the last page are damage as well.
  if (r.Pos != bytes.size()) r.Damaged();
  FPages = std::move(pages);
}

// The bytes are made before the file is opened, because opening it empties an existing one.
void TfrxPreparedPages::SaveToFile(const std::string& path) const {
  const std::string bytes = SaveToBytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush pushes buffered bytes out now; a full disk would otherwise show only when the stream
  // closes, where nobody is told.
  if (!f || !f.flush()) throw EfrxError("No se pudo guardar el reporte preparado en " + path);
}

// An empty file passes the stream checks and is refused by LoadFromBytes for lacking the mark.
void TfrxPreparedPages::LoadFromFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw EfrxError("No se pudo abrir el archivo " + path);
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) throw EfrxError("No se pudo leer el archivo " + path);
  LoadFromBytes(s.str(), path);
}
