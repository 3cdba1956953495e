/*
 * Shows either the passage a chosen citation or row stands for, or the log of what an answer read.
 * refresh() is the way in: it updates the tabs, works out a key for the content and replaces the
 * content widget when that key has changed. build() then chooses the view from the controller's
 * tab, selection and loaded records. Tabs, rows and buttons call the controller, the host or a
 * callback and leave the panel as it is until the next refresh(). The builders use the controller
 * unchecked, relying on refresh() having found it alive.
 */
#include "desktop/pages/ask/source_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_labels.h"
#include "models/wire/ask_wire.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "state/link_target.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A box of the panel: a role's fill, a border role, corner radius 8.
class PanelBox : public KitWidget {
 public:
  // Takes pointers to token members rather than colours, so the box looks its colours up at each
  // paint and follows the theme in force then.
  PanelBox(QColor QuorvelTokens::*fill, QColor QuorvelTokens::*border, QWidget* parent = nullptr)
      : KitWidget(parent), _fill(fill), _border(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel on each side: a box 100 wide runs from 0.5 to 99.5, where a line one
    // pixel thick covers whole pixels.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().*_fill, tokens().*_border);
  }

 private:
  QColor QuorvelTokens::*_fill;
  QColor QuorvelTokens::*_border;
};

TextLabel* panelText(const QString& text, std::function<QuorvelTextStyle(const QuorvelType&)> style,
                     bool wrap = true) {
  auto* label = new TextLabel(text, std::move(style));
  label->setWrap(wrap);
  if (!wrap) label->setMaxLines(1);
  return label;
}

QuorvelTextStyle monoMetaStyle(const QuorvelType& type) { return ThreadsType::monoMeta(type); }

// An entry of a list the panel shows (an also-read passage, a retrieval row):
// a hover target whose look is painted by a function of the row's own.
class SourceRow : public HoverTap {
 public:
  using Painter = std::function<void(QPainter&, const SourceRow&, bool)>;
  // The painter is handed the row itself, so it can read the width, the colours and the type as
  // they are at the time of painting; tokens and type are made public below for that. The row's
  // text is painted, not held in labels, hence the separate semantic label.
  SourceRow(const QString& label, int height, Painter paint, std::function<void()> onTap,
            QWidget* parent = nullptr)
      : HoverTap(parent), _height(height), _paint(std::move(paint)) {
    setSemanticLabel(label);
    setOnTap(std::move(onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
  }
  [[nodiscard]] QSize sizeHint() const override { return {300, _height}; }
  using KitWidget::tokens;
  using KitWidget::type;

 protected:
  void paintContent(QPainter& painter, bool hovered) override { _paint(painter, *this, hovered); }

 private:
  int _height;
  Painter _paint;
};

// Page 7 gives "Open at p. 7" and no page gives "Open the paper". For an abstract on page 1 the
// flag decides: the cited passage says "Open the paper", the read passage "Open at p. 1".
QString openLabel(const AskLocus& locus, bool abstractOpensPaper) {
  if (!locus.page || (abstractOpensPaper && locus.isAbstract)) return QStringLiteral("Open the paper");
  return QStringLiteral("Open at p. ") + QString::number(*locus.page);
}

}  // namespace

// Joins the parts that are known, for example "A, B, C et al. · Venue 2020 · in library · Thesis"
// for four authors; three authors are listed in full. The library part is added in either case, so
// the line is not empty even for a record with nothing else.
QString passageFacts(const CitationDetail& detail) {
  QStringList parts;
  const QList<QString> authors = detail.authors();
  if (!authors.isEmpty()) {
    parts << (authors.size() <= 3
                  ? QStringList(authors).join(QStringLiteral(", "))
                  : QStringList(authors.mid(0, 3)).join(QStringLiteral(", ")) + QStringLiteral(" et al."));
  }
  QStringList venueYear;
  if (const auto venue = detail.venue(); venue && !venue->isEmpty()) venueYear << *venue;
  if (const auto year = detail.year()) venueYear << QString::number(*year);
  if (!venueYear.isEmpty()) parts << venueYear.join(QLatin1Char(' '));
  parts << (detail.inLibrary() ? QStringLiteral("in library") : QStringLiteral("removed from the library"));
  for (const QString& folder : detail.folders()) {
    if (!folder.isEmpty()) parts << folder;
  }
  return parts.join(QStringLiteral(" · "));
}

// One answer that read 12 passages of 4 papers and cited 3 gives "This answer read 12 passages
// across 4 papers and cited 3." With several answers the sentence starts "The last answer" and
// leaves the number of papers out, while "from one paper" is kept in both cases.
QString retrievalHead(const RetrievalLog& log, bool several) {
  const RetrievalLogWire wire(log.raw());
  // A log without a scope gets an empty kind, which matches neither paper nor folder and so takes
  // the general wording.
  const QString kind = wire.scope() ? wire.scope()->kind().value_or(QString()) : QString();
  QString reach;
  if (kind == u"paper") {
    reach = QStringLiteral(" from one paper");
  } else if (!several && log.papersRead() >= 2) {
    reach = QStringLiteral(" across ") + QString::number(log.papersRead()) + QStringLiteral(" papers");
  }
  return (several ? QStringLiteral("The last answer") : QStringLiteral("This answer")) +
         QStringLiteral(" read ") + plural(log.read(), QStringLiteral("passage")) + reach +
         QStringLiteral(" and cited ") + QString::number(log.cited()) + QStringLiteral(".");
}

QString retrievalSub(const RetrievalLog& log) {
  const RetrievalLogWire wire(log.raw());
  const QString mode = wire.mode().value_or(QString());
  const QString kind = wire.scope() ? wire.scope()->kind().value_or(QString()) : QString();
  // Tested before the scope, so a log in this mode gets this line even when it was limited to one
  // paper or folder.
  if (mode == u"opening") return QStringLiteral("NO PASSAGE MATCHED · READ WHERE EACH PAPER STARTS");
  if (kind == u"paper") {
    return QStringLiteral("SCOPED TO ") + wire.paperKey().value_or(QStringLiteral("ONE PAPER")) +
           QStringLiteral(" · ") + QString::number(log.passagesIndexed()) +
           QStringLiteral(" PASSAGES INDEXED");
  }
  if (kind == u"folder") {
    QString label = log.scopeLabel();
    // The 8 and the 17 below are the lengths of the two literals and change with them. "Folder:
    // Methods, with subfolders" becomes "Methods, with subfolders", then "Methods + subfolders",
    // and is shown in capitals.
    if (label.startsWith(QStringLiteral("Folder: "))) label = label.mid(8);
    const qsizetype at = label.indexOf(QStringLiteral(", with subfolders"));
    if (at >= 0) label.replace(at, 17, QStringLiteral(" + subfolders"));
    return QStringLiteral("SCOPED TO FOLDER · ") + label.toUpper();
  }
  // Any mode other than "opening" and "keyword", a missing one included, is described as hybrid.
  return (mode == u"keyword" ? QStringLiteral("KEYWORD SEARCH")
                             : QStringLiteral("HYBRID SEARCH · SEMANTIC + KEYWORD")) +
         QStringLiteral(" · ") +
         plural(log.papersInScope(), QStringLiteral("PAPER"), QStringLiteral("PAPERS")) +
         QStringLiteral(" IN SCOPE");
}

SourcePanel::SourcePanel(AskController& ask, AppHost& host, std::function<void()> onHide,
                         std::function<void()> onNarrow, QWidget* parent)
    : KitWidget(parent), _ask(&ask), _host(host), _onHide(std::move(onHide)), _onNarrow(std::move(onNarrow)) {
  setObjectName(QStringLiteral("source-panel"));
  setFixedWidth(kWidth);
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  auto* hide = new DIconButton(icons::panelLeft, QStringLiteral("Hide the source panel"), [this] {
    if (_onHide) _onHide();
  });
  hide->setButtonSize(28);
  hide->setIconSize(15);
  // The tabs hold a guarded pointer, so choosing one after the controller is gone does nothing.
  const QPointer<AskController> target(_ask);
  // Starts without tabs because the retrieval tab carries a count, which refresh() works out.
  _tabs = new UnderlineTabs<QString>(
      {}, QStringLiteral("cited"),
      [target](const QString& value) {
        if (!target) return;
        if (value == u"retrieval") {
          target->toRetrievalTab();
        } else {
          target->toCitedTab();
        }
      },
      hide);
  _tabs->strip()->setAccessibleName(QStringLiteral("Source views"));
  _column->addWidget(_tabs);
  refresh();
}

void SourcePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

// Questions still without an answer are skipped, so the size counts answers and last() is the
// answer of the last question that has one. Without a controller or a conversation the list is
// empty.
QList<Answer> SourcePanel::answers() const {
  QList<Answer> out;
  if (!_ask || !_ask->state().conversation) return out;
  for (const AskQuestion& q : _ask->state().conversation->questions()) {
    if (q.answer()) out.append(*q.answer());
  }
  return out;
}

namespace {

// Records are shared and never changed: a new one is a new object.
QString identity(const JsonPtr& raw) { return QString::number(quintptr(raw.get()), 16); }

}  // namespace

QString SourcePanel::contentOf(const JsonPtr& raw) const {
  // A record fetched again is a new object that mostly reads as the old one:
  // the panel is keyed by what it reads, worked out once per record.
  if (!raw) return QString();
  // Remembers one record, compared by pointer, so the text is dumped again when another object
  // arrives and not at every refresh. The pair keeps the record itself alive, and so its address
  // can't pass to a new record while it is being compared.
  if (raw != _digested.first) _digested = {raw, QString::fromStdString(raw->dump())};
  return _digested.second;
}

// Says which marker is chosen and where: the conversation, the marker's number and the active
// answer, so marker 2 of another answer is another place. Empty when nothing or a row is selected.
// The parts are joined with the unit separator, a control character, since without one "1" and
// "23" would read the same as "12" and "3".
QString SourcePanel::markerPlace() const {
  const AskState& s = _ask->state();
  if (!s.selection || !std::holds_alternative<MarkerSelection>(*s.selection)) return QString();
  const auto active = _ask->activeAnswer();
  return QStringList{s.conversation ? s.conversation->id() : QString(), QStringLiteral("marker"),
                     QString::number(std::get<MarkerSelection>(*s.selection).marker),
                     active ? active->id() : QString()}
      .join(QChar(0x1f));
}

// The key decides whether refresh() rebuilds. An equal key keeps the widgets on screen, and with
// them the scroll position and any selected text; a different one replaces them.
QString SourcePanel::contentKey() const {
  const AskState& s = _ask->state();
  QStringList parts{s.sourceTab, s.conversation ? s.conversation->id() : QString()};
  if (s.sourceTab == u"retrieval") {
    const auto log = _ask->retrievalLog();
    // The log goes in by object, unlike a marker's passage, which goes in by its text: a log
    // fetched again rebuilds the list even if it reads the same. The number of answers counts
    // because the heading's wording depends on it, and the loading flag because it chooses the
    // message shown without a log.
    parts << QString::number(answers().size()) << QString::number(s.retrievalLoading)
          << (log ? identity(log->raw()) : QString());
  } else {
    if (s.selection) {
      if (const auto* row = std::get_if<RowSelection>(&*s.selection)) {
        parts << QStringLiteral("row") << identity(row->row.raw());
      } else {
        const QString shown = markerPlace();
        parts << shown;
        if (s.citation) {
          parts << contentOf(s.citation->raw());
        } else if (s.citationLoading && _passageFor == shown) {
          // The passage on screen is being fetched again (the answer settled
          // and its first marker is chosen anew): it stays until the reply
          // tells whether anything changed.
          return _contentKey;
        } else {
          parts << QString::number(s.citationLoading);
        }
        return parts.join(QChar(0x1f));
      }
    }
  }
  return parts.join(QChar(0x1f));
}

// Safe to call repeatedly: the tabs and the content are touched when their count, value or key
// differs from the last run.
void SourcePanel::refresh() {
  if (!_ask || _ask->state().disposed) return;
  const AskState& s = _ask->state();
  const auto log = _ask->retrievalLog();
  const QList<Answer> list = answers();
  // Until the log is there, the tab shows the count the last answer carries itself, and 0 when
  // there is no answer.
  const qint64 count = log ? log->read() : (list.isEmpty() ? 0 : list.last().retrievedCount());
  if (count != _tabCount) {
    _tabCount = count;
    _tabs->setTabs({{QStringLiteral("cited"), QStringLiteral("Cited passage")},
                    {QStringLiteral("retrieval"), QStringLiteral("Retrieval"), {}, int(count)}});
  }
  const QString tab = s.sourceTab == u"retrieval" ? QStringLiteral("retrieval") : QStringLiteral("cited");
  if (tab != _tabValue) {
    _tabValue = tab;
    _tabs->setValue(tab);
  }
  const QString key = contentKey();
  // The check for content makes the first call build whatever the key is.
  if (_content && key == _contentKey) return;
  _contentKey = key;
  // Cleared after contentKey(), which reads it, and before build(), which sets it again if a
  // loaded citation is shown.
  _passageFor.clear();
  if (_content) {
    // A tap inside the old content can lead here through the controller, so the widget is deleted
    // later rather than in the middle of its own event. Hiding it first takes it out of the layout
    // at once, so that old and new content don't share the column.
    _content->hide();
    _content->deleteLater();
  }
  _content = build();
  _column->addWidget(_content, 1);
  ++_builds;
}

QWidget* SourcePanel::message(const QString& text) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 20, 20, 20);
  column->addWidget(panelText(text, [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkMeta, .height = 1.6});
  }));
  column->addStretch(1);
  return box;
}

// Chooses the view in order: the retrieval tab, the hint when nothing is selected, a row's
// passage, a loaded citation and last the loading or failure message.
QWidget* SourcePanel::build() {
  const AskState& s = _ask->state();
  if (s.sourceTab == u"retrieval") return retrieval();
  if (!s.selection) {
    return message(QStringLiteral("Click a numbered citation in an answer to see the passage it rests on."));
  }
  if (const auto* row = std::get_if<RowSelection>(&*s.selection)) {
    // A row the active answer cites shows its citation once that is loaded.
    if (!(row->row.cited() && s.citation)) return readPassage(row->row);
  }
  if (s.citation) {
    // Noted so that contentKey() can recognise this marker while its passage is fetched again and
    // keep it on screen instead of the loading message.
    _passageFor = markerPlace();
    return passageDetail(*s.citation);
  }
  return message(s.citationLoading ? QStringLiteral("Loading the passage…")
                                   : QStringLiteral("This passage could not be loaded."));
}

namespace {

// Scrolled by the keyboard too, so it is a Tab stop with the name of what it holds.
QScrollArea* panelScroll(QWidget* body, const QString& name) {
  auto* scroll = new QScrollArea;
  scroll->setAccessibleName(name);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport nor the body fills its background, so the canvas colour painted by the
  // panel shows through.
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  scroll->setWidget(body);
  return scroll;
}

// The locus, the match and the passage's text in a sunken box.
QWidget* passageBox(const AskLocus& locus, const std::optional<double>& score, bool badge,
                    const QString& before, const QString& hit, const QString& after) {
  auto* box = new PanelBox(&QuorvelTokens::fill, &QuorvelTokens::divider);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(panelText(locusLong(locus), monoMetaStyle, false), 1);
  auto* match = panelText(
      QStringLiteral("MATCH ") + formatScore(score),
      [](const QuorvelType& type) { return ThreadsType::monoMeta(type, type.tokens().inkSecondary); }, false);
  if (badge) match->setContentsMargins(6, 1, 6, 1);
  top->addWidget(match);
  column->addLayout(top);
  auto* text = plainLabel();
  text->setWordWrap(true);
  text->setTextFormat(Qt::RichText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QuorvelType type = QuorvelType::of(box);
  // The colours are written into the markup, so it is produced by a function of the tokens; the
  // texts are captured by value because that function may run after this call. They are escaped,
  // so a "<" in a passage is shown as a character, and added after arg() has run, so a "%1" in
  // them is left alone.
  setThemedRichText(text, [before, hit, after](const QuorvelTokens& t) {
    const AskColours colours = AskColours::of(t);
    QString html =
        QStringLiteral("<span style=\"color:%1\">").arg(t.inkSecondary.name()) + before.toHtmlEscaped();
    if (!hit.isEmpty()) {
      // HexArgb keeps the fill's transparency, which the plain name() would drop.
      html += QStringLiteral("<span style=\"color:%1;background:%2;font-weight:500\">")
                  .arg(t.ink.name(), colours.markerFill.name(QColor::HexArgb)) +
              hit.toHtmlEscaped() + QStringLiteral("</span>");
    }
    return html + after.toHtmlEscaped() + QStringLiteral("</span>");
  });
  text->setFont(type.sans(13, {.height = 1.6}).font());
  // The accessible name is the bare passage, without the markup the label holds.
  text->setAccessibleName(before + hit + after);
  column->addWidget(text);
  return box;
}

// Shared by the cited and the read passage. The row is returned unattached so that the caller can
// add to it, as addPassageActions() does with the copy button.
QHBoxLayout* openRow(const QString& open, std::function<void()> onOpen, std::function<void()> onHighlight,
                     bool highlightTip) {
  auto* row = new QHBoxLayout;
  row->setSpacing(9);
  auto* openButton = new DButton(open, std::move(onOpen));
  openButton->setVariant(DButtonVariant::secondary);
  openButton->setIcon(scopeGlyphIcon(ScopeGlyph::library));
  openButton->setHeight(32);
  openButton->setExpand(true);
  auto* highlight = new DButton(QStringLiteral("Highlight it"), std::move(onHighlight));
  highlight->setVariant(DButtonVariant::secondary);
  highlight->setIcon(icons::highlighter);
  highlight->setHeight(32);
  highlight->setExpand(true);
  if (highlightTip) highlight->setTooltip(QStringLiteral("Create a private highlight on this cited passage"));
  row->addWidget(openButton, 1);
  row->addWidget(highlight, 1);
  return row;
}

}  // namespace

QWidget* SourcePanel::passageDetail(const CitationDetail& detail) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(0);
  addPassageHead(*column, detail);
  const CitationDetailWire wire(detail.raw());
  // A record that doesn't say counts as openable, but a paper id is needed as well. addAlsoRead()
  // relies on this when it reads the id without a check.
  const bool openable = wire.openable().value_or(true) && detail.paperId().has_value();
  addPassageActions(*column, detail, openable);
  addAlsoRead(*column, detail, openable);
  if (const auto key = detail.citeKey()) {
    column->addSpacing(17);
    column->addWidget(citeKeyNote(*key));
  }
  column->addStretch(1);
  return panelScroll(body, QStringLiteral("Cited passage"));
}

void SourcePanel::addPassageHead(QVBoxLayout& column, const CitationDetail& detail) {
  auto* markerRow = new QHBoxLayout;
  markerRow->setSpacing(8);
  markerRow->addWidget(new MarkerDot(detail.marker()));
  markerRow->addWidget(panelText(QStringLiteral("Supports this claim"), ThreadsType::micro, false), 1);
  column.addLayout(markerRow);
  column.addSpacing(9);
  column.addWidget(panelText(detail.paperTitle(), [](const QuorvelType& type) {
    return type.sans(14, {.height = 1.45, .weight = 600});
  }));
  column.addSpacing(6);
  column.addWidget(panelText(passageFacts(detail),
                             [](const QuorvelType& type) { return type.mono(11, {.height = 1.6}); }));
  column.addSpacing(17);
  column.addWidget(
      passageBox(detail.locus(), detail.score(), true, detail.before(), detail.hit(), detail.after()));
  column.addSpacing(17);
}

void SourcePanel::addPassageActions(QVBoxLayout& column, const CitationDetail& detail, bool openable) {
  const QPointer<AskController> target(_ask);
  // A paper that can't be opened gets a line of text as high as the buttons, 32, in their place.
  if (!openable) {
    auto* removed = panelText(
        QStringLiteral("Removed from the library"),
        [](const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().inkMeta}); }, false);
    removed->setAlignment(Qt::AlignCenter);
    removed->setFixedHeight(32);
    column.addWidget(removed);
  } else {
    QHBoxLayout* row = openRow(
        openLabel(detail.locus(), true),
        [target] {
          if (target) target->openInReader();
        },
        [target] {
          // Highlighting is a task, which a button's callback can't wait for, so it is started and
          // left to run.
          if (target) startDetached(target->highlightIt());
        },
        true);
    if (const auto key = detail.citeKey()) {
      // The button keeps a plain pointer to the host, so the host has to outlive the panel.
      AppHost* host = &_host;
      const QString citeKey = *key;
      auto* copy = new DIconButton(icons::copy, QStringLiteral("Copy citation key"), [host, citeKey] {
        host->copyText(citeKey);
        host->showMessage(QStringLiteral("Copied ") + citeKey);
      });
      copy->setButtonSize(32);
      copy->setIconSize(14);
      row->addWidget(copy);
    }
    column.addLayout(row);
  }
}

void SourcePanel::addAlsoRead(QVBoxLayout& column, const CitationDetail& detail, bool openable) {
  const QList<AlsoRead> also = detail.also();
  // Returns before the heading is added, so an empty list leaves no heading behind.
  if (also.isEmpty()) return;
  column.addSpacing(17);
  column.addWidget(new MicroRule(QStringLiteral("Also read in this paper")));
  const QString projectId = _ask->projectId();
  const std::optional<qint64> paperId = detail.paperId();
  for (const AlsoRead& entry : also) {
    column.addSpacing(9);
    // Stays empty when the paper can't be opened; the row is then shown without an action.
    std::function<void()> onTap;
    if (openable) {
      AppHost* host = &_host;
      const std::optional<qint64> page = entry.locus().page;
      // Captures copies and the host, not the controller, so the tap works from what was true when
      // the row was built. Without a page the target names just the paper.
      onTap = [host, projectId, paperId, page] {
        host->open(
            PaperTarget{projectId, *paperId, page ? std::optional<int>(int(*page)) : std::nullopt, {}, {}});
      };
    }
    const QString shortLocus = locusShort(entry.locus());
    const QString score = formatScore(entry.score());
    const QString text = entry.text();
    // The height follows from the painting below: the text takes up to two lines from 30 to 66,
    // which fits in 72, while a row without text ends after the locus line at 38. Locus and score
    // are painted into the same rectangle, one at the left and one at the right.
    column.addWidget(new SourceRow(
        shortLocus, text.isEmpty() ? 38 : 72,
        [shortLocus, score, text](QPainter& painter, const SourceRow& row, bool hovered) {
          const QuorvelTokens& t = row.tokens();
          paintBox(painter, QRectF(row.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8,
                   hovered ? t.surface : t.fill, hovered ? t.borderHeavy : t.divider);
          const QuorvelTextStyle meta = ThreadsType::monoMeta(row.type());
          paintText(painter, QRectF(12, 9, row.width() - 24, 18), shortLocus, meta, {Qt::AlignLeft, 1, true});
          paintText(painter, QRectF(12, 9, row.width() - 24, 18), score, meta, {Qt::AlignRight, 1, false});
          if (!text.isEmpty()) {
            paintText(painter, QRectF(12, 30, row.width() - 24, 36), text,
                      row.type().sans(12, {.colour = t.inkSecondary}),
                      {Qt::AlignLeft | Qt::AlignTop, 2, true});
          }
        },
        std::move(onTap)));
  }
}

QWidget* SourcePanel::citeKeyNote(const QString& key) {
  auto* note = new PanelBox(&QuorvelTokens::fill, &QuorvelTokens::divider);
  auto* noteRow = new QVBoxLayout(note);
  noteRow->setContentsMargins(12, 10, 12, 10);
  auto* noteText = plainLabel();
  noteText->setWordWrap(true);
  noteText->setTextFormat(Qt::RichText);
  const QuorvelType type = QuorvelType::of(note);
  noteText->setFont(type.sans(12, {.height = 1.5}).font());
  // The colours and the key are put in by one arg() call with several values, so a "%1" inside a
  // key is not taken for a placeholder. The key is escaped because the label reads rich text.
  setThemedRichText(noteText, [key](const QuorvelTokens& t) {
    return QStringLiteral(
               "<span style=\"color:%1\">Citations resolve to the same BibTeX keys the draft uses, so an "
               "inserted answer needs no re-keying: <span style=\"font-family:'%2';color:%3\">%4</span>."
               "</span>")
        .arg(t.inkSecondary.name(), kMonoFamily, t.ink.name(), key.toHtmlEscaped());
  });
  noteRow->addWidget(noteText);
  return note;
}

QWidget* SourcePanel::readPassage(const RetrievalRow& row) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(0);
  column->addWidget(panelText(QStringLiteral("Read, not cited"), ThreadsType::micro, false));
  column->addSpacing(9);
  column->addWidget(panelText(row.paperTitle(), [](const QuorvelType& type) {
    return type.sans(14, {.height = 1.45, .weight = 600});
  }));
  column->addSpacing(17);
  // The whole text is passed as the part before the hit, with the hit left empty, so nothing in it
  // is marked.
  column->addWidget(passageBox(row.locus(), row.score(), false, row.text(), {}, {}));
  // Without a paper id there is nothing to open or highlight, so the buttons are left out.
  if (row.paperId()) {
    column->addSpacing(17);
    const QPointer<AskController> target(_ask);
    column->addLayout(openRow(
        openLabel(row.locus(), false),
        [target] {
          if (target) target->openInReader();
        },
        [target] {
          if (target) startDetached(target->highlightIt());
        },
        false));
  }
  column->addStretch(1);
  return panelScroll(body, QStringLiteral("Read passage"));
}

QWidget* SourcePanel::retrieval() {
  const AskState& s = _ask->state();
  auto* box = new QWidget;
  auto* outer = new QVBoxLayout(box);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const QList<Answer> list = answers();
  const auto log = _ask->retrievalLog();
  // Tested before the log, so a thread without answers shows the introduction rather than a
  // loading or failure message. The bar for narrowing the scope follows in all three cases.
  if (list.isEmpty()) {
    outer->addWidget(
        message(QStringLiteral("Once a question is answered, every passage it read is listed here.")), 1);
  } else if (!log) {
    outer->addWidget(
        message(s.retrievalLoading ? QStringLiteral("Loading what the answer read…")
                                   : QStringLiteral("What the answer read could not be loaded.")),
        1);
  } else {
    outer->addWidget(retrievalHeadBox(*log, list.size() > 1));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(9);
    for (const RetrievalRow& row : log->rows()) column->addWidget(retrievalRow(row));
    column->addStretch(1);
    outer->addWidget(panelScroll(body, QStringLiteral("Retrieved passages")), 1);
  }
  outer->addWidget(narrowBar());
  return box;
}

QWidget* SourcePanel::retrievalHeadBox(const RetrievalLog& log, bool several) {
  auto* head = new PanelBox(&QuorvelTokens::fill, &QuorvelTokens::fill);
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(20, 12, 20, 12);
  headColumn->setSpacing(5);
  headColumn->addWidget(panelText(retrievalHead(log, several), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.5});
  }));
  headColumn->addWidget(panelText(retrievalSub(log), [](const QuorvelType& type) {
    return ThreadsType::monoMeta(type, std::nullopt, 0.04);
  }));
  return head;
}

QWidget* SourcePanel::retrievalRow(const RetrievalRow& row) {
  const QPointer<AskController> target(_ask);
  const bool cited = row.cited();
  const std::optional<double> score = row.score();
  // Limits the bar, not the number: a score of 1.2 fills the bar completely and is still passed on
  // as 1.2 for the text. A missing score counts as 0 and fills nothing.
  const double fraction = std::clamp(score.value_or(0.0), 0.0, 1.0);
  const QString title = row.paperTitle();
  const QString shortLocus = locusShort(row.locus());
  const QString text = row.text();
  auto* entry = new SourceRow(
      title, text.isEmpty() ? 56 : 92,
      [=](QPainter& painter, const SourceRow& self, bool hovered) {
        const QuorvelTokens& t = self.tokens();
        const AskColours colours = AskColours::of(t);
        const QColor border = hovered ? t.borderHeavy : (cited ? colours.markerBorder : t.divider);
        paintBox(painter, QRectF(self.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, cited ? t.surface : t.fill,
                 border);
        const double w = self.width() - 24;
        const QuorvelTextStyle badgeStyle = self.type().mono(9, {.letterSpacing = 0.06, .weight = 600});
        const QString badge = cited ? QStringLiteral("CITED") : QStringLiteral("READ");
        // The badge is measured first and set against the right edge; the title gets the width
        // left over, less a gap of 8.
        const double badgeWidth = textWidth(badge, badgeStyle) + 12;
        const QRectF badgeRect(12 + w - badgeWidth, 10, badgeWidth, 17);
        paintBox(painter, badgeRect, 8, cited ? colours.markerFill : t.rowHover,
                 cited ? colours.markerBorder : t.divider);
        paintText(painter, badgeRect, badge, badgeStyle.withColour(cited ? colours.markerText : t.inkMeta),
                  {Qt::AlignCenter, 1, false});
        paintText(painter, QRectF(12, 9, w - badgeWidth - 8, 20), title,
                  self.type().sans(13, {.weight = 500}), {Qt::AlignLeft | Qt::AlignVCenter, 1, true});
        const QuorvelTextStyle meta = ThreadsType::monoMeta(self.type());
        const QString scoreText = formatScore(score);
        // Capped at 110, so that a long locus is cut short instead of taking the room of the bar.
        const double locusWidth = std::min(110.0, textWidth(shortLocus, meta));
        const double scoreWidth = textWidth(scoreText, meta);
        paintText(painter, QRectF(12, 32, locusWidth, 16), shortLocus, meta, {Qt::AlignLeft, 1, true});
        paintText(painter, QRectF(12 + w - scoreWidth, 32, scoreWidth, 16), scoreText, meta,
                  {Qt::AlignRight, 1, false});
        // The bar fills the space between locus and score with 8 free on each side. In a row 324
        // wide, w is 300; a locus of 60 and a score of 24 give a bar from 80 to 280, and a score
        // of 0.75 fills 150 of its 200. The lower limit of 0 covers rows too narrow for a bar.
        const QRectF bar(12 + locusWidth + 8, 38, std::max(0.0, w - locusWidth - scoreWidth - 16), 4);
        paintBox(painter, bar, 2, t.divider, Qt::transparent);
        if (fraction > 0) {
          paintBox(painter, QRectF(bar.left(), bar.top(), bar.width() * fraction, 4), 2,
                   cited ? colours.markerText : t.borderHeavy, Qt::transparent);
        }
        if (!text.isEmpty()) {
          paintText(painter, QRectF(12, 52, w, 34), text, self.type().sans(12, {.colour = t.inkSecondary}),
                    {Qt::AlignLeft | Qt::AlignTop, 2, true});
        }
      },
      [target, row] {
        if (target) startDetached(target->selectRow(row));
      });
  entry->setObjectName(QStringLiteral("retrieval-row"));
  return entry;
}

QWidget* SourcePanel::narrowBar() {
  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(20, 10, 20, 10);
  barRow->addWidget(
      panelText(
          QStringLiteral("Too broad?"),
          [](const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().inkSecondary}); },
          false),
      1);
  // Calls the callback given to the constructor; if that is empty, the button does nothing.
  auto* narrow = new DButton(QStringLiteral("Narrow the scope"), [this] {
    if (_onNarrow) _onNarrow();
  });
  narrow->setVariant(DButtonVariant::secondary);
  narrow->setHeight(28);
  barRow->addWidget(narrow);
  return bar;
}

}  // namespace quorvel

#include "moc_source_panel.cpp"
