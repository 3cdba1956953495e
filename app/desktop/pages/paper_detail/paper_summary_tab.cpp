/*
 * Builds the summary tab of a paper and keeps it in step with the controllers it watches. A
 * watched change, a language choice or a compare toggle leads to rebuild(), which replaces the
 * whole content with widgets made from the current state. rebuild() settles on one of four forms,
 * named in _form: spinner, none, compare or summary. The last two go through body(), which stacks
 * the sections, the linked notes and a footer whose buttons start detached translations or run
 * callbacks from _in. What must outlast a rebuild, such as _chosen, _compare and _wasProcessing,
 * is therefore kept in the tab and not in its widgets.
 */
#include "desktop/pages/paper_detail/paper_summary_tab.h"

#include <QBoxLayout>
#include <QPainter>

#include <algorithm>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_figures_action.h"
#include "desktop/pages/paper_detail/paper_flow_row.h"
#include "desktop/pages/paper_detail/paper_summary_body.h"
#include "desktop/pages/paper_detail/paper_summary_text.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_regeneration.h"
#include "features/paper/paper_text_format.h"
#include "features/paper/summary_presets.h"
#include "models/paper_record.h"
#include "models/wire/paper_detail_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The strings are taken by value because the coroutine may resume after the caller's variables are
// gone; its frame then owns them. The controller is held only as a pointer and has to stay alive
// until the translation ends.
QCoro::Task<> translateWithoutAnswer(PaperDetailController* controller, QString code, QString name) {
  // The controller reports a failure itself.
  co_await controller->translations().translateSummary(std::move(code), std::move(name));
}

// The muted line of the footer's texts.
QuorvelTextStyle mutedFooterStyle(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.4});
}

// The footer's buttons share one size.
void footerButton(DButton* button, Icon icon) {
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(30);
  button->setFontSize(13);
  button->setIcon(icon);
}

// The reported results as a wrapping row of value cards.
QWidget* resultCards(const QList<ReportedResultWire>& results) {
  // Made without a parent; section() takes it over. A result without a value shows a dash, and one
  // without a label passes an empty string, which the card measures as no height.
  auto* cards = new PaperFlowRow(9, 9, false);
  cards->setObjectName(QStringLiteral("summary-results"));
  for (const auto& r : results)
    cards->add(new SummaryResultCard(r.value().value_or(QStringLiteral("—")), r.label().value_or(QString())));
  return cards;
}

// The model's strengths and weaknesses under the line that says whose reading it is.
QWidget* critique(const QList<QString>& strengths, const QList<QString>& weaknesses) {
  // Both cards are built even if one list is empty, and that card then says that none were named.
  // The caller leaves out the whole block when both lists are empty.
  auto* critique = new QWidget;
  auto* cc = new QVBoxLayout(critique);
  cc->setContentsMargins(0, 0, 0, 0);
  cc->setSpacing(0);
  cc->addWidget(new TextLabel(
      QStringLiteral(
          "The model’s own reading of the paper, not the authors’ claims. Check it against the paper."),
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkMeta, .height = 1.5}); },
      critique));
  cc->addSpacing(10);
  // The colour is given as a token member, not as a QColor, so the card looks it up when it
  // paints. The named icon is used if the code point yields none.
  auto* good = new SummaryCritiqueCard(QStringLiteral("Strengths"),
                                       iconForCodePoint(0xE226).value_or(icons::circleCheck),
                                       &QuorvelTokens::success, strengths, critique);
  good->setObjectName(QStringLiteral("summary-strengths"));
  cc->addWidget(good);
  cc->addSpacing(13);
  auto* bad = new SummaryCritiqueCard(QStringLiteral("Weaknesses"),
                                      iconForCodePoint(0xE077).value_or(icons::circleAlert),
                                      &QuorvelTokens::danger, weaknesses, critique);
  bad->setObjectName(QStringLiteral("summary-weaknesses"));
  cc->addWidget(bad);
  return critique;
}

// The summary's footer: a wrapping line of texts and actions, with the
// language control at its right from 560 wide and under it below that.
class SummaryFooter : public QWidget {
 public:
  static constexpr int kBeside = 560;

  explicit SummaryFooter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("summary-footer"));
    // The starting direction is what beside() reports before the first resize, so a footer that
    // opens narrow is switched by its first resizeEvent.
    _outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _outer->setContentsMargins(0, 0, 0, 0);
    _outer->setSpacing(13);
    _line = new PaperFlowRow(13, 6, false, this);
    _outer->addWidget(_line, 1);
    _control = new QWidget(this);
    _controlRow = new QHBoxLayout(_control);
    _controlRow->setContentsMargins(0, 0, 0, 0);
    _controlRow->setSpacing(6);
    _outer->addWidget(_control, 0, Qt::AlignTop);
  }
  [[nodiscard]] PaperFlowRow* line() const { return _line; }
  [[nodiscard]] QHBoxLayout* control() const { return _controlRow; }
  // The layout's direction is the only record of the current form, so there is no separate flag
  // that could drift from it.
  [[nodiscard]] bool beside() const { return _outer->direction() == QBoxLayout::LeftToRight; }

 protected:
  // Changes the layout only when the width crosses the limit: 559 puts the control underneath, 560
  // puts it beside. Further resizing on the same side leaves the layout as it is and does not
  // invalidate it again.
  void resizeEvent(QResizeEvent* event) override {
    const bool wide = width() >= kBeside;
    if (wide != beside()) {
      _outer->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
      _outer->setSpacing(wide ? 13 : 8);
      // Beside the line the control keeps to the top, level with the first row of texts;
      // underneath it keeps to the left instead of stretching.
      _outer->setAlignment(_control, wide ? Qt::AlignTop : Qt::AlignLeft);
    }
    QWidget::resizeEvent(event);
  }

 private:
  QBoxLayout* _outer = nullptr;
  PaperFlowRow* _line = nullptr;
  QWidget* _control = nullptr;
  QHBoxLayout* _controlRow = nullptr;
};

}  // namespace

namespace {

// At this width or more the compared summaries stand side by side; below it they are stacked. Both
// rebuild() and resizeEvent() test against it and must agree.
constexpr int kSideBySide = 880;
// The widest a line of reading text may grow, shared by the paragraphs and the list items.
constexpr int kMeasure = 640;
constexpr int kFiguresMaxWidth = 600;
const QString kOlder = QStringLiteral("Not in this summary, which was written before this section existed.");

// Puts a heading over any content and takes ownership of that content, which is why the builders
// around it can pass a null parent. The gap is the space between the heading and the content.
QWidget* section(const QString& title, QWidget* content, int gap, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* heading = new TextLabel(title, microLabel, box);
  heading->setAccessibleRole(QAccessible::Heading);
  column->addWidget(heading);
  column->addSpacing(gap);
  content->setParent(box);
  column->addWidget(content);
  return box;
}

// Without mutedInk no colour is passed and readingFont picks its own. The size and the flag are
// captured by value because the label keeps the style function and may call it after this returns.
TextLabel* reading(const QString& text, double size, QWidget* parent, bool mutedInk = false) {
  auto* label = new TextLabel(
      text,
      [size, mutedInk](const QuorvelType& t) {
        return t.readingFont(size, 1.55, mutedInk ? std::optional<QColor>(t.tokens().inkMeta) : std::nullopt);
      },
      parent);
  label->setMaximumWidth(kMeasure);
  return label;
}

// The icon is used only for lists that are not numbered, so numbered callers pass an empty one.
// Numbers start at 1.
QWidget* items(const QList<QString>& list, bool numbered, Icon icon, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(13);
  for (int i = 0; i < list.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(13);
    auto* marker = numbered ? new SummaryListMarker(i + 1, box) : new SummaryListMarker(icon, box);
    // The stretch below the marker holds it at the first line when the text wraps, and the margin
    // of 2 lowers it slightly towards the middle of that line.
    auto* markerBox = new QVBoxLayout;
    markerBox->setContentsMargins(0, 2, 0, 0);
    markerBox->addWidget(marker);
    markerBox->addStretch(1);
    row->addLayout(markerBox);
    auto* text = new TextLabel(
        list[i], [](const QuorvelType& t) { return t.readingFont(14, 1.5); }, box);
    text->setMaximumWidth(kMeasure);
    row->addWidget(text, 1);
    // Past the measure the room is left empty, not given to the marker.
    row->addStretch(1);
    column->addLayout(row);
  }
  return box;
}

// Says that a section is missing because the summary predates it. With a callback the row reads on
// as "Regenerate it to add it.", the first two words being the link; with an empty one only the
// statement is shown, so no link appears that could not act.
QWidget* olderNote(const std::function<void()>& regenerate, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(reading(kOlder, 13, box, true));
  if (regenerate) {
    auto* link = new DLink(QStringLiteral("Regenerate it"), regenerate, box);
    link->setFontSize(13);
    link->setFontWeight(500);
    row->addWidget(link);
    row->addWidget(reading(QStringLiteral("to add it."), 13, box, true));
  }
  row->addStretch(1);
  return box;
}

}  // namespace

PaperSummaryTab::PaperSummaryTab(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-summary"));
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // Recorded before the first rebuild, so that opening the tab on a paper already processed does
  // not count as processing having just ended.
  _wasProcessing = _in.controller.paper().isProcessing();
  // The tab shows the paper's statuses, its summaries and the English one
  // the library loaded, the queue, the linked notes, the figures block (the
  // exhibits and their extraction), the translations under way, the prices,
  // and which actions are offered (the connection, the right to spend and
  // the payer); the controller's other changes (the files, the references,
  // a poll of the figures) leave its widgets, and a menu open on them, alone.
  using C = PaperDetailController;
  constexpr quint32 shown = C::paperChanged | C::summariesChanged | C::queueChanged | C::notesChanged |
                            C::exhibitsChanged | C::actionsChanged | C::accessChanged;
  // Each connection names this tab as its context, so Qt drops it when the tab is destroyed and no
  // rebuild runs on a dead object.
  connect(&_in.controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    if (flags & shown) rebuild();
  });
  connect(&_in.library, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    if (flags & LibraryController::summaryChanged) rebuild();
  });
  // The regeneration and the quotes are optional; without them the tab works but leaves out the
  // Regenerate button or the figures block.
  if (_in.regeneration)
    connect(_in.regeneration, &ChangeNotifier::changesFlushed, this, [this] { rebuild(); });
  if (_in.quotes) {
    connect(_in.quotes, &ChangeNotifier::changesFlushed, this, [this] { rebuild(); });
    startDetached(_in.quotes->load());
  }
  // The figures block says whether the PDF was read, which the exhibits tell.
  if (_in.controller.paper().hasFile()) startDetached(_in.controller.loadExhibits());
  // The loads run detached and are not waited for. The rebuild below shows what is known already,
  // and results that come later arrive as change flags and rebuild the tab again.
  startDetached(_in.controller.loadQueue());
  startDetached(_in.controller.loadSummaries());
  startDetached(_in.controller.loadNotes());
  rebuild();
}

PaperSummaryTab::~PaperSummaryTab() = default;

// Remembers the wish, not the outcome: rebuild() passes it to chooseSummary, which decides what
// can be shown for it.
void PaperSummaryTab::choose(const QString& code) {
  _chosen = code;
  // English is the left half of a comparison, so choosing it ends the comparison.
  if (code == u"en") _compare = false;
  rebuild();
}

// Comparing needs a translation to put beside English. If none is being shown, the fallback that
// chooseSummary offers becomes the chosen language. For example, with English shown and the
// fallback pointing at "de", turning this on sets _chosen to "de" and shows the pair. Without a
// fallback the flag is still set, but rebuild() disregards it until a translation is chosen.
void PaperSummaryTab::setCompare(bool on) {
  const SummaryChoice choice = chooseSummary(_in.controller.summaries().value, _chosen);
  if (on && !choice.translated && choice.fallback)
    _chosen = _in.controller.summaries().value->summaries().at(*choice.fallback).language();
  _compare = on;
  rebuild();
}

// Only the compare form is built differently by width. It is rebuilt when the width crosses 880,
// where the test changes from 0 at 879 to 1, and not on each step of a drag.
void PaperSummaryTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int wide = width() >= kSideBySide ? 1 : 0;
  if (_form == u"compare" && wide != _builtWide) rebuild();
}

// Throws away the content and builds it from the current state. The checks run in order: a spinner
// while loading, then the PDF banner, then the form without a summary, then one language or two.
// Each path sets _form, which resizeEvent() reads.
void PaperSummaryTab::rebuild() {
  const Paper& paper = _in.controller.paper();
  // Processing has just ended, so the list of summaries may have grown and is asked for again. The
  // comparison needs the old value, so _wasProcessing is updated after it.
  if (_wasProcessing && !paper.isProcessing()) startDetached(_in.controller.loadSummaries(true));
  _wasProcessing = paper.isProcessing();

  // The old content leaves the tree at once (lookups and layouts see only the
  // new one) but is deleted later: the rebuild may run inside a click on it.
  auto* column = replaceView(_content, this);
  // The menu belonged to the content just replaced, so the pointer is cleared here;
  // addLanguageControls() sets it again if the new content has a menu.
  _menu = nullptr;

  // The library holds the summary of its selected paper only. If another paper is selected, its
  // summary must not appear here, so this paper is treated as having none.
  const bool mine = _in.library.selectedPaperId() == paper.id();
  const std::optional<SummaryData> english = mine ? _in.library.summary() : std::nullopt;
  // The spinner stands only where there is nothing to show yet. During a reload the summary
  // already held stays on screen.
  if (mine && _in.library.summaryLoading() && !english) {
    _form = QStringLiteral("spinner");
    column->addSpacing(56);
    column->addWidget(new DSpinner(18, 2, {}, {}, _content), 0, Qt::AlignHCenter);
    return;
  }
  // The banner goes above whatever follows, with or without a summary, since a PDF that failed to
  // load does not keep the text from being read.
  if (_in.pdfFailed && _in.pdfFailed()) {
    auto* retry = new DLink(QStringLiteral("Retry"), _in.onRetryPdf);
    retry->setFontSize(12.5);
    retry->setColour(&QuorvelTokens::danger);
    column->addWidget(
        new DBanner(QStringLiteral("The PDF couldn’t load. The saved summary is still readable."), true,
                    icons::triangleAlert, retry, _content));
    column->addSpacing(16);
  }
  // A summary whose overview is missing or empty counts as no summary. The shown language is
  // cleared along with it, and the paper's own abstract, if it is not blank, fills the space.
  if (!english || english->overview().value_or(QString()).isEmpty()) {
    _form = QStringLiteral("none");
    _shownLanguage.clear();
    column->addWidget(noSummary(_content));
    const auto abstract = paper.abstract();
    if (abstract && !abstract->trimmed().isEmpty()) {
      column->addSpacing(30);
      auto* text = reading(*abstract, 15, nullptr);
      column->addWidget(section(QStringLiteral("Abstract"), text, 11, _content));
    }
    addFigures(column, 24);
    return;
  }

  const auto& summaries = _in.controller.summaries().value;
  const SummaryChoice choice = chooseSummary(summaries, _chosen);
  // Taken from the same value that chooseSummary was given, so choice.translated is a valid index
  // into it.
  const QList<LanguageSummary> list = summaries ? summaries->summaries() : QList<LanguageSummary>();
  // The stored flag alone is not enough: the chosen translation may not exist, and then English is
  // shown on its own.
  const bool compare = _compare && choice.translated;
  if (choice.translated) {
    const LanguageSummary& x = list.at(*choice.translated);
    _shownLanguage = x.language();
    if (compare) {
      _form = QStringLiteral("compare");
      // Remembers which arrangement was built, so that resizeEvent() can tell when it no longer
      // fits.
      _builtWide = width() >= kSideBySide ? 1 : 0;
      auto* pair = new QBoxLayout(_builtWide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
      pair->setSpacing(20);
      // In a comparison the two halves share the extras: English carries the linked notes and the
      // translation carries the controls. That way the notes, the language menu and the Compare
      // button each appear once.
      pair->addWidget(body(*english, QStringLiteral("en"), QStringLiteral("English"), english->isStale(),
                           false, true, _content),
                      1, Qt::AlignTop);
      pair->addWidget(body(x.data(), x.language(), x.languageName(), x.isStale(), true, false, _content), 1,
                      Qt::AlignTop);
      column->addLayout(pair);
    } else {
      _form = QStringLiteral("summary");
      column->addWidget(body(x.data(), x.language(), x.languageName(), x.isStale(), true, true, _content));
    }
  } else {
    _form = QStringLiteral("summary");
    _shownLanguage = QStringLiteral("en");
    column->addWidget(body(*english, QStringLiteral("en"), QStringLiteral("English"), english->isStale(),
                           true, true, _content));
  }
  addFigures(column, 28);
}

// Also ends the column, so it has to be called last: the stretch pushes everything above it to the
// top. The stretch is added even when there is no figures block, which needs both the quotes and a
// paper with a file.
void PaperSummaryTab::addFigures(QVBoxLayout* column, int gap) {
  if (_in.quotes && _in.controller.paper().hasFile()) {
    column->addSpacing(gap);
    auto* figures = new PaperFiguresAction(_in.controller, _in.app, *_in.quotes, _content);
    figures->setMaximumWidth(kFiguresMaxWidth);
    column->addWidget(figures);
  }
  column->addStretch(1);
}

// One summary in one language, from top to bottom: sections, linked notes, footer. With controls
// false the footer only names the language and gets no menu, no Compare and no Regenerate button;
// notes decides whether the linked notes are included.
QWidget* PaperSummaryTab::body(const SummaryData& data, const QString& code, const QString& name, bool stale,
                               bool controls, bool notes, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(26);
  const auto& c = _in.controller;
  // An entry queued for the reason "credits" does not count as busy, so regenerating stays on
  // offer while it waits.
  const bool busy =
      c.queue().value && c.queue().value->queued() && c.queue().value->reason() != QStringLiteral("credits");
  std::function<void()> regenerate;  // offered only where a regeneration may start (see the footer)
  // Every condition has to hold, or the callback stays empty and olderNote() leaves out its link.
  // The English half of a comparison has controls false and so shows the statement without the
  // link.
  if (code == u"en" && controls && _in.regeneration && _in.app.online() && c.can() && !busy &&
      !_in.regeneration->running())
    regenerate = _in.onRegenerate;

  addSections(column, data, regenerate, box);
  const auto& linked = _in.controller.notes().value;
  if (notes && linked && !linked->isEmpty())
    column->addWidget(new SummaryNotes(*linked, _in.onOpenPage, box));
  column->addWidget(footer(data, code, name, stale, controls, busy, box));
  return box;
}

// Sections without content are skipped instead of standing as bare headings. The exceptions are
// the three that depend on the assessment: in an older summary they explain why they are missing.
void PaperSummaryTab::addSections(QVBoxLayout* column, const SummaryData& data,
                                  const std::function<void()>& regenerate, QWidget* box) {
  const SummaryWire wire(data.raw());
  // Anything but true counts as older. Such a summary gets the note under key contributions,
  // reported results and AI assessment, while limitations, future work and keywords still appear
  // if they have entries.
  const bool older = wire.hasAssessment() != true;
  column->addWidget(section(QStringLiteral("In one paragraph"),
                            reading(data.overview().value_or(QString()), 15, nullptr), 9, box));
  if (older)
    column->addWidget(section(QStringLiteral("Key contributions"), olderNote(regenerate, nullptr), 11, box));
  else if (!data.contributions().isEmpty())
    column->addWidget(section(QStringLiteral("Key contributions"),
                              items(data.contributions(), true, {}, nullptr), 11, box));
  if (!data.limitations().isEmpty())
    column->addWidget(section(
        QStringLiteral("Limitations"),
        items(data.limitations(), false, iconForCodePoint(0xE193).value_or(icons::triangleAlert), nullptr),
        11, box));
  const QList<QString> future = wire.futureWork().value_or(QList<QString>());
  if (!future.isEmpty())
    column->addWidget(section(
        QStringLiteral("Future work"),
        items(future, false, iconForCodePoint(0xE191).value_or(icons::trendingUp), nullptr), 11, box));
  if (older) {
    column->addWidget(section(QStringLiteral("Reported results"), olderNote(regenerate, nullptr), 11, box));
    column->addWidget(section(QStringLiteral("AI assessment"), olderNote(regenerate, nullptr), 4, box));
  } else {
    const auto results = wire.reportedResults().value_or(QList<ReportedResultWire>());
    if (!results.isEmpty())
      column->addWidget(section(QStringLiteral("Reported results"), resultCards(results), 11, box));
    const auto strengths = wire.strengths().value_or(QList<QString>());
    const auto weaknesses = wire.weaknesses().value_or(QList<QString>());
    // One filled list is enough to show the pair; the card with the empty list then says that the
    // model named none.
    if (!strengths.isEmpty() || !weaknesses.isEmpty())
      column->addWidget(section(QStringLiteral("AI assessment"), critique(strengths, weaknesses), 4, box));
  }
  const auto keywords = wire.keywords().value_or(QList<QString>());
  if (!keywords.isEmpty()) {
    auto* chips = new PaperFlowRow(7, 7, false);
    chips->setObjectName(QStringLiteral("summary-keywords"));
    for (const QString& keyword : keywords) chips->add(new DTagChip(keyword));
    column->addWidget(section(QStringLiteral("Author keywords"), chips, 11, box));
  }
}

// The order of the calls is the reading order of the line. English gets the state of its
// regeneration, while a translation gets only a refresh button, and only when stale. The control
// row stays empty when controls is false.
QWidget* PaperSummaryTab::footer(const SummaryData& data, const QString& code, const QString& name,
                                 bool stale, bool controls, bool busy, QWidget* parent) {
  // Receipt, language, staleness, the state of a new summary, the actions
  // and the freshness, as one wrapping line; the language control stands at
  // its right, or under it when the footer is narrow.
  auto* footer = new SummaryFooter(parent);
  PaperFlowRow* line = footer->line();
  line->add(new TextLabel(summaryReceiptLine(data.summarizedAt(), data.presetName()), mutedFooterStyle));
  if (!controls) line->add(new TextLabel(languageLabel(name, code), mutedFooterStyle));
  if (stale) line->add(new TextLabel(QStringLiteral("Out of date"), mutedFooterStyle));
  if (code == u"en")
    addEnglishState(line, controls, busy);
  else if (stale)
    addRefreshTranslation(line, code, name);
  if (controls) addLanguageControls(footer, footer->control(), code, name);
  return footer;
}

// Adds at most one message about the new summary, either under way or failed, followed by the
// button and the freshness.
void PaperSummaryTab::addEnglishState(PaperFlowRow* line, bool controls, bool busy) {
  const bool online = _in.app.online();
  const Paper& paper = _in.controller.paper();
  const QString status = paper.summarizationStatus();
  // Three signs are joined because each can be set without the others: the queue, a regeneration
  // started here and the paper's own status. Any one of them makes the button busy.
  const bool working = busy || (_in.regeneration && _in.regeneration->running()) || status == u"processing";
  const auto plainStyle = [](const QuorvelType& t) { return t.sans(12, {.height = 1.4}); };
  // Work under way comes before a failure, so an old "failed" status is not shown while a new
  // attempt is queued. Only the status "processing" reads as being written; the other two signs
  // read as queued.
  if (working) {
    line->add(new TextLabel(
        status == u"processing"
            ? QStringLiteral("Writing a new English summary. The current one stays until it is ready.")
            : QStringLiteral("A new English summary is queued. The current one stays until it is ready."),
        plainStyle));
  } else if (status == u"failed") {
    const QString why = paper.summarizationError().value_or(QString()).trimmed();
    // The recorded reason replaces the general sentence, and the assurance follows either one. The
    // label may wrap, since a reason can be of any length.
    auto* failed = new TextLabel(
        (why.isEmpty() ? QStringLiteral("The new English summary failed.") : why) +
            QStringLiteral(" The current one is unchanged and nothing was charged."),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().danger, .height = 1.4}); });
    failed->setObjectName(QStringLiteral("summary-failed"));
    failed->setWrap(true);
    line->add(failed);
  }
  // regenerateButton() reads _in.regeneration without checking it, so this test has to come first.
  if (_in.regeneration && controls) line->add(regenerateButton(working));
  const QString freshness =
      summaryFreshness(_in.library.summaryFromCache(), online, _in.library.summaryFetchedAt());
  if (!freshness.isEmpty()) {
    auto* fresh = new TextLabel(freshness, mutedFooterStyle);
    fresh->setObjectName(QStringLiteral("summary-freshness"));
    line->add(fresh);
  }
}

// Needs _in.regeneration to be set. The button is shown even when it cannot act: it then gets an
// empty action, and the tooltip says what is missing.
DButton* PaperSummaryTab::regenerateButton(bool working) {
  const bool online = _in.app.online();
  const bool may = _in.controller.can();
  auto* again = new DButton(working ? QStringLiteral("Regenerating") : QStringLiteral("Regenerate"),
                            online && may && !working ? Action(_in.onRegenerate) : Action());
  again->setObjectName(QStringLiteral("summary-regenerate"));
  footerButton(again, icons::refreshCw);
  again->setBusy(working);
  // A cost below 1 gets no badge, so a price of 0 is not shown as a charge.
  if (const qint64 cost = _in.regeneration->cost(); cost >= 1) again->setTrailing(new CostBadge(cost));
  // The connection is checked first: someone offline who also lacks the right to spend is told
  // about the connection. Without a known payer the sentence speaks of "the owner".
  again->setTooltip(!online ? QStringLiteral("Regenerating a summary needs a connection.")
                    : may   ? QStringLiteral("Regenerate the English summary")
                            : QStringLiteral("Only members allowed to spend ") +
                                _in.controller.payerName().value_or(QStringLiteral("the owner")) +
                                QStringLiteral("’s credits can regenerate this."));
  return again;
}

void PaperSummaryTab::addRefreshTranslation(PaperFlowRow* line, const QString& code, const QString& name) {
  const bool online = _in.app.online();
  const auto& known = _in.controller.summaries().value;
  const bool pending = known && known->pending().contains(code);
  // translating() is asked without a language, so a translation into any language makes this
  // button busy, as does this language standing in the pending list.
  const bool refreshing = _in.controller.translations().translating() || pending;
  PaperDetailController* controller = &_in.controller;
  auto* refresh = new DButton(QStringLiteral("Refresh translation"),
                              online && !refreshing ? Action([controller, code, name] {
                                startDetached(translateWithoutAnswer(controller, code, name));
                              })
                                                    : Action());
  refresh->setObjectName(QStringLiteral("summary-refresh-translation"));
  footerButton(refresh, icons::refreshCw);
  refresh->setBusy(refreshing);
  if (!online) refresh->setTooltip(QStringLiteral("Refreshing a translation needs a connection."));
  line->add(refresh);
}

// Fills the control row with a language menu and, from two summaries on, a Compare button. The
// summary being shown is given by code and name, which may differ from _chosen when that language
// has no summary.
void PaperSummaryTab::addLanguageControls(QWidget* footer, QHBoxLayout* row, const QString& code,
                                          const QString& name) {
  const auto& summaries = _in.controller.summaries().value;
  const SummaryChoice choice = chooseSummary(summaries, _chosen);
  const QList<LanguageSummary> list = summaries ? summaries->summaries() : QList<LanguageSummary>();
  // With one summary at most and nothing to translate into, there is no choice to offer, so a
  // plain label replaces the menu.
  if (list.size() < 2 && choice.suggestions.isEmpty()) {
    row->addWidget(new TextLabel(languageLabel(name, code), mutedFooterStyle, footer));
    return;
  }
  _menu =
      new DMenu(languageEntries(list, choice, code), DMenuOptions{.width = 228, .checkable = true}, footer);
  // The name "German" with the code "de" reads "German  DE".
  auto* anchor = new DButton(name + QStringLiteral("  ") + code.toUpper(), {}, footer);
  footerButton(anchor, iconForCodePoint(0xE0FE).value_or(icons::bookOpen));
  anchor->setTrailingIcon(icons::chevronDown);
  anchor->setTooltip(QStringLiteral("Summary language: ") + name);
  // Held by a shared pointer in the press handler, so the toggle lives as long as the handler that
  // uses it and the handler can still be copied.
  auto toggle = std::make_shared<MenuControllerToggle>(_menu, anchor);
  anchor->setOnPressed([toggle] { toggle->toggle(); });
  row->addWidget(anchor);
  if (list.size() >= 2) {
    // Shows the comparison actually on screen, not the bare flag, which may be set while no
    // translation is shown. The press asks for the opposite of this value, and the rebuild that
    // follows makes a new button with the new one.
    const bool on = _compare && choice.translated;
    auto* compareButton = new DButton(
        QStringLiteral("Compare"), [this, on] { setCompare(!on); }, footer);
    footerButton(compareButton, icons::gitCompare);
    compareButton->setSelected(on);
    compareButton->setTooltip(on ? QStringLiteral("Show one language")
                                 : QStringLiteral("Show English beside the translation"));
    row->addWidget(compareButton);
  }
}

// Lists the existing summaries first, then the languages that could be added under a rule of their
// own. The first kind switches the tab at once, while the second only starts a translation and
// leaves the shown language alone.
QList<DMenuItem> PaperSummaryTab::languageEntries(const QList<LanguageSummary>& list,
                                                  const SummaryChoice& choice, const QString& code) {
  QList<DMenuItem> entries;
  for (const auto& s : list) {
    const QString lang = s.language();
    entries.append(DMenuItem{.label = s.languageName(),
                             .trailing = s.isStale() ? lang + QStringLiteral(" · stale") : lang,
                             .onSelected = [this, lang] { choose(lang); },
                             .checked = lang == code});
  }
  // Returning here keeps the rule from standing at the end of the menu with nothing under it.
  if (choice.suggestions.isEmpty()) return entries;
  entries.append(DMenuItem::rule(QStringLiteral("Translate the summary")));
  const auto& summaries = _in.controller.summaries().value;
  const QList<QString> pending = summaries ? summaries->pending() : QList<QString>();
  // Offline, or while a translation is running, all suggestions are disabled. One that is pending
  // is disabled by itself and reads "Preparing " in place of "+ ".
  const bool canTranslate = _in.app.online() && !_in.controller.translations().translating();
  PaperDetailController* controller = &_in.controller;
  for (const QString& lang : choice.suggestions) {
    const bool preparing = pending.contains(lang);
    entries.append(DMenuItem{
        .label = (preparing ? QStringLiteral("Preparing ") : QStringLiteral("+ ")) + languageName(lang),
        .trailing = lang,
        .onSelected = [controller,
                       lang] { startDetached(translateWithoutAnswer(controller, lang, languageName(lang))); },
        .enabled = canTranslate && !preparing});
  }
  return entries;
}

// Builds the view for a paper without a summary. noSummaryWords() turns the paper's state, its
// error and the price into the texts, and the action below them may be a button, a progress bar,
// both or nothing.
QWidget* PaperSummaryTab::noSummary(QWidget* parent) {
  const Paper& paper = _in.controller.paper();
  const auto& record = _in.controller.record().value;
  const std::optional<qint64> price = _in.processPrice ? _in.processPrice() : std::nullopt;
  const NoSummaryWords words = noSummaryWords(paper, paper.summarizationError(), price);
  Q_UNUSED(record);
  QWidget* action = nullptr;
  // Offline there is no button, since processing could not be started.
  if (!words.button.isEmpty() && _in.app.online()) {
    PaperDetailController* controller = &_in.controller;
    const std::function<void()> onProcess = _in.onProcess;
    // The callback from _in goes first, and the controller starts the processing itself only if
    // none was given. Both are copied into the handler, which does not refer to the tab.
    auto* button = new DButton(words.button, [controller, onProcess] {
      if (onProcess)
        onProcess();
      else
        startDetached(controller->process());
    });
    button->setVariant(DButtonVariant::primary);
    button->setHeight(32);
    button->setFontSize(14);
    button->setObjectName(QStringLiteral("no-summary-process"));
    action = button;
  }
  if (words.progress) {
    // The summary being written: how far it has come, under the text.
    const double share = std::clamp(paper.summarizationProgress().value_or(0) / 100.0, 0.0, 1.0);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* bar = new DProgressBar(share, 4, {}, {}, 240, true, holder);
    bar->setObjectName(QStringLiteral("no-summary-progress"));
    bar->setAccessibleName(QStringLiteral("Summary progress"));
    column->addWidget(bar, 0, Qt::AlignHCenter);
    // The view takes a single action widget, so the holder stands in for the button and carries it
    // below the bar. The button has no parent until a layout or the view takes it.
    if (action) column->addWidget(action, 0, Qt::AlignHCenter);
    action = holder;
  }
  auto* state = new PaperTabState(
      {.icon = words.icon, .title = words.title, .message = words.text, .action = action}, parent);
  state->setObjectName(QStringLiteral("no-summary"));
  return state;
}

}  // namespace quorvel

#include "moc_paper_summary_tab.cpp"
