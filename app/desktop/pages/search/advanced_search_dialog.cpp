/*
 * Shows a search form beside its results, with a controller holding the query, the filters and the
 * rows. Every input calls the controller, and its change signal leads to a rebuild that reads
 * everything back, so the widgets keep no search state of their own. The query and year fields
 * survive a rebuild, while chips, folder list and result rows are made afresh. Picking a result
 * closes the dialog first and then navigates. The dialog function at the end ties the view to a
 * modal route, the navigator and the session's lifetime.
 */
#include "desktop/pages/search/advanced_search_dialog.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_pressable.h"
#include "features/projects/project_controllers.h"
#include "models/library_place.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kMaxWidth = 1040;
constexpr int kWindowMargin = 40;
constexpr int kFilterWidth = 240;

StyleFn textStyle(ColourRef colour = &QuorvelTokens::inkSecondary, double size = 13,
                  int weight = QFont::Normal) {
  // The colour is resolved when the style is asked for and not when it is made, so it comes from
  // the tokens in force at that moment.
  return [colour, size, weight](const QuorvelType& t) {
    return t.sans(size, {.colour = colour.resolve(t.tokens()), .weight = weight});
  };
}

TextLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(text, textStyle(&QuorvelTokens::inkMeta, 11, QFont::DemiBold), parent);
  label->setAccessibleRole(QAccessible::Heading);
  return label;
}

// Empties a column that is filled again on every change.
void clearColumn(QVBoxLayout* column) {
  // takeAt() hands over the layout item, which has to be deleted here, but not the widget in it.
  // Widgets are hidden at once because deleteLater() leaves them alive until the event loop runs,
  // and they would otherwise show among the new ones.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      // A nested layout is emptied one level deep before it is deleted with its item; a layout
      // inside that one would keep its widgets.
      while (QLayoutItem* child = inner->takeAt(0)) {
        if (QWidget* nested = child->widget()) {
          nested->hide();
          nested->deleteLater();
        }
        delete child;
      }
    }
    delete item;
  }
}

// A wrapping row of chips.
class ChipFlow : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) {}
  void add(QWidget* chip) {
    // A widget that gets a new parent is hidden until it is shown again. Chips are therefore added
    // before the flow itself appears, and are then shown along with it.
    chip->setParent(this);
    _chips.append(chip);
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
  // The filter pane has a fixed width, so the height is worked out for that width.
  [[nodiscard]] QSize sizeHint() const override { return {kFilterWidth, place(kFilterWidth, false)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // Serves both measuring and moving, so the height reported fits the rows made. In a width of
  // 240, chips of 100 and 90 end at 196; the next starts at 202, and with a width of 60 it would
  // end at 262, so it wraps.
  int place(int width, bool move) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* chip : _chips) {
      const QSize size = chip->sizeHint();
      // The first chip of a line stays there even if it is wider than the flow, which avoids an
      // empty line above it.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + 6;
        line = 0;
      }
      if (move) chip->setGeometry(x, y, size.width(), size.height());
      x += size.width() + 6;
      line = std::max(line, size.height());
    }
    // No gap follows the last line: two lines of 28 give 62, and no chips give 0.
    return y + line;
  }
  QList<QWidget*> _chips;
};

// A matching passage as a text button of at most two lines.
class HitButton : public DPressable {
 public:
  HitButton(const QString& text, std::function<void()> onPress, QWidget* parent)
      : DPressable(parent), _onPress(std::move(onPress)) {
    setAccessibleName(text);
    // Without a callback the passage is plain text: it takes no focus, shows the ordinary cursor
    // and offers no press action.
    setFocusPolicy(_onPress ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_onPress ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    _label = new TextLabel(text, textStyle(&QuorvelTokens::accent, 12), this);
    _label->setWrap(true);
    _label->setMaxLines(2);
    // The label lies over the button, so it lets the mouse through for the button to receive hover
    // and clicks. It is hidden from assistive tools as well, because the button already carries
    // the same text as its name.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(_label, true);
    column->addWidget(_label);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(bool(_onPress));
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    // The 16 and the 8 are the column's side margins and its top and bottom margins added up, and
    // must change with them.
    return _label->heightForWidth(width - 16) + 8;
  }

 protected:
  void pressed() override {
    if (_onPress) _onPress();
  }
  [[nodiscard]] bool pressable() const override { return bool(_onPress); }
  void paintEvent(QPaintEvent*) override {
    if (!isHovered() && !focusShown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()), 6, tokens().rowHover, {});
  }

 private:
  std::function<void()> _onPress;
  TextLabel* _label;
};

}  // namespace

AdvancedSearchView::AdvancedSearchView(std::unique_ptr<AdvancedSearchController> controller, Inputs inputs,
                                       QWidget* parent)
    : KitWidget(parent), _controller(std::move(controller)), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("advanced-search"));
  setAccessibleName(QStringLiteral("Advanced search"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 16, 20);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new TextLabel(QStringLiteral("Advanced search"),
                              textStyle(&QuorvelTokens::ink, 17, QFont::DemiBold), this);
  title->setAccessibleRole(QAccessible::Heading);
  titles->addWidget(title);
  titles->addWidget(
      new TextLabel(QStringLiteral("Full text, captions and metadata across every indexed paper"),
                    textStyle(&QuorvelTokens::inkMeta, 12), this));
  header->addLayout(titles, 1);
  auto* close = new DIconButton(
      icons::x, QStringLiteral("Close"),
      [this] {
        if (_inputs.close) _inputs.close();
      },
      this);
  close->setObjectName(QStringLiteral("advanced-search-close"));
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);

  _query =
      new DTextField({.hint = QStringLiteral("attention AND \u201cpositional encoding\u201d NOT recurrence"),
                      .height = 40,
                      .icon = icons::search,
                      .autofocus = true,
                      .semanticLabel = QStringLiteral("Search every paper")},
                     this);
  _query->setObjectName(QStringLiteral("advanced-search-query"));
  // The text is set before the change handler is attached, so the starting query is not reported
  // back to the controller as an edit.
  _query->setText(_controller->query());
  _query->setOnChanged(guardCallback(this, [this](const QString& text) { _controller->setQuery(text); }));
  // Typing passes the text on; submitting the field starts the search.
  _query->setOnSubmitted(
      guardCallback(this, [this](const QString&) { startDetached(_controller->search()); }));
  column->addWidget(_query);

  auto* panes = new QHBoxLayout;
  panes->setSpacing(24);

  // The filters: what stays (the year inputs) and what is drawn again.
  auto* filterPane = new QWidget(this);
  filterPane->setFixedWidth(kFilterWidth);
  auto* filterOuter = new QVBoxLayout(filterPane);
  filterOuter->setContentsMargins(0, 0, 0, 0);
  filterOuter->setSpacing(10);
  // The scopes and the other filters have containers of their own, with the year fields between
  // them. Typing a year can itself cause a rebuild, and a field inside a rebuilt container would
  // be destroyed under the user's cursor.
  _scopes = new QWidget(filterPane);
  _scopeColumn = new QVBoxLayout(_scopes);
  _scopeColumn->setContentsMargins(0, 0, 0, 0);
  _scopeColumn->setSpacing(10);
  filterOuter->addWidget(_scopes);
  filterOuter->addWidget(sectionLabel(QStringLiteral("Date range"), filterPane));
  auto* years = new QHBoxLayout;
  years->setSpacing(8);
  const auto yearField = [&](const QString& label, const char* name) {
    auto* field = new DTextField({.hint = label, .height = 32, .semanticLabel = label}, filterPane);
    field->setObjectName(QString::fromLatin1(name));
    // The validator accepts whole numbers from 0 to 9999. A field may still be empty or half
    // typed, and the controller receives that text as it stands.
    field->setValidator(new QIntValidator(0, 9999, field));
    years->addWidget(field);
    return field;
  };
  _yearFrom = yearField(QStringLiteral("From year"), "advanced-search-from");
  _yearTo = yearField(QStringLiteral("To year"), "advanced-search-to");
  _yearFrom->setOnChanged(
      guardCallback(this, [this](const QString& text) { _controller->setYearFrom(text); }));
  _yearTo->setOnChanged(guardCallback(this, [this](const QString& text) { _controller->setYearTo(text); }));
  filterOuter->addLayout(years);
  _filters = new QWidget(filterPane);
  _filterColumn = new QVBoxLayout(_filters);
  _filterColumn->setContentsMargins(0, 0, 0, 0);
  _filterColumn->setSpacing(10);
  filterOuter->addWidget(_filters);
  auto* reset = new DLink(QStringLiteral("Reset filters"),
                          guardCallback(this, [this] { _controller->resetFilters(); }), filterPane);
  reset->setObjectName(QStringLiteral("advanced-search-reset"));
  filterOuter->addWidget(reset, 0, Qt::AlignLeft);
  filterOuter->addStretch(1);
  panes->addWidget(filterPane);

  // The results.
  auto* resultPane = new QVBoxLayout;
  resultPane->setSpacing(8);
  auto* resultHeader = new QHBoxLayout;
  resultHeader->setSpacing(8);
  _header = new TextLabel(QString(), textStyle(&QuorvelTokens::ink, 13, QFont::DemiBold), this);
  _header->setObjectName(QStringLiteral("advanced-search-header"));
  _header->setAccessibleRole(QAccessible::AlertMessage);
  resultHeader->addWidget(_header);
  _spinner = new DSpinner(14, 2, {}, {}, this);
  resultHeader->addWidget(_spinner);
  resultHeader->addStretch(1);
  resultPane->addLayout(resultHeader);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport nor its content fills its background, so the box drawn by paintEvent()
  // shows behind the results.
  scroll->viewport()->setAutoFillBackground(false);
  _results = new QWidget;
  _resultColumn = new QVBoxLayout(_results);
  _resultColumn->setContentsMargins(0, 0, 8, 0);
  _resultColumn->setSpacing(0);
  scroll->setWidget(_results);
  // This has to follow setWidget(), which switches background filling on for the widget it is
  // given.
  _results->setAutoFillBackground(false);
  resultPane->addWidget(scroll, 1);
  panes->addLayout(resultPane, 1);
  column->addLayout(panes, 1);

  // The connection is made before open() is started, so changes it announces reach the view. The
  // direct rebuild fills the panes without waiting for a first change.
  connect(_controller.get(), &ChangeNotifier::changed, this, &AdvancedSearchView::scheduleRebuild);
  rebuild();
  startDetached(_controller->open());
}

// The controller is disposed while the view is still whole; the unique pointer frees it
// afterwards.
AdvancedSearchView::~AdvancedSearchView() { _controller->dispose(); }

QSize AdvancedSearchView::sizeHint() const {
  // When the view is its own window there is no frame to measure against, so a fixed size is
  // given. In a window of 1200 by 800 the result is 1040 by 760, and in one 900 wide the width
  // drops to 820.
  const QWidget* frame = window() && window() != this ? window() : nullptr;
  if (!frame) return {kMaxWidth, 720};
  return {std::min(kMaxWidth, frame->width() - 2 * kWindowMargin), frame->height() - kWindowMargin};
}

void AdvancedSearchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface, tokens().border);
}

void AdvancedSearchView::keyPressEvent(QKeyEvent* event) {
  // Escape is taken only when there is something to call. Closing may destroy the view, so nothing
  // is touched after it.
  if (event->key() == Qt::Key_Escape && _inputs.close) {
    _inputs.close();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void AdvancedSearchView::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // Focus goes to the inner line edit each time the view is shown, so typing can start at once.
  if (QLineEdit* line = _query->lineEdit()) line->setFocus();
}

void AdvancedSearchView::scheduleRebuild() {
  // exchange() returns the earlier value, so several changes in one turn of the event loop lead to
  // a single rebuild. The delay also means that a chip is not removed while its own click is still
  // being handled. With the view as its context, the timer does not fire once the view is gone.
  if (std::exchange(_rebuildPosted, true)) return;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change announced during it schedules another one.
    _rebuildPosted = false;
    rebuild();
  });
}

// Year texts are written only when they differ. Setting the same text again would disturb the
// cursor of someone typing and report a change that is none.
void AdvancedSearchView::rebuild() {
  // The year inputs show what the controller holds (after "Reset filters").
  if (_yearFrom->text() != _controller->yearFrom()) _yearFrom->setText(_controller->yearFrom());
  if (_yearTo->text() != _controller->yearTo()) _yearTo->setText(_controller->yearTo());
  rebuildFilters();
  rebuildResults();
}

void AdvancedSearchView::rebuildFilters() {
  AdvancedSearchController& c = *_controller;
  clearColumn(_scopeColumn);
  clearColumn(_filterColumn);
  _scopeColumn->addWidget(sectionLabel(QStringLiteral("Search in"), _scopes));
  auto* scopes = new ChipFlow(_scopes);
  // The first of each pair is the value the controller understands, also used in the object name;
  // the second is what the user reads.
  const QList<std::pair<QString, QString>> choices{{QStringLiteral("all"), QStringLiteral("Everything")},
                                                   {QStringLiteral("text"), QStringLiteral("Full text")},
                                                   {QStringLiteral("meta"), QStringLiteral("Metadata")}};
  for (const auto& choice : choices) {
    // Named copies: clang 14 (the fuzz build's compiler) lets no lambda
    // capture a structured binding.
    const QString scope = choice.first;
    // A reference is enough here because the label is used within this pass, whereas the scope is
    // copied into a handler that outlives the loop.
    const QString& label = choice.second;
    auto* chip = new DButton(label, guardCallback(this, [this, scope] { _controller->setSearchIn(scope); }));
    chip->setVariant(DButtonVariant::secondary);
    chip->setHeight(28);
    // The selected look is read from the controller each time the chip is made. The handler does
    // not set it; the rebuild after the change does.
    chip->setSelected(c.searchIn() == scope);
    chip->setObjectName(QStringLiteral("advanced-search-in-") + scope);
    scopes->add(chip);
  }
  _scopeColumn->addWidget(scopes);

  _filterColumn->addWidget(sectionLabel(QStringLiteral("Folder"), _filters));
  LibrarySelect::Options options;
  // An invalid variant stands for no folder. It is the value of an option without an id and the
  // starting choice when no folder is set.
  QVariant current;
  for (const AdvancedSearchFolder& folder : c.folderOptions()) {
    options.append({folder.id ? QVariant(*folder.id) : QVariant(), folder.label});
    // The id is tested first because two empty optionals compare equal, and with no folder chosen
    // the empty one would be dereferenced.
    if (folder.id && c.folderId() == folder.id) current = QVariant(*folder.id);
  }
  auto* folder = new LibrarySelect(
      options, current,
      guardCallback(this,
                    [this](const QVariant& value) {
                      // Turns the variant back into the controller's form, with an invalid one
                      // becoming no folder.
                      _controller->setFolder(value.isValid() ? std::optional<qint64>(value.toLongLong())
                                                             : std::nullopt);
                    }),
      QStringLiteral("Folder"), kFilterWidth, _filters);
  folder->setObjectName(QStringLiteral("advanced-search-folder"));
  _filterColumn->addWidget(folder);

  _filterColumn->addWidget(sectionLabel(QStringLiteral("Tags"), _filters));
  const QStringList names = c.tagNames();
  if (names.isEmpty()) {
    _filterColumn->addWidget(new TextLabel(QStringLiteral("No tags in this project"),
                                           textStyle(&QuorvelTokens::inkMeta, 12), _filters));
  } else {
    auto* tags = new ChipFlow(_filters);
    for (const QString& name : names) {
      // The handler keeps its own copy of the name, since the list of names ends with this method.
      auto* chip = new DButton(name, guardCallback(this, [this, name] { _controller->toggleTag(name); }));
      chip->setVariant(DButtonVariant::secondary);
      chip->setHeight(26);
      chip->setSelected(c.tags().contains(name));
      chip->setObjectName(QStringLiteral("advanced-search-tag-") + name);
      tags->add(chip);
    }
    _filterColumn->addWidget(tags);
  }
}

void AdvancedSearchView::rebuildResults() {
  AdvancedSearchController& c = *_controller;
  // The header and spinner are kept and updated ahead of the early returns below, so they are
  // current whichever body is shown.
  _header->setText(c.header());
  _spinner->setVisible(c.loading());
  clearColumn(_resultColumn);
  // Puts one message in place of the rows. The stretch after it takes the spare height, so the
  // message stays near the top.
  const auto centred = [&](const QString& text, ColourRef colour, const char* name) {
    auto* label = new TextLabel(text, textStyle(colour), _results);
    label->setWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(0, 48, 0, 0);
    _resultColumn->addWidget(label);
    _resultColumn->addStretch(1);
  };
  switch (c.body()) {
    case AdvancedSearchBody::error:
      // Depends on the controller reporting the error body only while it holds an error text.
      centred(*c.error(), &QuorvelTokens::danger, "advanced-search-error");
      return;
    case AdvancedSearchBody::emptyQuery:
      centred(QStringLiteral("Enter a query to search every paper."), &QuorvelTokens::inkMeta,
              "advanced-search-empty");
      return;
    case AdvancedSearchBody::nothing:
      centred(QStringLiteral("Nothing matched this search."), &QuorvelTokens::inkMeta,
              "advanced-search-none");
      return;
    // Loading is treated like results: whatever rows the controller holds are drawn while the
    // spinner shows that a search is running.
    case AdvancedSearchBody::loading:
    case AdvancedSearchBody::results:
      break;
  }
  int index = 0;
  for (const AdvancedSearchRow& row : c.rows()) {
    auto* item = new QWidget(_results);
    item->setObjectName(QStringLiteral("advanced-search-row-%1").arg(index++));
    auto* lines = new QVBoxLayout(item);
    lines->setContentsMargins(0, 12, 0, 12);
    lines->setSpacing(4);
    // The target is copied into the handler, because the controller's rows may have been replaced
    // by the time of the press. A row without a target gets an empty callback.
    const auto target = c.targetOf(row);
    auto* title = new DButton(
        row.title, target ? guardCallback(this, [this, target] { choose(target); }) : std::function<void()>(),
        item);
    title->setVariant(DButtonVariant::ghost);
    title->setHorizontalInset(0);
    title->setFontSize(14);
    title->setObjectName(QStringLiteral("advanced-search-title"));
    lines->addWidget(title, 0, Qt::AlignLeft);
    lines->addWidget(new TextLabel(row.line, textStyle(&QuorvelTokens::inkMeta, 12), item));
    for (const AdvancedSearchHit& hit : row.hits) {
      // A hit has a target of its own, which may differ from its row's, for example by naming a
      // page.
      const auto hitTarget = c.targetOf(row, hit);
      auto* passage = new HitButton(
          hit.label + QStringLiteral(": ") + hit.snippet,
          hitTarget ? guardCallback(this, [this, hitTarget] { choose(hitTarget); }) : std::function<void()>(),
          item);
      passage->setObjectName(QStringLiteral("advanced-search-hit"));
      lines->addWidget(passage);
    }
    _resultColumn->addWidget(item);
    auto* rule = new QWidget(_results);
    // A line one pixel high closes each row, the last one included.
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, tokens().border);
    rule->setPalette(palette);
    _resultColumn->addWidget(rule);
  }
  // Takes the height left over, so a few rows stay at the top instead of spreading out.
  _resultColumn->addStretch(1);
}

void AdvancedSearchView::choose(const std::optional<AdvancedSearchTarget>& target) {
  if (!target) return;
  // The argument can live inside the handler of the pressed button, and closing may destroy that
  // button and this view. Both the target and the open callback are therefore copied before the
  // close, and no member is used after it.
  const AdvancedSearchTarget chosen = *target;
  const auto open = _inputs.open;
  if (_inputs.close) _inputs.close();
  if (open) open(chosen);
}

// Waits until the dialog's route has finished. The services and the session are held by reference,
// so both must stay alive while the dialog is being set up and shown.
QCoro::Task<> showAdvancedSearchDialog(QWidget* context, DesktopServices& services, ProjectSession& session,
                                       QString initialQuery) {
  auto controller = ProjectControllers(session).advancedSearch(std::move(initialQuery));
  // Copied so that navigating, which happens after the close, does not have to ask the session.
  const QString projectId = session.projectId();
  // The builder refers to the controller in this coroutine's frame, which stays alive across the
  // await. It moves the controller into the view, so it can build one dialog and no more.
  DialogBuilder builder = [&services, &session, &controller, projectId](ModalRoute& route) -> QWidget* {
    AdvancedSearchView::Inputs inputs;
    inputs.close = [&route] { route.close(); };
    inputs.open = [navigator = &services.navigator(), projectId](const AdvancedSearchTarget& target) {
      // A target with a page opens the reader there; one without a page leads to the library with
      // the paper as its place.
      if (target.page) {
        navigator->go(ReaderRoute{projectId, target.paperId, int(*target.page), std::nullopt, std::nullopt});
        return;
      }
      LibraryPlace place;
      place.paperId = QString::number(target.paperId);
      navigator->go(WorkspaceRoute::library(projectId, place));
    };
    // The controller reads the session: the dialog ends with it.
    QObject::connect(&session, &QObject::destroyed, &route, [&route] { route.close(); });
    return new AdvancedSearchView(std::move(controller), std::move(inputs));
  };
  co_await showDDialogRoute(context, std::move(builder));
}

}  // namespace quorvel

#include "moc_advanced_search_dialog.cpp"
