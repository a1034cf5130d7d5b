#pragma once
// Small pictures of our own for buttons that carry no bitmap of their own.
#include <QIcon>
#include <QPixmap>

#include "vcl/Graphics.h"

class TSpeedButton;
class TBitBtn;

namespace vqt {

enum class TGlyph {
  None, Magnifier, Calendar, Notes, First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh,
  Printer, Preview, View, Ok, Help, Question, Query
};

QIcon GlyphIcon(TGlyph g, int size = 16);
// The glyph a button of the platform draws when it has no bitmap: by its kind, or for the
// navigator's buttons by their place in it.
TGlyph GlyphOf(const TSpeedButton* b);
TGlyph GlyphOf(const TBitBtn* b);
// An image's own bytes as a pixmap; null when empty or not decodable.
QPixmap PixmapOf(const TBitmap& b);
// The first of the images side by side in a glyph bitmap; in a bitmap the colour of the
// bottom-left pixel is transparent, as with the classic glyphs.
QPixmap GlyphPixmap(const TBitmap& b, int numGlyphs);

}  // namespace vqt
