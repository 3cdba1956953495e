#include "ui/search/search_screen.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/account/app_controllers.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/search/search_controller.h"
#include "state/link_target.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/kit/tones.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct SearchScreenScope {
  mobile::SearchScope route;
  const char* label;
};
// The route's scopes and the controller's match by position.
constexpr std::array<SearchScreenScope, 4> kSearchScreenScopes{{{mobile::SearchScope::all, "All"},
                                                                {mobile::SearchScope::titles, "Titles"},
                                                                {mobile::SearchScope::fullText, "Full text"},
                                                                {mobile::SearchScope::comments, "Comments"}}};

quorvel::SearchScope searchScreenControllerScope(mobile::SearchScope scope) {
  return static_cast<quorvel::SearchScope>(static_cast<int>(scope));
}

TextLabel* searchScreenCaption(const QString& text) {
  auto* label = new TextLabel(text.toUpper(), [](const QuorvelType& t) {
    return t.mono(10,
                  {.colour = t.tokens().inkTertiary, .height = 1.0, .letterSpacing = 0.08, .weight = 600});
  });
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The snippet of a result: the text around the match, the match itself on
// the highlight tone, at most three lines. Drawn from plain text, so nothing
// in a paper or a comment is read as markup.
class SearchScreenSnippet : public KitWidget {
 public:
  explicit SearchScreenSnippet(SearchSnippet snippet) : _snippet(std::move(snippet)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return int(layoutAt(width, nullptr)) + 1; }
  [[nodiscard]] QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  [[nodiscard]] QString text() const { return _snippet.before + _snippet.match + _snippet.after; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    layoutAt(width(), &painter);
  }

 private:
  static constexpr int kLines = 3;

  double layoutAt(int width, QPainter* painter) const {
    const QuorvelTextStyle style = type().sans(14, {.colour = tokens().inkSecondary, .height = 1.5});
    const double lineHeight = style.font().pixelSize() > 0 ? style.font().pixelSize() * 1.5 : 21;
    QString shown = text();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Lays the text out in at most kLines lines; gives where the last line
    // starts when more text follows it.
    const auto place = [&](QTextLayout& layout) -> std::optional<int> {
      layout.setTextOption(option);
      double y = 0;
      int lines = 0;
      std::optional<int> cut;
      layout.beginLayout();
      while (lines < kLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
        ++lines;
        if (lines == kLines && line.textStart() + line.textLength() < shown.size()) cut = line.textStart();
      }
      layout.endLayout();
      return cut;
    };
    QTextLayout first(shown, style.font());
    double height = 0;
    if (const std::optional<int> cut = place(first)) {
      // A passage longer than the card's lines ends in an ellipsis on its
      // last line rather than stopping mid-word at the edge.
      shown =
          shown.left(*cut) + QFontMetricsF(style.font()).elidedText(shown.mid(*cut), Qt::ElideRight, width);
    }
    QTextLayout layout(shown, style.font());
    QList<QTextLayout::FormatRange> formats;
    const int matchStart = int(_snippet.before.size());
    const int matchEnd = std::min(int(shown.size()), matchStart + int(_snippet.match.size()));
    if (matchEnd > matchStart) {
      QTextLayout::FormatRange range;
      range.start = matchStart;
      range.length = matchEnd - matchStart;
      range.format.setBackground(TTones::of(this).highlight);
      range.format.setForeground(tokens().ink);
      formats.append(range);
    }
    layout.setFormats(formats);
    place(layout);
    height = layout.lineCount() * lineHeight;
    if (painter) {
      painter->setPen(style.colour);
      layout.draw(painter, QPointF(0, 0), formats);
    }
    return height;
  }

  SearchSnippet _snippet;
};

}  // namespace

SearchScreen::SearchScreen(MobileServices& services, mobile::SearchRoute route, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _route(route),
      _uiScope(route.scope),
      _controller(services.controllers().search(this)) {
  _controller->setScope(searchScreenControllerScope(route.scope));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(0);

  _fieldRow = new QWidget;
  auto* row = new QHBoxLayout(_fieldRow);
  row->setContentsMargins(16, 4, 8, 10);
  row->setSpacing(4);
  _field = new TTextField(QStringLiteral("Search papers"), {.icon = icons::search,
                                                            .onChanged =
                                                                [this](const QString& text) {
                                                                  _controller->queryChanged(text);
                                                                  refreshClear();
                                                                },
                                                            .height = 44,
                                                            .autocorrect = false});
  row->addWidget(_field, 1);
  MobileNavigator* navigator = &services.navigator();
  auto* cancel = new TButton(QStringLiteral("Cancel"), [navigator] { navigator->pop(); },
                             {.variant = TButtonVariant::ghost, .height = 44, .fontSize = 16, .inset = 8});
  row->addWidget(cancel);
  column->addWidget(_fieldRow);

  QList<QWidget*> chips;
  for (const SearchScreenScope& scope : kSearchScreenScopes) {
    const mobile::SearchScope value = scope.route;
    auto* chip = new TChip(
        QString::fromUtf8(scope.label), value == _uiScope, [this, value] { setScope(value); }, {}, 32);
    _chips.append(chip);
    chips.append(chip);
  }
  auto* strip = new TChipStrip(chips, QMargins(16, 0, 16, 0));
  strip->setFixedHeight(36);
  _chipRow = strip;
  column->addWidget(_chipRow);
  column->addSpacing(10);

  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  enableTouchScrolling(_scroll);
  column->addWidget(_scroll, 1);

  connect(_controller, &ChangeNotifier::changed, this, &SearchScreen::rebuildList);
  rebuildList();
  startDetached(_controller->loadRecents());
}

SearchScreen::~SearchScreen() { _controller->dispose(); }

void SearchScreen::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (!_focused) {
    _focused = true;
    _field->lineEdit()->setFocus();
  }
}

void SearchScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().canvas); }

void SearchScreen::setScope(mobile::SearchScope scope) {
  _uiScope = scope;
  for (qsizetype i = 0; i < _chips.size(); ++i)
    _chips[i]->setChipSelected(kSearchScreenScopes[i].route == scope);
  _controller->setScope(searchScreenControllerScope(scope));
}

void SearchScreen::refreshClear() {
  const bool hasQuery = !_field->text().trimmed().isEmpty();
  if (hasQuery && !_clear) {
    _clear = new TIconButton(icons::x, QStringLiteral("Clear"), [this] { clear(); },
                             {.size = 40, .iconSize = 18, .color = &QuorvelTokens::inkTertiary});
    _clear->setSemanticLabel(QStringLiteral("Clear"));
    auto* row = static_cast<QHBoxLayout*>(_fieldRow->layout());
    row->insertWidget(1, _clear);
  } else if (!hasQuery && _clear) {
    _clear->hide();
    _clear->deleteLater();
    _clear = nullptr;
  }
}

void SearchScreen::clear() {
  _field->setText(QString());
  _controller->clear();
  refreshClear();
}

void SearchScreen::pickRecent(const QString& text) {
  _field->setText(text);
  _field->lineEdit()->setCursorPosition(int(text.size()));
  refreshClear();
  startDetached(_controller->search(text));
}

void SearchScreen::open(const SearchResult& result) {
  startDetached([](QPointer<SearchScreen> self, SearchResult chosen) -> QCoro::Task<> {
    co_await self->_controller->recordOpened();
    // Gone, or left for another tab or page, in the meantime: the tap is
    // over.
    if (!self || !self->isVisible()) co_return;
    MobileNavigator& navigator = self->_services.navigator();
    const bool comment = chosen.kind == SearchResultKind::comment;
    if (navigator.projectId() == chosen.projectId) {
      navigator.push(mobile::PaperRoute{chosen.paperId,
                                        comment ? mobile::PaperTab::comments : mobile::PaperTab::summary,
                                        self->_route.tab, comment ? chosen.annotationId : std::nullopt});
      co_return;
    }
    PaperTarget target;
    target.projectId = chosen.projectId;
    target.paperId = chosen.paperId;
    if (comment) target.anchor = chosen.annotationId;
    self->_services.open(target);
  }(this, result));
}

void SearchScreen::rebuildList() {
  _items.clear();
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 0, 16, 20);
  column->setSpacing(0);
  const SearchController& search = *_controller;
  if (!search.hasQuery() && _field->text().trimmed().isEmpty()) {
    const QStringList recents = search.recents();
    if (!recents.isEmpty()) {
      column->addWidget(searchScreenCaption(QStringLiteral("Recent")));
      column->addSpacing(8);
      QList<QWidget*> rows;
      for (const QString& recent : recents) {
        const QString text = recent;
        auto* row = new TListRow(text, [this, text] { pickRecent(text); },
                                 {.icon = icons::clock,
                                  .trailing = new TIconTile(icons::arrowUpRight, 20),
                                  .minHeight = 52,
                                  .maxLines = 1});
        rows.append(row);
        _items.append(row);
      }
      column->addWidget(new TGroup(rows));
      column->addSpacing(16);
    }
    auto* note = new TextLabel(
        QStringLiteral("Searches every project you belong to, inside the PDFs too. Projects "
                       "kept offline stay searchable without a connection."),
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary, .height = 1.5}); });
    note->setWrap(true);
    column->addWidget(note);
  } else if (search.searching() && search.results().isEmpty()) {
    column->addSpacing(40);
    column->addWidget(new DSpinner(22, 2), 0, Qt::AlignHCenter);
    column->addSpacing(40);
  } else if (search.noResults()) {
    column->addWidget(searchScreenCaption(search.resultLine()));
    column->addSpacing(40);
    auto* none =
        new TextLabel(QStringLiteral("Nothing matches “") + search.query() + QStringLiteral("”."),
                      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary}); });
    none->setWrap(true);
    none->setAlignment(Qt::AlignHCenter);
    column->addWidget(none);
  } else {
    column->addWidget(searchScreenCaption(search.resultLine()));
    column->addSpacing(8);
    bool first = true;
    for (const SearchResult& result : search.results()) {
      if (!first) column->addSpacing(8);
      first = false;
      auto* body = new QWidget;
      body->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* inner = new QVBoxLayout(body);
      inner->setContentsMargins(14, 14, 14, 14);
      inner->setSpacing(6);
      auto* label = new TextLabel(result.label, [](const QuorvelType& t) {
        return t.mono(
            10, {.colour = t.tokens().inkTertiary, .height = 1.3, .letterSpacing = 0.06, .weight = 600});
      });
      label->setMaxLines(1);
      inner->addWidget(label);
      auto* title = new TextLabel(
          result.title, [](const QuorvelType& t) { return t.sans(15, {.height = 1.35, .weight = 500}); });
      title->setMaxLines(2);
      inner->addWidget(title);
      inner->addWidget(new SearchScreenSnippet(result.snippet));
      const SearchResult chosen = result;
      auto* card = new TPressable(body, [this, chosen] { open(chosen); });
      card->setMinimumBox({TPressable::kFullWidth, 0});
      card->setLook(
          {&QuorvelTokens::surface, &QuorvelTokens::fill, Radii::all(12), &QuorvelTokens::border, {}});
      card->setSemanticLabel(result.title);
      column->addWidget(card);
      _items.append(card);
    }
  }
  column->addStretch(1);
  _scroll->setWidget(page);
}

QStringList SearchScreen::shownTexts() const {
  QStringList texts;
  if (!_scroll->widget()) return texts;
  for (const TextLabel* label : _scroll->widget()->findChildren<TextLabel*>()) texts << label->text();
  return texts;
}

}  // namespace quorvel

#include "moc_search_screen.cpp"
