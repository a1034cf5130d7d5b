#pragma once
// A small band-report engine. A report holds one or more pages of bands; each band holds
// positioned objects (texts, pictures, lines). Preparing walks the master dataset from first
// to last and lays the bands out on pages of the paper's size, leaving the prepared pages: a
// list of positioned, resolved objects that a widget set draws, prints or exports.
//
// Measures are millimetres from the top left corner (of the band in a definition, of the
// paper in the prepared pages); line widths are pixels at 96 dots per inch. Texts are
// measured through the application's widget set, so stretching follows the fonts in use.
//
// Texts mix literal text with [expressions]: a dataset field (QryX."FIELD", by the link's
// user name), a script variable, a report variable, PAGE#, DATE, TIME (of preparing),
// COUNT(BandName) (bands of that name printed so far), or Name(args) answered by
// OnUserFunction. A report variable declared without a value is asked of OnGetValue.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"

class TDataSet;
class TField;
class TfrxReport;
class TfrxReportPage;
class TfrxBand;

class EfrxError : public Exception {
public:
  using Exception::Exception;
};

// ---- dataset links ------------------------------------------------------------------------
// A dataset as a report knows it, by its user name. The report never closes it.
class TfrxDBDataset : public TComponent {
public:
  explicit TfrxDBDataset(TComponent* AOwner) : TComponent(AOwner) {}
  ~TfrxDBDataset() override;

  std::string UserName;
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* ds);
  // Whether the dataset is open and has a current row.
  bool HasRow() const;
  // The field's value in the current row; empty while there is no row. Unknown fields of an
  // open dataset raise.
  Variant Value(const std::string& fieldName) const;
  TField* Field(const std::string& fieldName) const;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TDataSet* FDataSet = nullptr;
};

// ---- report variables ---------------------------------------------------------------------
// Variables in categories; a category's name begins with a blank, as in the definitions.
class TfrxVariables {
public:
  struct TEntry {
    std::string Name;
    Variant Value;  // empty: asked of the report's OnGetValue
    bool Category = false;
  };
  void AddCategory(const std::string& name);
  // Into the last category added. A name already there is refused.
  void Add(const std::string& name, Variant value = Variant());
  bool Contains(const std::string& name) const;
  const TEntry* Find(const std::string& name) const;
  // The variables of a category, in order.
  std::vector<std::string> VariablesOf(const std::string& category) const;
  std::vector<std::string> Categories() const;
  const std::vector<TEntry>& Entries() const { return FEntries; }

private:
  std::vector<TEntry> FEntries;
};

// ---- definition -----------------------------------------------------------------------------
enum class TfrxBandKind { PageHeader, ColumnHeader, GroupHeader, MasterData, GroupFooter, ReportSummary, PageFooter };
std::string BandKindName(TfrxBandKind kind);

enum class TfrxStretchMode { smDontStretch, smActualHeight, smMaxHeight };
enum class TfrxShiftMode { smDontShift, smAlways, smWhenOverlapped };
enum class TfrxHAlign { haLeft, haRight, haCenter };
enum class TfrxVAlign { vaTop, vaBottom, vaCenter };

// Everything of a report definition is owned by its report, so names are the report's.
class TfrxComponent : public TComponent {
public:
  explicit TfrxComponent(TfrxReport* report);
  TfrxReport* Report() const { return FReport; }
  double Left = 0, Top = 0, Width = 0, Height = 0;
  void SetBounds(double left, double top, double width, double height);

private:
  TfrxReport* FReport;
};

class TfrxView : public TfrxComponent {
public:
  explicit TfrxView(TfrxBand* band);
  ~TfrxView() override;
  TfrxBand* Band() const { return FBand; }
  TfrxStretchMode StretchMode = TfrxStretchMode::smDontStretch;
  TfrxShiftMode ShiftMode = TfrxShiftMode::smDontShift;

private:
  friend class TfrxBand;
  TfrxBand* FBand;
};

class TfrxMemoView : public TfrxView {
public:
  explicit TfrxMemoView(TfrxBand* band);
  std::string Text;
  TFont Font;  // Arial 10 pt black unless set
  TfrxHAlign HAlign = TfrxHAlign::haLeft;
  TfrxVAlign VAlign = TfrxVAlign::vaTop;
  bool WordWrap = true;
};

// A picture from a blob field; bytes that are no image leave it blank.
class TfrxPictureView : public TfrxView {
public:
  explicit TfrxPictureView(TfrxBand* band) : TfrxView(band) {}
  TfrxDBDataset* DataSet = nullptr;
  std::string DataField;
  bool Center = false;  // centred in its frame, else at its top left corner
};

// A line from (Left, Top) to (Left + Width, Top + Height).
class TfrxLineView : public TfrxView {
public:
  explicit TfrxLineView(TfrxBand* band) : TfrxView(band) {}
  double FrameWidth = 1;  // pixels
  TColor Color = clBlack;
};

class TfrxBand : public TfrxComponent {
public:
  TfrxBand(TfrxReportPage* page, TfrxBandKind kind);
  ~TfrxBand() override;
  TfrxBandKind Kind() const { return FKind; }
  TfrxReportPage* Page() const { return FPage; }
  const std::vector<TfrxView*>& Objects() const { return FObjects; }

  // Grows to what its stretching objects need.
  bool Stretched = false;
  // Group header: prints before the first record and whenever this expression's value
  // differs from the previous record's.
  std::string Condition;
  // Master data: the link it walks.
  TfrxDBDataset* DataSet = nullptr;
  // Runs before the band is laid out, so its texts read what it leaves.
  std::function<void(TfrxComponent* Sender)> OnBeforePrint;

private:
  friend class TfrxView;
  friend class TfrxReportPage;
  TfrxBandKind FKind;
  TfrxReportPage* FPage;
  std::vector<TfrxView*> FObjects;
};

enum class TfrxOrientation { poPortrait, poLandscape };

class TfrxReportPage : public TfrxComponent {
public:
  explicit TfrxReportPage(TfrxReport* report);
  ~TfrxReportPage() override;
  // Letter, portrait, 10 mm margins unless set.
  double PaperWidth = 215.9, PaperHeight = 279.4;
  TfrxOrientation Orientation = TfrxOrientation::poPortrait;
  double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
  // Width of every band: the paper less the side margins.
  double BandWidth() const { return PaperWidth - LeftMargin - RightMargin; }
  const std::vector<TfrxBand*>& Bands() const { return FBands; }
  // The first band of a kind, or nullptr.
  TfrxBand* FindBand(TfrxBandKind kind) const;

private:
  friend class TfrxBand;
  std::vector<TfrxBand*> FBands;
};

// ---- prepared pages -------------------------------------------------------------------------
enum class TfrxPreparedKind { pkText, pkPicture, pkLine };

struct TfrxPreparedObject {
  TfrxPreparedKind Kind = TfrxPreparedKind::pkText;
  std::string Name;                                 // the definition's object
  double Left = 0, Top = 0, Width = 0, Height = 0;  // its frame on the paper
  // Text: the resolved text, the lines it was broken into for its width, font, alignment.
  std::string Text;
  std::vector<std::string> Lines;
  TFont Font;
  TfrxHAlign HAlign = TfrxHAlign::haLeft;
  TfrxVAlign VAlign = TfrxVAlign::vaTop;
  // Picture: the image and where it is drawn inside the frame; blank when Picture is empty.
  TBitmap Picture;
  double PictureLeft = 0, PictureTop = 0, PictureWidth = 0, PictureHeight = 0;
  // Line: from (Left, Top) to (Left + Width, Top + Height).
  double LineWidth = 0;
  TColor Color = clBlack;
};

struct TfrxPreparedBand {
  std::string Name;
  TfrxBandKind Kind = TfrxBandKind::MasterData;
  double Top = 0, Height = 0;  // on the paper
  std::vector<TfrxPreparedObject> Objects;
  const TfrxPreparedObject* Find(const std::string& objectName) const;
  // The text of an object of the band; EfrxError when it has none of that name.
  const std::string& TextOf(const std::string& objectName) const;
};

struct TfrxPreparedPage {
  double PaperWidth = 0, PaperHeight = 0;
  TfrxOrientation Orientation = TfrxOrientation::poPortrait;
  double LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;  // of its definition
  std::vector<TfrxPreparedBand> Bands;  // in the order they printed
};

class TfrxPreparedPages {
public:
  int Count() const { return static_cast<int>(FPages.size()); }
  const TfrxPreparedPage& Page(int i) const { return FPages.at(i); }
  const std::vector<TfrxPreparedPage>& Pages() const { return FPages; }
  void Clear() { FPages.clear(); }
  bool Empty() const { return FPages.empty(); }

  // The pages in a file of our own: a mark, a format version, then the pages. Reading a file
  // that is not one, comes from a newer version or is cut short raises EfrxError with the
  // reason and leaves the pages as they were.
  static constexpr uint32_t FileVersion = 1;
  void SaveToFile(const std::string& path) const;
  void LoadFromFile(const std::string& path);
  std::string SaveToBytes() const;
  void LoadFromBytes(std::string_view bytes, const std::string& fileName);

private:
  friend class TfrxReport;
  friend class TfrxEngine;
  std::vector<TfrxPreparedPage> FPages;
};

// ---- the report ---------------------------------------------------------------------------
enum TfrxPreviewButton : uint32_t {
  pbPrint = 1, pbLoad = 2, pbSave = 4, pbExport = 8, pbZoom = 16, pbFind = 32, pbOutline = 64,
  pbPageSetup = 128, pbTools = 256, pbEdit = 512, pbNavigator = 1024, pbExportQuick = 2048, pbClose = 4096
};
using TfrxPreviewButtons = uint32_t;

struct TfrxPreviewOptions {
  bool AllowEdit = true;
  double Zoom = 1.0;
  TfrxPreviewButtons Buttons = pbPrint | pbLoad | pbSave | pbExport | pbZoom | pbFind | pbOutline | pbPageSetup |
                               pbTools | pbEdit | pbNavigator | pbExportQuick | pbClose;
};

struct TfrxPrintOptions {
  std::string Printer = "Por defecto";  // the system's default printer
  int Copies = 1;
  // The page set-up: the sheet printed on and its margins, in millimetres. Until one is made
  // (PaperWidth 0) each page prints on its own paper; otherwise what lies inside a page's
  // margins goes inside these, made smaller when it does not fit.
  double PaperWidth = 0, PaperHeight = 0;
  TfrxOrientation Orientation = TfrxOrientation::poPortrait;
  double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
};

class TfrxReport : public TComponent {
public:
  explicit TfrxReport(TComponent* AOwner) : TComponent(AOwner) {}
  ~TfrxReport() override;

  TfrxVariables Variables;
  TfrxPreviewOptions PreviewOptions;
  TfrxPrintOptions PrintOptions;
  // The script's variables, visible to every band; its procedures set them.
  std::map<std::string, Variant> ScriptVariables;

  // A report variable without a value: VarName as written in the text, Value handed in empty.
  std::function<void(const std::string& VarName, Variant& Value)> OnGetValue;
  // A function of an expression that the engine does not know itself.
  std::function<Variant(const std::string& MethodName, std::vector<Variant>& Params)> OnUserFunction;

  // The links the report reads, by their user names.
  void AddDataSet(TfrxDBDataset* link);
  const std::vector<TfrxDBDataset*>& DataSets() const { return FDataSets; }
  TfrxDBDataset* FindDataSet(const std::string& userName) const;
  const std::vector<TfrxReportPage*>& Pages() const { return FPages; }

  // Lays the pages out anew (or after the ones prepared before); answers whether there is a
  // page to show. An error of a dataset or of an expression stops it and propagates; the
  // pages prepared so far are dropped. The master dataset's cursor goes back where it was.
  bool PrepareReport(bool ClearLastReport = true);
  // Prepares, then shows the prepared pages in the widget set's preview.
  void ShowReport(bool ClearLastReport = true);
  void ShowPreparedReport();
  // The widget set's page set-up for printing; answers whether the user accepted it.
  bool PageSetup();
  const TfrxPreparedPages& PreparedPages() const { return FPrepared; }

  // An expression's value now, as a text object would read it (without the brackets).
  Variant Calc(const std::string& expression);
  // While preparing: the page being laid out (1-based) and when the preparing started.
  int PageNo() const { return FPageNo; }
  TDateTime PrepareTime() const { return FPrepareTime; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TfrxReportPage;
  friend class TfrxEngine;
  // An expression taken apart once; fields are found again when their dataset changed them.
  struct TExpr {
    enum TKind { Page, Date, Time, Literal, Field, Count, Function, Name } Kind = Name;
    Variant Value;  // a literal's
    TfrxDBDataset* Link = nullptr;
    std::string Text;  // field, band, function or variable name
    std::vector<std::string> Args;
    int FieldIndex = -1;
  };
  TExpr Compile(const std::string& expression) const;
  Variant FieldValue(TExpr& e);
  std::map<std::string, TExpr, std::less<>> FCompiled;  // by the expression as written
  std::vector<TfrxDBDataset*> FDataSets;
  std::vector<TfrxReportPage*> FPages;
  TfrxPreparedPages FPrepared;
  int FPageNo = 0;
  TDateTime FPrepareTime;
  std::map<std::string, int> FBandCounts;  // printed bands by name, for COUNT
};
