/*
 * Turns a route into a title and lays it out above a fixed line and a Back button. The route is
 * read once, in the constructor, so a page does not follow later navigation. A press of Back goes
 * straight to the callback the page was given.
 */
#include "desktop/pages/empty/empty_workspace_page.h"

#include <QVBoxLayout>

#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "widgets/text_label.h"

namespace quorvel {

// Tests the kinds of route one after the other; one that matches none falls through to the plain
// product name. An account route whose tab label is "Profile" gives "Account · Profile".
QString emptyWorkspaceTitle(const DesktopRoute& route) {
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route)) return workspaceModeLabel(workspace->mode);
  if (holds<ReaderRoute>(route)) return QStringLiteral("Reader");
  if (const auto* account = std::get_if<AccountRoute>(&route)) {
    return QStringLiteral("Account · ") + accountTabLabel(account->tab);
  }
  if (holds<OfflineRoute>(route)) return QStringLiteral("Offline and sync");
  return QStringLiteral("Quorvel");
}

EmptyWorkspacePage::EmptyWorkspacePage(const DesktopRoute& route, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("emptyWorkspacePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(48, 40, 48, 40);
  column->setSpacing(12);
  // Made without a parent: the layout is already installed on the page, so addWidget hands the
  // label over to it.
  _title =
      new TextLabel(emptyWorkspaceTitle(route), [](const QuorvelType& type) { return type.titleLarge(); });
  column->addWidget(_title);
  _line = new TextLabel(QStringLiteral("This part of Quorvel is not available in this version yet."),
                        [](const QuorvelType& type) { return type.bodySecondary(); });
  column->addWidget(_line);
  _back = new DButton(QStringLiteral("Back"), std::move(onBack));
  _back->setVariant(DButtonVariant::secondary);
  column->addWidget(_back, 0, Qt::AlignLeft);
  column->addStretch(1);
}

EmptyWorkspacePage::~EmptyWorkspacePage() = default;

}  // namespace quorvel

#include "moc_empty_workspace_page.cpp"
