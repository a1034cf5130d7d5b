/*
 * Supplies the pictures on buttons, either painted from simple vector shapes or decoded from a
 * bitmap the program carries. One path runs from a button through GlyphOf, which picks a TGlyph by
 * class, parent, name or kind, to GlyphIcon, which paints that value. The other runs through
 * PixmapOf, which decodes stored bytes, and GlyphPixmap, which cuts one glyph from a strip and
 * makes its background transparent. Nothing is cached, so each call paints or decodes anew.
 */
#include "qt/QtGlyphs.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

#include "components/VNavegador.h"
#include "components/VNotas.h"
#include "components/VPField.h"
#include "components/VSDBQbe.h"
#include "components/VsFecha.h"
#include "rtl/SysUtils.h"
#include "vcl/Buttons.h"

namespace vqt {

namespace {

const QColor kInk(64, 64, 64);
const QColor kBlue(40, 90, 170);
const QColor kGreen(30, 140, 60);
const QColor kRed(190, 40, 40);

// Draws on a 16 x 16 grid scaled to the pixmap.
QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
  QPixmap pm(size, size);
  // A new QPixmap has undefined pixels; without this fill the unpainted parts would show garbage.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // At size 24 the factor is 1.5, so grid point 8 lands on pixel 12; pen widths grow by the same
  // factor.
  p.scale(size / 16.0, size / 16.0);
  paint(p);
  return pm;
}

// fillPath takes its colour from the argument, so the painter's current pen and brush neither
// matter nor change.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& col) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.fillPath(path, col);
}

// The half coordinates centre a pen of width 1 on whole grid cells: the edge at 3.5 covers 3 to 4
// and stays sharp at size 16. The ink pen and white brush remain set for whatever is drawn next.
void Page(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  QPainterPath page;
  page.moveTo(3.5, 1.5);
  page.lineTo(10.5, 1.5);
  page.lineTo(13.5, 4.5);
  page.lineTo(13.5, 14.5);
  page.lineTo(3.5, 14.5);
  page.closeSubpath();
  p.drawPath(page);
  p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
  p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
}

void Lens(QPainter& p, QPointF centre, double r) {
  p.setPen(QPen(kInk, 1.6));
  p.setBrush(QColor(210, 230, 250));
  p.drawEllipse(centre, r, r);
  p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
  // At 0.72 of the radius on both axes the handle starts just at the rim. For centre 6.5 and
  // radius 4.3, d is about 3.1, so it runs from 9.6 to 13.8.
  const double d = r * 0.72;
  p.drawLine(centre + QPointF(d, d), centre + QPointF(d + 4.2, d + 4.2));
}

}  // namespace

QIcon GlyphIcon(TGlyph g, int size) {
  // None yields a null icon, which a caller can tell from a blank picture.
  if (g == TGlyph::None) return QIcon();
  QPixmap pm = Draw(size, [g](QPainter& p) {
    switch (g) {
      case TGlyph::Magnifier: Lens(p, {6.5, 6.5}, 4.3); break;
      case TGlyph::Calendar: {
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 12));
        p.fillRect(QRectF(2, 3, 12, 3), kRed);
        p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 1), QPointF(4.5, 4));
        p.drawLine(QPointF(11.5, 1), QPointF(11.5, 4));
        // Three rows of four day marks; the last one starts at 11.4, 12.1 and ends at 13, 13.5,
        // inside the frame.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c) p.fillRect(QRectF(3 + c * 2.8, 7.5 + r * 2.3, 1.6, 1.4), kInk);
        break;
      }
      case TGlyph::Notes: {
        Page(p);
        p.setPen(QPen(kBlue, 1));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 6.5 + i * 2), QPointF(12, 6.5 + i * 2));
        break;
      }
      case TGlyph::First:
        p.fillRect(QRectF(3, 3, 2, 10), kInk);
        Triangle(p, {13, 3}, {13, 13}, {6, 8}, kInk);
        break;
      case TGlyph::Prior: Triangle(p, {11, 3}, {11, 13}, {4, 8}, kInk); break;
      case TGlyph::Next: Triangle(p, {5, 3}, {5, 13}, {12, 8}, kInk); break;
      case TGlyph::Last:
        Triangle(p, {3, 3}, {3, 13}, {10, 8}, kInk);
        p.fillRect(QRectF(11, 3, 2, 10), kInk);
        break;
      case TGlyph::Insert:
        p.fillRect(QRectF(7, 3, 2, 10), kInk);
        p.fillRect(QRectF(3, 7, 10, 2), kInk);
        break;
      case TGlyph::Delete: p.fillRect(QRectF(3, 7, 10, 2), kInk); break;
      case TGlyph::Edit: Triangle(p, {8, 3}, {13, 12}, {3, 12}, kInk); break;
      case TGlyph::Post:
      case TGlyph::Ok:
        p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
      case TGlyph::Cancel:
        p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
      case TGlyph::Refresh: {
        p.setPen(QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 to 340 degrees, and the arrowhead sits on its 60 degree end.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        Triangle(p, {10, 1.5}, {13.5, 4.5}, {9, 6}, kBlue);
        break;
      }
      case TGlyph::Printer:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(180, 180, 180));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        // The lower sheet overlaps the grey body, so it has to be painted after it.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
      case TGlyph::Preview:
        Page(p);
        Lens(p, {8, 8}, 3);
        break;
      case TGlyph::View:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.fillRect(QRectF(2, 3, 12, 2.5), kBlue);
        p.drawLine(QPointF(2, 8.5), QPointF(14, 8.5));
        p.drawLine(QPointF(2, 11), QPointF(14, 11));
        p.drawLine(QPointF(6.5, 5.5), QPointF(6.5, 13.5));
        break;
      case TGlyph::Help:
      case TGlyph::Question: {
        p.setPen(QPen(kBlue, 1.4));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
        QFont f;
        // The size is in grid units and scales with the painter, where a point size would also
        // depend on the screen's resolution.
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        break;
      }
      case TGlyph::Query: {
        // A funnel: the records the criteria let through.
        p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(210, 230, 250));
        p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14),
                                 QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
        p.fillRect(QRectF(2.5, 3.5, 11, 1.5), kBlue);
        break;
      }
      case TGlyph::None: break;
    }
  });
  return QIcon(pm);
}

// The button's own class decides first, then its place in a navigator, then its name.
TGlyph GlyphOf(const TSpeedButton* b) {
  if (dynamic_cast<const TVPField*>(b)) return TGlyph::Magnifier;
  if (dynamic_cast<const TVsFecha*>(b)) return TGlyph::Calendar;
  if (dynamic_cast<const TVNotas*>(b)) return TGlyph::Notes;
  if (dynamic_cast<const TVSDBQbe*>(b)) return TGlyph::Query;
  if (auto* nav = dynamic_cast<const TVNavegador*>(b->Parent())) {
    // The index is cast to TNavigateBtn below, so the entries must stand in that enum's order.
    static const TGlyph kNav[kNavigateBtnCount] = {TGlyph::First,  TGlyph::Prior,  TGlyph::Next, TGlyph::Last,
                                                   TGlyph::Insert, TGlyph::Delete, TGlyph::Edit, TGlyph::Post,
                                                   TGlyph::Cancel, TGlyph::Refresh};
    for (int i = 0; i < kNavigateBtnCount; ++i)
      if (nav->Button(static_cast<TNavigateBtn>(i)) == b) return kNav[i];
  }
  // The base form's print, preview and view buttons.
  const std::string name = LowerCase(b->Name());
  // Names are compared in lower case, and the order matters: one holding both "preview" and
  // "vista" gets Preview.
  if (name.find("preview") != std::string::npos) return TGlyph::Preview;
  if (name.find("reporte") != std::string::npos || name.find("imprim") != std::string::npos) return TGlyph::Printer;
  if (name.find("vista") != std::string::npos) return TGlyph::View;
  return TGlyph::None;
}

TGlyph GlyphOf(const TBitBtn* b) {
  switch (b->Kind()) {
    case bkOK:
    case bkYes:
    case bkAll: return TGlyph::Ok;
    case bkCancel:
    case bkNo:
    case bkAbort:
    case bkClose: return TGlyph::Cancel;
    case bkRetry: return TGlyph::Refresh;
    case bkHelp: return TGlyph::Help;
    case bkIgnore: return TGlyph::Question;
    // A custom button has no standard meaning, so it ends with no glyph.
    case bkCustom: break;
  }
  return TGlyph::None;
}

// Gives a null pixmap for an empty bitmap and for bytes Qt can't decode, so callers test isNull.
// No format is passed; Qt detects it from the data.
QPixmap PixmapOf(const TBitmap& b) {
  QPixmap pm;
  if (b.Empty() || b.Bytes().empty()) return pm;
  pm.loadFromData(reinterpret_cast<const uchar*>(b.Bytes().data()), static_cast<uint>(b.Bytes().size()));
  return pm;
}

QPixmap GlyphPixmap(const TBitmap& b, int numGlyphs) {
  QPixmap pm = PixmapOf(b);
  if (pm.isNull()) return pm;
  // The strip holds its glyphs side by side and the first is kept: 32 x 16 with two glyphs gives
  // 16 x 16. The width test prevents a cut zero pixels wide.
  if (numGlyphs > 1 && pm.width() >= numGlyphs) pm = pm.copy(0, 0, pm.width() / numGlyphs, pm.height());
  if (b.Format() == "bmp") {
    QImage img = pm.toImage();
    // The lower left pixel names the transparent colour, at 0, 15 in a 16 x 16 glyph. Every pixel
    // of exactly that colour vanishes, inside the drawing too. Other formats keep the transparency
    // they were decoded with.
    const QColor key = img.pixelColor(0, img.height() - 1);
    pm.setMask(pm.createMaskFromColor(key, Qt::MaskInColor));
  }
  return pm;
}

}  // namespace vqt
