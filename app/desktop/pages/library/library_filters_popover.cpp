#include "desktop/pages/library/library_filters_popover.h"

#include <QHBoxLayout>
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

std::variant<LibraryDateFilter, QString> applyDateDraft(const LibraryDateFilter& draft, const QString& from,
                                                        const QString& to) {
  LibraryDateFilter filter;
  filter.field = draft.field;
  filter.range = draft.range;
  filter.includeUndated = draft.published() && draft.includeUndated;
  if (draft.range == u"custom") {
    const QString a = from.trimmed();
    const QString b = to.trimmed();
    if (!a.isEmpty()) filter.from = a;
    if (!b.isEmpty()) filter.to = b;
  }
  if (const auto error = dateFilterError(filter)) return *error;
  return filter;
}

LibraryDateFilter dateDraftFor(const std::optional<LibraryDateFilter>& inForce) {
  return inForce.value_or(LibraryDateFilter{});
}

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
  refresh();
}

void LibraryFiltersButton::refresh() {
  setBackground(isOpen() || filtersInForce(_library) ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  setColour(ColourRef(&QuorvelTokens::accentHover));
}

namespace {

// Chips wrap onto further lines at their own widths.
QWidget* chipRow(const QList<QWidget*>& chips) {
  auto* row = new ChipFlow(5);
  for (QWidget* chip : chips) chip->setParent(row);
  return row;
}

// The date section's draft lives with the panel, so a redraw of the chips
// keeps it.
struct DateDraft {
  LibraryDateFilter draft;
  QString from, to;
  std::optional<QString> error;
};

}  // namespace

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
        if (!library) return nullptr;
        // The date section's draft starts from the filter in force at
        // each opening.
        auto state = std::make_shared<DateDraft>();
        state->draft = dateDraftFor(library->effectiveDate());
        state->from = state->draft.from.value_or(QString());
        state->to = state->draft.to.value_or(QString());
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto holder = std::make_shared<std::function<void()>>();
        const std::weak_ptr<std::function<void()>> weak = holder;
        // Redraws the panel; held by the panel's connection, reached weakly here.
        const auto redraw = [weak] {
          if (const auto fn = weak.lock()) (*fn)();
        };
        *holder = [=] {
          const auto build = std::make_shared<std::function<void()>>(redraw);
          redrawPopoverPanel(panel, layout, [&] {
            if (!library) return;
            const LibraryController& l = *library;
            layout->addWidget(popoverHead(new TextLabel(QStringLiteral("Filters")), close));
            auto* body = new QWidget;
            auto* sections = new QVBoxLayout(body);
            sections->setContentsMargins(14, 10, 14, 10);
            sections->setSpacing(8);
            sections->addWidget(popoverMicro(QStringLiteral("Reading status")));
            QList<QWidget*> read;
            for (const auto& [value, label] : QList<std::pair<QString, QString>>{
                     {"all", "All papers"}, {"unread", "Unread"}, {"skimmed", "Skimmed"}, {"read", "Read"}}) {
              read << new PopoverChip(label, l.readState() == value, [library, value = value] {
                if (library) library->setReadStateFilter(value);
              });
            }
            sections->addWidget(chipRow(read));
            const LibraryCounts& counts = l.counts();
            if (!counts.topics.isEmpty()) {
              sections->addWidget(popoverMicro(QStringLiteral("Research area")));
              QList<QWidget*> chips{new PopoverChip(QStringLiteral("Any"), l.topic().isEmpty(), [library] {
                if (library) library->setTopic(QString());
              })};
              for (const TopicCount& topic : topicChips(counts.topics, l.topic())) {
                chips << new PopoverChip(
                    topic.name, topic.name == l.topic(),
                    [library, name = topic.name] {
                      if (library) library->setTopic(name);
                    },
                    topic.count);
              }
              sections->addWidget(chipRow(chips));
            }
            if (!counts.methodologies.isEmpty()) {
              sections->addWidget(popoverMicro(QStringLiteral("Method")));
              QList<QWidget*> chips{
                  new PopoverChip(QStringLiteral("Any"), l.methodology().isEmpty(), [library] {
                    if (library) library->setMethodology(QString());
                  })};
              for (const MethodologyCount& m : counts.methodologies) {
                chips << new PopoverChip(
                    methodologyName(m.name), m.name == l.methodology(),
                    [library, name = m.name] {
                      if (library) library->setMethodology(name);
                    },
                    m.count);
              }
              sections->addWidget(chipRow(chips));
            }
            if (counts.languages.size() > 1) {
              sections->addWidget(popoverMicro(QStringLiteral("Language")));
              QList<QWidget*> chips{new PopoverChip(QStringLiteral("Any"), l.language().isEmpty(), [library] {
                if (library) library->setLanguage(QString());
              })};
              for (const LanguageCount& language : counts.languages) {
                chips << new PopoverChip(
                    language.name, language.code == l.language(),
                    [library, code = language.code] {
                      if (library) library->setLanguage(code);
                    },
                    language.count);
              }
              sections->addWidget(chipRow(chips));
            }
            sections->addWidget(popoverSwitchRow(QStringLiteral("Has notes"),
                                                 QStringLiteral("Only papers linked from a note."),
                                                 l.hasNotes(), [library](bool on) {
                                                   if (library) library->setHasNotes(on);
                                                 }));
            // The date section: a draft until "Apply filter".
            sections->addWidget(popoverMicro(QStringLiteral("Date")));
            sections->addWidget(new PopoverSegments(
                {QStringLiteral("Date added"), QStringLiteral("Date published")},
                state->draft.published() ? 1 : 0,
                [state, build](int index) {
                  state->draft.field = index == 1 ? QStringLiteral("published") : QStringLiteral("added");
                  state->draft.includeUndated = false;
                  state->error.reset();
                  (*build)();
                },
                true));
            sections->addWidget(popoverMicro(QStringLiteral("Range")));
            for (const auto& [value, label] :
                 QList<std::pair<QString, QString>>{{"last_7_days", "Last 7 days"},
                                                    {"last_month", "Last month"},
                                                    {"this_year", "This year"},
                                                    {"custom", "Custom range"}}) {
              auto* row = new DButton(label, [state, build, value = value] {
                state->draft.range = value;
                state->error.reset();
                (*build)();
              });
              row->setVariant(DButtonVariant::ghost);
              row->setIcon(state->draft.range == value ? icons::check : Icon());
              row->setSelected(state->draft.range == value);
              sections->addWidget(row);
            }
            if (state->draft.range == u"custom") {
              auto* range = new QWidget;
              auto* line = new QHBoxLayout(range);
              line->setContentsMargins(0, 0, 0, 0);
              const bool published = state->draft.published();
              const auto field = [&](const QString& text, const QString& hint, const QString& label,
                                     bool isFrom) {
                DTextField::Options options;
                options.hint = hint;
                options.height = 32;
                options.mono = true;
                options.fontSize = 11;
                options.semanticLabel = label;
                auto* edit = new DTextField(options);
                edit->setText(text);
                edit->setOnChanged([state, isFrom](const QString& typed) {
                  (isFrom ? state->from : state->to) = typed;
                  state->error.reset();
                });
                return edit;
              };
              line->addWidget(field(state->from,
                                    published ? QStringLiteral("From year") : QStringLiteral("YYYY-MM-DD"),
                                    QStringLiteral("Date from"), true));
              line->addWidget(new TextLabel(QStringLiteral("–")));
              line->addWidget(field(state->to,
                                    published ? QStringLiteral("To year") : QStringLiteral("YYYY-MM-DD"),
                                    QStringLiteral("Date to"), false));
              sections->addWidget(range);
              if (published)
                sections->addWidget(
                    new TextLabel(QStringLiteral("Use years by default; month or full dates also work.")));
            }
            if (state->draft.published()) {
              sections->addWidget(popoverSwitchRow(
                  QStringLiteral("Include undated papers"),
                  QStringLiteral("Off by default, so the range stays meaningful."),
                  state->draft.includeUndated, [state](bool on) { state->draft.includeUndated = on; }));
            }
            if (state->error) {
              sections->addWidget(new TextLabel(*state->error, [](const QuorvelType& type) {
                return type.sans(12, {.colour = type.tokens().danger});
              }));
            }
            const bool advanced = l.currentSmartFolder() != nullptr || l.advancedFilter().has_value();
            sections->addWidget(
                new DLink(advanced ? QStringLiteral("Edit the advanced filter…")
                                   : QStringLiteral("Build an advanced filter with AND, OR and NOT…"),
                          [close, onAdvanced] {
                            close();
                            if (onAdvanced) onAdvanced();
                          }));
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(body);
            layout->addWidget(scroll, 1);
            auto* foot = new QWidget;
            auto* footRow = new QHBoxLayout(foot);
            footRow->setContentsMargins(0, 0, 0, 0);
            auto* clear = new DButton(QStringLiteral("Clear"), [close, onDate] {
              if (onDate) onDate(std::nullopt);
              close();
            });
            clear->setVariant(DButtonVariant::ghost);
            footRow->addWidget(clear);
            footRow->addStretch();
            auto* apply = new DButton(QStringLiteral("Apply filter"), [state, build, close, onDate] {
              const auto result = applyDateDraft(state->draft, state->from, state->to);
              if (const auto* error = std::get_if<QString>(&result)) {
                state->error = *error;
                (*build)();
                return;
              }
              if (onDate) onDate(std::get<LibraryDateFilter>(result));
              close();
            });
            apply->setVariant(DButtonVariant::primary);
            footRow->addWidget(apply);
            layout->addWidget(popoverFoot(foot));
          });
        };
        (*holder)();
        if (library)
          QObject::connect(library.data(), &ChangeNotifier::changed, panel, [holder] { (*holder)(); });
        // Keeps the redraw alive as long as the panel.
        QObject::connect(panel, &QObject::destroyed, panel, [holder] {});
        return panel;
      },
      look, nullptr, this);
}

}  // namespace quorvel
