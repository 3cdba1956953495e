/*
 * Builds the popover that offers the drafts and the panel inside it. Opening makes a new panel,
 * which shows a loading line and starts a detached load; the result replaces the panel's body
 * through present(), the one place that changes the state, the visible rows and the texts reported
 * by lines(). A choice closes the popover and then calls the caller back. The load may outlast its
 * panel, so it checks for that before it touches any member.
 */
#include "desktop/chrome/draft_picker.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "models/wire/writing_wire.h"
#include "services/local_error_log.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

struct PickerStyle {
  double width = 300;
  int headerPadding = 8;
  int lineHeight = 30;
};
constexpr PickerStyle kPickerStyle;

// The colour is looked up inside the style callback from the tokens handed to it, not fixed when
// the label is made.
TextLabel* line(const QString& text, bool danger, QWidget* parent) {
  auto* label = new TextLabel(
      text,
      [danger](const QuorvelType& t) {
        return t.sans(12.5, {.colour = danger ? t.tokens().danger : t.tokens().inkSecondary});
      },
      parent);
  label->setContentsMargins(kPickerStyle.headerPadding, 4, kPickerStyle.headerPadding, 4);
  return label;
}

}  // namespace

QString DraftPicker::formatLabel(const WritingSummary& draft) {
  return WritingFormat::parse(WritingDetailWire(draft.raw()).format()).label().toUpper();
}

DraftPickerPanel::DraftPickerPanel(const DraftPickerOptions& options, std::function<void()> close,
                                   QWidget* parent)
    : KitWidget(parent), _options(options), _close(std::move(close)) {
  setObjectName(QStringLiteral("draft-picker-list"));
  // present() adds the body to this layout, so it has to be installed before the first call.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* header = new TextLabel(
      _options.title,
      [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary, .weight = 600}); },
      this);
  header->setContentsMargins(kPickerStyle.headerPadding, 6, kPickerStyle.headerPadding, 4);
  header->setAccessibleRole(QAccessible::Heading);
  column->addWidget(header);
  // The loading body goes in before the load starts, so a load that finishes at once simply
  // replaces it. Without a loader the panel stays in this state.
  present(State::loading);
  if (_options.loadDrafts) startDetached(load(_options.loadDrafts));
}

QStringList DraftPickerPanel::lines() const { return _lines; }

// The callable is taken by value, so the coroutine's frame owns a copy that lives across the
// suspension. A reference into _options would die with the panel.
QCoro::Task<> DraftPickerPanel::load(std::function<QCoro::Task<QList<WritingSummary>>()> loadDrafts) {
  const OwnerGuard guard(this);
  auto loading = loadDrafts();
  const auto drafts = co_await awaitFor(guard, std::move(loading));
  // No result means that the panel went away during the wait. Nothing of this may be used from
  // here on, not even to report a failure.
  if (!drafts) co_return;
  if (!drafts->ok()) {
    present(State::failed);
    co_return;
  }
  const QList<WritingSummary> list = drafts->value();
  present(list.isEmpty() ? State::empty : State::listed, list);
}

// Replaces the whole body in place of editing it, so no row or text of the former state carries
// over. The drafts are needed only for State::listed and only during the call.
void DraftPickerPanel::present(State state, const QList<WritingSummary>& drafts) {
  _state = state;
  _lines.clear();
  // Deletion is deferred, so the former body remains a child of the panel until the event loop
  // gets to it.
  if (_body) _body->deleteLater();
  _body = new QWidget(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Picking and starting close the popover first: the caller's action may
  // open a page or a dialog of its own.
  const auto closingFirst = [this](std::function<void()> then) {
    // The inner callback holds copies of both functions and not the panel, so it reads no panel
    // member after close() has run.
    return [close = _close, then = std::move(then)] {
      if (close) close();
      if (then) then();
    };
  };
  switch (state) {
    case State::failed:
      _lines << QStringLiteral("Could not load the drafts.");
      column->addWidget(line(_lines.last(), true, _body));
      break;
    case State::loading:
      _lines << QStringLiteral("Loading drafts…");
      column->addWidget(line(_lines.last(), false, _body));
      break;
    case State::empty: {
      // Reported as one sentence, though the row below builds it from three widgets so that only
      // the middle part is a link. The inner paddings are 0 and wrapping is off to make the parts
      // read as one line.
      _lines << QStringLiteral("No drafts yet. Start one in writing mode.");
      auto* row = new QWidget(_body);
      auto* parts = new QHBoxLayout(row);
      parts->setContentsMargins(0, 0, 0, 0);
      parts->setSpacing(0);
      auto* lead = line(QStringLiteral("No drafts yet. "), false, row);
      lead->setContentsMargins(kPickerStyle.headerPadding, 4, 0, 4);
      lead->setWrap(false);
      parts->addWidget(lead);
      auto* link =
          new DLink(QStringLiteral("Start one in writing mode"), closingFirst(_options.onStartDraft), row);
      link->setObjectName(QStringLiteral("draftPickerStart"));
      parts->addWidget(link);
      auto* tail = line(QStringLiteral("."), false, row);
      tail->setContentsMargins(0, 4, kPickerStyle.headerPadding, 4);
      tail->setWrap(false);
      parts->addWidget(tail);
      parts->addStretch(1);
      column->addWidget(row);
      break;
    }
    case State::listed:
      for (const WritingSummary& draft : drafts) {
        // A title of blanks alone also counts as untitled. Other titles are shown as they are,
        // with their outer blanks.
        const QString title =
            draft.title().trimmed().isEmpty() ? QStringLiteral("Untitled writing") : draft.title();
        // The row's callback outlives the list, which ends with load(), so it takes the draft and
        // the function by copy.
        auto onPick = _options.onPick;
        auto* row = new ChromeMenuRow(title, icons::fileText, closingFirst([onPick, draft] {
                                        if (onPick) onPick(draft);
                                      }),
                                      _body);
        const QString format = DraftPicker::formatLabel(draft);
        row->setTrailing(format);
        row->setEmphasis(true);
        column->addWidget(row);
        _lines << title + QStringLiteral(" · ") + format;
      }
      break;
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(_body);
  // A widget added to a parent that is already on screen starts out hidden, as happens when the
  // load ends after the popover has opened.
  _body->show();
  updateGeometry();
}

DraftPicker::DraftPicker(QWidget* trigger, DraftPickerOptions options, QObject* parent)
    : QObject(parent), _options(std::move(options)) {
  ChromePopoverOptions popover;
  popover.width = kPickerStyle.width;
  popover.alignEnd = _options.alignEnd;
  popover.openAbove = _options.openAbove;
  popover.semanticLabel = _options.title;
  _popover = new ChromePopover(
      trigger,
      [this](QWidget* host, std::function<void()> close) -> QWidget* {
        // A new panel, and so a new load, at every opening.
        _panel = new DraftPickerPanel(_options, std::move(close), host);
        if (_options.onOpenChanged) {
          // Closing is reported when the panel is destroyed, which covers a pick, the trigger and
          // any other way out with one connection. The report therefore comes slightly after the
          // popover closes. With the picker as context object, it is dropped once the picker
          // itself is gone.
          connect(_panel, &QObject::destroyed, this, [this] {
            if (_options.onOpenChanged) _options.onOpenChanged(false);
          });
          _options.onOpenChanged(true);
        }
        return _panel;
      },
      popover, nullptr, this);
}

DraftPicker::~DraftPicker() = default;

void DraftPicker::toggle() { _popover->toggle(); }
void DraftPicker::open() { _popover->open(); }
void DraftPicker::close() { _popover->close(); }
bool DraftPicker::isOpen() const { return _popover->isOpen(); }

}  // namespace quorvel

#include "moc_draft_picker.cpp"
