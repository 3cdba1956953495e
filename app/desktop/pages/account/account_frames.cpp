/*
 * Lays out the two native account pages and supplies the small painted parts that account sections
 * are built from. The frame puts a bar on top and, below it, an aside that overlays a centred band
 * beside the body, which sits in a scrolling column or fills the height itself. Switching pages
 * goes through the navigator: a row in the aside calls its callback, which asks for another route
 * instead of swapping the body. Widgets passed in are adopted through layouts or parents.
 * Callbacks and the guarded coroutine hold the services through a guarded pointer, since they can
 * run after the services are gone.
 */
#include "desktop/pages/account/account_frames.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "design/paint.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_navigation.h"
#include "widgets/text_label.h"

namespace quorvel {

// The returned function keeps its own copies of the arguments, and `colour` is a pointer to a
// token member. The actual colour is therefore read from the tokens given at each call, not fixed
// when the style is made.
StyleFn accountSans(double size, ColourRole colour, int weight) {
  return [=](const QuorvelType& t) {
    return t.sans(size, {.colour = t.tokens().*colour, .height = 1.45, .weight = weight});
  };
}

StyleFn accountMono(double size, ColourRole colour, int weight) {
  return [=](const QuorvelType& t) { return t.mono(size, {.colour = t.tokens().*colour, .weight = weight}); };
}

namespace {

Icon accountSectionIcon(NativeAccountSection section) {
  return section == NativeAccountSection::computer ? icons::laptop : icons::refreshCw;
}

// One page of the native frame in its aside: a button with its selected state.
class AsideRow final : public KitWidget {
 public:
  // Selection is fixed for the row's lifetime. Choosing another page goes through `onTap`, and
  // nothing here changes the mark afterwards.
  AsideRow(NativeAccountSection section, bool selected, std::function<void()> onTap,
           QWidget* parent = nullptr)
      : KitWidget(parent), _section(section), _selected(selected), _onTap(std::move(onTap)) {
    setFixedHeight(36);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(nativeAccountSectionTitle(section));
    setFocusRingShape(8, 2, 1);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selected = _selected;
    state.selectable = true;
    return state;
  }
  // The action's name is ignored, so whichever action assistive technology asks for does the same
  // as a click.
  void doAccessibleAction(const QString&) override { activate(); }

 protected:
  // Hover and focus share the selected row's fill, but the darker ink is for selection alone, so a
  // hovered row can still be told from the current one.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    if (_selected || isHovered() || focusShown())
      paintBox(painter, QRectF(rect()), 8, t.fillStrong, Qt::transparent);
    const QColor ink = _selected ? t.ink : t.inkSecondary;
    paintIcon(painter, QRectF(10, 0, 15, height()), accountSectionIcon(_section), 15, ink);
    // Text starts at 34, past the icon, and ends 10 before the right edge: in a row 212 wide it
    // gets 168, from 34 to 202.
    paintText(painter, QRectF(34, 0, width() - 44, height()), nativeAccountSectionTitle(_section),
              type().sans(13, {.colour = ink, .weight = 500}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1});
  }
  // Acting on release inside the row lets a user cancel by dragging off it before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }
  // Keys that don't activate the row go to the base class, so its own key handling still applies.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      activate();
      return;
    }
    KitWidget::keyPressEvent(event);
  }

 private:
  // Runs a copy of the callback because the tap may navigate and destroy this row. The copy on the
  // stack keeps the closure and its captures alive until the call returns.
  void activate() {
    const std::function<void()> tap = _onTap;
    if (tap) tap();
  }
  NativeAccountSection _section;
  bool _selected;
  std::function<void()> _onTap;
};

}  // namespace

AccountRule::AccountRule(QWidget* parent) : KitWidget(parent) { setFixedHeight(1); }

void AccountRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().divider);
}

// Any value other than `computer` counts as offline, here and in the icon, the description and the
// route. A new enumerator would silently take the offline branch in all four until each is
// extended.
QString nativeAccountSectionTitle(NativeAccountSection section) {
  return section == NativeAccountSection::computer ? QStringLiteral("This computer")
                                                   : QStringLiteral("Offline and sync");
}

QString nativeAccountSectionDescription(NativeAccountSection section) {
  return section == NativeAccountSection::computer
             ? QStringLiteral("System integration for this computer only.")
             : QStringLiteral("What this computer keeps, and what it still has to send.");
}

// The current page's row stays clickable but does nothing, which avoids pushing the route already
// shown. The last project is read at the time of the tap, not when the aside is built.
void openNativeAccountSection(DesktopServices& services, NativeAccountSection current,
                              NativeAccountSection chosen) {
  if (current == chosen) return;
  DesktopNavigator& navigator = services.navigator();
  if (chosen == NativeAccountSection::computer) {
    navigator.go(AccountRoute{AccountTab::computer, std::nullopt});
  } else {
    navigator.go(OfflineRoute{navigator.lastProjectId(), true});
  }
}

// Builds the bar, the body's holder and the aside, in that order, and calls `place()` last because
// it uses the scroll area, the column's layout, the body and the aside together.
NativeAccountChrome::NativeAccountChrome(DesktopServices& services, NativeAccountSection section,
                                         QWidget* body, QWidget* parent, bool bodyScrolls)
    : KitWidget(parent), _body(body), _bodyScrolls(bodyScrolls) {
  setObjectName(QStringLiteral("nativeAccountChrome"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _bar = new AccountChrome(services, AccountChromeOptions{}, this);
  outer->addWidget(_bar);

  auto* area = new QWidget(this);
  outer->addWidget(area, 1);
  _scroll = new QScrollArea(area);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  // Made without a parent because `setWidget()` below hands it to the scroll area, which then owns
  // it.
  _column = new QWidget;
  auto* columnLayout = new QHBoxLayout(_column);
  columnLayout->setSpacing(0);
  // A body that scrolls by itself becomes a direct child of the area and gets its geometry from
  // `place()`. The scroll area is then hidden but still exists, as `place()` finds the area
  // through it.
  if (bodyScrolls) {
    body->setParent(area);
    _scroll->hide();
  } else {
    body->setParent(_column);
    // These limits bind only the body that sits in the layout. The self-scrolling one has the same
    // range applied by the clamp in `place()`.
    body->setMinimumWidth(kCardsMin);
    body->setMaximumWidth(kCardsMax);
    columnLayout->addWidget(body, 1, Qt::AlignTop);
    columnLayout->addStretch(0);
  }
  _scroll->setWidget(_column);

  // The aside stays put while the cards scroll: it lies over the area.
  _aside = new KitWidget(area);
  _aside->setObjectName(QStringLiteral("nativeAccountAside"));
  auto* aside = new QVBoxLayout(_aside);
  aside->setContentsMargins(0, 0, 0, 0);
  aside->setSpacing(2);
  auto* title = new TextLabel(nativeAccountSectionTitle(section), [](const QuorvelType& t) {
    return t.serif(20, {.colour = t.tokens().ink, .weight = 600});
  });
  title->setAccessibleRole(QAccessible::Heading);
  aside->addWidget(title);
  aside->addWidget(
      new TextLabel(nativeAccountSectionDescription(section), accountSans(12, &QuorvelTokens::inkSecondary)));
  aside->addSpacing(14);
  // The rows and the link keep this guarded pointer, not the reference, so a tap after the
  // services are destroyed does nothing.
  QPointer<DesktopServices> locator(&services);
  for (const NativeAccountSection each : {NativeAccountSection::computer, NativeAccountSection::offline}) {
    aside->addWidget(new AsideRow(each, each == section, [locator, section, each] {
      if (locator) openNativeAccountSection(*locator, section, each);
    }));
  }
  aside->addSpacing(14);
  aside->addWidget(new AccountRule);
  aside->addSpacing(12);
  auto* note = new QWidget;
  auto* noteRow = new QVBoxLayout(note);
  noteRow->setContentsMargins(0, 0, 0, 0);
  noteRow->setSpacing(2);
  noteRow->addWidget(new TextLabel(QStringLiteral("Only on the desktop app. Account preferences live in"),
                                   accountSans(12, &QuorvelTokens::inkTertiary)));
  auto* linkRow = new QHBoxLayout;
  linkRow->setSpacing(0);
  auto* link = new DLink(QStringLiteral("Settings"), [locator] {
    if (locator) locator->navigator().go(AccountRoute{AccountTab::settings, std::nullopt});
  });
  link->setFontSize(12);
  linkRow->addWidget(link);
  linkRow->addWidget(new TextLabel(QStringLiteral("."), accountSans(12, &QuorvelTokens::inkTertiary)));
  linkRow->addStretch(1);
  noteRow->addLayout(linkRow);
  aside->addWidget(note);
  _aside->setFixedWidth(kAsideWidth);
  // The aside shares its parent with the scroll area, or with the self-scrolling body, and must
  // stay above them to be seen and clicked.
  _aside->raise();
  place();
}

// Qt passes a resize to the layout before this handler, so the area already has its new size when
// `place()` reads it.
void NativeAccountChrome::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  place();
}

// Centres a band of at most 1000 in the area and sets the aside and the cards from its left edge.
// In an area 1400 wide, `left` is 200, the aside starts at 224 and the cards at 468. At 1000 or
// less, `left` is 0 and the cards start at 268.
void NativeAccountChrome::place() {
  QWidget* area = _scroll->parentWidget();
  _scroll->setGeometry(area->rect());
  const int content = std::min(area->width(), kMaxContent);
  const int left = (area->width() - content) / 2;
  const int cardsLeft = left + kInsetH + kAsideWidth + kAsideGap;
  // The left margin reserves the space that the overlaid aside covers; without it the cards would
  // lie underneath.
  _column->layout()->setContentsMargins(cardsLeft, kInsetTop, kInsetH, kInsetBottom);
  if (_bodyScrolls) {
    // At an area width of 1400 this gives 200 + 1000 - 24 - 468 = 708. At 600 the result is 308,
    // which the clamp raises to 420. The body gets the full height, so any top and bottom inset is
    // its own to add.
    const int cardsWidth = std::clamp(left + content - kInsetH - cardsLeft, kCardsMin, kCardsMax);
    _body->setGeometry(cardsLeft, 0, cardsWidth, area->height());
  }
  // Its texts wrap at the aside's width.
  const int asideHeight =
      _aside->hasHeightForWidth() ? _aside->heightForWidth(kAsideWidth) : _aside->sizeHint().height();
  _aside->setGeometry(left + kInsetH, kInsetTop, kAsideWidth, asideHeight);
}

AccountIconTile::AccountIconTile(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) {
  setFixedSize(34, 34);
}

// The tile has a fixed size, so a new icon needs a repaint but no new layout.
void AccountIconTile::setIcon(const Icon& icon) {
  _icon = icon;
  update();
}

void AccountIconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // The half-pixel inset centres a one-pixel outline on whole pixels, which keeps it sharp under
  // antialiasing.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.fill, t.border);
  paintIcon(painter, QRectF(rect()), _icon, 16, t.inkSecondary);
}

SettingsIconTile::SettingsIconTile(const Icon& icon, bool emphasised, QWidget* parent)
    : KitWidget(parent), _icon(icon), _emphasised(emphasised) {
  setFixedSize(34, 34);
}

void SettingsIconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, _emphasised ? t.successTint : t.fill,
           _emphasised ? t.successBorder : t.border);
  paintIcon(painter, QRectF(rect()), _icon, 16, _emphasised ? t.success : t.inkSecondary);
}

// The layout makes `content` a child of the box. The box itself comes back without a parent, so
// the caller has to place it in a layout or give it one.
QWidget* accountPadded(QWidget* content, QMargins margins) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  column->addWidget(content);
  return box;
}

TextLabel* accountMonoNote(const QString& text) {
  auto* note = new TextLabel(text.toUpper(), [](const QuorvelType& t) {
    return t.mono(10, {.colour = t.tokens().inkTertiary, .letterSpacing = 0.04});
  });
  note->setWrap(false);
  note->setMaxLines(1);
  return note;
}

// The fixed policy keeps layouts from stretching or squeezing the chip, so its size is exactly
// `sizeHint()`.
SettingsStateChip::SettingsStateChip(const QString& text, SettingsChipTone tone, QWidget* parent)
    : KitWidget(parent), _text(text), _tone(tone) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The size hint depends on the text, so layouts must be told to ask again. The separate repaint
// covers a change of tone, which leaves the size as it was.
void SettingsStateChip::setState(const QString& text, SettingsChipTone tone) {
  if (text == _text && tone == _tone) return;
  _text = text;
  _tone = tone;
  updateGeometry();
  update();
}

QSize SettingsStateChip::sizeHint() const {
  const double width = textWidth(_text.toUpper(), type().mono(11, {.letterSpacing = 0.04}));
  return {int(std::ceil(width)) + 16, 22};
}

void SettingsStateChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const bool success = _tone == SettingsChipTone::success;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, success ? t.successTint : t.fill,
           success ? t.successBorder : t.border);
  paintText(painter, QRectF(rect()), _text.toUpper(),
            type().mono(11, {.colour = success ? t.success : t.inkSecondary, .letterSpacing = 0.04}),
            {.alignment = Qt::AlignCenter, .maxLines = 1});
}

// Parts left null add nothing to the row, and those given become its children through the layouts.
// The title and description are also kept as plain text for the accessors.
SettingsRow::SettingsRow(Parts parts, QWidget* parent)
    : KitWidget(parent), _title(parts.title), _description(parts.description) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(parts.padding);
  row->setSpacing(16);
  if (parts.leading) row->addWidget(parts.leading, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(9);
  // A title is one line: wrapping, the row's layout broke even a short
  // title ("Sync now") in two with room to spare beside its control.
  auto* title = new TextLabel(parts.title, accountSans(13, &QuorvelTokens::ink, QFont::Medium));
  title->setWrap(false);
  title->setMaxLines(1);
  // Beside a badge the title takes no stretch, so the badge follows it directly and the spare
  // width goes to the stretch at the end.
  titleLine->addWidget(title, parts.badge ? 0 : 1);
  if (parts.badge) titleLine->addWidget(parts.badge);
  titleLine->addStretch(1);
  column->addLayout(titleLine);
  // An empty description gets no label, so the column has no blank line or extra spacing under the
  // title.
  if (!parts.description.isEmpty()) {
    auto* description = new TextLabel(parts.description, accountSans(12, &QuorvelTokens::inkSecondary));
    if (parts.twoLines) description->setMaxLines(2);
    column->addWidget(description);
  }
  // The stretch gives the text column the spare width, which pushes the trailing control to the
  // right edge.
  row->addLayout(column, 1);
  if (parts.trailing) row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
}

QWidget* browserSectionCard(DesktopServices& services, const QString& title, const QString& text,
                            const WebQuery& query) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 4, 20, 20);
  column->setSpacing(14);
  column->addWidget(new TextLabel(text, accountSans(13, &QuorvelTokens::inkSecondary)));
  QPointer<DesktopServices> locator(&services);
  // The query is copied into the callback, since the button outlives the caller's reference.
  auto* open = new DButton(QStringLiteral("Open in browser"), [locator, query] {
    if (locator) openWebAccountPage(*locator, QStringLiteral("/settings"), query);
  });
  open->setVariant(DButtonVariant::secondary);
  open->setTrailingIcon(icons::externalLink);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(open);
  buttonRow->addStretch(1);
  column->addLayout(buttonRow);
  return new DSectionCard(title, {body});
}

// `services` is used only to make the guarded pointer, before the first suspension, because the
// reference may not outlive the wait. The view and the action are taken by value and live in the
// coroutine's frame.
QCoro::Task<> runGuarded(DesktopServices& services, QPointer<QWidget> view, QCoro::Task<> action) {
  QPointer<DesktopServices> locator(&services);
  try {
    // Exceptions of every type are caught below and none is rethrown, so a caller awaiting this
    // task can't tell failure from success.
    co_await std::move(action);
  } catch (...) {
    const QString message = apiErrorMessage(std::current_exception());
    // Both may have been destroyed during the wait, in which case the failure is dropped without a
    // message. The test is whether the view still exists, not whether it is visible.
    if (!view || !locator) co_return;
    AppHost::MessageOptions options;
    options.error = true;
    locator->showMessage(message, options);
  }
}

}  // namespace quorvel

#include "moc_account_frames.cpp"
