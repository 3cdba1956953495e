#include "widgets/markdown_view.h"

#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/markdown_builder.h"

namespace quorvel {

// --- Addresses -----------------------------------------------------------------------------------

std::optional<MarkdownLink> markdownLink(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^quorvel://(paper|note)/(.+)$"));
  const auto match = pattern.match(address);
  if (!match.hasMatch()) return std::nullopt;
  return MarkdownLink{match.captured(1), match.captured(2)};
}

std::optional<QString> noteAssetId(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^quorvel://note-asset/([0-9a-f-]{36})$"));
  const auto match = pattern.match(address);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

namespace {

// Lays nothing out: math shows as its source until a typesetter is installed.
class SourceTexRenderer final : public TexRenderer {
 public:
  std::optional<QImage> render(const QString&, bool, const QFont&, const QColor&) override {
    return std::nullopt;
  }
};

std::shared_ptr<TexRenderer>& defaultTex() {
  static auto* renderer = new std::shared_ptr<TexRenderer>(std::make_shared<SourceTexRenderer>());
  return *renderer;
}

}  // namespace

// --- QuorvelMarkdown -------------------------------------------------------------------------------

QuorvelMarkdown::QuorvelMarkdown(const QString& markdown, QList<NoteLink> links, OpenLink onOpen,
                                 bool selectable, LoadAsset loadAsset, QWidget* parent)
    : KitWidget(parent),
      _markdown(markdown),
      _links(std::move(links)),
      _onOpen(std::move(onOpen)),
      _selectable(selectable),
      _loadAsset(std::move(loadAsset)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  rebuild();
}

QuorvelMarkdown::~QuorvelMarkdown() = default;

void QuorvelMarkdown::setMarkdown(const QString& markdown, QList<NoteLink> links) {
  _markdown = markdown;
  _links = std::move(links);
  rebuild();
}

void QuorvelMarkdown::setTexRenderer(std::shared_ptr<TexRenderer> renderer) {
  _tex = std::move(renderer);
  rebuild();
}

void QuorvelMarkdown::setDefaultTexRenderer(std::shared_ptr<TexRenderer> renderer) {
  defaultTex() = renderer ? std::move(renderer) : std::make_shared<SourceTexRenderer>();
}

void QuorvelMarkdown::activateLink(const QString& address) {
  const auto target = markdownLink(address);
  if (!target || !_onOpen) return;  // web pages and other addresses do nothing
  const OpenLink open = _onOpen;
  open(target->kind, target->id);
}

void QuorvelMarkdown::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildScheduled = false;
    rebuild();
  });
}

void QuorvelMarkdown::rebuild() {
  // The view holds nothing between builds: it parses its text anew.
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree at once, deleted once its events are done.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const QuorvelType t = type();
  const auto& k = t.tokens();
  MarkdownStyles styles;
  styles.paragraph = t.reading();
  styles.h1 = t.sans(22, {.height = 1.3, .weight = 600});
  styles.h2 = t.sans(18, {.height = 1.3, .weight = 600});
  styles.h3 = t.sans(15, {.height = 1.3, .weight = 600});
  styles.link = t.sans(12.5, {.colour = k.accent, .height = 1.6, .weight = 600});
  styles.code = t.mono(13, {.colour = k.ink, .weight = 400});
  styles.codeBlock = t.mono(13, {.colour = k.ink, .height = 1.5, .weight = 400});
  styles.linkBackground = k.fill;
  styles.codeBackground = k.fill;
  styles.border = k.border;
  TexRenderer* tex = (_tex ? _tex : defaultTex()).get();
  connect(tex, &TexRenderer::laidOut, this, &QuorvelMarkdown::scheduleRebuild, Qt::UniqueConnection);
  MarkdownBuilder builder(styles, this, _selectable, _loadAsset, tex, _column);
  builder.parse(escapeStrayDollars(renderWikiLinks(_markdown, _links)));
  // The view takes its content's height; any extra space stays below it.
  _column->addStretch(1);
  setProperty("linkAddresses", builder.links());
  updateGeometry();
}

QStringList QuorvelMarkdown::linkAddresses() const { return property("linkAddresses").toStringList(); }

QString QuorvelMarkdown::plainText() const {
  QStringList parts;
  for (int i = 0; i < _column->count(); ++i) {
    QWidget* widget = _column->itemAt(i)->widget();
    if (!widget) continue;
    for (auto* view : widget->findChildren<QTextBrowser*>()) parts << view->document()->toPlainText();
    if (auto* view = qobject_cast<QTextBrowser*>(widget)) parts << view->document()->toPlainText();
    if (auto* image = qobject_cast<NoteAssetImage*>(widget)) parts << image->message();
  }
  return parts.join(QLatin1Char('\n'));
}

QList<NoteAssetImage*> QuorvelMarkdown::assetImages() const { return findChildren<NoteAssetImage*>(); }

int QuorvelMarkdown::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize QuorvelMarkdown::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), heightForWidth(std::max(hint.width(), 1))};
}

}  // namespace quorvel
