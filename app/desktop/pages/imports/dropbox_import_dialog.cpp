/*
 * Draws the Dropbox import dialog from the state of its controller. Notices from the controller,
 * the app and its gates lead to a queued rebuild, which compares a text signature of the state and
 * replaces the whole body when it differs. Presses go back to the controller, whose next notice
 * redraws the result, so the widgets in the body are short-lived. The connection state picks what
 * the body holds: a connect card, the folder chooser or a short message. showDropboxImportDialog
 * supplies the browser and message callbacks, puts the view into a modal route and waits until it
 * ends.
 */
#include "desktop/pages/imports/dropbox_import_dialog.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/native/platform_values.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_pressable.h"
#include "features/imports/dropbox_import_controller.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kMaxWidth = 560;
// The total kept free along one direction, not per side: a window 600 wide leaves 552 for the
// panel.
constexpr int kWindowMargin = 48;
constexpr int kFolderListHeight = 160;

// For display only. An empty path is a real value that means the root, so it must not be treated
// as "nothing selected".
QString pathLabel(const QString& path) { return path.isEmpty() ? QStringLiteral("Dropbox root") : path; }

// The colour is kept as a reference into the tokens and resolved each time the style runs, so it
// follows the tokens in force at that moment and not those at creation.
StyleFn textStyle(ColourRef colour = &QuorvelTokens::inkSecondary, double size = 13,
                  int weight = QFont::Normal) {
  return [colour, size, weight](const QuorvelType& t) {
    return t.sans(size, {.colour = colour.resolve(t.tokens()), .weight = weight});
  };
}

TextLabel* text(const QString& value, QWidget* parent, StyleFn style = textStyle()) {
  auto* label = new TextLabel(value, std::move(style), parent);
  label->setWrap(true);
  return label;
}

TextLabel* heading(const QString& value, QWidget* parent) {
  auto* label = new TextLabel(value, textStyle(&QuorvelTokens::ink, 13, QFont::DemiBold), parent);
  label->setAccessibleRole(QAccessible::Heading);
  return label;
}

// Text that assistive technology reads out when it appears or changes.
TextLabel* announced(const QString& value, QWidget* parent, ColourRef colour, const char* name = nullptr) {
  auto* label = text(value, parent, textStyle(colour));
  label->setAccessibleRole(QAccessible::AlertMessage);
  if (name) label->setObjectName(QString::fromLatin1(name));
  // Sent on the next turn of the event loop, when the label has been placed in the body. The label
  // is the timer's context, so a label deleted before then sends nothing.
  QTimer::singleShot(0, label, [label] {
    // Skips the event when no assistive technology is listening.
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
  });
  return label;
}

DButton* button(const QString& label, DButtonVariant variant, std::function<void()> action, bool enabled,
                QWidget* parent, const char* name = nullptr) {
  // A button is disabled by giving it an empty action. The callers pass the condition and need not
  // build two versions of the callback.
  auto* made = new DButton(label, enabled ? std::move(action) : std::function<void()>(), parent);
  made->setVariant(variant);
  made->setHeight(32);
  if (name) made->setObjectName(QString::fromLatin1(name));
  return made;
}

// A group of controls announced under one name.
class Group : public KitWidget {
 public:
  Group(const QString& name, QWidget* parent) : KitWidget(parent) { setAccessibleName(name); }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
};

// One Dropbox folder: opened by a click or the keyboard.
class DropboxFolderRow : public DPressable {
 public:
  // An empty onOpen makes the row inert: it is still drawn, but takes no focus, shows the plain
  // arrow and offers no press to assistive technology. addChooser() uses this while offline.
  DropboxFolderRow(DropboxFolder folder, std::function<void()> onOpen, QWidget* parent)
      : DPressable(parent), _folder(std::move(folder)), _onOpen(std::move(onOpen)) {
    setCursor(_onOpen ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(_onOpen ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(QStringLiteral("Open ") + _folder.name);
    // The name also serves rebuild(), which finds the focused widget again by its object name.
    // After moving into another folder the old name is usually missing, and the focus is then not
    // restored.
    setObjectName(QStringLiteral("dropbox-folder-") + _folder.name);
    setFixedHeight(32);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(bool(_onOpen)); }

 protected:
  void pressed() override {
    if (_onOpen) _onOpen();
  }
  [[nodiscard]] bool pressable() const override { return bool(_onOpen); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Keyboard focus gets the same background as the pointer, so the row that Enter would open can
    // be seen.
    if (isHovered() || focusShown())
      paintBox(painter, QRectF(rect()).adjusted(2, 1, -2, -1), 6, t.rowHover, {});
    paintIcon(painter, QRectF(10, (height() - 16) / 2.0, 16, 16), icons::folder, 16, t.inkTertiary);
    // The text starts at 34, after the 10 of margin, the icon's 16 and a gap of 8. Taking 44 from
    // the width leaves 10 free on the right: in a row 500 wide it runs from 34 to 490.
    paintText(painter, QRectF(34, 0, width() - 44, height()), _folder.name,
              type().sans(13, {.colour = t.ink}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
  }

 private:
  DropboxFolder _folder;
  std::function<void()> _onOpen;
};

// Whether the import watches its folder: the box and a click anywhere on the
// row toggle it alike.
class WatchRow : public DPressable {
 public:
  // An empty callback makes the row read-only. Its value is fixed at creation; a new value arrives
  // with a new row, built after the controller has changed.
  WatchRow(bool on, std::function<void(bool)> onChanged, QWidget* parent)
      : DPressable(parent), _on(on), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("dropbox-watch"));
    setAccessibleName(
        QStringLiteral("Watch for new PDFs. Dropbox will notify Quorvel when this folder changes."));
    setFocusPolicy(_onChanged ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    auto* box = new DCheckbox(on, {}, this);
    // The box only shows the state. Clicks pass through it to the row, so one press cannot be
    // counted by both; it takes no focus either, which leaves a single stop for the Tab key.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    // The row reports itself as the checkbox. Without hiding the box and the label, the same
    // choice would be read out more than once.
    setAccessibleHidden(box, true);
    row->addWidget(box, 0, Qt::AlignTop);
    // Reuses the accessible name, so the visible and the spoken text cannot differ. The name
    // therefore has to be set before this line.
    auto* label = new TextLabel(accessibleName(), textStyle(&QuorvelTokens::ink), this);
    label->setWrap(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(label, true);
    row->addWidget(label, 1);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _on;
    return state;
  }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(bool(_onChanged));
  }

 protected:
  void pressed() override {
    // Asks for the opposite value but leaves _on alone. The controller decides, and the following
    // rebuild shows what it holds.
    if (_onChanged) _onChanged(!_on);
  }
  [[nodiscard]] bool pressable() const override { return bool(_onChanged); }

 private:
  bool _on;
  std::function<void(bool)> _onChanged;
};

class Rule : public KitWidget {
 public:
  explicit Rule(QWidget* parent) : KitWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().border);
  }
};

// The leading mark of an import row: a spinner while active, else a mark.
QWidget* importMark(const DropboxImport& import, QWidget* parent) {
  if (import.isActive()) return new DSpinner(14, 2, {}, {}, parent);
  // A state that is neither active nor failed gets the tick. The sign alone says little to a
  // screen reader, so a word is set as its name.
  auto* mark = new TextLabel(
      import.isFailed() ? QStringLiteral("\u2715") : QStringLiteral("\u2713"),
      textStyle(import.isFailed() ? &QuorvelTokens::danger : &QuorvelTokens::success, 13, QFont::DemiBold),
      parent);
  mark->setAccessibleName(import.isFailed() ? QStringLiteral("Failed") : QStringLiteral("Done"));
  // As wide as the spinner, so the texts beside the marks line up and do not shift when an import
  // ends.
  mark->setFixedWidth(14);
  return mark;
}

}  // namespace

// Puts the line together from status, counts, watch and target. A running import with 3 imported,
// 1 skipped, a watch and the folder "Methods" gives "Importing · 3 imported · 1 skipped · watching
// · into Methods".
QString dropboxImportLine(const QString& status, qint64 imported, qint64 skipped, bool watching,
                          const std::optional<QString>& folderLabel) {
  const QString counts = QString::number(imported) + QStringLiteral(" imported · ") +
                         QString::number(skipped) + QStringLiteral(" skipped");
  const QString suffix = watching ? QStringLiteral(" · watching") : QString();
  QString line;
  // A queued import leaves the counts out. A status not named here, a finished one among them,
  // gives the counts without a leading word.
  if (status == u"queued")
    line = QStringLiteral("Waiting to start") + suffix;
  else if (status == u"running")
    line = QStringLiteral("Importing · ") + counts + suffix;
  else if (status == u"failed")
    line = QStringLiteral("Stopped with an error · ") + counts + suffix;
  else
    line = counts + suffix;
  if (folderLabel) line += QStringLiteral(" · into ") + *folderLabel;
  return line;
}

// Builds the fixed frame, the header and an empty scroll area, then connects the notices and draws
// the first body. The header stays outside the body, so a rebuild does not touch the title or the
// close button.
DropboxImportView::DropboxImportView(std::unique_ptr<DropboxImportController> controller, Inputs inputs,
                                     QWidget* parent)
    : KitWidget(parent), _controller(std::move(controller)), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("dropbox-dialog"));
  setAccessibleName(QStringLiteral("Import from Dropbox"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 18, 14, 10);
  auto* title = new TextLabel(QStringLiteral("Import from Dropbox"),
                              textStyle(&QuorvelTokens::ink, 17, QFont::DemiBold), header);
  title->setAccessibleRole(QAccessible::Heading);
  row->addWidget(title, 1);
  auto* close = new DIconButton(
      icons::x, QStringLiteral("Close dialog"),
      [this] {
        if (_inputs.close) _inputs.close();
      },
      header);
  close->setObjectName(QStringLiteral("dropbox-close"));
  row->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(header);

  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(_scroll, 1);

  // Goes through scheduleRebuild() and not straight to rebuild(), because a notice can arrive
  // while a button of the body is still handling its press.
  connect(_controller.get(), &ChangeNotifier::changed, this, &DropboxImportView::scheduleRebuild);
  if (_inputs.app) {
    // The app and its gates send their notices separately, so both are connected. A notice that
    // changes nothing in the signature costs one comparison.
    connect(_inputs.app, &ChangeNotifier::changed, this, &DropboxImportView::scheduleRebuild);
    connect(&_inputs.app->gates(), &ChangeNotifier::changed, this, &DropboxImportView::scheduleRebuild);
  }
  if (_inputs.platform) {
    connect(_inputs.platform, &DesktopPlatform::windowEvent, this, [this](WindowEventKind kind) {
      // Coming back to the window is the moment when a connection made in the browser can be seen.
      // The "Check again" button makes the same call by hand.
      if (kind == WindowEventKind::focus) startDetached(_controller->windowFocused());
    });
  }
  // Called directly, so that a body exists before anyone asks for the size. Until then sizeHint()
  // would have to use its fixed 200.
  rebuild();
}

DropboxImportView::~DropboxImportView() {
  // Requests under way finish on the service; their answers change nothing.
  _controller->dispose();
}

// Separate from the constructor: the view is first drawn from the controller's initial state, and
// what this call changes arrives through the notices. The view does not wait for the result.
void DropboxImportView::attach(std::optional<qint64> folderId) {
  startDetached(_controller->attach(folderId));
}

// The panel is as tall as its content until the window runs out. In a window of 600 by 500 the
// width is 552 and the height at most 452; beyond that the body scrolls. Without a window around
// it the limits are 560 and 720.
QSize DropboxImportView::sizeHint() const {
  const QWidget* frame = window() && window() != this ? window() : nullptr;
  const int width = frame ? std::min(kMaxWidth, frame->width() - kWindowMargin) : kMaxWidth;
  // The body's wrapped texts decide its height at the panel's width.
  const QWidget* body = _scroll->widget();
  // Wrapped text has no fixed height, so the body is asked for its height at the very width that
  // is returned below.
  const int bodyHeight =
      !body ? 200 : (body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height());
  const int natural = 70 + bodyHeight;
  const int room = frame ? frame->height() - kWindowMargin : 720;
  return {width, std::min(natural, room)};
}

void DropboxImportView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Moving the edges in by half a pixel puts the one-pixel border on the middle of the pixels,
  // where it is drawn sharp instead of spread over two.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface, tokens().border);
}

void DropboxImportView::keyPressEvent(QKeyEvent* event) {
  // With no close callback the key is left to the base class, so a view used without a dialog does
  // not swallow Escape.
  if (event->key() == Qt::Key_Escape && _inputs.close) {
    _inputs.close();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void DropboxImportView::scheduleRebuild() {
  // Any number of notices in one turn of the event loop lead to a single rebuild. The flag is
  // cleared before rebuild() runs, so a change that comes during it posts another and is not lost.
  if (std::exchange(_rebuildPosted, true)) return;
  QTimer::singleShot(0, this, [this] {
    _rebuildPosted = false;
    rebuild();
  });
}

// Everything the body draws: an unchanged state (a timer read that found
// nothing new) rebuilds nothing, so focus and scrolling stay put.
QString DropboxImportView::signature() const {
  const DropboxImportController& c = *_controller;
  QStringList parts;
  // A new value drawn by the body has to be added here, or its change will not reach the screen.
  // The \x01 stands for "no folder selected", because an empty path already means the root; -1
  // does the same for a missing target folder.
  parts << QString::number(int(c.connection())) << QString::number(c.online())
        << QString::number(c.uploadsOpen()) << c.browsePath()
        << c.selectedPath().value_or(QStringLiteral("\x01")) << c.folderError().value_or(QString())
        << QString::number(c.loadingFolders()) << QString::number(c.targetFolderId().value_or(-1))
        << QString::number(c.watch()) << QString::number(c.starting()) << QString::number(c.disconnecting())
        << c.message().value_or(QString()) << c.connectMessage().value_or(QString())
        << c.statusError().value_or(QString()) << QString::number(c.canStart());
  for (const DropboxFolder& folder : c.folders()) parts << folder.path;
  for (const DropboxTarget& target : c.targets()) parts << QString::number(target.id) + target.label;
  if (c.status()) {
    // The stopping mark comes from the controller and not from the import, so it has to be listed
    // per import for the button to show its busy state.
    parts << QString::number(c.status()->connected);
    for (const DropboxImport& i : c.status()->imports)
      parts << i.id + i.status + i.sourcePath + i.lastError + QString::number(i.importedCount) +
                   QString::number(i.skippedCount) + QString::number(i.watching) +
                   QString::number(c.isStopping(i.id));
  }
  // The separator keeps neighbouring parts apart: "a" next to "bc" must not look the same as "ab"
  // next to "c".
  return parts.join(QChar(0x1f));
}

void DropboxImportView::rebuild() {
  const QString now = signature();
  // The second test lets the first call through, when there is no body yet, whatever the signature
  // says.
  if (now == _shown && _scroll->widget()) return;
  _shown = now;
  // The focused widget is about to be deleted, so only its object name can be carried over. A
  // control without a name loses the focus at a rebuild. The header's close button is not in the
  // body, so it is not found below and simply keeps the focus.
  const QString focused =
      focusWidget() && isAncestorOf(focusWidget()) ? focusWidget()->objectName() : QString();
  // Read before the old body is taken out, since the scroll range changes with it.
  const int scrolled = _scroll->verticalScrollBar()->value();
  QWidget* body = buildBody();
  // takeWidget gives the ownership back. If the old body were left in place, setWidget would
  // delete it at once, along with a control that might still be in use further up the call.
  if (QWidget* old = _scroll->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  _scroll->setWidget(body);
  // The scroll area fills what it is given; the panel's surface shows through.
  body->setAutoFillBackground(false);
  _scroll->verticalScrollBar()->setValue(scrolled);
  if (!focused.isEmpty()) {
    // The control may be missing in the new state, for instance "Try again" after the folders have
    // loaded; then nothing takes the focus.
    if (auto* again = body->findChild<QWidget*>(focused)) again->setFocus();
  }
  // The body's height is the panel's: whoever places the panel sizes it again.
  updateGeometry();
  // Posted and not sent, so it is handled after this call has returned and the new body is in
  // place.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// Builds a fresh body from the current state. The banner comes before the part chosen by the
// connection and does not replace it, so a connected user who goes offline still sees the chooser
// with its controls switched off.
QWidget* DropboxImportView::buildBody() {
  DropboxImportController& c = *_controller;
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 4, 24, 22);
  column->setSpacing(12);
  column->addWidget(
      text(QStringLiteral("Choose a Dropbox folder and where its PDFs belong in this project."), body));
  // Being offline is tested first; the notice about paused uploads would be of no help without a
  // connection.
  if (!c.online()) {
    column->addWidget(
        new DBanner(QStringLiteral("Importing from Dropbox needs a connection. Close this dialog to "
                                   "keep reading and editing saved library data offline."),
                    false, icons::triangleAlert, nullptr, body));
  } else if (!c.uploadsOpen()) {
    column->addWidget(
        new DBanner(QStringLiteral("Adding papers is paused for now, so a Dropbox folder cannot be "
                                   "imported. Your library is still readable; try again a little later."),
                    false, icons::triangleAlert, nullptr, body));
  }
  switch (c.connection()) {
    case DropboxImportController::Connection::checking:
    case DropboxImportController::Connection::statusFailed:
      // The banner above already says that a connection is needed, so neither a spinner nor a
      // retry is shown.
      if (!c.online()) break;
      // The two states share this code: the presence of an error text, and not the state itself,
      // decides between the retry and the spinner.
      if (c.statusError()) {
        column->addWidget(announced(*c.statusError(), body, &QuorvelTokens::danger, "dropbox-error"));
        auto* again = button(QStringLiteral("Try again"), DButtonVariant::secondary,
                             guardCallback(this, [this] { startDetached(_controller->refresh()); }), true,
                             body, "dropbox-retry");
        column->addWidget(again, 0, Qt::AlignLeft);
      } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new DSpinner(14, 2, {}, {}, body));
        auto* checking = text(QStringLiteral("Checking Dropbox\u2026"), body);
        checking->setObjectName(QStringLiteral("dropbox-checking"));
        row->addWidget(checking, 1);
        column->addLayout(row);
      }
      break;
    case DropboxImportController::Connection::connected:
      addChooser(column, body);
      break;
    case DropboxImportController::Connection::notConnected:
    case DropboxImportController::Connection::waitingForBrowser:
      addConnectCard(column, body);
      break;
    case DropboxImportController::Connection::unavailable:
      column->addWidget(text(QStringLiteral("Dropbox import is temporarily unavailable"), body,
                             textStyle(&QuorvelTokens::ink, 13, QFont::DemiBold)));
      // An account can still be connected while the import is unavailable. Its watches and the way
      // to disconnect must stay within reach, so both are shown without the chooser.
      if (c.status() && c.status()->connected) {
        addImports(column, body);
        column->addWidget(disconnectButton(body, false), 0, Qt::AlignLeft);
      }
      break;
  }
  column->addStretch(1);
  return body;
}

// Serves both the first connection and the wait for the browser. The main button makes the same
// call in both cases; only its label and weight change, as the next step is then expected in the
// browser.
void DropboxImportView::addConnectCard(QVBoxLayout* column, QWidget* body) {
  DropboxImportController& c = *_controller;
  column->addWidget(
      text(QStringLiteral("Dropbox will ask for read access to files and folders in your account. "
                          "Quorvel uses it only to read PDFs from the folder you choose. A watch needs "
                          "this connection to remain active."),
           body));
  const bool enabled = c.online() && !c.disconnecting();
  const bool waiting = c.waitingForBrowser();
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* connectButton =
      button(waiting ? QStringLiteral("Open the browser again") : QStringLiteral("Connect Dropbox"),
             waiting ? DButtonVariant::secondary : DButtonVariant::primary,
             guardCallback(this, [this] { startDetached(_controller->connectAccount()); }), enabled, body,
             "dropbox-connect");
  connectButton->setIcon(icons::externalLink);
  row->addWidget(connectButton);
  if (waiting) {
    // For a user whose window did not report a return of the focus, for example with the browser
    // standing beside it.
    row->addWidget(button(QStringLiteral("Check again"), DButtonVariant::secondary,
                          guardCallback(this, [this] { startDetached(_controller->windowFocused()); }),
                          enabled, body, "dropbox-check-again"));
  }
  row->addStretch(1);
  column->addLayout(row);
  if (waiting) {
    column->addWidget(
        announced(QStringLiteral("Finish connecting in your browser, then come back to this window. "
                                 "Quorvel checks again when you do."),
                  body, &QuorvelTokens::inkSecondary, "dropbox-waiting"));
  }
  // May appear together with the waiting text, as the two are tested separately.
  if (c.connectMessage())
    column->addWidget(announced(*c.connectMessage(), body, &QuorvelTokens::danger, "dropbox-error"));
}

// Lays out the source, the target folder, the watch, the notices and the actions in the order in
// which they are decided, then the recent imports and the way to disconnect. Offline, the controls
// that need the service get empty actions, while what was chosen stays readable.
void DropboxImportView::addChooser(QVBoxLayout* column, QWidget* body) {
  DropboxImportController& c = *_controller;
  const bool online = c.online();

  // The Dropbox source.
  auto* source = new Group(QStringLiteral("Dropbox source"), body);
  auto* sourceColumn = new QVBoxLayout(source);
  sourceColumn->setContentsMargins(0, 0, 0, 0);
  sourceColumn->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->addWidget(heading(QStringLiteral("Dropbox folder"), source), 1);
  // At the root there is nothing above, so the link is left out and not merely disabled.
  if (!c.browsePath().isEmpty()) {
    auto* up = new DLink(
        QStringLiteral("Up one folder"),
        online ? guardCallback(this, [this] { startDetached(_controller->up()); }) : std::function<void()>(),
        source);
    up->setObjectName(QStringLiteral("dropbox-up"));
    top->addWidget(up);
  }
  sourceColumn->addLayout(top);

  auto* box = new DListBox(source);
  auto* barRow = new QWidget(box);
  auto* barLine = new QHBoxLayout(barRow);
  barLine->setContentsMargins(12, 8, 12, 8);
  // Shows the folder being browsed. The one to be imported is shown further down as "Selected",
  // and the two can differ.
  auto* bar = new TextLabel(pathLabel(c.browsePath()), textStyle(&QuorvelTokens::inkMeta, 12), barRow);
  bar->setMaxLines(1);
  bar->setObjectName(QStringLiteral("dropbox-path"));
  barLine->addWidget(bar);
  box->addRow(barRow);
  auto* list = new QScrollArea(box);
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->viewport()->setAutoFillBackground(false);
  auto* folders = new QWidget;
  folders->setAutoFillBackground(false);
  auto* folderColumn = new QVBoxLayout(folders);
  folderColumn->setContentsMargins(4, 4, 4, 4);
  folderColumn->setSpacing(0);
  // The order matters: while loading, an older error or list is not shown, and an error is not
  // mistaken for an empty folder.
  if (c.loadingFolders()) {
    folderColumn->addWidget(text(QStringLiteral("Loading folders\u2026"), folders));
  } else if (c.folderError()) {
    folderColumn->addWidget(announced(*c.folderError(), folders, &QuorvelTokens::danger));
    auto* actions = new QHBoxLayout;
    // Reads the same path again. The path is taken from the controller at the press, so it is the
    // one being browsed at that moment.
    actions->addWidget(button(
        QStringLiteral("Try again"), DButtonVariant::secondary,
        guardCallback(this, [this] { startDetached(_controller->loadFolders(_controller->browsePath())); }),
        online, folders, "dropbox-folders-retry"));
    auto* reconnect = button(QStringLiteral("Reconnect Dropbox"), DButtonVariant::secondary,
                             guardCallback(this, [this] { startDetached(_controller->connectAccount()); }),
                             online, folders, "dropbox-reconnect");
    reconnect->setIcon(icons::externalLink);
    actions->addWidget(reconnect);
    actions->addStretch(1);
    folderColumn->addLayout(actions);
  } else if (c.folders().isEmpty()) {
    // No subfolders does not mean no PDFs, which is why the text says that this folder can still
    // be imported.
    folderColumn->addWidget(
        text(QStringLiteral("No subfolders. You can import PDFs from this folder."), folders));
  } else {
    for (const DropboxFolder& folder : c.folders()) {
      // Stays empty while offline, which makes the row inert.
      std::function<void()> open;
      if (online)
        open = guardCallback(this, [this, path = folder.path] { startDetached(_controller->browse(path)); });
      folderColumn->addWidget(new DropboxFolderRow(folder, std::move(open), folders));
    }
  }
  folderColumn->addStretch(1);
  list->setWidget(folders);
  // QScrollArea::setWidget has just turned the fill on, so it is turned off a second time.
  folders->setAutoFillBackground(false);
  // The list is as tall as its rows up to 160. Three rows of 32 with 8 of margins make 104, so the
  // height is 106; five make 168, which is cut to 160 and scrolls.
  list->setFixedHeight(std::min(kFolderListHeight, folders->sizeHint().height() + 2));
  box->addRow(list);
  sourceColumn->addWidget(box);

  auto* choice = new QHBoxLayout;
  auto* selected = text(c.selectedPath() ? QStringLiteral("Selected: ") + pathLabel(*c.selectedPath())
                                         : QStringLiteral("Choose a folder to import"),
                        source);
  selected->setObjectName(QStringLiteral("dropbox-selected"));
  choice->addWidget(selected, 1);
  // Offered only once the folder has been read without an error, so a path that could not be
  // opened cannot be chosen here.
  choice->addWidget(button(QStringLiteral("Use this folder"), DButtonVariant::secondary,
                           guardCallback(this, [this] { _controller->chooseCurrent(); }),
                           online && !c.loadingFolders() && !c.folderError(), source, "dropbox-choose"));
  sourceColumn->addLayout(choice);
  sourceColumn->addWidget(text(QStringLiteral("PDFs in this folder and its subfolders will be imported."),
                               source, textStyle(&QuorvelTokens::inkMeta, 12)));
  column->addWidget(source);

  // The project folder.
  column->addWidget(heading(QStringLiteral("Project folder"), body));
  // The first entry carries an invalid QVariant, which stands for no folder. current starts out
  // the same, so a target that is not in the list shows as "All papers".
  LibrarySelect::Options options{{QVariant(), QStringLiteral("All papers (no folder)")}};
  QVariant current;
  for (const DropboxTarget& target : c.targets()) {
    options.append({QVariant(target.id), target.label});
    if (c.targetFolderId() == target.id) current = QVariant(target.id);
  }
  auto* target = new LibrarySelect(
      options, current,
      guardCallback(this,
                    [this](const QVariant& value) {
                      // The select is not switched off while offline like the other controls, so
                      // the test is made when the value changes.
                      if (!_controller->online()) return;
                      _controller->setTarget(value.isValid() ? std::optional<qint64>(value.toLongLong())
                                                             : std::nullopt);
                    }),
      QStringLiteral("Project folder"), 320, body);
  target->setObjectName(QStringLiteral("dropbox-target"));
  column->addWidget(target, 0, Qt::AlignLeft);

  // The watch row: the box and the text toggle it alike.
  column->addWidget(new WatchRow(c.watch(),
                                 online ? guardCallback(this, [this](bool on) { _controller->setWatch(on); })
                                        : std::function<void(bool)>(),
                                 body));
  column->addWidget(
      text(QStringLiteral("Imported PDFs are saved without automatic processing or credit use. You "
                          "can process them from the library."),
           body, textStyle(&QuorvelTokens::inkMeta, 12)));

  // The two texts name different ways out: a watch has to be stopped, while a plain import can be
  // waited for or cancelled. Both point to the list further down.
  if (const auto duplicate = c.duplicate()) {
    const QString path = pathLabel(duplicate->sourcePath);
    column->addWidget(announced(
        duplicate->watching
            ? path +
                  QStringLiteral(
                      " is already being watched for this project. Stop the watch below to start it again.")
            : path + QStringLiteral(" is already importing. Wait for it to finish, or cancel it below."),
        body, &QuorvelTokens::warning, "dropbox-duplicate"));
  }
  if (c.message()) column->addWidget(announced(*c.message(), body, &QuorvelTokens::danger, "dropbox-error"));

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Enabled in every state, since closing needs no connection.
  actions->addWidget(button(
      QStringLiteral("Close"), DButtonVariant::secondary,
      [this] {
        if (_inputs.close) _inputs.close();
      },
      true, body, "dropbox-close-button"));
  // The controller decides through canStart() whether a start is possible, so its rules are not
  // repeated here. The busy mark is set separately from that.
  auto* start = button(QStringLiteral("Import PDFs"), DButtonVariant::primary,
                       guardCallback(this, [this] { startDetached(_controller->start()); }), c.canStart(),
                       body, "dropbox-import");
  start->setBusy(c.starting());
  actions->addWidget(start);
  column->addLayout(actions);

  if (c.status() && !c.status()->imports.isEmpty()) addImports(column, body);
  column->addWidget(new Rule(body));
  column->addWidget(disconnectButton(body, true), 0, Qt::AlignLeft);
}

// Needs a status to be present: both callers test for it before the call, and it is read below
// without a further test.
void DropboxImportView::addImports(QVBoxLayout* column, QWidget* body) {
  DropboxImportController& c = *_controller;
  auto* group = new Group(QStringLiteral("Dropbox imports"), body);
  group->setObjectName(QStringLiteral("dropbox-imports"));
  auto* list = new QVBoxLayout(group);
  list->setContentsMargins(0, 4, 0, 0);
  list->setSpacing(10);
  list->addWidget(heading(QStringLiteral("Recent imports"), group));
  const bool repeatable = c.usable();
  // Collected over all rows, so the explanation of skipped files stands once under the list and
  // not under each import.
  bool skipped = false;
  for (const DropboxImport& import : c.status()->imports) {
    skipped = skipped || import.skippedCount > 0;
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(importMark(import, group), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* path =
        new TextLabel(pathLabel(import.sourcePath), textStyle(&QuorvelTokens::ink, 13, QFont::Medium), group);
    path->setMaxLines(1);
    lines->addWidget(path);
    auto* line = text(dropboxImportLine(import.status, import.importedCount, import.skippedCount,
                                        import.watching, c.targetLabel(import.folderId)),
                      group, textStyle(&QuorvelTokens::inkMeta, 12));
    // Named by the import's id and not by its position, so the name stays with the import when the
    // list changes.
    line->setObjectName(QStringLiteral("dropbox-import-line-") + import.id);
    lines->addWidget(line);
    if (!import.lastError.isEmpty())
      lines->addWidget(announced(import.lastError, group, &QuorvelTokens::danger));
    row->addLayout(lines, 1);
    // Disables the button and marks it busy, so a second press cannot repeat the request.
    const bool stopping = c.isStopping(import.id);
    // The watch decides the label: an import that is both running and watched offers "Stop watch".
    // Only one that is neither watched nor active and has failed can offer "Import again".
    if (import.watching || import.isActive()) {
      auto* stop = button(import.watching ? QStringLiteral("Stop watch") : QStringLiteral("Cancel import"),
                          DButtonVariant::ghost,
                          guardCallback(this, [this, import] { startDetached(_controller->stop(import)); }),
                          c.online() && !stopping, group);
      stop->setObjectName(QStringLiteral("dropbox-stop-") + import.id);
      stop->setBusy(stopping);
      row->addWidget(stop, 0, Qt::AlignTop);
    } else if (import.isFailed() && repeatable) {
      auto* again =
          button(QStringLiteral("Import again"), DButtonVariant::ghost,
                 guardCallback(this, [this, import] { startDetached(_controller->importAgain(import)); }),
                 c.online(), group);
      // Also lets rebuild() give the focus back to the button of the same import.
      again->setObjectName(QStringLiteral("dropbox-again-") + import.id);
      row->addWidget(again, 0, Qt::AlignTop);
    }
    list->addLayout(row);
  }
  if (skipped) {
    list->addWidget(
        text(QStringLiteral("Skipped PDFs were already in the project, over the size limit or not readable."),
             group, textStyle(&QuorvelTokens::inkMeta, 12)));
  }
  column->addWidget(group);
}

// Shared by two places: quiet below the full chooser, and more prominent when the import is
// unavailable and little else can be done. The press leads to a question first and does not
// disconnect by itself.
QWidget* DropboxImportView::disconnectButton(QWidget* parent, bool ghost) {
  DropboxImportController& c = *_controller;
  auto* made = button(QStringLiteral("Disconnect Dropbox and stop all watches"),
                      ghost ? DButtonVariant::ghost : DButtonVariant::secondary,
                      guardCallback(this, [this] { startDetached(confirmDisconnect()); }),
                      c.online() && !c.disconnecting(), parent, "dropbox-disconnect");
  made->setBusy(c.disconnecting());
  return made;
}

QCoro::Task<> DropboxImportView::confirmDisconnect() {
  // The view can be deleted while the question is open, for instance when the session ends and
  // closes the route.
  const OwnerGuard guard(this);
  const bool confirmed = co_await confirmDialog(
      this, QStringLiteral("Disconnect Dropbox?"),
      QStringLiteral("Quorvel will lose access to your Dropbox and stop watching every folder "
                     "of it, in all your projects. PDFs already imported stay in their "
                     "libraries."),
      QStringLiteral("Disconnect"), true);
  // The guard is tested before any member is used, since _controller goes with the view. A refusal
  // ends here as well and changes nothing.
  if (!guard || !confirmed) co_return;
  co_await _controller->disconnectAccount();
}

QCoro::Task<> showDropboxImportDialog(QWidget* context, std::optional<qint64> folderId,
                                      DesktopServices& services, ProjectSession& session,
                                      std::function<bool(const QUrl&)> openBrowser) {
  // A caller can pass its own way to open an address; only without one is the services' way used.
  if (!openBrowser) {
    // The browser's own answer, so a browser that did not start is said in
    // the dialog instead of leaving it waiting; the address is offered to copy.
    openBrowser = [opener = QPointer<DesktopServices>(&services)](const QUrl& address) {
      return opener && opener->openOrOffer(address);
    };
  }
  DropboxImportController::Host host;
  // The callbacks hold the services as a guarded pointer, because the controller may call them at
  // a time when the services have gone.
  host.toast = [toasts = QPointer<DesktopServices>(&services)](const QString& message) {
    if (toasts) toasts->showMessage(message, AppHost::MessageOptions{});
  };
  host.openBrowser = std::move(openBrowser);
  auto controller = ProjectControllers(session).dropboxImport(std::move(host));
  // Taking the controller by reference works because this coroutine waits for the dialog below,
  // which keeps its locals alive. The builder moves the controller out, so it can build one view
  // only.
  DialogBuilder builder = [&services, &session, &controller, folderId](ModalRoute& route) -> QWidget* {
    DropboxImportView::Inputs inputs;
    inputs.app = &services.app();
    inputs.platform = services.platform();
    // The close button, the Close action and Escape all end the dialog through this one callback.
    inputs.close = [&route] { route.close(); };
    // The controller reads the session: the dialog ends with it.
    QObject::connect(&session, &QObject::destroyed, &route, [&route] { route.close(); });
    auto* view = new DropboxImportView(std::move(controller), std::move(inputs));
    // Called once the view exists and is connected, so the notices it causes reach the screen.
    view->attach(folderId);
    return view;
  };
  co_await showDDialogRoute(context, std::move(builder));
}

}  // namespace quorvel

#include "moc_dropbox_import_dialog.cpp"
