/*
 * Provides the filters button of the library page, the popover it opens and the rules for the date
 * draft. Quick filters go straight to the controller, whose change signal redraws the panel and
 * refreshes the button. The date filter instead collects in the panel as a draft, is checked by
 * applyDateDraft and leaves through the onDate callback only when applied. Panel widgets are
 * rebuilt on each redraw, so whatever must last between redraws lives in the panel's members.
 */
#include "desktop/pages/library/library_filters_popover.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/library_paper_text.h"
#include "desktop/pages/library/library_popover_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

// Builds a fresh filter instead of copying the draft, so leftovers cannot slip through. With the
// range "this_year" and "2020" still in the from text, the result has no ends at all. Undated
// papers are likewise included only when the field is the publication date. Returns the error text
// in place of a filter when the check fails.
std::variant<LibraryDateFilter, QString> applyDateDraft(const LibraryDateFilter& draft, const QString& from,
                                                        const QString& to) {
  LibraryDateFilter filter;
  filter.field = draft.field;
  filter.range = draft.range;
  filter.includeUndated = draft.published() && draft.includeUndated;
  if (draft.range == u"custom") {
    const QString a = from.trimmed();
    const QString b = to.trimmed();
    // A blank end stays unset instead of becoming an empty string; whether an open end is allowed
    // is left to dateFilterError.
    if (!a.isEmpty()) filter.from = a;
    if (!b.isEmpty()) filter.to = b;
  }
  if (const auto error = dateFilterError(filter)) return *error;
  return filter;
}

// With no filter in force the draft starts from the type's own defaults.
LibraryDateFilter dateDraftFor(const std::optional<LibraryDateFilter>& inForce) {
  return inForce.value_or(LibraryDateFilter{});
}

// Shows the first twelve topics and adds the current one if it lies further down, so that the
// active choice stays visible. With 20 topics and the 15th selected there are 13 chips. A current
// topic that is not in the list adds nothing.
QList<TopicCount> topicChips(const QList<TopicCount>& topics, const QString& current) {
  QList<TopicCount> chips = topics.mid(0, 12);
  if (!current.isEmpty()) {
    const bool shown =
        std::any_of(chips.begin(), chips.end(), [&](const TopicCount& t) { return t.name == current; });
    if (!shown) {
      for (const TopicCount& topic : topics) {
        if (topic.name == current) chips.append(topic);
      }
    }
  }
  return chips;
}

// The reading status counts as unset at "all", and topic, methodology and language when empty.
// These match the values that the panel's "All papers" and "Any" chips set.
bool filtersInForce(const LibraryController& library) {
  return library.readState() != u"all" || !library.topic().isEmpty() || !library.methodology().isEmpty() ||
         !library.language().isEmpty() || library.hasNotes() || library.effectiveDate().has_value() ||
         library.activeFilter().has_value();
}

LibraryFiltersButton::LibraryFiltersButton(LibraryController& library,
                                           std::function<void(std::optional<LibraryDateFilter>)> onDate,
                                           std::function<void()> onAdvanced, QWidget* parent)
    : LibraryPopoverButton(icons::listFilter, QStringLiteral("Filters — date, reading status, area, method"),
                           parent),
      _library(library),
      _onDate(std::move(onDate)),
      _onAdvanced(std::move(onAdvanced)) {
  connect(&library, &ChangeNotifier::changed, this, &LibraryFiltersButton::refresh);
  // The signal reports only later changes, so the first look is set by hand.
  refresh();
}

// The button is filled while its popover is open or while some filter applies, so a filtered list
// can be recognised with the popover closed.
void LibraryFiltersButton::refresh() {
  setBackground(isOpen() || filtersInForce(_library) ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  setColour(ColourRef(&QuorvelTokens::accentHover));
}

namespace {

// Chips wrap onto further lines at their own widths.
QWidget* chipRow(const QList<QWidget*>& chips) {
  auto* row = new ChipFlow(5);
  // Parenting hands each chip to the row, so they go when the row is deleted at a redraw.
  for (QWidget* chip : chips) chip->setParent(row);
  return row;
}

// The popover's panel. The chips, the switch and the link act at once; the
// date section is a draft kept here, so a redraw of the chips keeps it, until
// "Apply filter". The panel draws itself again whenever the library changes.
class LibraryFiltersPanel : public QWidget {
 public:
  LibraryFiltersPanel(LibraryController& library,
                      std::function<void(std::optional<LibraryDateFilter>)> onDate,
                      std::function<void()> onAdvanced, std::function<void()> close)
      : _library(&library),
        _onDate(std::move(onDate)),
        _onAdvanced(std::move(onAdvanced)),
        _close(std::move(close)),
        _draft(dateDraftFor(library.effectiveDate())),
        _from(_draft.from.value_or(QString())),
        _to(_draft.to.value_or(QString())) {
    // The date texts above are read from the draft, which works because _draft is declared before
    // _from and _to: members are initialised in the order of their declaration, not of this list.
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    redraw();
    connect(&library, &ChangeNotifier::changed, this, &LibraryFiltersPanel::redraw);
  }

 private:
  void redraw() {
    redrawPopoverPanel(this, _layout, [this] {
      // With the controller gone there is nothing to show, and the helpers below dereference it
      // without testing again.
      if (!_library) return;
      _layout->addWidget(popoverHead(new TextLabel(QStringLiteral("Filters")), _close));
      auto* body = new QWidget;
      auto* sections = new QVBoxLayout(body);
      sections->setContentsMargins(14, 10, 14, 10);
      sections->setSpacing(8);
      addQuickFilters(sections);
      addDateSection(sections);
      addAdvancedLink(sections);
      auto* scroll = new QScrollArea;
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidget(body);
      _layout->addWidget(scroll, 1);
      _layout->addWidget(popoverFoot(footer()));
    });
  }

  // A chip that sets one of the controller's quick filters.
  QWidget* chip(const QString& label, bool selected, std::function<void(LibraryController&)> set,
                std::optional<qint64> count = std::nullopt) {
    // The press handler holds its own guarded pointer rather than the panel, and does nothing once
    // the controller has been destroyed.
    const QPointer<LibraryController> library = _library;
    const auto pressed = [library, set = std::move(set)] {
      if (library) set(*library);
    };
    return new PopoverChip(label, selected, pressed, count);
  }

  // Reading status, research area, method, language and the has-notes switch.
  void addQuickFilters(QVBoxLayout* sections) {
    const LibraryController& l = *_library;
    sections->addWidget(popoverMicro(QStringLiteral("Reading status")));
    QList<QWidget*> read;
    for (const auto& [value, label] : QList<std::pair<QString, QString>>{
             {"all", "All papers"}, {"unread", "Unread"}, {"skimmed", "Skimmed"}, {"read", "Read"}}) {
      // The capture copies the loop's value, so each chip sets its own status after the loop has
      // ended.
      read << chip(label, l.readState() == value,
                   [value = value](LibraryController& library) { library.setReadStateFilter(value); });
    }
    sections->addWidget(chipRow(read));
    const LibraryCounts& counts = l.counts();
    // Sections without entries are left out, heading included.
    if (!counts.topics.isEmpty()) {
      sections->addWidget(popoverMicro(QStringLiteral("Research area")));
      // "Any" is selected while the topic is empty and clears it by setting an empty string;
      // method and language below work the same way.
      QList<QWidget*> chips{chip(QStringLiteral("Any"), l.topic().isEmpty(),
                                 [](LibraryController& library) { library.setTopic(QString()); })};
      for (const TopicCount& topic : topicChips(counts.topics, l.topic())) {
        chips << chip(
            topic.name, topic.name == l.topic(),
            [name = topic.name](LibraryController& library) { library.setTopic(name); }, topic.count);
      }
      sections->addWidget(chipRow(chips));
    }
    if (!counts.methodologies.isEmpty()) {
      sections->addWidget(popoverMicro(QStringLiteral("Method")));
      QList<QWidget*> chips{chip(QStringLiteral("Any"), l.methodology().isEmpty(),
                                 [](LibraryController& library) { library.setMethodology(QString()); })};
      // The chip shows the name from methodologyName, but the stored name is what gets compared
      // and set.
      for (const MethodologyCount& m : counts.methodologies) {
        chips << chip(
            methodologyName(m.name), m.name == l.methodology(),
            [name = m.name](LibraryController& library) { library.setMethodology(name); }, m.count);
      }
      sections->addWidget(chipRow(chips));
    }
    // A single language would leave nothing to choose between, so the section needs at least two.
    if (counts.languages.size() > 1) {
      sections->addWidget(popoverMicro(QStringLiteral("Language")));
      QList<QWidget*> chips{chip(QStringLiteral("Any"), l.language().isEmpty(),
                                 [](LibraryController& library) { library.setLanguage(QString()); })};
      // Compared and set by code; the name is only the label.
      for (const LanguageCount& language : counts.languages) {
        chips << chip(
            language.name, language.code == l.language(),
            [code = language.code](LibraryController& library) { library.setLanguage(code); },
            language.count);
      }
      sections->addWidget(chipRow(chips));
    }
    const QPointer<LibraryController> library = _library;
    sections->addWidget(popoverSwitchRow(QStringLiteral("Has notes"),
                                         QStringLiteral("Only papers linked from a note."), l.hasNotes(),
                                         [library](bool on) {
                                           if (library) library->setHasNotes(on);
                                         }));
  }

  // The date section: the field, the range, a custom range's two ends, the
  // undated switch and the draft's error.
  void addDateSection(QVBoxLayout* sections) {
    sections->addWidget(popoverMicro(QStringLiteral("Date")));
    sections->addWidget(new PopoverSegments(
        {QStringLiteral("Date added"), QStringLiteral("Date published")}, _draft.published() ? 1 : 0,
        [this](int index) {
          _draft.field = index == 1 ? QStringLiteral("published") : QStringLiteral("added");
          // The undated switch is offered for publication dates only, so a change of field starts
          // it at off again. The old error goes too, since it described the draft before the
          // change.
          _draft.includeUndated = false;
          _error.reset();
          redraw();
        },
        true));
    sections->addWidget(popoverMicro(QStringLiteral("Range")));
    for (const auto& [value, label] : QList<std::pair<QString, QString>>{{"last_7_days", "Last 7 days"},
                                                                         {"last_month", "Last month"},
                                                                         {"this_year", "This year"},
                                                                         {"custom", "Custom range"}}) {
      // A range only changes the draft. The redraw moves the check mark and shows or hides the
      // custom fields; the papers listed stay the same until the filter is applied.
      auto* row = new DButton(label, [this, value = value] {
        _draft.range = value;
        _error.reset();
        redraw();
      });
      row->setVariant(DButtonVariant::ghost);
      row->setIcon(_draft.range == value ? icons::check : Icon());
      row->setSelected(_draft.range == value);
      sections->addWidget(row);
    }
    // The fields vanish with another range, but their text stays in _from and _to, so going back
    // to "custom" brings it back.
    if (_draft.range == u"custom") addCustomRange(sections);
    if (_draft.published()) {
      sections->addWidget(popoverSwitchRow(QStringLiteral("Include undated papers"),
                                           QStringLiteral("Off by default, so the range stays meaningful."),
                                           _draft.includeUndated,
                                           [this](bool on) { _draft.includeUndated = on; }));
    }
    if (_error) {
      sections->addWidget(new TextLabel(
          *_error, [](const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().danger}); }));
    }
  }

  void addCustomRange(QVBoxLayout* sections) {
    auto* range = new QWidget;
    auto* line = new QHBoxLayout(range);
    line->setContentsMargins(0, 0, 0, 0);
    const bool published = _draft.published();
    // Builds one end of the range. isFrom tells the change handler which text to update, so both
    // ends share the same code.
    const auto field = [this](const QString& text, const QString& hint, const QString& label, bool isFrom) {
      DTextField::Options options;
      options.hint = hint;
      options.height = 32;
      options.mono = true;
      options.fontSize = 11;
      options.semanticLabel = label;
      auto* edit = new DTextField(options);
      edit->setText(text);
      // Typing only stores the text. A redraw here would replace the very field being typed in.
      edit->setOnChanged([this, isFrom](const QString& typed) {
        (isFrom ? _from : _to) = typed;
        _error.reset();
      });
      return edit;
    };
    line->addWidget(field(_from, published ? QStringLiteral("From year") : QStringLiteral("YYYY-MM-DD"),
                          QStringLiteral("Date from"), true));
    line->addWidget(new TextLabel(QStringLiteral("–")));
    line->addWidget(field(_to, published ? QStringLiteral("To year") : QStringLiteral("YYYY-MM-DD"),
                          QStringLiteral("Date to"), false));
    sections->addWidget(range);
    if (published)
      sections->addWidget(
          new TextLabel(QStringLiteral("Use years by default; month or full dates also work.")));
  }

  // The wording follows the state: "Edit" when a smart folder is open or an advanced filter is
  // set, "Build" otherwise. The popover closes before the advanced filter is asked for.
  void addAdvancedLink(QVBoxLayout* sections) {
    const bool advanced = _library->currentSmartFolder() != nullptr || _library->advancedFilter().has_value();
    sections->addWidget(new DLink(advanced ? QStringLiteral("Edit the advanced filter…")
                                           : QStringLiteral("Build an advanced filter with AND, OR and NOT…"),
                                  [close = _close, onAdvanced = _onAdvanced] {
                                    close();
                                    if (onAdvanced) onAdvanced();
                                  }));
  }

  // "Clear" drops the date filter; "Apply filter" applies the draft or says
  // why it cannot.
  QWidget* footer() {
    auto* foot = new QWidget;
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 0, 0);
    // An empty optional is the message that no date filter should apply, which sets it apart from
    // a filter with default values. The draft is not consulted.
    auto* clear = new DButton(QStringLiteral("Clear"), [close = _close, onDate = _onDate] {
      if (onDate) onDate(std::nullopt);
      close();
    });
    clear->setVariant(DButtonVariant::ghost);
    footRow->addWidget(clear);
    footRow->addStretch();
    auto* applyButton = new DButton(QStringLiteral("Apply filter"), [this] { apply(); });
    applyButton->setVariant(DButtonVariant::primary);
    footRow->addWidget(applyButton);
    return foot;
  }

  // Checks the draft together with the typed texts. On an error the popover stays open with the
  // input kept and the reason shown; on success the filter is handed over first and the popover
  // closes after it.
  void apply() {
    const auto result = applyDateDraft(_draft, _from, _to);
    if (const auto* error = std::get_if<QString>(&result)) {
      _error = *error;
      redraw();
      return;
    }
    // Both may end the panel: copies, not members, are called.
    const auto onDate = _onDate;
    const auto close = _close;
    if (onDate) onDate(std::get<LibraryDateFilter>(result));
    close();
  }

  // Turns null by itself if the controller is destroyed while the panel is still open.
  QPointer<LibraryController> _library;
  std::function<void(std::optional<LibraryDateFilter>)> _onDate;
  std::function<void()> _onAdvanced;
  std::function<void()> _close;
  QVBoxLayout* _layout = nullptr;
  // Taken from the filter in force once, in the constructor. Later changes in the library redraw
  // the panel but do not overwrite it.
  LibraryDateFilter _draft;
  // The ends as typed, which may be unfinished or invalid. They reach a filter only through
  // applyDateDraft.
  QString _from, _to;
  // Set by a failed apply and reset by edits to the field, the range or either end; it survives a
  // redraw caused by the library.
  std::optional<QString> _error;
};

}  // namespace

// The content callback runs after this function has returned, so it captures copies of the
// callbacks and a guarded pointer to the controller.
ChromePopover* LibraryFiltersButton::makePopover() {
  const QPointer<LibraryController> library(&_library);
  const auto onDate = _onDate;
  const auto onAdvanced = _onAdvanced;
  ChromePopoverOptions look;
  look.width = 320;
  look.alignEnd = false;
  look.padding = libraryPopoverPadding();
  look.semanticLabel = QStringLiteral("Filters");
  return new ChromePopover(
      this,
      [library, onDate, onAdvanced](QWidget*, std::function<void()> close) -> QWidget* {
        // No controller means no panel; the pointer is dereferenced just below.
        if (!library) return nullptr;
        // The date section's draft starts from the filter in force at each
        // opening.
        return new LibraryFiltersPanel(*library, onDate, onAdvanced, std::move(close));
      },
      look, nullptr, this);
}

}  // namespace quorvel

#include "moc_library_filters_popover.cpp"
