/*
 * Draws the bar across the top of the reader and works out who is reading the paper. ReaderHeader
 * lays its row out once in the constructor; after that setState takes a whole state and replaces
 * the invert button or the avatars only when they differ from what is shown. ReaderTitleBlock
 * paints its texts itself, and fit() serves both the painting and the hit test for the folder. The
 * logo and the avatar strip are plain widgets whose clicks arrive through eventFilter.
 */
#include "desktop/pages/reader/reader_header.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "data/api/presence_member.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/reader_buttons.h"
#include "desktop/pages/reader/reader_layout.h"
#include "desktop/widgets/d_button.h"
#include "models/wire/projects_wire.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

constexpr double kHeaderInset = 17;  // the border line and the 16-pixel space before the content

QuorvelTextStyle titleStyle(const QWidget* widget) {
  return QuorvelType::of(widget).sans(13, {.weight = 500});
}
QuorvelTextStyle bylineStyle(const QWidget* widget) {
  return QuorvelType::of(widget).mono(11, {.height = 1.0});
}
QuorvelTextStyle folderStyle(const QWidget* widget, bool hovered) {
  const QuorvelTokens& t = QuorvelTokens::of(widget);
  return QuorvelType::of(widget).sans(12, {.colour = hovered ? t.ink : t.inkTertiary});
}

}  // namespace

ReaderTitleBlock::ReaderTitleBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reader-title"));
  setFixedHeight(32);
  // Without tracking, move events come only while a button is held, and the folder would not react
  // to the pointer passing over it.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ReaderTitleBlock::setTexts(std::optional<QString> title, std::optional<QString> byline,
                                std::optional<QString> folder) {
  // An empty text counts as none, so neither its gap nor, for the folder, the divider is laid out.
  if (byline && byline->isEmpty()) byline.reset();
  if (folder && folder->isEmpty()) folder.reset();
  _title = std::move(title);
  _byline = std::move(byline);
  _folder = std::move(folder);
  // The tooltip carries the whole title because the painted one may be elided. While there is no
  // title the tooltip is empty, but the accessible name already reads the loading text.
  setToolTip(plainToolTip(_title.value_or(QString())));
  setAccessibleName(shownTitle());
  updateGeometry();
  update();
}

QString ReaderTitleBlock::shownTitle() const {
  return _title.value_or(QStringLiteral("Loading paper\u2026"));
}

// Rounded up plus one spare pixel, so a text given its full measure is not elided over a fraction:
// 120.3 becomes 122.
double ReaderTitleBlock::measure(const QString& text, const QFont& font) const {
  return std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 1;
}

// Worked out anew on each call from the current width and texts. Nothing is cached, so painting
// and hit testing cannot drift apart after a resize or a new title.
TitleBlockFit ReaderTitleBlock::fit() const {
  std::optional<double> byline;
  std::optional<double> folder;
  if (_byline) byline = measure(*_byline, bylineStyle(this).font());
  // Measured in the resting style; hovering changes only the colour, so the width holds for both.
  if (_folder) folder = measure(*_folder, folderStyle(this, false).font());
  return fitTitleBlock(width() - kHeaderInset, measure(shownTitle(), titleStyle(this).font()), byline,
                       folder);
}

QSize ReaderTitleBlock::sizeHint() const { return {600, 32}; }

// Repeats paintEvent's steps along the row to find where the folder text starts, with folderGap()
// covering the space on both sides of the divider. A change to the spacing in one has to be made
// in the other. Without a folder the rectangle is empty and contains no point, so no click or
// hover matches.
QRectF ReaderTitleBlock::folderRect() const {
  const TitleBlockFit f = fit();
  if (f.empty || !f.folder) return {};
  const TitleBlockStyle& style = kTitleBlockStyle;
  double x = kHeaderInset + style.iconRoom + f.title;
  if (f.byline) x += style.bylineGap + f.bylineWidth;
  x += style.folderGap();
  return {x, 0, f.folderWidth, double(height())};
}

void ReaderTitleBlock::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The line at the left edge is drawn before the fit is tested, so it stays when there is no room
  // for any text.
  painter.fillRect(QRectF(0, 0, 1, height()), t.border);
  const TitleBlockFit f = fit();
  if (f.empty) return;
  const TitleBlockStyle& row = kTitleBlockStyle;
  double x = kHeaderInset;
  const QPixmap icon = iconPixmap(icons::fileText, row.iconSize, t.inkTertiary, devicePixelRatioF());
  painter.drawPixmap(QRectF(x, (height() - row.iconSize) / 2.0, row.iconSize, row.iconSize), icon,
                     icon.rect());
  x += row.iconRoom;
  // Moves x on by the width that was granted, not by that of the elided text, which keeps the
  // positions in step with folderRect(). A style without a colour of its own is drawn in ink.
  const auto draw = [&](const QString& text, const QuorvelTextStyle& style, double width) {
    painter.setFont(style.font());
    painter.setPen(style.colour.isValid() ? style.colour : t.ink);
    const QString shown = QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, width);
    painter.drawText(QRectF(x, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += width;
  };
  draw(shownTitle(), titleStyle(this), f.title);
  if (f.byline) {
    x += row.bylineGap;
    draw(*_byline, bylineStyle(this), f.bylineWidth);
  }
  if (f.folder) {
    x += row.beforeDivider;
    painter.fillRect(QRectF(x, (height() - row.dividerHeight) / 2.0, 1, row.dividerHeight), t.divider);
    x += row.afterDivider;
    // Hover is not stored but read from the cursor at paint time, which is why mouseMoveEvent asks
    // for a repaint on each move.
    const bool hovered = folderRect().contains(mapFromGlobal(QCursor::pos()));
    draw(*_folder, folderStyle(this, hovered), f.folderWidth);
  }
}

void ReaderTitleBlock::mouseMoveEvent(QMouseEvent* event) {
  setCursor(folderRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void ReaderTitleBlock::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && folderRect().contains(event->position()) && _onFolder) _onFolder();
}

ReaderHeader::ReaderHeader(ReaderHeaderActions actions, QWidget* syncPill, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("reader-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(0);
  auto* back = new ReaderButton(
      {.look = ReaderButton::Look::square, .size = 32, .radius = 8, .iconSize = 18, .icon = icons::arrowLeft},
      QStringLiteral("Back to the library"), _actions.onBack, this);
  back->setObjectName(QStringLiteral("reader-back"));
  row->addWidget(back);
  row->addSpacing(13);
  auto* logo = new QuorvelLockup(36, 9, 16, this);
  logo->setToolTip(QStringLiteral("Go to home"));
  logo->setAccessibleName(QStringLiteral("Go to home"));
  logo->setCursor(Qt::PointingHandCursor);
  logo->installEventFilter(this);
  logo->setObjectName(QStringLiteral("reader-home"));
  _logo = logo;
  logo->setGraphicsEffect(new QGraphicsOpacityEffect(logo));
  row->addWidget(logo);
  row->addSpacing(13);
  _title = new ReaderTitleBlock(this);
  _title->setOnFolder(_actions.onFolder);
  // The stretch gives the title block all the width the other items leave and so pushes those
  // after it to the right edge.
  row->addWidget(_title, 1);
  row->addSpacing(13);
  if (syncPill) row->addWidget(syncPill);
  // The button and its gap are created together or not at all; setState tests _export before it
  // touches either.
  if (_actions.onExport) {
    // A spacer item of its own, since setState needs to shrink this gap to 0 while the button is
    // hidden.
    _exportGap = new QSpacerItem(9, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addSpacerItem(_exportGap);
    auto* exportButton = new DButton(QStringLiteral("Export notes"), _actions.onExport, this);
    exportButton->setObjectName(QStringLiteral("reader-export"));
    exportButton->setIcon(icons::download);
    exportButton->setHeight(36);
    _export = exportButton;
    row->addWidget(exportButton);
  }
  row->addSpacing(9);
  _invert = new ReaderButton({.look = ReaderButton::Look::square,
                              .size = 32,
                              .radius = 8,
                              .iconSize = 16,
                              .icon = icons::moon,
                              .toggle = true},
                             QStringLiteral("Invert PDF pages for night reading"), _actions.onInvert, this);
  _invert->setObjectName(QStringLiteral("reader-invert"));
  row->addWidget(_invert);
  row->addSpacing(9);
  _panel = new ReaderButton({.look = ReaderButton::Look::square,
                             .size = 32,
                             .radius = 8,
                             .iconSize = 16,
                             .icon = icons::panelLeft,
                             .toggle = true},
                            QStringLiteral("Hide the annotation panel"), _actions.onPanel, this);
  _panel->setObjectName(QStringLiteral("reader-panel-toggle"));
  row->addWidget(_panel);
  row->addSpacing(9);
  // Starts empty: setState fills it with avatars and fixes its size to them.
  _readers = new QWidget(this);
  _readers->setObjectName(QStringLiteral("reader-readers"));
  _readers->setToolTip(QStringLiteral("Also reading this paper \u2014 open people and permissions"));
  _readers->setAccessibleName(QStringLiteral("Also reading this paper"));
  _readers->setCursor(Qt::PointingHandCursor);
  _readers->installEventFilter(this);
  row->addWidget(_readers);
}

// Puts the two widgets at the end of the row and makes the header their parent. A null widget is
// skipped together with its gap. Each call appends without taking anything out first.
void ReaderHeader::setTrailing(QWidget* creditMeter, QWidget* userMenu) {
  auto* row = static_cast<QHBoxLayout*>(layout());
  for (QWidget* widget : {creditMeter, userMenu}) {
    if (!widget) continue;
    widget->setParent(this);
    row->addSpacing(9);
    row->addWidget(widget, 0, Qt::AlignVCenter);
    // setParent hides a widget, even one that was visible before, so it has to be shown again.
    widget->show();
  }
}

// The user is listed first whatever the roster holds, with name and colour from the first roster
// entry that is theirs, or else the fallback name and no colour. The others follow in roster
// order, if they are in the reader with this same paper.
QList<PaperReader> paperReaders(const std::optional<QString>& userId, const QString& fallbackName,
                                qint64 page, qint64 paperId, const QList<PresenceMember>& roster) {
  const auto isUser = [&userId](const PresenceMember& member) {
    return member.isYou() || (userId && member.userId() == *userId);
  };
  const auto nameOf = [](const PresenceMemberWire& wire) {
    const QString name = wire.name().value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Someone") : name;
  };
  QList<PaperReader> readers;
  PaperReader you{fallbackName, QStringLiteral("You \u2014 reading page %1").arg(page), std::nullopt};
  for (const PresenceMember& member : roster) {
    if (!isUser(member)) continue;
    const PresenceMemberWire wire(member.raw());
    you.name = nameOf(wire);
    you.colour = wire.colour();
    break;
  }
  readers.append(you);
  for (const PresenceMember& member : roster) {
    if (member.isYou() || member.view() != u"reader") continue;
    const PresenceMemberWire wire(member.raw());
    // Only a paper id given as text names the paper.
    const std::optional<QString> text = wire.paperId();
    bool parsed = false;
    // " 12 " is read as paper 12. For "12a" or a missing text `parsed` stays false, so the 0 that
    // results is not taken for a paper's id.
    const qint64 id = text ? text->trimmed().toLongLong(&parsed) : 0;
    if (!parsed || id != paperId) continue;
    const QString name = nameOf(wire);
    const std::optional<qint64> at = wire.page();
    readers.append({name,
                    at ? QStringLiteral("%1 \u2014 reading page %2").arg(name).arg(*at)
                       : QStringLiteral("%1 \u2014 reading").arg(name),
                    wire.colour()});
  }
  return readers;
}

void ReaderHeader::setState(const ReaderHeaderState& state) {
  _title->setTexts(state.title, state.byline, state.folderPath);
  // isVisibleTo(this) tells whether the button would show once the header does, so the comparison
  // also holds before the header is on screen, when isVisible() would be false.
  if (_export && _export->isVisibleTo(this) != state.canExport) {
    // The row closes up where the button was.
    _export->setVisible(state.canExport);
    _exportGap->changeSize(state.canExport ? 9 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not notify the layout; without this the row could keep the old
    // gap.
    layout()->invalidate();
  }
  // The invert toggle is accented while on; the panel toggle never is.
  const QString invertLabel = state.inverted ? QStringLiteral("Show PDF pages as published")
                                             : QStringLiteral("Invert PDF pages for night reading");
  // The accent is given when the button is made, so a change of state builds a new button. With
  // the state unchanged the existing one stays.
  if (_invert->on() != state.inverted) {
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    auto* made = new ReaderButton({.look = ReaderButton::Look::square,
                                   .size = 32,
                                   .radius = 8,
                                   .iconSize = 16,
                                   .icon = icons::moon,
                                   .toggle = true,
                                   .accent = state.inverted},
                                  invertLabel, _actions.onInvert, this);
    made->setObjectName(QStringLiteral("reader-invert"));
    made->setOn(state.inverted);
    // replaceWidget hands back the layout item that held the old button and leaves the button
    // itself alive, so each needs its own delete.
    delete layout->replaceWidget(_invert, made);
    delete _invert;
    _invert = made;
  }
  _panel->setOn(state.panelOpen);
  _panel->setToolTip(state.panelOpen ? QStringLiteral("Hide the annotation panel")
                                     : QStringLiteral("Show the annotation panel"));
  _panel->setAccessibleName(_panel->toolTip());
  // The whole list is compared, not just the part that is drawn, so a change in a fifth reader
  // also rebuilds the strip.
  if (state.readers != _shownReaders) {
    _shownReaders = state.readers;
    for (QWidget* child : _readers->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      delete child;
    const qsizetype shown = std::min<qsizetype>(state.readers.size(), 4);
    for (qsizetype i = 0; i < shown; ++i) {
      const PaperReader& reader = state.readers[i];
      DAvatar* avatar =
          DAvatar::forName(reader.name, 26, reader.colour, {}, ColourRef(&QuorvelTokens::surface), _readers);
      avatar->setToolTip(plainToolTip(reader.status));
      // Lets clicks through to _readers, where eventFilter waits for them.
      avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
      avatar->move(int(i * 18), 0);
      avatar->show();
    }
    // Avatars are 26 wide and set 18 apart, so neighbours overlap by 8: four take 3 * 18 + 26 =
    // 80. Zero is a case of its own because the formula would give 8.
    _readers->setFixedSize(shown == 0 ? 0 : int((shown - 1) * 18 + 26), 26);
  }
}

// A release of any button on the logo or the strip is consumed, but only the left one runs the
// action. Enter and Leave only change the logo's opacity and then go on to the base class.
bool ReaderHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _readers && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _actions.onReaders)
      _actions.onReaders();
    return true;
  }
  if (watched == _logo && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && _actions.onHome) _actions.onHome();
    return true;
  }
  if (watched == _logo && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    // Three quarters opaque while hovered.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_logo->graphicsEffect()))
      effect->setOpacity(event->type() == QEvent::Enter ? 0.75 : 1.0);
  }
  return QWidget::eventFilter(watched, event);
}

void ReaderHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, height() - 1, width(), 1), QuorvelTokens::of(this).border);
}

}  // namespace quorvel

#include "moc_reader_header.cpp"
