/*
 * Turns the papers or folders on offer into uniform rows, lists them with a search field in a
 * modal dialog and answers the scope of the row tapped. paperScopeRows() and folderScopeRows()
 * make the rows, and pickFrom() opens the dialog around a ScopeListPanel. A tap comes back as an
 * index that closes the route. That index counts the rows as they were given, not as they are
 * filtered, so pickFrom() can look the scope up in its own list.
 */
#include "desktop/pages/ask/scope_pickers.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "models/wire/ask_wire.h"
#include "widgets/text_label.h"

namespace quorvel {

QList<ScopeRow> paperScopeRows(const QList<ScopePaperOption>& papers,
                               const std::optional<AskScope>& current) {
  QList<ScopeRow> rows;
  for (const ScopePaperOption& paper : papers) {
    const ScopePaperOptionWire wire(paper.raw());
    const std::optional<QString> key = wire.citeKey();
    QStringList subtitle;
    if (key) subtitle << *key;
    // With a key "smith" and 12 passages the line reads "smith · 12 passages"; without a key it is
    // "12 passages", and a missing count reads as 0.
    subtitle << QString::number(wire.passages().value_or(0)) + QStringLiteral(" passages");
    ScopeRow row;
    row.icon = scopeGlyphIcon(ScopeGlyph::paper);
    row.title = paper.title();
    row.subtitle = subtitle.join(QStringLiteral(" · "));
    // Title and key are searched as one text, so a query may match either.
    row.searchText = paper.title() + QLatin1Char(' ') + key.value_or(QString());
    // The empty check has to stand before first(), which may not be called on an empty list. A
    // current scope of several files marks the row of its first file.
    row.chosen = current && current->kind() == QStringLiteral("paper") && !current->fileIds().isEmpty() &&
                 current->fileIds().first() == paper.id();
    row.scope = AskScope::paper(paper.id());
    rows << row;
  }
  return rows;
}

QList<ScopeRow> folderScopeRows(const QList<ScopeFolderOption>& folders, const AskScope& current) {
  QList<ScopeRow> rows;
  for (const ScopeFolderOption& folder : folders) {
    const ScopeFolderOptionWire wire(folder.raw());
    ScopeRow row;
    row.icon = scopeGlyphIcon(ScopeGlyph::folder);
    // The path tells folders of the same name apart. No search text is set for a folder, so the
    // filter falls back to this title and the path can be searched too.
    row.title = wire.path().value_or(folder.name());
    row.trailing = QString::number(wire.papers().value_or(0));
    row.chosen = current.kind() == QStringLiteral("folder") && current.folderId() == folder.id();
    row.scope = AskScope::folder(folder.id(), true);
    rows << row;
  }
  return rows;
}

QList<ScopeRow> filterScopeRows(const QList<ScopeRow>& rows, const QString& query) {
  const QString wanted = query.trimmed().toLower();
  if (wanted.isEmpty()) return rows;
  QList<ScopeRow> out;
  for (const ScopeRow& row : rows) {
    if (row.searchText.value_or(row.title).toLower().contains(wanted)) out << row;
  }
  return out;
}

namespace {

class ScopeRowView : public HoverTap {
 public:
  ScopeRowView(ScopeRow row, QWidget* parent) : HoverTap(parent), _row(std::move(row)) {
    setSemanticLabel(_row.title);
    setToolTip(plainToolTip(_row.title));
    setSelected(_row.chosen);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  [[nodiscard]] QSize sizeHint() const override { return {400, _row.subtitle ? 52 : 36}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    // Hovering hides the fill of a chosen row, which can still be told by its check mark.
    if (hovered) {
      paintBox(painter, QRectF(rect()), 8, t.rowHover);
    } else if (_row.chosen) {
      paintBox(painter, QRectF(rect()), 8, t.fill);
    }
    paintIcon(painter, QRectF(11, (height() - 14) / 2.0, 14, 14), _row.icon, 14, t.inkTertiary);
    // The right edge moves inwards past whatever is drawn there, and the title gets the rest. A
    // chosen row 400 wide with no trailing text goes 389, 375 (the check mark), 364, which leaves
    // the title 36 to 364.
    double right = width() - 11;
    if (_row.chosen) {
      right -= 14;
      paintIcon(painter, QRectF(right, (height() - 14) / 2.0, 14, 14), icons::check, 14, t.success);
      right -= 11;
    }
    const QuorvelTextStyle meta = ThreadsType::monoMeta(type());
    if (_row.trailing) {
      const double w = textWidth(*_row.trailing, meta) + 1;
      right -= w;
      paintText(painter, QRectF(right, 0, w, height()), *_row.trailing, meta, {Qt::AlignVCenter, 1, false});
      right -= 11;
    }
    const double left = 11 + 14 + 11;
    const QuorvelTextStyle title = type().sans(13);
    if (_row.subtitle) {
      paintText(painter, QRectF(left, 9, right - left, 18), _row.title, title, {Qt::AlignVCenter, 1, false});
      paintText(painter, QRectF(left, 29, right - left, 15), *_row.subtitle, meta,
                {Qt::AlignVCenter, 1, false});
    } else {
      paintText(painter, QRectF(left, 0, right - left, height()), _row.title, title,
                {Qt::AlignVCenter, 1, false});
    }
  }

 private:
  ScopeRow _row;
};

}  // namespace

ScopeListPanel::ScopeListPanel(QString hint, QList<ScopeRow> rows, std::function<void(int)> choose,
                               QWidget* parent)
    : QWidget(parent), _rows(std::move(rows)), _choose(std::move(choose)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  DTextField::Options options;
  options.hint = hint;
  options.icon = icons::search;
  options.height = 32;
  options.fontSize = 12;
  options.autofocus = true;
  _search = new DTextField(options);
  _search->setObjectName(QStringLiteral("scope-picker-search"));
  _search->setOnChanged([this](const QString& text) { setQuery(text); });
  column->addWidget(_search);
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setFixedHeight(320);
  _list = new QWidget;
  // refresh() casts this layout back to a QVBoxLayout without a check, so its type has to stay the
  // same.
  new QVBoxLayout(_list);
  _list->layout()->setContentsMargins(0, 0, 0, 0);
  _list->layout()->setSpacing(2);
  area->setWidget(_list);
  column->addWidget(area);
  refresh();
}

void ScopeListPanel::setQuery(const QString& query) {
  _query = query;
  refresh();
}

bool ScopeListPanel::showsNothing() const { return _nothing && !_nothing->isHidden(); }

// Rebuilds the list for the current query. The old row views are deleted at once, so pointers
// taken from rowViews() end here, and a row's own tap must not lead to this call.
void ScopeListPanel::refresh() {
  qDeleteAll(_rowViews);
  _rowViews.clear();
  delete _nothing;
  _nothing = nullptr;
  _shown.clear();
  const QString wanted = _query.trimmed().toLower();
  // A deleted widget leaves its layout by itself; the loop below takes out what remains, the
  // stretch of the previous run, which would otherwise pile up.
  auto* rows = static_cast<QVBoxLayout*>(_list->layout());
  while (QLayoutItem* item = rows->takeAt(0)) delete item;
  for (int i = 0; i < _rows.size(); ++i) {
    if (!wanted.isEmpty() && !_rows[i].searchText.value_or(_rows[i].title).toLower().contains(wanted))
      continue;
    // The index among all rows is kept, not the place on screen: if a query leaves just the third
    // row, shown() is [2] and its tap chooses 2.
    _shown << i;
    auto* view = new ScopeRowView(_rows[i], _list);
    view->setOnTap([this, i] {
      if (_choose) _choose(i);
    });
    rows->addWidget(view);
    _rowViews << view;
  }
  if (_shown.isEmpty()) {
    auto* nothing = new TextLabel(QStringLiteral("Nothing matches that."), [](const QuorvelType& type) {
      return type.sans(12, {.colour = type.tokens().inkTertiary});
    });
    nothing->setContentsMargins(10, 10, 10, 10);
    _nothing = nothing;
    rows->addWidget(nothing);
  }
  rows->addStretch(1);
}

namespace {

// The arguments are taken by value because the coroutine is suspended while the dialog is open,
// and references to a caller's temporaries could end before it resumes.
QCoro::Task<std::optional<AskScope>> pickFrom(QWidget* context, QString title, QString hint,
                                              QList<ScopeRow> rows) {
  const QList<ScopeRow> kept = rows;
  DialogBuilder builder = [title, hint, rows](ModalRoute& route) {
    // The panel's callback holds the route by reference, so the panel must not outlive the route
    // it is built for.
    auto* panel = new ScopeListPanel(hint, rows, [&route](int index) { route.closeWith(index); });
    return new DDialog(title, panel, {}, 480, QMargins(24, 24, 24, 24));
  };
  const std::optional<int> chosen = co_await showDDialog<int>(context, std::move(builder));
  // A dismissed dialog gives no index; one outside the list is treated the same way, which keeps
  // the lookup below in range.
  if (!chosen || *chosen < 0 || *chosen >= kept.size()) co_return std::nullopt;
  co_return kept[*chosen].scope;
}

}  // namespace

QCoro::Task<std::optional<AskScope>> pickPaperScope(QWidget* context, QList<ScopePaperOption> papers,
                                                    std::optional<AskScope> current) {
  co_return co_await pickFrom(context, QStringLiteral("Choose a paper"),
                              QStringLiteral("Find a paper by title or key"),
                              paperScopeRows(papers, current));
}

QCoro::Task<std::optional<AskScope>> pickFolderScope(QWidget* context, QList<ScopeFolderOption> folders,
                                                     AskScope current) {
  co_return co_await pickFrom(context, QStringLiteral("Choose a folder"), QStringLiteral("Find a folder"),
                              folderScopeRows(folders, current));
}

}  // namespace quorvel

#include "moc_scope_pickers.cpp"
