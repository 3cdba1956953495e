#include "ui/discover/discover_sheets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "features/discover/discover_list_plan.h"
#include "ui/discover/discover_paint.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "widgets/text_label.h"

namespace quorvel::mobile {

namespace {

// The accent check of the current choice.
class DiscoverSheetCheck final : public KitWidget {
 public:
  DiscoverSheetCheck() { setFixedSize(20, 20); }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Chosen"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintIcon(painter, QRectF(0, 0, 20, 20), icons::check, 20, QuorvelTokens::of(this).accent);
  }
};

void discoverSheetFinish(QWidget* inside) {
  if (TSheetLayer* layer = TSheetLayer::of(inside)) layer->finish(QVariant());
}

QWidget* discoverSheetTrailing(bool suggested, bool chosen) {
  if (!suggested && !chosen) return nullptr;
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (suggested) row->addWidget(new TBadge(QStringLiteral("SUGGESTED")));
  if (chosen) row->addWidget(new DiscoverSheetCheck);
  return box;
}

// The seed sheet: its one state is the kind of the second step.
class DiscoverSeedSheet final : public QWidget {
 public:
  DiscoverSeedSheet(DiscoverController& controller, QString words,
                    std::function<void(const DiscoverSeed&)> onSeed)
      : _controller(&controller), _words(std::move(words)), _onSeed(std::move(onSeed)) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    show(std::nullopt);
  }

 private:
  void choose(const DiscoverSeed& seed) {
    if (_onSeed) _onSeed(seed);
    discoverSheetFinish(this);
  }

  void show(std::optional<QString> kind) {
    while (QLayoutItem* item = _column->takeAt(0)) {
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    if (!_controller || !_controller->view()) return;
    const DiscoverView view = *_controller->view();
    const DiscoverSeed current = _controller->seed();
    QList<QWidget*> rows;
    QWidget* link = nullptr;
    QString title = QStringLiteral("Look for papers like");
    if (!kind) {
      const QList<SeedOption> options = view.seeds();
      for (qsizetype i = 0; i < options.size(); ++i) {
        const SeedOption option = options[i];
        TListRowOptions look;
        look.icon = discoverSeedIcon(option.kind());
        look.subtitle = discoverSeedSub(option, current, view, _words);
        look.minHeight = 60;
        look.titleWeight = 500;
        look.maxLines = 1;
        look.divider = i + 1 < options.size();
        look.trailing = option.kind() == current.seed ? new DiscoverSheetCheck : nullptr;
        std::function<void()> tap;
        if (option.available()) {
          tap = [this, option] {
            const DiscoverSeedTap step = discoverSeedTap(*_controller->view(), option, _words);
            if (const auto* seed = std::get_if<DiscoverSeed>(&step)) {
              choose(*seed);
            } else if (const auto* next = std::get_if<DiscoverSeedStep>(&step)) {
              show(next->kind);
            }
          };
        }
        auto* row = new TListRow(option.label(), tap, look);
        // An option the project cannot use yet is dimmed and does nothing.
        if (!option.available()) {
          auto* dim = new QGraphicsOpacityEffect(row);
          dim->setOpacity(0.45);
          row->setGraphicsEffect(dim);
        }
        rows << row;
      }
    } else {
      title = discoverSeedStepTitle(*kind);
      auto* back = new TButton(
          QStringLiteral("Back"), [this] { show(std::nullopt); },
          TButtonOptions{.variant = TButtonVariant::ghost, .height = 36, .inset = 4});
      link = back;
      const QList<DiscoverPickOption> items = discoverSeedItems(view, *kind);
      for (qsizetype i = 0; i < items.size(); ++i) {
        const DiscoverPickOption item = items[i];
        TListRowOptions look;
        look.icon = discoverSeedIcon(*kind);
        look.subtitle = item.detail();
        look.maxLines = 1;
        look.divider = i + 1 < items.size();
        look.trailing = discoverSeedItemChosen(current, *kind, item.id()) ? new DiscoverSheetCheck : nullptr;
        const QString chosenKind = *kind;
        rows << new TListRow(
            item.name(), [this, chosenKind, item] { choose(discoverSeedFor(chosenKind, item.id(), _words)); },
            look);
      }
    }
    auto* group = new TGroup(rows);
    _column->addWidget(new TSheetBody(group, title, link));
  }

  QPointer<DiscoverController> _controller;
  QString _words;
  std::function<void(const DiscoverSeed&)> _onSeed;
  QVBoxLayout* _column;
};

}  // namespace

bool discoverOnTablet(const QWidget* context) {
  const QWidget* window = context ? context->window() : nullptr;
  if (!window) return false;
  const QSize size = window->size();
  return size.width() >= 760 && std::min(size.width(), size.height()) >= 500;
}

void showDiscoverSheet(QWidget* context, QWidget* content,
                       std::function<void(std::optional<QVariant>)> onClosed) {
  if (discoverOnTablet(context)) {
    showTFormSheet(context, content, kDiscoverFormSheetWidth, std::move(onClosed));
  } else {
    showTSheet(context, content, true, std::move(onClosed));
  }
}

QWidget* discoverFolderSheet(DiscoverController& controller, const Candidate& candidate) {
  const QList<DiscoverFolderRow> folders = discoverFolderRows(controller, candidate);
  QWidget* content = nullptr;
  if (folders.isEmpty()) {
    content = new TextLabel(
        QStringLiteral("This project has no folders yet. The paper goes to the library itself."),
        [](const QuorvelType& type) { return type.sans(14, {.colour = type.tokens().inkMeta}); });
    content->setContentsMargins(20, 8, 20, 16);
  } else {
    QList<QWidget*> rows;
    const QPointer<DiscoverController> target(&controller);
    for (qsizetype i = 0; i < folders.size(); ++i) {
      const DiscoverFolderRow folder = folders[i];
      TListRowOptions look;
      look.icon = icons::folder;
      look.minHeight = 52;
      look.maxLines = 1;
      look.divider = i + 1 < folders.size();
      look.trailing = discoverSheetTrailing(folder.suggested, folder.chosen);
      auto* row = new TListRow(folder.name, {}, look);
      row->setOnTap([target, candidate, folder, row] {
        bool isNumber = false;
        const qint64 id = folder.id.toLongLong(&isNumber);
        if (target && isNumber) target->pickFolder(candidate, id);
        discoverSheetFinish(row);
      });
      rows << row;
    }
    content = new TGroup(rows);
  }
  return new TSheetBody(content, QStringLiteral("Add to folder"));
}

QWidget* discoverSeedSheet(DiscoverController& controller, const QString& words,
                           std::function<void(const DiscoverSeed&)> onSeed) {
  return new DiscoverSeedSheet(controller, words, std::move(onSeed));
}

}  // namespace quorvel::mobile
