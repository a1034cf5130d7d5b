/*
 * Turns report definitions, made of pages, bands and views, into prepared pages measured in
 * millimetres. PrepareReport runs one TfrxEngine per page definition; the engine walks the master
 * dataset, gives each band its content and height in Layout, and fixes it on the paper in Place.
 * Texts in brackets go through Calc, which compiles an expression once and then reads dataset
 * links, variables, handlers, and the page and band counters the engine updates on the report.
 * Definition objects list themselves with their parent and unhook when destroyed, so either side
 * may go first. Showing is left to the active widget set.
 */
#include "report/Report.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "db/DataSet.h"
#include "db/Fields.h"
#include "vcl/Forms.h"

namespace {

// Widget set measures are taken as 96 pixels to the inch, so a millimetre is about 3.78 pixels.
constexpr double kPixelsPerMm = 96.0 / 25.4;
// Slack in millimetres: rounding in added heights must not send a band that fits exactly to the
// next page.
constexpr double kEpsilon = 1e-6;

// isalnum is undefined for negative values, which a plain char can hold for accented letters;
// hence the cast.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), IsIdentChar);
}

std::string ToText(const Variant& v) {
  if (v.IsEmptyOrNull()) return "";
  if (v.VarType() == TVarType::varDate) return DateTimeToStr(v.AsDateTime());
  return v.AsString();
}

// Comma-separated arguments, commas inside quotes or brackets kept.
std::vector<std::string> SplitArguments(const std::string& s) {
  // The text A, "x,y", F(1,2) gives three arguments: A, then "x,y" with its quotes, then F(1,2).
  std::vector<std::string> out;
  // F() has no arguments, not one empty argument.
  if (Trim(s).empty()) return out;
  int depth = 0;
  char quote = 0;
  std::string cur;
  for (char c : s) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      out.push_back(Trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  // No comma follows the last argument, so it is added here.
  out.push_back(Trim(cur));
  return out;
}

}  // namespace

// ---- dataset links ------------------------------------------------------------------------

TfrxDBDataset::~TfrxDBDataset() { SetDataSet(nullptr); }

// The free notification lets Notification drop the pointer when the dataset is destroyed. It has
// to move along with the link: the old dataset is released before the new one is registered.
void TfrxDBDataset::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) RemoveFreeNotification(FDataSet);
  FDataSet = ds;
  if (ds) FreeNotification(ds);
}

bool TfrxDBDataset::HasRow() const { return FDataSet && FDataSet->Active() && !FDataSet->IsEmpty(); }

TField* TfrxDBDataset::Field(const std::string& fieldName) const {
  if (!FDataSet) throw EfrxError("El conjunto de datos \"" + UserName + "\" del reporte no tiene datos enlazados");
  return FDataSet->FieldByName(fieldName);
}

Variant TfrxDBDataset::Value(const std::string& fieldName) const {
  // A closed dataset may have no fields yet: nothing to read, nothing to check.
  if (FDataSet && !FDataSet->Active()) return Variant();
  // Coming before the row test, this makes a link without a dataset an error, while an open
  // dataset without rows just gives an empty value.
  TField* f = Field(fieldName);
  if (!HasRow()) return Variant();
  return f->Value();
}

// Keeps FDataSet from pointing at a destroyed dataset; the link itself stays and can be given
// another.
void TfrxDBDataset::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

// ---- report variables ---------------------------------------------------------------------

void TfrxVariables::AddCategory(const std::string& name) {
  if (name.empty() || name[0] != ' ')
    throw EfrxError("El nombre de la categoría \"" + name + "\" debe comenzar con un espacio");
  // Categories and variables share one list, and the position decides: variables added from here
  // on belong to this category until the next one is added.
  FEntries.push_back({name, Variant(), true});
}

void TfrxVariables::Add(const std::string& name, Variant value) {
  // An identifier holds no spaces, so a variable can never look like a category, whose name starts
  // with one.
  if (!IsIdentifier(name)) throw EfrxError("\"" + name + "\" no es un nombre de variable válido");
  if (Contains(name)) throw EfrxError("La variable \"" + name + "\" ya existe");
  FEntries.push_back({name, std::move(value), false});
}

// Names are compared with their letter case, and categories are passed over.
const TfrxVariables::TEntry* TfrxVariables::Find(const std::string& name) const {
  for (const TEntry& e : FEntries)
    if (!e.Category && e.Name == name) return &e;
  return nullptr;
}

bool TfrxVariables::Contains(const std::string& name) const { return Find(name) != nullptr; }

// The category is given with its leading space. For the entries " A", x, " B", y, asking for " A"
// gives x. Two categories of the same name give their variables together.
std::vector<std::string> TfrxVariables::VariablesOf(const std::string& category) const {
  std::vector<std::string> out;
  bool inside = false;
  for (const TEntry& e : FEntries) {
    if (e.Category)
      inside = e.Name == category;
    else if (inside)
      out.push_back(e.Name);
  }
  return out;
}

std::vector<std::string> TfrxVariables::Categories() const {
  std::vector<std::string> out;
  for (const TEntry& e : FEntries)
    if (e.Category) out.push_back(e.Name);
  return out;
}

// ---- definition -----------------------------------------------------------------------------

std::string BandKindName(TfrxBandKind kind) {
  switch (kind) {
    case TfrxBandKind::PageHeader: return "PageHeader";
    case TfrxBandKind::ColumnHeader: return "ColumnHeader";
    case TfrxBandKind::GroupHeader: return "GroupHeader";
    case TfrxBandKind::MasterData: return "MasterData";
    case TfrxBandKind::GroupFooter: return "GroupFooter";
    case TfrxBandKind::ReportSummary: return "ReportSummary";
    case TfrxBandKind::PageFooter: return "PageFooter";
  }
  return "";
}

// The report is the owner in the TComponent sense, also of bands and views: deleting a page or a
// band does not delete what it holds.
TfrxComponent::TfrxComponent(TfrxReport* report) : TComponent(report), FReport(report) {}

void TfrxComponent::SetBounds(double left, double top, double width, double height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

// The band's list is in order of creation, and the prepared objects keep that order.
TfrxView::TfrxView(TfrxBand* band) : TfrxComponent(band->Report()), FBand(band) { band->FObjects.push_back(this); }

TfrxView::~TfrxView() {
  // FBand is null when the band was destroyed first.
  if (FBand) std::erase(FBand->FObjects, this);
}

TfrxMemoView::TfrxMemoView(TfrxBand* band) : TfrxView(band) {
  Font.SetName("Arial");
  Font.SetSize(10);
  Font.SetColor(clBlack);
}

TfrxBand::TfrxBand(TfrxReportPage* page, TfrxBandKind kind)
    : TfrxComponent(page->Report()), FKind(kind), FPage(page) {
  // Taken once, at creation; the constructor leaves no tie to later changes of the page's width.
  Width = page->BandWidth();
  page->FBands.push_back(this);
}

TfrxBand::~TfrxBand() {
  // The views live on under the report. Clearing their pointer keeps their destructors away from
  // this band's list.
  for (TfrxView* v : FObjects) v->FBand = nullptr;
  if (FPage) std::erase(FPage->FBands, this);
}

TfrxReportPage::TfrxReportPage(TfrxReport* report) : TfrxComponent(report) { report->FPages.push_back(this); }

TfrxReportPage::~TfrxReportPage() {
  // As with bands and views: the bands stay and only lose their page.
  for (TfrxBand* b : FBands) b->FPage = nullptr;
  if (Report()) std::erase(Report()->FPages, this);
}

// Answers the first band of the kind in creation order, so the engine prints only that one when a
// page has several.
TfrxBand* TfrxReportPage::FindBand(TfrxBandKind kind) const {
  for (TfrxBand* b : FBands)
    if (b->Kind() == kind) return b;
  return nullptr;
}

// ---- prepared pages -------------------------------------------------------------------------

const TfrxPreparedObject* TfrxPreparedBand::Find(const std::string& objectName) const {
  for (const TfrxPreparedObject& o : Objects)
    if (o.Name == objectName) return &o;
  return nullptr;
}

const std::string& TfrxPreparedBand::TextOf(const std::string& objectName) const {
  const TfrxPreparedObject* o = Find(objectName);
  if (!o) throw EfrxError("La banda " + Name + " no tiene el objeto " + objectName);
  return o->Text;
}

// ---- preparing ------------------------------------------------------------------------------

// Lays one page definition out over the prepared pages of its report.
class TfrxEngine {
public:
  TfrxEngine(TfrxReport& report, TfrxReportPage& page) : R(report), P(page) {}
  void Run();

private:
  TfrxReport& R;
  TfrxReportPage& P;
  // Points into the report's list of prepared pages. Adding a page may move that list, so
  // StartPage sets the pointer again after each addition.
  TfrxPreparedPage* FPage = nullptr;
  // Where the next band goes, in millimetres from the top edge of the paper.
  double FCurY = 0;
  bool FPageFresh = false;  // nothing but the headers on the page yet

  // The orientation decides which side is the width, whichever way round the sizes were entered:
  // 210 by 297 in landscape is 297 wide.
  double PaperWidth() const {
    return P.Orientation == TfrxOrientation::poLandscape ? std::max(P.PaperWidth, P.PaperHeight)
                                                         : std::min(P.PaperWidth, P.PaperHeight);
  }
  double PaperHeight() const {
    return P.Orientation == TfrxOrientation::poLandscape ? std::min(P.PaperWidth, P.PaperHeight)
                                                         : std::max(P.PaperWidth, P.PaperHeight);
  }
  // The lower limit for bands. Paper of 297 with a bottom margin of 10 and a footer of 8 gives
  // 279.
  double FooterTop() const {
    TfrxBand* f = P.FindBand(TfrxBandKind::PageFooter);
    return PaperHeight() - P.BottomMargin - (f ? f->Height : 0);
  }
  void StartPage();
  void EndPage();
  void PrintBand(TfrxBand* band);
  void Place(TfrxPreparedBand& pb, double top);
  TfrxPreparedBand Layout(TfrxBand* band);
  std::vector<std::string> BreakLines(const TfrxMemoView& m, const std::string& text) const;
  double TextHeight(const TFont& font, size_t lines) const;
};

// Group values A, A, B print header, two rows, footer, header, one row, footer. Only neighbouring
// rows are compared, so the dataset must be sorted by group; an A after the B would open a new
// group.
void TfrxEngine::Run() {
  TfrxBand* header = P.FindBand(TfrxBandKind::GroupHeader);
  TfrxBand* master = P.FindBand(TfrxBandKind::MasterData);
  TfrxBand* footer = P.FindBand(TfrxBandKind::GroupFooter);
  TfrxBand* summary = P.FindBand(TfrxBandKind::ReportSummary);

  StartPage();
  if (master) {
    TDataSet* ds = master->DataSet ? master->DataSet->DataSet() : nullptr;
    // The page already started is taken away again by PrepareReport when this throws.
    if (!ds) throw EfrxError("La banda " + master->Name() + " no tiene un conjunto de datos enlazado");
    // A dataset opened here is left open when the walk ends.
    if (!ds->Active()) ds->Open();
    bool first = true;
    Variant previous;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      if (header) {
        // `first` is needed besides the comparison: `previous` starts out empty, and a first group
        // whose value is empty too would get no header.
        Variant value = R.Calc(header->Condition);
        if (first || value != previous) {
          if (!first && footer) PrintBand(footer);
          PrintBand(header);
          previous = std::move(value);
        }
      }
      PrintBand(master);
      first = false;
    }
    // Closes the last group, which no change of value ends. Without rows no header was printed, so
    // no footer is either.
    if (!first && header && footer) PrintBand(footer);
  }
  // Prints even when there were no rows or there is no master band.
  if (summary) PrintBand(summary);
  EndPage();
}

void TfrxEngine::StartPage() {
  R.FPrepared.FPages.push_back({});
  FPage = &R.FPrepared.FPages.back();
  FPage->PaperWidth = PaperWidth();
  FPage->PaperHeight = PaperHeight();
  FPage->Orientation = P.Orientation;
  FPage->LeftMargin = P.LeftMargin;
  FPage->TopMargin = P.TopMargin;
  FPage->RightMargin = P.RightMargin;
  FPage->BottomMargin = P.BottomMargin;
  // Raised before the headers are laid out, as they may show PAGE#.
  ++R.FPageNo;
  FCurY = P.TopMargin;
  // Headers skip PrintBand and its test for room, which could start another page from within this
  // one.
  for (TfrxBandKind kind : {TfrxBandKind::PageHeader, TfrxBandKind::ColumnHeader})
    if (TfrxBand* b = P.FindBand(kind)) {
      TfrxPreparedBand pb = Layout(b);
      Place(pb, FCurY);
      FCurY += pb.Height;
    }
  // Lets the first band after the headers print whatever its height. Without it, a band taller
  // than the page would ask for a new page and then not fit there either.
  FPageFresh = true;
}

// The footer is placed up from the bottom margin, not at FCurY, so it sits at the foot of a
// half-empty page too.
void TfrxEngine::EndPage() {
  if (TfrxBand* b = P.FindBand(TfrxBandKind::PageFooter)) {
    TfrxPreparedBand pb = Layout(b);
    Place(pb, PaperHeight() - P.BottomMargin - pb.Height);
  }
}

void TfrxEngine::PrintBand(TfrxBand* band) {
  // Laid out first, because stretching may change the height that decides. At 270 with a footer
  // top of 279, a band of 9 stays and one of 10 moves on.
  TfrxPreparedBand pb = Layout(band);
  // A band that does not fit goes to a new page; one taller than a whole page prints anyway.
  if (FCurY + pb.Height > FooterTop() + kEpsilon && !FPageFresh) {
    EndPage();
    StartPage();
  }
  Place(pb, FCurY);
  FCurY += pb.Height;
  FPageFresh = false;
}

// Layout gives positions relative to the band; adding the left margin and the band's top makes
// them paper positions. It adds to what is there, so it must run once per prepared band.
void TfrxEngine::Place(TfrxPreparedBand& pb, double top) {
  pb.Top = top;
  for (TfrxPreparedObject& o : pb.Objects) {
    o.Left += P.LeftMargin;
    o.Top += top;
    o.PictureLeft += P.LeftMargin;
    o.PictureTop += top;
  }
  // Counted before the move below, which may empty the name. The band's own texts are already
  // calculated, so a COUNT of itself sees only the earlier printings.
  ++R.FBandCounts[pb.Name];
  FPage->Bands.push_back(std::move(pb));
}

std::vector<std::string> TfrxEngine::BreakLines(const TfrxMemoView& m, const std::string& text) const {
  std::vector<std::string> lines;
  TWidgetSet& ws = Application->WidgetSet();
  const double width = m.Width * kPixelsPerMm;
  size_t start = 0;
  for (;;) {
    // Each line break ends a paragraph. An empty text gives one empty line, and a break at the
    // very end adds an empty last line.
    const size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Texts with CR LF breaks would otherwise keep the CR at the end of their lines.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    if (!m.WordWrap || ws.TextExtent(m.Font, paragraph).cx <= width) {
      lines.push_back(paragraph);
    } else {
      // Words go on a line while they fit; a word wider than the line stands alone.
      std::string line;
      size_t p = 0;
      while (p < paragraph.size()) {
        size_t q = paragraph.find(' ', p);
        if (q == std::string::npos) q = paragraph.size();
        const std::string word = paragraph.substr(p, q - p);
        // Two spaces in a row yield an empty word, so runs of spaces inside a wrapped line are
        // kept, while those at its start are lost.
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && ws.TextExtent(m.Font, candidate).cx > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = candidate;
        }
        p = q + 1;
      }
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The sample has an accented capital and a descender. At 16 pixels a line, three lines are 48
// pixels, or 12.7 mm.
double TfrxEngine::TextHeight(const TFont& font, size_t lines) const {
  return static_cast<double>(lines) * Application->WidgetSet().TextExtent(font, "Ág").cy / kPixelsPerMm;
}

TfrxPreparedBand TfrxEngine::Layout(TfrxBand* band) {
  // Runs before anything of the band is read, so the handler can still change texts, sizes or
  // positions for this printing. It changes the definition itself, so the changes last into later
  // printings.
  if (band->OnBeforePrint) band->OnBeforePrint(band);
  TfrxPreparedBand pb;
  pb.Name = band->Name();
  pb.Kind = band->Kind();

  const std::vector<TfrxView*>& views = band->Objects();
  pb.Objects.resize(views.size());
  std::vector<double> need(views.size());  // the height each object's content asks for
  for (size_t i = 0; i < views.size(); ++i) {
    TfrxView* v = views[i];
    TfrxPreparedObject& o = pb.Objects[i];
    o.Name = v->Name();
    o.Left = v->Left;
    o.Top = v->Top;
    o.Width = v->Width;
    o.Height = need[i] = v->Height;
    if (auto* m = dynamic_cast<TfrxMemoView*>(v)) {
      o.Kind = TfrxPreparedKind::pkText;
      // Expand [expressions]; a bracket inside a quoted field name does not end one.
      const std::string& t = m->Text;
      for (size_t k = 0; k < t.size();) {
        const size_t open = t.find('[', k);
        // Copies the plain text up to the bracket, or all that is left when there is none: "Hoja
        // [PAGE#]" on the first page becomes "Hoja 1".
        o.Text.append(t, k, open == std::string::npos ? std::string::npos : open - k);
        if (open == std::string::npos) break;
        size_t j = open + 1;
        bool quoted = false;
        while (j < t.size() && (quoted || t[j] != ']')) {
          if (t[j] == '"') quoted = !quoted;
          ++j;
        }
        // Also reached when a quote is left open, since every bracket after it then counts as
        // quoted.
        if (j >= t.size()) throw EfrxError("Falta el \"]\" en el texto de " + m->Name() + ": " + t);
        o.Text += ToText(R.Calc(t.substr(open + 1, j - open - 1)));
        k = j + 1;
      }
      o.Lines = BreakLines(*m, o.Text);
      o.Font = m->Font;
      o.HAlign = m->HAlign;
      o.VAlign = m->VAlign;
      // Content can raise the height but not take it below the designed one.
      if (m->StretchMode != TfrxStretchMode::smDontStretch)
        need[i] = std::max(v->Height, TextHeight(m->Font, o.Lines.size()));
    } else if (auto* p = dynamic_cast<TfrxPictureView*>(v)) {
      o.Kind = TfrxPreparedKind::pkPicture;
      // A picture without a dataset link stays blank and is no error.
      Variant value = p->DataSet ? p->DataSet->Value(p->DataField) : Variant();
      if (!value.IsEmptyOrNull()) {
        try {
          o.Picture.LoadFromBytes(value.VarType() == TVarType::varBlob ? value.AsBlob().Bytes : value.AsString());
        } catch (const EInvalidGraphic&) {
          o.Picture.Clear();  // not an image: blank
        }
      }
    } else if (auto* l = dynamic_cast<TfrxLineView*>(v)) {
      o.Kind = TfrxPreparedKind::pkLine;
      o.LineWidth = l->FrameWidth;
      o.Color = l->Color;
    }
  }

  // Stretching: objects take what their content needs, the ones below move down as their
  // shift mode says, and the band grows to hold them.
  double height = band->Height;
  // In a band that is not stretched, `need` goes unused: objects keep their designed tops and the
  // band its height.
  if (band->Stretched) {
    std::vector<size_t> order(views.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // From top to bottom, so that whatever stands above an object has its final place before the
    // object is moved. Objects with equal tops keep their creation order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return views[a]->Top < views[b]->Top; });
    for (size_t k = 0; k < order.size(); ++k) {
      const TfrxView* v = views[order[k]];
      double top = v->Top;
      for (size_t q = 0; q < k; ++q) {
        const TfrxView* above = views[order[q]];
        const bool sideBySide = above->Left + above->Width <= v->Left + kEpsilon ||
                                v->Left + v->Width <= above->Left + kEpsilon;
        // Only objects that share some width with this one and start higher can push it down.
        if (sideBySide || above->Top >= v->Top - kEpsilon) continue;
        const double aboveBottom = pb.Objects[order[q]].Top + need[order[q]];
        // Take an object designed at 0 with height 5 that needs 12, and this one at 6. smAlways
        // moves it by the growth of 7, to 13; smWhenOverlapped moves it just clear of the other,
        // to 12, and leaves it alone when nothing reaches it.
        if (v->ShiftMode == TfrxShiftMode::smAlways)
          top = std::max(top, v->Top + (aboveBottom - (above->Top + above->Height)));
        else if (v->ShiftMode == TfrxShiftMode::smWhenOverlapped && aboveBottom > top + kEpsilon)
          top = aboveBottom;
      }
      pb.Objects[order[k]].Top = top;
      pb.Objects[order[k]].Height = need[order[k]];
      height = std::max(height, top + need[order[k]]);
    }
  }

  for (size_t i = 0; i < views.size(); ++i) {
    TfrxPreparedObject& o = pb.Objects[i];
    // Has to wait until the band's height is final. It comes before the picture is fitted, so a
    // picture uses the enlarged frame.
    if (views[i]->StretchMode == TfrxStretchMode::smMaxHeight) o.Height = std::max(o.Height, height - o.Top);
    if (o.Kind == TfrxPreparedKind::pkPicture && !o.Picture.Empty()) {
      // Its own size, made smaller to fit the frame when needed, keeping its proportions.
      double w = o.Picture.Width() / kPixelsPerMm, h = o.Picture.Height() / kPixelsPerMm;
      // A picture of 960 by 480 pixels is 254 by 127 mm. In a frame of 100 by 80 the factors are
      // 1, 0.39 and 0.63; the least gives 100 by 50. The 1.0 keeps small pictures from being
      // enlarged.
      const double scale = std::min({1.0, o.Width / w, o.Height / h});
      w *= scale;
      h *= scale;
      // The cast holds because pkPicture is set only for a TfrxPictureView. Centring the 50 mm
      // above in a frame of 80 leaves 15 on top.
      const bool center = static_cast<TfrxPictureView*>(views[i])->Center;
      o.PictureLeft = o.Left + (center ? (o.Width - w) / 2 : 0);
      o.PictureTop = o.Top + (center ? (o.Height - h) / 2 : 0);
      o.PictureWidth = w;
      o.PictureHeight = h;
    }
  }
  pb.Height = height;
  return pb;
}

// ---- the report ---------------------------------------------------------------------------

TfrxReport::~TfrxReport() {
  // The links may outlive the report and must not notify it once it is gone.
  for (TfrxDBDataset* d : FDataSets) RemoveFreeNotification(d);
  // The definition goes while the report's lists it unhooks itself from still exist.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TfrxReport::AddDataSet(TfrxDBDataset* link) {
  if (!link || std::find(FDataSets.begin(), FDataSets.end(), link) != FDataSets.end()) return;
  FDataSets.push_back(link);
  FreeNotification(link);
  // Compiled expressions hold the link they were resolved to, and a new link can change which one
  // a name finds.
  FCompiled.clear();
}

// Letter case does not matter, and the first link added wins.
TfrxDBDataset* TfrxReport::FindDataSet(const std::string& userName) const {
  for (TfrxDBDataset* d : FDataSets)
    if (SameText(d->UserName, userName)) return d;
  return nullptr;
}

void TfrxReport::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Drops the compiled expressions too, since they may point at the link being destroyed.
  if (Operation == TOperation::opRemove && std::erase(FDataSets, AComponent) > 0) FCompiled.clear();
}

// Sorts an expression by its form alone and reads no values. The order of the tests matters: DATE
// and TIME would otherwise pass as plain names.
TfrxReport::TExpr TfrxReport::Compile(const std::string& expression) const {
  const std::string e = Trim(expression);
  TExpr x;
  if (e == "PAGE#") {
    x.Kind = TExpr::Page;
    return x;
  }
  if (e == "DATE" || e == "TIME") {
    x.Kind = e == "DATE" ? TExpr::Date : TExpr::Time;
    return x;
  }
  // Literals: 'text' (two quotes for one) and whole numbers.
  if (e.size() >= 2 && e.front() == '\'' && e.back() == '\'') {
    x.Kind = TExpr::Literal;
    // Takes off the outer quotes and halves the doubled ones: 'it''s' becomes it's.
    x.Value = Variant(StringReplaceAll(e.substr(1, e.size() - 2), "''", "'"));
    return x;
  }
  // Digits only, so -5 and 1.5 are not literals. A number TryStrToInt64 refuses matches none of
  // the later forms and ends in the error.
  if (int64_t n = 0; !e.empty() && std::all_of(e.begin(), e.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
                     TryStrToInt64(e, n)) {
    x.Kind = TExpr::Literal;
    x.Value = Variant(static_cast<long long>(n));
    return x;
  }

  // A dataset field: Link."FIELD".
  if (const size_t dot = e.find(".\""); dot != std::string::npos && e.size() > dot + 2 && e.back() == '"') {
    const std::string alias = e.substr(0, dot);
    x.Kind = TExpr::Field;
    x.Link = FindDataSet(alias);
    if (!x.Link) throw EfrxError("El reporte no conoce el conjunto de datos \"" + alias + "\"");
    // For Ventas."TOTAL" the dot is at 6 and the length is 14, so this takes 5 characters from
    // position 8: TOTAL.
    x.Text = e.substr(dot + 2, e.size() - dot - 3);
    return x;
  }

  // A function: COUNT of a band, or one the report's handler answers.
  if (const size_t open = e.find('('); open != std::string::npos && e.back() == ')') {
    const std::string name = Trim(e.substr(0, open));
    if (IsIdentifier(name)) {
      // Arguments stay as text here. Calc evaluates those of a function, while COUNT takes its one
      // argument as a band's name.
      x.Args = SplitArguments(e.substr(open + 1, e.size() - open - 2));
      if (SameText(name, "COUNT")) {
        if (x.Args.size() != 1) throw EfrxError("COUNT espera el nombre de una banda: " + e);
        x.Kind = TExpr::Count;
        x.Text = x.Args[0];
        return x;
      }
      x.Kind = TExpr::Function;
      x.Text = name;
      return x;
    }
  }

  if (IsIdentifier(e)) {
    // Whether the name is known is found out only in Calc, as variables may be set after
    // compiling.
    x.Kind = TExpr::Name;
    x.Text = e;
    return x;
  }
  throw EfrxError("El reporte no puede evaluar la expresión [" + e + "]");
}

Variant TfrxReport::FieldValue(TExpr& e) {
  TDataSet* ds = e.Link->DataSet();
  if (!ds) throw EfrxError("El conjunto de datos \"" + e.Link->UserName + "\" del reporte no tiene datos enlazados");
  // A closed dataset may have no fields yet: nothing to read, nothing to check.
  if (!ds->Active()) return Variant();
  // The index remembered from the last reading saves a search for every row. It is checked against
  // the field count and name, because the dataset may have been reopened with other fields.
  TField* f = e.FieldIndex >= 0 && e.FieldIndex < ds->FieldCount() ? ds->Fields(e.FieldIndex) : nullptr;
  if (!f || f->FieldName() != e.Text) {
    f = ds->FieldByName(e.Text);
    e.FieldIndex = f->Index();
  }
  if (ds->IsEmpty()) return Variant();
  return f->Value();
}

Variant TfrxReport::Calc(const std::string& expression) {
  auto it = FCompiled.find(expression);
  // The cache goes by the exact text. When Compile throws, nothing is stored, so a wrong
  // expression fails each time.
  if (it == FCompiled.end()) it = FCompiled.emplace(expression, Compile(expression)).first;
  TExpr& e = it->second;
  switch (e.Kind) {
    case TExpr::Page: return Variant(FPageNo);
    // The whole part is the day: 45000.75 gives 45000. Date and time come from the start of the
    // preparing, so all its pages agree.
    case TExpr::Date: return Variant(TDateTime(std::floor(FPrepareTime.Val)));
    case TExpr::Time: return Variant(TimeToStr(FPrepareTime));
    case TExpr::Literal: return e.Value;
    case TExpr::Field: return FieldValue(e);
    case TExpr::Count: {
      // A band not printed yet, or a name no band has, counts 0.
      auto c = FBandCounts.find(e.Text);
      return Variant(c == FBandCounts.end() ? 0 : c->second);
    }
    case TExpr::Function: {
      if (!OnUserFunction) throw EfrxError("El reporte no conoce la función \"" + e.Text + "\"");
      const std::string name = e.Text;
      const std::vector<std::string> args = e.Args;  // the cache may grow while they are evaluated
      std::vector<Variant> values;
      // Arguments are expressions too, so they go through Calc again, from left to right, before
      // the handler is called.
      for (const std::string& a : args) values.push_back(Calc(a));
      return OnUserFunction(name, values);
    }
    case TExpr::Name: {
      // Script variables hide report variables of the same name. A report variable without a value
      // is passed on to OnGetValue.
      if (auto v = ScriptVariables.find(e.Text); v != ScriptVariables.end()) return v->second;
      const TfrxVariables::TEntry* v = Variables.Find(e.Text);
      if (v && !v->Value.IsEmpty()) return v->Value;
      Variant value;
      if (OnGetValue) OnGetValue(e.Text, value);
      // Only an undeclared name is an error; a declared variable that nobody fills gives an empty
      // value.
      if (!v && value.IsEmpty()) throw EfrxError("El reporte no conoce la variable \"" + e.Text + "\"");
      return value;
    }
  }
  return Variant();
}

// Without ClearLastReport the new pages go after the earlier ones, but page numbers and band
// counts still start again from zero.
bool TfrxReport::PrepareReport(bool ClearLastReport) {
  if (ClearLastReport) FPrepared.Clear();
  FCompiled.clear();
  FPageNo = 0;
  FBandCounts.clear();
  FPrepareTime = Now();

  // The master datasets' cursors go back where they were, whatever happens.
  std::vector<std::pair<TDataSet*, int>> cursors;
  for (TfrxReportPage* p : FPages)
    if (TfrxBand* m = p->FindBand(TfrxBandKind::MasterData); m && m->DataSet && m->DataSet->DataSet()) {
      TDataSet* ds = m->DataSet->DataSet();
      // Zero marks a dataset that was closed, which the restoring leaves where the walk ended.
      cursors.push_back({ds, ds->Active() ? ds->RecNo() : 0});
    }
  auto restore = [&cursors] {
    // The count is checked because the dataset's events may have removed rows during the walk.
    for (auto& [ds, recNo] : cursors)
      if (recNo > 0 && ds->Active() && ds->RecNo() != recNo && recNo <= ds->RecordCount()) ds->SetRecNo(recNo);
  };

  // The controls showing a walked dataset do not follow the walk, only where it ends; the
  // dataset's own events still run for every record.
  struct TControlsOff {
    std::vector<std::pair<TDataSet*, int>>& Cursors;
    explicit TControlsOff(std::vector<std::pair<TDataSet*, int>>& c) : Cursors(c) {
      // A dataset used by two pages is in the list twice and so is disabled twice; the destructor
      // enables it as many times.
      for (auto& [ds, recNo] : Cursors) ds->DisableControls();
    }
    // Runs on every way out, also after an error, and after the cursors are back, so the controls
    // see only the final row.
    ~TControlsOff() {
      for (auto& [ds, recNo] : Cursors) ds->EnableControls();
    }
  } controlsOff(cursors);

  const size_t before = FPrepared.FPages.size();
  try {
    for (TfrxReportPage* p : FPages) TfrxEngine(*this, *p).Run();
  } catch (...) {
    // Takes away the pages of the failed run, half-filled ones included, and keeps those that were
    // there before.
    FPrepared.FPages.resize(before);
    try {
      restore();
    } catch (...) {
      // The error that stopped the preparing is the one to report.
    }
    throw;
  }
  restore();
  // Earlier pages that were kept count too.
  return !FPrepared.Empty();
}

// An error in preparing goes to the caller, and nothing is shown then or when there are no pages.
void TfrxReport::ShowReport(bool ClearLastReport) {
  if (PrepareReport(ClearLastReport)) ShowPreparedReport();
}

// Shows what is already prepared, without calculating anything again.
void TfrxReport::ShowPreparedReport() { Application->WidgetSet().ShowPreview(*this); }

bool TfrxReport::PageSetup() { return Application->WidgetSet().PageSetup(*this); }
