// The data grid: a table view over a model that holds only the rows on screen, read through
// the grid control, with a scroll bar of our own over all the records.
#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <vector>

#include "components/VardelDBgrid.h"
#include "qt/QtPeer.h"
#include "vcl/Forms.h"

namespace vqt {

namespace {

// Row r of the model is record TopRow + r; the columns are the grid's visible ones.
class TGridModel : public QAbstractTableModel {
public:
  explicit TGridModel(QObject* parent) : QAbstractTableModel(parent) {}
  TVardelDBgrid* Grid = nullptr;  // null once the peer is gone
  std::vector<int> Cols;
  int Top = 0;
  int Rows = 0;
  // Answers whether the cell took the text.
  std::function<bool(int recNo, int col, const std::string& text)> OnEdit;

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(Cols.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!Grid || !index.isValid() || index.row() >= Rows || index.column() >= static_cast<int>(Cols.size())) return {};
    const int recNo = Top + index.row();
    const int col = Cols[index.column()];
    // Texts of rows that are no longer shown, or of a column just dropped, raise: nothing shows.
    try {
      switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return Q(Grid->CellText(recNo, col));
        case Qt::BackgroundRole: return QBrush(ToQColor(Grid->CellColor(recNo, col)));
        case Qt::ForegroundRole:
          if (recNo == Grid->Row() && Grid->DefaultDrawing()) return QBrush(ToQColor(clHighlightText));
          return QBrush(ToQColor(Grid->Font().Color()));
        case Qt::TextAlignmentRole: {
          const TAlignment a = Grid->Columns()[col].Alignment();
          const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
          return QVariant::fromValue(h | Qt::AlignVCenter);
        }
        default: return {};
      }
    } catch (...) {
      return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (!Grid || role != Qt::DisplayRole) return {};
    try {
      if (o == Qt::Horizontal) {
        if (section >= static_cast<int>(Cols.size())) return {};
        return Q(Grid->Columns()[Cols[section]].Title());
      }
      if (Top + section != Grid->Row()) return QString();
      TDataSet* ds = Grid->DataSet();
      const TDataSetState st = ds ? ds->State() : TDataSetState::dsInactive;
      // The indicator of the current row: browsing, editing, inserting.
      return st == TDataSetState::dsInsert ? QStringLiteral("*")
             : st == TDataSetState::dsEdit ? QStringLiteral("I")
                                           : QString(QChar(0x25B6));
    } catch (...) {
      return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!Grid || !index.isValid() || index.column() >= static_cast<int>(Cols.size())) return f;
    try {
      const TColumn& c = Grid->Columns()[Cols[index.column()]];
      TField* field = c.Field();
      if ((Grid->Options() & dgEditing) && !Grid->ReadOnly() && !c.ReadOnly() && field &&
          field->FieldKind() == TFieldKind::fkData && !field->ReadOnly())
        f |= Qt::ItemIsEditable;
    } catch (...) {
    }
    return f;
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::EditRole || !Grid || !OnEdit || index.column() >= static_cast<int>(Cols.size())) return false;
    return OnEdit(Top + index.row(), Cols[index.column()], U(value.toString()));
  }

  // Takes the grid's rows and columns as they are now.
  void Refresh() {
    if (!Grid) return;
    std::vector<int> cols;
    for (int i = 0; i < Grid->Columns().Count(); ++i)
      if (Grid->Columns()[i].Visible()) cols.push_back(i);
    const int top = Grid->TopRow();
    const int rows = Grid->RowsShown();
    if (cols != Cols || rows != Rows) {
      beginResetModel();
      Cols = std::move(cols);
      Top = top;
      Rows = rows;
      endResetModel();
      return;
    }
    Top = top;
    if (Rows > 0 && !Cols.empty()) emit dataChanged(index(0, 0), index(Rows - 1, static_cast<int>(Cols.size()) - 1));
    if (!Cols.empty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(Cols.size()) - 1);
    if (Rows > 0) emit headerDataChanged(Qt::Vertical, 0, Rows - 1);
  }
};

class TGridPeer : public TQtPeer {
public:
  explicit TGridPeer(TVardelDBgrid* g) : TQtPeer(g) {}
  ~TGridPeer() override {
    if (FModel) FModel->Grid = nullptr;
  }
  QWidget* FocusWidget() const override { return FView; }
  void SyncState() override { Schedule(); }

protected:
  TVardelDBgrid* G() const { return static_cast<TVardelDBgrid*>(FControl); }
  QPalette::ColorRole ColorRole() const override { return QPalette::Base; }

  QWidget* MakeWidget(QWidget* parent) override {
    auto* w = new QWidget(parent);
    FView = new QTableView(w);
    FBar = new QScrollBar(Qt::Vertical, w);
    FModel = new TGridModel(FView);
    FModel->Grid = G();
    FModel->OnEdit = [this](int recNo, int col, const std::string& text) {
      TVardelDBgrid* g = G();
      // The editor is still closing: the rows are shown again afterwards.
      ++FInView;
      bool written = false;
      if (!Act([g, recNo, col, &text, &written] { written = g->UserEditCell(recNo, col, text); })) return false;
      --FInView;
      // A text the field refused is not lost: the cell opens again with it.
      if (!written && CellOpen(recNo, col)) {
        FRefused = true;
        const QString typed = Q(text);
        Later([this, recNo, col, typed] {
          if (G()->Row() == recNo) OpenEditor(recNo - FModel->Top, col, typed, true);
        });
      }
      return written;
    };
    FView->setModel(FModel);
    // The grid opens its editor itself (typed keys, F2, double click); Qt opens none.
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setFocusPolicy(Qt::NoFocus);
    FView->viewport()->setFocusPolicy(Qt::NoFocus);
    FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows on screen are the model's: the view itself never scrolls them under the header.
    FView->setAutoScroll(false);
    FView->setSelectionMode(QAbstractItemView::NoSelection);
    FView->setWordWrap(false);
    FView->setContextMenuPolicy(Qt::PreventContextMenu);
    FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FView->verticalHeader()->setMinimumSectionSize(1);
    FView->horizontalHeader()->setMinimumSectionSize(1);
    FView->horizontalHeader()->setHighlightSections(false);
    FView->horizontalHeader()->setSectionsClickable(false);
    FView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FView->horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
    FBar->setFocusPolicy(Qt::NoFocus);
    Watch(FView);
    Watch(FView->viewport());
    // A closed editor gives the keyboard back to the grid: a second Esc reaches the record.
    On(FView->itemDelegate(), &QAbstractItemDelegate::closeEditor, [this] {
      if (auto* g = G(); g->Focused() && FView) FView->setFocus(Qt::OtherFocusReason);
    });

    On(FView.data(), &QAbstractItemView::pressed, [this](const QModelIndex& i) {
      TVardelDBgrid* g = G();
      const int recNo = FModel->Top + i.row();
      ++FInView;
      Act([g, recNo] { g->UserSelectRow(recNo); });
      --FInView;
    });
    On(FBar.data(), &QScrollBar::valueChanged, [this](int v) {
      if (FApplying) return;
      TVardelDBgrid* g = G();
      Application->Dispatch([g, v] { g->SetTopRow(v); });
    });
    On(FView->horizontalHeader(), &QHeaderView::sectionResized, [this](int section, int, int size) {
      if (FApplying || section >= static_cast<int>(FModel->Cols.size())) return;
      TVardelDBgrid* g = G();
      const int col = FModel->Cols[section];
      Application->Dispatch([g, col, size] { g->Columns()[col].SetWidth(size); });
    });
    return w;
  }

  void SyncAll() override { Refresh(); }
  void Sync(TControlProp p) override {
    if (p == TControlProp::Paint || p == TControlProp::Font) {
      // Inside the view's own handlers the model is not reset under its feet.
      if (FInView) Schedule();
      else Refresh();
    }
  }
  void ApplyBounds() override {
    TQtPeer::ApplyBounds();
    Layout();
    Refresh();
  }
  void ApplyFont() override {
    TQtPeer::ApplyFont();
    if (FView) FView->setFont(FWidget->font());
  }
  void ApplyColor() override {
    TQtPeer::ApplyColor();
    if (!FView) return;
    QPalette pal = FView->palette();
    pal.setColor(QPalette::Base, ToQColor(FControl->Color()));
    FView->setPalette(pal);
  }

  void Layout() {
    const int bar = FBar->sizeHint().width();
    const QSize s = FWidget->size();
    FView->setGeometry(0, 0, std::max(0, s.width() - bar), s.height());
    FBar->setGeometry(std::max(0, s.width() - bar), 0, bar, s.height());
  }

  void Schedule() {
    if (FPending) return;
    FPending = true;
    Later([this] {
      FPending = false;
      Refresh();
    });
  }

  // Shows the grid as the control has it now: rows, titles, widths, the current row and the
  // scroll position.
  void Refresh() {
    if (!FModel || !FView) return;
    TVardelDBgrid* g = G();
    ++FApplying;
    const TDBGridOptions o = g->Options();
    FView->horizontalHeader()->setVisible(o & dgTitles);
    FView->horizontalHeader()->setFixedHeight(g->DefaultRowHeight());
    FView->verticalHeader()->setVisible(o & dgIndicator);
    FView->verticalHeader()->setFixedWidth(12);
    FView->verticalHeader()->setDefaultSectionSize(g->DefaultRowHeight());
    FView->setShowGrid(o & (dgColLines | dgRowLines));
    FView->horizontalHeader()->setSectionResizeMode((o & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    FModel->Refresh();
    for (int i = 0; i < static_cast<int>(FModel->Cols.size()); ++i) {
      try {
        FView->setColumnWidth(i, g->Columns()[FModel->Cols[i]].Width());
      } catch (...) {
      }
    }
    const int count = g->DataSet() && g->DataSet()->Active() ? g->DataSet()->RecordCount() : 0;
    const int visible = std::max(1, g->VisibleRowCount());
    FBar->setRange(count > 0 ? 1 : 0, std::max(count > 0 ? 1 : 0, count - visible + 1));
    FBar->setPageStep(visible);
    FBar->setValue(g->TopRow());
    FBar->setEnabled(count > visible);
    const int row = g->Row() - FModel->Top;
    if (row >= 0 && row < FModel->Rows) {
      const int col = FView->currentIndex().isValid() ? std::min(FView->currentIndex().column(), FModel->columnCount({}) - 1) : 0;
      if (FView->currentIndex().row() != row || !FView->currentIndex().isValid())
        FView->setCurrentIndex(FModel->index(row, std::max(0, col)));
    }
    FView->verticalScrollBar()->setValue(0);
    FView->viewport()->update();
    --FApplying;
  }

  bool Editing() const { return FView && FView->indexWidget(FView->currentIndex()) != nullptr; }

  // Whether the cell of record recNo and model column col takes typing now.
  bool CellOpen(int recNo, int col) const {
    if (!FModel || recNo < FModel->Top || recNo >= FModel->Top + FModel->Rows) return false;
    for (int i = 0; i < static_cast<int>(FModel->Cols.size()); ++i)
      if (FModel->Cols[i] == col) return FModel->flags(FModel->index(recNo - FModel->Top, i)) & Qt::ItemIsEditable;
    return false;
  }

  // Opens the cell's editor: with the given text replacing the value (a typed key), or in
  // place keeping it; the caret at the end.
  void OpenEditor(int row, int col, const QString& text, bool replace) {
    int column = -1;
    for (int i = 0; i < static_cast<int>(FModel->Cols.size()); ++i)
      if (FModel->Cols[i] == col) column = i;
    if (column < 0 || row < 0 || row >= FModel->Rows) return;
    const QModelIndex cell = FModel->index(row, column);
    if (!(FModel->flags(cell) & Qt::ItemIsEditable)) return;
    FView->setCurrentIndex(cell);
    FView->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(FView->indexWidget(cell));
    if (!editor) return;
    FView->verticalScrollBar()->setValue(0);
    if (replace) editor->setText(text);
    editor->deselect();
    editor->end(false);
  }

  // Writes the open editor's text into its cell and closes it; false when the cell refused it.
  bool CommitEditor() {
    QWidget* editor = FView->indexWidget(FView->currentIndex());
    if (!editor) return true;
    FRefused = false;
    QAbstractItemDelegate* d = FView->itemDelegate();
    emit d->commitData(editor);
    emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !FRefused;
  }

  // The cell of the current record in the view's current column, as a grid column.
  int CurrentColumn() const {
    const QModelIndex i = FView->currentIndex();
    if (!i.isValid() || i.column() >= static_cast<int>(FModel->Cols.size())) return -1;
    return FModel->Cols[i.column()];
  }

  // Keys that move the current record move the dataset; a typed key starts the cell's editor
  // with it, F2 edits the cell in place; Tab, Enter and Esc go to the control.
  bool Key(QKeyEvent* k) {
    TVardelDBgrid* g = G();
    // The editor's Enter and Esc end the cell edit; the grid does not see them again.
    if (Editing()) {
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) return true;
      if (k->key() != Qt::Key_Up && k->key() != Qt::Key_Down && k->key() != Qt::Key_PageUp && k->key() != Qt::Key_PageDown)
        return false;
      // Leaving the row writes the cell first; a refused text keeps the row.
      if (!CommitEditor()) return true;
    }
    const int count = g->DataSet() && g->DataSet()->Active() ? g->DataSet()->RecordCount() : 0;
    const int row = g->Row();
    const int page = std::max(1, g->VisibleRowCount());
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    int to = 0;
    switch (k->key()) {
      case Qt::Key_Up: to = row - 1; break;
      case Qt::Key_Down: to = row + 1; break;
      case Qt::Key_PageUp: to = row - page; break;
      case Qt::Key_PageDown: to = row + page; break;
      case Qt::Key_Home:
        if (!ctrl) return false;
        to = 1;
        break;
      case Qt::Key_End:
        if (!ctrl) return false;
        to = count;
        break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape: return ForwardKey(k);
      case Qt::Key_Left:
      case Qt::Key_Right: return false;
      case Qt::Key_F2:
        if (CurrentColumn() >= 0) OpenEditor(row - FModel->Top, CurrentColumn(), QString(), false);
        return true;
      default: {
        const std::u32string typed = TypedKeys(k);
        if (typed.empty()) return false;
        if (CurrentColumn() >= 0 && CellOpen(row, CurrentColumn()))
          OpenEditor(row - FModel->Top, CurrentColumn(), typed[0] == 8 ? QString() : QString::fromStdU32String(typed), true);
        return true;
      }
    }
    if (count == 0) return true;
    to = std::clamp(to, 1, count);
    if (to != row) Act([g, to] { g->UserSelectRow(to); });
    return true;
  }

  bool Filter(QObject* watched, QEvent* event) override {
    if (watched == FView && event->type() == QEvent::KeyPress) return Key(static_cast<QKeyEvent*>(event));
    if (watched == FView->viewport() && event->type() == QEvent::Wheel) {
      const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
      if (steps != 0) {
        TVardelDBgrid* g = G();
        Application->Dispatch([g, steps] { g->SetTopRow(g->TopRow() - steps * 3); });
      }
      return true;
    }
    if (watched == FView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
      // The double click is the grid's own: the first click already picked the row.
      const auto* m = static_cast<QMouseEvent*>(event);
      const QModelIndex i = FView->indexAt(m->position().toPoint());
      if (m->button() == Qt::LeftButton && i.isValid()) {
        TVardelDBgrid* g = G();
        const int recNo = FModel->Top + i.row();
        const int col = i.column() < static_cast<int>(FModel->Cols.size()) ? FModel->Cols[i.column()] : -1;
        if (!Act([g, recNo] { g->UserDblClickRow(recNo); })) return true;
        // Unless the double click took the grid away, the cell is edited in place.
        if (g->Visible() && g->Focused() && g->Row() == recNo && col >= 0) OpenEditor(recNo - FModel->Top, col, QString(), false);
      }
      return true;
    }
    if (watched == FView->viewport() && event->type() == QEvent::MouseButtonPress) {
      // A press below the rows only takes the focus and clicks.
      const auto* m = static_cast<QMouseEvent*>(event);
      if (!FView->indexAt(m->position().toPoint()).isValid()) {
        TVardelDBgrid* g = G();
        Act([g] { g->UserClick(); });
        return true;
      }
      return false;
    }
    if (watched == FWidget && event->type() == QEvent::Resize) Layout();
    if (watched == FWidget) return TQtPeer::Filter(watched, event);
    return false;
  }

  QPointer<QTableView> FView;
  QPointer<QScrollBar> FBar;
  QPointer<TGridModel> FModel;
  int FInView = 0;
  bool FPending = false;
  bool FRefused = false;  // the last cell edit was refused
};

}  // namespace

std::unique_ptr<TQtPeer> NewGridPeer(TVardelDBgrid* g) { return std::make_unique<TGridPeer>(g); }

}  // namespace vqt
