#include "desktop/pages/projects/projects_page.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "state/app_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

ProjectsPage::ProjectsPage(AppController& app, QWidget* parent) : QWidget(parent), _app(&app) {
  setObjectName(QStringLiteral("projectsPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 40, 48, 40);
  column->setSpacing(16);

  auto* heading =
      new TextLabel(QStringLiteral("Projects"), [](const QuorvelType& type) { return type.titleLarge(); });
  column->addWidget(heading);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  _list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(_list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  rows->addStretch(1);
  scroll->setWidget(_list);
  column->addWidget(scroll, 1);

  _empty = new TextLabel(QStringLiteral("No projects are kept on this computer yet."),
                         [](const QuorvelType& type) { return type.bodySecondary(); });
  column->addWidget(_empty);

  _signOut = new DButton(QStringLiteral("Sign out"), [this] {
    if (!_app || _app->account().signingOut()) return;
    // The controller catches and shows its own failures.
    _app->signOut();
  });
  _signOut->setVariant(DButtonVariant::secondary);
  column->addWidget(_signOut, 0, Qt::AlignLeft);

  connect(&app, &ChangeNotifier::changed, this, &ProjectsPage::rebuild);
  rebuild();
}

ProjectsPage::~ProjectsPage() = default;

QStringList ProjectsPage::shownNames() const {
  QStringList names;
  for (const DButton* row : _rows) names << row->label();
  return names;
}

void ProjectsPage::rebuild() {
  if (!_app) return;
  QStringList names;
  QStringList ids;
  for (const Project& project : _app->library().projects()) {
    names << project.name();
    ids << project.id();
  }
  _signOut->setBusy(_app->account().signingOut());
  if (names == shownNames() && ids == _shownIds) return;
  qDeleteAll(_rows);
  _rows.clear();
  _shownIds = ids;
  auto* rows = static_cast<QVBoxLayout*>(_list->layout());
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString id = ids[i];
    auto* row = new DButton(
        names[i],
        [this, id] {
          if (_onOpen) _onOpen(id);
        },
        _list);
    row->setVariant(DButtonVariant::ghost);
    rows->insertWidget(rows->count() - 1, row, 0, Qt::AlignLeft);
    _rows.append(row);
  }
  _empty->setVisible(names.isEmpty());
}

}  // namespace quorvel
