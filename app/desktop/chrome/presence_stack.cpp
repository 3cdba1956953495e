#include "desktop/chrome/presence_stack.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_appearance.h"
#include "desktop/chrome/chrome_text_label.h"
#include "desktop/chrome/member_face.h"
#include "desktop/chrome/presence_text.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {

namespace {

struct PresenceStyle {
  double height = 34;
  double face = 24;
  int overlap = 7;
  int padding = 6;
  double textSize = 12;
  double listWidth = 296;
  int listMaxHeight = 320;
  double rowFace = 28;
};
constexpr PresenceStyle kPresenceStyle;

// A member's face: the member's colour as its background with on-accent
// initials when the colour is a valid hex colour, else colours seeded from
// the name; active members carry the online dot.
MemberFaceOptions presenceFace(const PresenceMember& member, const QString& projectId, double size,
                               const QColor& ring, const QColor& onAccent) {
  MemberFaceOptions face{
      projectId, member.userId(), presenceName(member), member.hasAvatar(), size, presenceColour(member),
      ring};
  if (const auto colour = presenceColour(member); colour && isAccentHex(*colour)) {
    face.background = QColor(*colour);
    face.foreground = onAccent;
  }
  face.onlineDot = !member.idle();
  return face;
}

}  // namespace

PresenceStack::PresenceStack(MemberPhotos* photos, QWidget* parent) : DPressable(parent), _photos(photos) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _row = new QHBoxLayout(this);
  _row->setContentsMargins(kPresenceStyle.padding, 0, kPresenceStyle.padding, 0);
  _row->setSpacing(-kPresenceStyle.overlap);
  ChromePopoverOptions options;
  options.width = kPresenceStyle.listWidth;
  options.alignEnd = true;
  options.semanticLabel = QStringLiteral("Online in this project");
  _popover = std::make_unique<ChromePopover>(
      this, [this](QWidget* host, std::function<void()> close) { return buildList(host, close); }, options);
}

PresenceStack::~PresenceStack() = default;

void PresenceStack::setOptions(PresenceStackOptions options) {
  const bool wasReconnecting = _options.reconnecting;
  _options = std::move(options);
  if (_options.reconnecting && _popover->isOpen()) _popover->close();
  setCursor(_options.reconnecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setFocusPolicy(_options.reconnecting ? Qt::NoFocus : Qt::StrongFocus);
  setToolTip(plainToolTip(_options.reconnecting ? QString() : accessibleFallbackName()));
  setAccessibleName(accessibleFallbackName());
  rebuildFaces();
  if (_options.reconnecting && !wasReconnecting) {
    // Announced at once, like a live region.
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
  }
}

QList<PresenceMember> PresenceStack::others() const {
  QList<PresenceMember> found;
  for (const PresenceMember& member : _options.members) {
    if (!member.isYou()) found << member;
  }
  return found;
}

qsizetype PresenceStack::overflow() const { return std::max<qsizetype>(0, others().size() - shownFaces); }

void PresenceStack::rebuildFaces() {
  while (QLayoutItem* item = _row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QColor ring = tokens().chrome;
  if (_options.reconnecting) {
    _row->addSpacing(int(kPresenceStyle.face * 3 - kPresenceStyle.overlap * 2));
    _row->addSpacing(kPresenceStyle.padding + 2);
    _row->addWidget(chromeTextLabel(QStringLiteral("Reconnecting…"), this));
  } else {
    const QList<PresenceMember> list = others();
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), shownFaces); ++i) {
      const PresenceMember& member = list.at(i);
      auto* face = new MemberFace(
          presenceFace(member, _options.projectId, kPresenceStyle.face, ring, tokens().onAccent), _photos,
          this);
      face->setToolTip(plainToolTip(presenceName(member) + QStringLiteral(" · ") + presenceDoing(member)));
      if (member.idle()) {
        auto* fade = new QGraphicsOpacityEffect(face);
        fade->setOpacity(0.5);
        face->setGraphicsEffect(fade);
      }
      _row->addWidget(face);
    }
    if (overflow() > 0) {
      auto* more = chromeTextLabel(QStringLiteral("+%1").arg(overflow()), this, true);
      more->setAlignment(Qt::AlignCenter);
      more->setFixedSize(int(kPresenceStyle.face), int(kPresenceStyle.face));
      more->setObjectName(QStringLiteral("presenceOverflow"));
      _row->addWidget(more);
    }
    if (list.isEmpty()) _row->addSpacing(int(kPresenceStyle.face));
    if (_options.presenceLabel) {
      _row->addSpacing(kPresenceStyle.overlap + 6);
      _row->addWidget(chromeTextLabel(*_options.presenceLabel, this));
    }
  }
  updateGeometry();
  adjustSize();
  update();
}

QSize PresenceStack::sizeHint() const {
  const QSize content = _row->sizeHint();
  return {std::max(content.width(), int(kPresenceStyle.height)), int(kPresenceStyle.height)};
}

QAccessible::Role PresenceStack::accessibleRole() const {
  return _options.reconnecting ? QAccessible::StaticText : QAccessible::Button;
}

QString PresenceStack::accessibleFallbackName() const {
  if (_options.reconnecting) return QStringLiteral("Reconnecting");
  return presenceAccessibleName(others().size());
}

void PresenceStack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (!_options.reconnecting && (isHovered() || _popover->isOpen()))
    paintBox(painter, box, box.height() / 2, t.chromeHover);
  if (_options.reconnecting) {
    painter.setPen(QPen(t.inkFaint, 1));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
      const double x = kPresenceStyle.padding + i * (kPresenceStyle.face - kPresenceStyle.overlap);
      painter.drawEllipse(
          QRectF(x, (height() - kPresenceStyle.face) / 2, kPresenceStyle.face, kPresenceStyle.face)
              .adjusted(1, 1, -1, -1));
    }
    return;
  }
  if (others().isEmpty()) {
    paintIcon(painter,
              QRectF(kPresenceStyle.padding, (height() - kPresenceStyle.face) / 2, kPresenceStyle.face,
                     kPresenceStyle.face),
              icons::users, 16, t.inkSecondary);
  }
}

namespace {

// What a member is doing, under their name: for an active member the
// activity's icon first; the colour tells idle, editing and the rest apart.
class PresenceActivityLine : public KitWidget {
 public:
  PresenceActivityLine(const PresenceMember& member, QWidget* parent)
      : KitWidget(parent), _text(presenceDoing(member)), _idle(member.idle()) {
    const QString view = member.view().value_or(QString());
    _writing = member.editing() || view == u"writing";
    _icon = _writing              ? icons::pencil
            : view == u"reader"   ? icons::fileText
            : view == u"ask"      ? icons::messageSquare
            : view == u"discover" ? icons::sparkles
                                  : icons::eye;
    setObjectName(QStringLiteral("presenceActivity"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {qCeil(textWidth(_text, style()) + kIcon + kGap), qCeil(QFontMetricsF(style().font()).height())};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double left = 0;
    if (!_idle) {
      paintIcon(painter, QRectF(0, (height() - kIcon) / 2.0, kIcon, kIcon), _icon, kIcon, style().colour);
      left = kIcon + kGap;
    }
    paintText(painter, QRectF(left, 0, std::max(0.0, width() - left), height()), _text, style(),
              TextOptions{Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }

 private:
  static constexpr double kIcon = 13;
  static constexpr double kGap = 6;
  [[nodiscard]] QuorvelTextStyle style() const {
    const auto& t = tokens();
    const QColor colour = _idle ? t.inkMeta : _writing ? t.success : t.inkTertiary;
    return type().sans(12, {.colour = colour});
  }
  QString _text;
  bool _idle;
  bool _writing = false;
  Icon _icon;
};

// The online colour's dot before the list's title.
class PresenceHeaderDot final : public KitWidget {
 public:
  explicit PresenceHeaderDot(QWidget* parent) : KitWidget(parent) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().online);
    painter.drawEllipse(QRectF(rect()));
  }
};

}  // namespace

QWidget* PresenceStack::buildList(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 6);
  column->setSpacing(4);
  auto* closeList = new DIconButton(
      icons::x, QStringLiteral("Close"), [close] { close(); }, panel);
  closeList->setObjectName(QStringLiteral("presenceClose"));
  column->addWidget(new ChromePopoverHeader(QStringLiteral("In this project now"),
                                            new PresenceHeaderDot(panel), closeList, panel));
  auto* body = new QWidget(panel);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 4, 0, 4);
  const QColor ring = tokens().surface;
  auto addRow = [&](const PresenceMember& member, bool you) {
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("presenceRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->addWidget(new MemberFace(
        presenceFace(member, _options.projectId, kPresenceStyle.rowFace, ring, tokens().onAccent), _photos,
        row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = chromeTextLabel(presenceName(member), row, true);
    name->setObjectName(QStringLiteral("presenceName"));
    nameLine->addWidget(name, 0, Qt::AlignVCenter);
    if (you) {
      auto* mark = new ChromeCaption(QStringLiteral("you"), row, ChromeCaption::Placement::mark);
      mark->setObjectName(QStringLiteral("presenceYou"));
      nameLine->addWidget(mark, 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    if (!member.idle() || !you) texts->addWidget(new PresenceActivityLine(member, row));
    line->addLayout(texts, 1);
    rows->addWidget(row);
  };
  bool youShown = false;
  for (const PresenceMember& member : _options.members) {
    if (member.isYou()) {
      addRow(member, true);
      youShown = true;
      break;
    }
  }
  const QList<PresenceMember> list = others();
  if (list.isEmpty()) {
    rows->addWidget(chromeTextLabel(youShown ? QStringLiteral("Nobody else is here right now.")
                                             : QStringLiteral("Only you are here right now."),
                                    body));
  }
  for (const PresenceMember& member : list) addRow(member, false);
  column->addWidget(chromePanelList(body, panel, kPresenceStyle.listMaxHeight));
  if (_options.onInvite) {
    auto* invite = new ChromeMenuRow(
        QStringLiteral("Invite collaborators"), icons::plus,
        [close, handler = _options.onInvite] {
          close();
          handler();
        },
        panel);
    invite->setEmphasis(true);
    column->addWidget(invite);
  }
  auto* people = new ChromeMenuRow(
      QStringLiteral("People and permissions"), icons::users,
      [close, handler = _options.onPeople] {
        close();
        if (handler) handler();
      },
      panel);
  people->setShowsArrow(true);
  column->addWidget(people);
  return panel;
}

void PresenceStack::pressed() { _popover->toggle(); }

bool PresenceStack::pressable() const { return !reconnecting(); }

}  // namespace quorvel

#include "moc_presence_stack.cpp"
