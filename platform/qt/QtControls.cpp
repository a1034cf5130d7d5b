// Peers of the standard controls: labels, edits, combo boxes, buttons, check boxes, radio
// groups, panels, group and scroll boxes, images, bevels and progress bars.
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <vector>

#include "components/VardelDBgrid.h"
#include "qt/QtGlyphs.h"
#include "qt/QtPeer.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace vqt {

namespace {

Qt::Alignment HAlign(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

bool Navigation(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
  }
}

// The whole box of a check box or radio button takes the click, as with the classic ones,
// not just the mark and the text.
template <class B>
class TWholeHit : public B {
public:
  using B::B;

protected:
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

// ---- plain controls -----------------------------------------------------------------------

// Windowed controls the widget set has no special widget for: a surface in their colour.
class TPlainPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  QWidget* MakeWidget(QWidget* parent) override { return new QWidget(parent); }
};

// Graphic controls without a widget of their own: they draw nothing but take the mouse.
class TGraphicPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  QWidget* MakeWidget(QWidget* parent) override { return new QWidget(parent); }
  void ApplyColor() override { FWidget->setAutoFillBackground(false); }
};

// ---- labels ---------------------------------------------------------------------------------

class TLabelPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  TLabel* L() const { return static_cast<TLabel*>(FControl); }
  QLabel* W() const { return static_cast<QLabel*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setMargin(0);
    l->setIndent(0);
    return l;
  }
  void SyncAll() override {
    Sync(TControlProp::Caption);
    Sync(TControlProp::Style);
  }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Caption) W()->setText(Q(L()->DisplayText()));
    if (p == TControlProp::Style) {
      Qt::Alignment v = L()->Layout() == tlCenter ? Qt::AlignVCenter : L()->Layout() == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
      W()->setAlignment(HAlign(L()->Alignment()) | v);
      W()->setWordWrap(L()->WordWrap());
      ApplyColor();
    }
  }
  void ApplyColor() override {
    if (L()->Transparent()) FWidget->setAutoFillBackground(false);
    else TQtPeer::ApplyColor();
  }
};

// ---- edits ----------------------------------------------------------------------------------

// The text belongs to the control: keys that change it go to the control, which types them
// (through OnKeyPress, ReadOnly, MaxLength and, for data edits, the field), and the line edit
// shows the result. Keys that only move the caret or select stay with the line edit; the
// selection is handed to the control before each key.
class TEditPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  void SyncState() override { ShowText(); }

protected:
  TCustomEdit* E() const { return static_cast<TCustomEdit*>(FControl); }
  QLineEdit* W() const { return static_cast<QLineEdit*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::OnPress; }
  QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* e = new QLineEdit(parent);
    e->setDragEnabled(false);
    e->setAcceptDrops(false);
    e->setContextMenuPolicy(Qt::PreventContextMenu);
    return e;
  }
  void SyncAll() override {
    ShowText();
    W()->setReadOnly(E()->TCustomEdit::ReadOnly());
    W()->setFrame(E()->BorderStyle() != bsNone);
  }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption: ShowText(); break;
      case TControlProp::ReadOnly: W()->setReadOnly(E()->TCustomEdit::ReadOnly()); break;
      case TControlProp::Style: W()->setFrame(E()->BorderStyle() != bsNone); break;
      default: break;
    }
  }
  void ApplyFocus() override {
    TQtPeer::ApplyFocus();
    // Entering may select the text: the enter handlers run after this, so the selection shows
    // once they are done, and until then the control's selection is the one that counts.
    if (E()->Focused() && !FSelectionPending) {
      FSelectionPending = true;
      Later([this] {
        if (FSelectionPending) ShowSelection();
      });
    }
  }

  void ShowText() {
    const QString t = Q(E()->Text());
    if (W()->text() != t) W()->setText(t);
    ShowSelection();
  }
  void ShowSelection() {
    FSelectionPending = false;
    const QString t = W()->text();
    // Without the focus an edit shows the start of its text, as the classic one.
    if (!E()->Focused()) {
      W()->setCursorPosition(0);
      return;
    }
    const int start = CpToU16(t, E()->SelStart());
    const int end = CpToU16(t, E()->SelStart() + E()->SelLength());
    if (end > start) W()->setSelection(start, end - start);
    else W()->setCursorPosition(start);
  }
  // The caret and selection the person made with the mouse or the arrows.
  void TakeSelection() {
    if (FSelectionPending) {
      ShowSelection();
      return;
    }
    const QString t = W()->text();
    if (t != Q(E()->Text())) return;
    int a = W()->cursorPosition(), b = a;
    if (W()->hasSelectedText()) {
      a = W()->selectionStart();
      b = a + static_cast<int>(W()->selectedText().size());
    }
    const int cpa = U16ToCp(t, a);
    E()->SetSelStart(cpa);
    E()->SetSelLength(U16ToCp(t, b) - cpa);
  }

  bool Filter(QObject* watched, QEvent* event) override {
    if (watched == FWidget && event->type() == QEvent::KeyPress) return Key(static_cast<QKeyEvent*>(event));
    if (watched == FWidget && event->type() == QEvent::InputMethod) {
      const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
      if (!commit.isEmpty()) {
        TakeSelection();
        TCustomEdit* e = E();
        const std::string text = U(commit);
        Act([e, text] { e->UserType(text); });
      }
      return true;
    }
    return TQtPeer::Filter(watched, event);
  }

  bool Key(QKeyEvent* k) {
    TCustomEdit* e = E();
    if (k->matches(QKeySequence::Paste)) {
      TakeSelection();
      QString text = QApplication::clipboard()->text();
      text = text.left(text.indexOf(QLatin1Char('\n')) < 0 ? text.size() : text.indexOf(QLatin1Char('\n')));
      text.remove(QLatin1Char('\r'));
      if (!text.isEmpty()) {
        const std::string t = U(text);
        Act([e, t] { e->UserType(t); });
      }
      return true;
    }
    if (k->matches(QKeySequence::Cut)) {
      TakeSelection();
      if (e->SelLength() > 0) {
        QApplication::clipboard()->setText(Q(e->SelText()));
        Act([e] { e->UserKeyPress(8); });
      }
      return true;
    }
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::SelectAll) || Navigation(k)) return false;
    if (k->key() == Qt::Key_Delete && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      // The character after the caret goes as a selection erased by Backspace.
      TakeSelection();
      if (e->SelLength() == 0) {
        const int at = e->SelStart();
        if (at >= U16ToCp(W()->text(), static_cast<int>(W()->text().size()))) return true;
        e->SetSelStart(at);
        e->SetSelLength(1);
      }
      Act([e] { e->UserKeyPress(8); });
      return true;
    }
    if (!TypedKeys(k).empty() || k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Tab) {
      TakeSelection();
      return ForwardKey(k);
    }
    // Whatever else edits natively (undo, erasing words) is not the line edit's to do.
    return (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
  }

  bool FSelectionPending = false;
};

// ---- combo boxes ----------------------------------------------------------------------------

// Inside a host the window's own place is not where it shows on the screen: the list opens
// under the box where the person sees it, not where the window would stand alone.
class TQComboBox : public QComboBox {
public:
  using QComboBox::QComboBox;
  void showPopup() override {
    QComboBox::showPopup();
    QWidget* list = view()->window();
    if (!list || list == window()) return;
    const QPoint shift = ScreenPosition(this) - mapToGlobal(QPoint(0, 0));
    if (!shift.isNull()) list->move(list->pos() + shift);
  }
};

class TComboPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  void SyncState() override { ShowSelection(); }

protected:
  TComboBox* C() const { return static_cast<TComboBox*>(FControl); }
  QComboBox* W() const { return static_cast<QComboBox*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::FocusOnPress; }
  QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* c = new TQComboBox(parent);
    c->setContextMenuPolicy(Qt::PreventContextMenu);
    c->setInsertPolicy(QComboBox::NoInsert);
    On(c, &QComboBox::activated, [this](int i) {
      TComboBox* cb = C();
      Act([cb, i] { cb->UserSelect(i); });
    });
    return c;
  }
  void SyncAll() override {
    SetStyle();
    ShowItems();
  }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Items: ShowItems(); break;
      case TControlProp::ItemIndex:
      case TControlProp::Caption: ShowSelection(); break;
      case TControlProp::Style:
        SetStyle();
        ShowSelection();
        break;
      default: break;
    }
  }
  void ApplyColor() override {
    TQtPeer::ApplyColor();
    QPalette pal = FWidget->palette();
    pal.setColor(QPalette::Button, ToQColor(FControl->Color()));
    FWidget->setPalette(pal);
  }
  void SetStyle() {
    const bool editable = C()->Style() != csDropDownList;
    if (W()->isEditable() != editable) W()->setEditable(editable);
    if (QLineEdit* le = W()->lineEdit()) {
      le->setFocusPolicy(Qt::NoFocus);
      le->setContextMenuPolicy(Qt::PreventContextMenu);
      le->setDragEnabled(false);
      le->setAcceptDrops(false);
      Watch(le);
    }
    W()->setMaxVisibleItems(std::max(1, C()->DropDownCount()));
  }
  void ShowItems() {
    QSignalBlocker block(W());
    W()->clear();
    for (int i = 0; i < C()->Items().Count(); ++i) W()->addItem(Q(C()->Items()[i]));
    // The list shows every item whole, wider than the box when it must.
    int widest = 0;
    for (int i = 0; i < W()->count(); ++i) widest = std::max(widest, W()->fontMetrics().horizontalAdvance(W()->itemText(i)));
    W()->view()->setMinimumWidth(widest + 24);
    ShowSelection();
  }
  void ShowSelection() {
    QSignalBlocker block(W());
    if (W()->currentIndex() != C()->ItemIndex()) W()->setCurrentIndex(C()->ItemIndex());
    if (QLineEdit* le = W()->lineEdit()) {
      const QString t = Q(C()->Text());
      if (le->text() != t) le->setText(t);
      le->setCursorPosition(static_cast<int>(t.size()));
    }
  }
  bool Filter(QObject* watched, QEvent* event) override {
    QLineEdit* le = W()->lineEdit();
    const bool mine = watched == FWidget || (le && watched == le);
    if (!mine) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (Navigation(k) || k->matches(QKeySequence::Copy)) return false;
        if (ForwardKey(k)) return true;
        return (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0 || k->key() == Qt::Key_Delete;
      }
      case QEvent::InputMethod: {
        const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!commit.isEmpty()) {
          TComboBox* c = C();
          const std::string text = U(commit);
          Act([c, text] { c->UserType(text); });
        }
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        return MouseEvent(watched, static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonDblClick: return le && watched == le;
      default: return false;
    }
  }
};

// ---- buttons --------------------------------------------------------------------------------

class TButtonPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  TButton* B() const { return static_cast<TButton*>(FControl); }
  QPushButton* W() const { return static_cast<QPushButton*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::BySignal; }
  QPalette::ColorRole ColorRole() const override { return QPalette::Button; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    On(b, &QPushButton::clicked, [this] {
      TButton* btn = B();
      Act([btn] { btn->UserClick(); });
    });
    return b;
  }
  void SyncAll() override {
    Sync(TControlProp::Caption);
    Sync(TControlProp::Style);
    Sync(TControlProp::Picture);
  }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption: W()->setText(Q(B()->Caption())); break;
      case TControlProp::Style: W()->setDefault(B()->Default()); break;
      case TControlProp::Picture:
      case TControlProp::Other:
        if (auto* bit = dynamic_cast<TBitBtn*>(B())) {
          QPixmap own = GlyphPixmap(bit->Glyph(), bit->NumGlyphs());
          W()->setIcon(own.isNull() ? GlyphIcon(GlyphOf(bit)) : QIcon(own));
        }
        break;
      default: break;
    }
  }
};

class TSpeedPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  void SyncState() override { W()->setChecked(S()->Down()); }

protected:
  TSpeedButton* S() const { return static_cast<TSpeedButton*>(FControl); }
  QToolButton* W() const { return static_cast<QToolButton*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::BySignal; }
  QPalette::ColorRole ColorRole() const override { return QPalette::Button; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* b = new QToolButton(parent);
    On(b, &QToolButton::clicked, [this] {
      TSpeedButton* s = S();
      Act([s] { s->UserClick(); });
    });
    return b;
  }
  void SyncAll() override { Show(); }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption:
      case TControlProp::Picture:
      case TControlProp::Style:
      case TControlProp::Down:
      case TControlProp::Bounds: Show(); break;
      default: break;
    }
  }
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    Show();
  }
  void Show() {
    TSpeedButton* s = S();
    QPixmap own = GlyphPixmap(s->Glyph(), s->NumGlyphs());
    const int side = std::clamp(std::min(s->Width(), s->Height()) - 6, 8, 32);
    QIcon icon = own.isNull() ? GlyphIcon(GlyphOf(s), side) : QIcon(own);
    W()->setIcon(icon);
    W()->setIconSize(own.isNull() ? QSize(side, side) : own.size());
    W()->setText(Q(s->Caption()));
    if (s->Caption().empty()) W()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else if (icon.isNull()) W()->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (s->Layout() == blGlyphTop || s->Layout() == blGlyphBottom) W()->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    else W()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    W()->setAutoRaise(s->Flat());
    W()->setCheckable(s->GroupIndex() > 0);
    W()->setChecked(s->Down());
  }
};

// ---- check boxes ----------------------------------------------------------------------------

class TCheckPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  void SyncState() override { ShowState(); }

protected:
  TCheckBox* C() const { return static_cast<TCheckBox*>(FControl); }
  QCheckBox* W() const { return static_cast<QCheckBox*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::BySignal; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* b = new TWholeHit<QCheckBox>(parent);
    On(b, &QCheckBox::clicked, [this] {
      TCheckBox* c = C();
      Act([c] { c->UserClick(); });
    });
    return b;
  }
  void SyncAll() override {
    Sync(TControlProp::Caption);
    Sync(TControlProp::Style);
    ShowState();
  }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption: W()->setText(Q(C()->Caption())); break;
      case TControlProp::Checked: ShowState(); break;
      case TControlProp::Style:
        W()->setLayoutDirection(C()->Alignment() == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
        break;
      default: break;
    }
  }
  void ShowState() {
    QSignalBlocker block(W());
    W()->setTristate(C()->AllowGrayed() || C()->State() == cbGrayed);
    W()->setCheckState(C()->State() == cbChecked   ? Qt::Checked
                       : C()->State() == cbGrayed ? Qt::PartiallyChecked
                                                  : Qt::Unchecked);
  }
};

// ---- radio groups ---------------------------------------------------------------------------

class TRadioGroupPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  void SyncState() override { ShowChecks(); }
  // The checked button holds the focus, and the style draws it there.
  QWidget* FocusWidget() const override {
    const int i = G()->ItemIndex();
    if (i >= 0 && i < static_cast<int>(FButtons.size())) return FButtons[i];
    return FButtons.empty() ? FWidget.data() : FButtons[0];
  }

protected:
  TCustomRadioGroup* G() const { return static_cast<TCustomRadioGroup*>(FControl); }
  QGroupBox* W() const { return static_cast<QGroupBox*>(FWidget.data()); }
  TClickMode ClickMode() const override { return TClickMode::OnPress; }
  QWidget* MakeWidget(QWidget* parent) override { return new QGroupBox(parent); }
  void SyncAll() override {
    W()->setTitle(Q(G()->Caption()));
    MakeButtons();
  }
  void Sync(TControlProp p) override {
    switch (p) {
      case TControlProp::Caption: W()->setTitle(Q(G()->Caption())); break;
      case TControlProp::Items: MakeButtons(); break;
      case TControlProp::ItemIndex: ShowChecks(); break;
      case TControlProp::Style:
      case TControlProp::Font: Arrange(); break;
      default: break;
    }
  }
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    Arrange();
  }
  void MakeButtons() {
    for (QRadioButton* b : FButtons) delete b;
    FButtons.clear();
    for (int i = 0; i < G()->Items().Count(); ++i) {
      auto* b = new TWholeHit<QRadioButton>(Q(G()->Items()[i]), W());
      b->setAutoExclusive(false);
      b->setFocusPolicy(Qt::NoFocus);
      On(b, &QRadioButton::clicked, [this, i] {
        TCustomRadioGroup* g = G();
        Act([g, i] { g->UserSelect(i); });
      });
      b->show();
      Watch(b);
      FButtons.push_back(b);
    }
    Arrange();
    ShowChecks();
  }
  // The classic arrangement: columns of equal width, rows sharing the height under the caption.
  void Arrange() {
    const int n = static_cast<int>(FButtons.size());
    if (n == 0) return;
    const int cols = std::max(1, G()->Columns());
    const int perCol = (n + cols - 1) / cols;
    const int fh = QFontMetrics(W()->font()).height();
    const int width = (G()->Width() - 10) / cols;
    const int free = G()->Height() - fh - 5;
    const int height = std::max(1, free / perCol);
    const int top = fh + 1 + (free % perCol) / 2;
    for (int i = 0; i < n; ++i)
      FButtons[i]->setGeometry((i / perCol) * width + 8, (i % perCol) * height + top, std::max(0, width), height);
  }
  void ShowChecks() {
    bool focus = false;
    for (int i = 0; i < static_cast<int>(FButtons.size()); ++i) {
      QSignalBlocker block(FButtons[i]);
      FButtons[i]->setChecked(i == G()->ItemIndex());
      focus = focus || FButtons[i]->hasFocus();
    }
    // The focus goes along with the check.
    if (focus || FWidget->hasFocus()) ApplyFocus();
  }
  bool Filter(QObject* watched, QEvent* event) override {
    const bool button = std::find(FButtons.begin(), FButtons.end(), watched) != FButtons.end();
    if ((watched == FWidget || button) && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      int step = 0;
      if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Left) step = -1;
      if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Right) step = 1;
      if (step) {
        TCustomRadioGroup* g = G();
        const int to = std::clamp(g->ItemIndex() + step, 0, g->Items().Count() - 1);
        Act([g, to] { g->UserSelect(to); });
        return true;
      }
    }
    return TQtPeer::Filter(watched, event);
  }
  std::vector<QRadioButton*> FButtons;
};

// ---- group boxes ----------------------------------------------------------------------------

class TGroupBoxPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  QGroupBox* W() const { return static_cast<QGroupBox*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override { return new QGroupBox(parent); }
  void SyncAll() override { Sync(TControlProp::Caption); }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Caption) W()->setTitle(Q(static_cast<TCustomGroupBox*>(FControl)->Caption()));
  }
};

// ---- panels ---------------------------------------------------------------------------------

// Draws a panel as the classic one: its colour, the outer bevel, the border width, the inner
// bevel, and the caption in the middle.
class TPanelWidget : public QWidget {
public:
  using QWidget::QWidget;
  TBevelCut Outer = bvRaised, Inner = bvNone;
  int BevelWidth = 1, BorderWidth = 0;
  bool Single = false;
  QString Caption;
  TAlignment Align = taCenter;
  QColor Fill;
  bool Filled = true;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect r = rect();
    if (Filled) p.fillRect(r, Fill);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    if (Single) {
      Frame(p, r, dark, light, 1);
      Frame(p, r, QColor(Qt::black), palette().color(QPalette::Midlight), 1);
    }
    auto bevel = [&](TBevelCut cut) {
      if (cut == bvNone) return;
      if (cut == bvSpace) r.adjust(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
      else Frame(p, r, cut == bvRaised ? light : dark, cut == bvRaised ? dark : light, BevelWidth);
    };
    bevel(Outer);
    r.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    bevel(Inner);
    if (!Caption.isEmpty()) {
      p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
      p.drawText(r, HAlign(Align) | Qt::AlignVCenter, Caption);
    }
  }

private:
  // Top-left lines in one colour, bottom-right in the other; the rectangle shrinks inside.
  static void Frame(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    for (int i = 0; i < width && r.width() > 1 && r.height() > 1; ++i) {
      p.setPen(topLeft);
      p.drawLine(r.left(), r.top(), r.right(), r.top());
      p.drawLine(r.left(), r.top(), r.left(), r.bottom());
      p.setPen(bottomRight);
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      p.drawLine(r.right(), r.top(), r.right(), r.bottom());
      r.adjust(1, 1, -1, -1);
    }
  }
};

class TPanelPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  QWidget* Client() const override { return FClient; }

protected:
  TCustomPanel* P() const { return static_cast<TCustomPanel*>(FControl); }
  TPanelWidget* W() const { return static_cast<TPanelWidget*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* w = new TPanelWidget(parent);
    FClient = new QWidget(w);
    FClient->setFocusPolicy(Qt::NoFocus);
    return w;
  }
  void SyncAll() override { Show(); }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Caption || p == TControlProp::Style) Show();
  }
  void ApplyColor() override {
    W()->Filled = FControl->Color() != clNone;
    W()->Fill = ToQColor(FControl->Color());
    FWidget->setAutoFillBackground(false);
    FWidget->update();
  }
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    // Children stand inside the border, in the client area the control reports.
    const TRect c = P()->ClientRect();
    const int inset = P()->BorderStyle() == bsNone ? 0 : 2;
    FClient->setGeometry(inset, inset, c.Width(), c.Height());
  }
  void Show() {
    TCustomPanel* p = P();
    TPanelWidget* w = W();
    w->Outer = p->BevelOuter();
    w->Inner = p->BevelInner();
    w->BevelWidth = p->BevelWidth();
    w->BorderWidth = p->BorderWidth();
    w->Single = p->BorderStyle() != bsNone;
    w->Caption = Q(p->Caption());
    w->Align = p->Alignment();
    ApplyBounds();
    w->update();
  }
  QPointer<QWidget> FClient;
};

// ---- scroll boxes ---------------------------------------------------------------------------

class TScrollBoxPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  QWidget* Client() const override { return FInner; }
  void ChildBoundsChanged() override { UpdateRange(); }

protected:
  TScrollBox* S() const { return static_cast<TScrollBox*>(FControl); }
  QScrollArea* W() const { return static_cast<QScrollArea*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* a = new QScrollArea(parent);
    a->setWidgetResizable(false);
    FInner = new QWidget;
    FInner->setFocusPolicy(Qt::NoFocus);
    a->setWidget(FInner);
    a->viewport()->setFocusPolicy(Qt::NoFocus);
    a->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    a->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    return a;
  }
  void SyncAll() override { Sync(TControlProp::Style); }
  void Sync(TControlProp p) override {
    if (p != TControlProp::Style) return;
    W()->setFrameStyle(S()->BorderStyle() == bsNone ? QFrame::NoFrame : (QFrame::StyledPanel | QFrame::Sunken));
    const Qt::ScrollBarPolicy policy = S()->AutoScroll() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    W()->setHorizontalScrollBarPolicy(policy);
    W()->setVerticalScrollBarPolicy(policy);
    UpdateRange();
  }
  void ApplyColor() override {
    QPalette pal = FInner->palette();
    pal.setColor(QPalette::Window, ToQColor(FControl->Color()));
    FInner->setPalette(pal);
    FInner->setAutoFillBackground(FControl->Color() != clNone);
    W()->viewport()->setPalette(pal);
  }
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    UpdateRange();
  }
  void UpdateRange() {
    if (!FInner) return;
    const TSize range = S()->ScrollRange();
    const TRect client = S()->ClientRect();
    FInner->resize(std::max(range.cx, client.Width()), std::max(range.cy, client.Height()));
  }
  QPointer<QWidget> FInner;
};

// ---- images and bevels ----------------------------------------------------------------------

class TImageWidget : public QWidget {
public:
  using QWidget::QWidget;
  QPixmap Picture;
  bool Stretch = false, Center = false, Proportional = false;

protected:
  void paintEvent(QPaintEvent*) override {
    if (Picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize size = Picture.size();
    if (Stretch) size = rect().size();
    if (Proportional && (Stretch || size.width() > width() || size.height() > height()))
      size = Picture.size().scaled(rect().size(), Qt::KeepAspectRatio);
    QPoint at(0, 0);
    if (Center) at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    p.drawPixmap(QRect(at, size), Picture);
  }
};

class TImagePeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  TImage* I() const { return static_cast<TImage*>(FControl); }
  TImageWidget* W() const { return static_cast<TImageWidget*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override { return new TImageWidget(parent); }
  void ApplyColor() override { FWidget->setAutoFillBackground(false); }
  void SyncAll() override { Show(); }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Picture || p == TControlProp::Style) Show();
  }
  void Show() {
    const TBitmap& b = I()->Picture().Bitmap();
    W()->Picture = I()->Transparent() ? GlyphPixmap(b, 1) : PixmapOf(b);
    W()->Stretch = I()->Stretch();
    W()->Center = I()->Center();
    W()->Proportional = I()->Proportional();
    W()->update();
  }
};

class TBevelWidget : public QWidget {
public:
  using QWidget::QWidget;
  TBevelShape Shape = bsBox;
  TBevelStyle Style = bsLowered;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor one = palette().color(QPalette::Dark), two = palette().color(QPalette::Light);
    if (Style == bsRaised) std::swap(one, two);
    const int r = width() - 1, b = height() - 1;
    auto line = [&](int x1, int y1, int x2, int y2, const QColor& c) {
      p.setPen(c);
      p.drawLine(x1, y1, x2, y2);
    };
    switch (Shape) {
      case bsBox:
        line(0, 0, r, 0, one), line(0, 0, 0, b, one), line(0, b, r, b, two), line(r, 0, r, b, two);
        break;
      case bsFrame:
        p.setPen(one);
        p.drawRect(0, 0, r - 1, b - 1);
        p.setPen(two);
        p.drawRect(1, 1, r - 1, b - 1);
        break;
      case bsTopLine: line(0, 0, r, 0, one), line(0, 1, r, 1, two); break;
      case bsBottomLine: line(0, b - 1, r, b - 1, one), line(0, b, r, b, two); break;
      case bsLeftLine: line(0, 0, 0, b, one), line(1, 0, 1, b, two); break;
      case bsRightLine: line(r - 1, 0, r - 1, b, one), line(r, 0, r, b, two); break;
      case bsSpacer: break;
    }
  }
};

class TBevelPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  QWidget* MakeWidget(QWidget* parent) override {
    auto* w = new TBevelWidget(parent);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
  }
  void ApplyColor() override { FWidget->setAutoFillBackground(false); }
  void SyncAll() override { Sync(TControlProp::Style); }
  void Sync(TControlProp p) override {
    if (p != TControlProp::Style) return;
    auto* w = static_cast<TBevelWidget*>(FWidget.data());
    w->Shape = static_cast<TBevel*>(FControl)->Shape();
    w->Style = static_cast<TBevel*>(FControl)->Style();
    w->update();
  }
};

// ---- month calendars ------------------------------------------------------------------------

class TCalendarPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;
  QWidget* FocusWidget() const override { return FView ? FView.data() : FWidget.data(); }
  void SyncState() override { ShowDate(); }

protected:
  TMonthCalendar* C() const { return static_cast<TMonthCalendar*>(FControl); }
  QCalendarWidget* W() const { return static_cast<QCalendarWidget*>(FWidget.data()); }
  QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* c = new QCalendarWidget(parent);
    c->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
    c->setGridVisible(true);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    for (QWidget* child : c->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    FView = c->findChild<QAbstractItemView*>();
    Watch(FView);
    // The selection follows the arrows; a click or Enter picks the day.
    On(c, &QCalendarWidget::selectionChanged, [this] {
      if (!FApplying) Select(W()->selectedDate(), false);
    });
    On(c, &QCalendarWidget::clicked, [this](QDate d) { Select(d, true); });
    On(c, &QCalendarWidget::activated, [this](QDate d) { Select(d, true); });
    return c;
  }
  void SyncAll() override { ShowDate(); }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Other) ShowDate();
  }
  void Select(QDate d, bool pick) {
    if (!d.isValid()) return;
    TMonthCalendar* cal = C();
    const TDateTime day = EncodeDate(d.year(), d.month(), d.day());
    Act([cal, day, pick] { cal->UserSelectDate(day, pick); });
  }
  void ShowDate() {
    int y = 0, m = 0, d = 0;
    DecodeDate(C()->Date(), y, m, d);
    ++FApplying;
    QSignalBlocker block(W());
    W()->setSelectedDate(QDate(y, m, d));
    --FApplying;
  }
  bool Filter(QObject* watched, QEvent* event) override {
    if ((watched == FView || watched == FWidget) && event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Esc and Tab belong to the form; the rest moves and picks in the calendar.
      if (k->key() == Qt::Key_Escape || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) return ForwardKey(k);
      return false;
    }
    return TQtPeer::Filter(watched, event);
  }
  QPointer<QAbstractItemView> FView;
};

// ---- progress bars --------------------------------------------------------------------------

class TProgressPeer : public TQtPeer {
public:
  using TQtPeer::TQtPeer;

protected:
  TProgressBar* P() const { return static_cast<TProgressBar*>(FControl); }
  QProgressBar* W() const { return static_cast<QProgressBar*>(FWidget.data()); }
  QWidget* MakeWidget(QWidget* parent) override {
    auto* b = new QProgressBar(parent);
    b->setTextVisible(false);
    return b;
  }
  void SyncAll() override {
    Sync(TControlProp::Style);
    Sync(TControlProp::Position);
  }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Position) {
      W()->setRange(P()->Min(), P()->Max());
      W()->setValue(P()->DisplayPosition());
    }
    if (p == TControlProp::Style) W()->setOrientation(P()->Orientation() == pbVertical ? Qt::Vertical : Qt::Horizontal);
  }
};

template <class P>
std::unique_ptr<TQtPeer> Make(TControl* c) {
  return std::make_unique<P>(c);
}

}  // namespace

std::unique_ptr<TQtPeer> NewControlPeer(TControl* c) {
  if (dynamic_cast<TCustomRadioGroup*>(c)) return Make<TRadioGroupPeer>(c);
  if (dynamic_cast<TCustomGroupBox*>(c)) return Make<TGroupBoxPeer>(c);
  if (dynamic_cast<TCustomPanel*>(c)) return Make<TPanelPeer>(c);
  if (dynamic_cast<TScrollBox*>(c)) return Make<TScrollBoxPeer>(c);
  if (dynamic_cast<TCustomEdit*>(c)) return Make<TEditPeer>(c);
  if (dynamic_cast<TComboBox*>(c)) return Make<TComboPeer>(c);
  if (dynamic_cast<TCheckBox*>(c)) return Make<TCheckPeer>(c);
  if (dynamic_cast<TButton*>(c)) return Make<TButtonPeer>(c);
  if (dynamic_cast<TSpeedButton*>(c)) return Make<TSpeedPeer>(c);
  if (dynamic_cast<TLabel*>(c)) return Make<TLabelPeer>(c);
  if (dynamic_cast<TImage*>(c)) return Make<TImagePeer>(c);
  if (dynamic_cast<TBevel*>(c)) return Make<TBevelPeer>(c);
  if (dynamic_cast<TProgressBar*>(c)) return Make<TProgressPeer>(c);
  if (dynamic_cast<TMonthCalendar*>(c)) return Make<TCalendarPeer>(c);
  if (dynamic_cast<TWinControl*>(c)) return Make<TPlainPeer>(c);
  return Make<TGraphicPeer>(c);
}

}  // namespace vqt
