#include "desktop/pages/paper_detail/paper_header.h"

#include <QHBoxLayout>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "design/icons.h"
#include "desktop/widgets/d_button.h"
#include "models/paper.h"
#include "state/app_host.h"
#include "widgets/text_label.h"

namespace quorvel {

QString paperLink(const QString& webBase, const QString& projectId, qint64 paperId,
                  const std::optional<QString>& tabKey) {
  QString base = webBase;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("paper"), QString::number(paperId));
  if (tabKey) query.addQueryItem(QStringLiteral("tab"), *tabKey);
  return base + QStringLiteral("/workspace/") + QString::fromLatin1(QUrl::toPercentEncoding(projectId)) +
         QStringLiteral("/library?") + query.toString(QUrl::FullyEncoded);
}

PaperHeader::PaperHeader(const Paper& paper, Inputs inputs, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(26, 19, 26, 12);
  row->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  _title = new TextLabel(
      {}, [](const QuorvelType& t) { return t.serif(20, {.height = 1.3, .weight = 600}); }, this);
  _title->setAccessibleRole(QAccessible::Heading);
  _title->setMaxLines(3);
  column->addWidget(_title);
  _byline = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkSecondary, .height = 1.4}); },
      this);
  _byline->setMaxLines(2);
  column->addWidget(_byline);
  row->addLayout(column, 1);
  auto* copy = new DIconButton(icons::link, QStringLiteral("Copy link"), [this] {
    _in.host.copyText(_in.link);
    _in.host.showMessage(QStringLiteral("Link copied"));
  });
  copy->setObjectName(QStringLiteral("paper-copy-link"));
  row->addWidget(copy, 0, Qt::AlignTop);
  auto* close = new DIconButton(icons::x, QStringLiteral("Close paper"), [this] {
    if (_in.onClose) _in.onClose();
  });
  close->setObjectName(QStringLiteral("paper-close"));
  row->addWidget(close, 0, Qt::AlignTop);
  setPaper(paper, _in.link);
}

void PaperHeader::setPaper(const Paper& paper, const QString& link) {
  _in.link = link;
  _title->setText(paper.title());
  QStringList parts;
  if (!paper.authors().isEmpty()) parts << paper.shortAuthors();
  if (paper.venue()) parts << *paper.venue();
  if (paper.year()) parts << QString::number(*paper.year());
  _byline->setText(parts.join(QStringLiteral(" · ")));
}

}  // namespace quorvel
