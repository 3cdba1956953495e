/*
 * Lays out one row: a wrapping group of main actions that takes the spare width, then at most one
 * button at the right, to dismiss the candidate or put it back. The held, dismissed and
 * shortlisted states are read once in the constructor and combined with the role flags to choose
 * the buttons. Nothing changes them later, so a new state needs a new footer. Presses go straight
 * to the page's handlers; the footer itself stores only a guarded pointer to the folder menu.
 */
#include "desktop/pages/discover/discover_detail_footer.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/discover/discover_add_split.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/widgets/d_button.h"
#include "features/discover/discover_filters.h"

namespace quorvel {

namespace {

// Each button is named by what it does, so the focus finds it again in the
// footer made after its press, whatever its label turned into.
DButton* footerButton(const QString& name, const QString& label, Action action,
                      DButtonVariant variant = DButtonVariant::secondary) {
  auto* button = new DButton(label, std::move(action));
  // The name must stay the same across states: the shortlist button is "discover-footer-shortlist"
  // whether its label reads "Shortlist" or "Shortlisted".
  button->setObjectName(QStringLiteral("discover-footer-") + name);
  button->setVariant(variant);
  button->setHeight(kDiscoverDetailParts.footerButtonHeight);
  button->setFontSize(kDiscoverDetailParts.footerButtonText);
  return button;
}

// The triage folder wins over the library folder, and without either the text is "the library".
// The caller puts "In " in front, giving for example "In Methods" or "In the library".
QString heldFolderName(const Candidate& candidate) {
  if (const auto triage = candidate.triage(); triage && triage->folder()) return triage->folder()->name;
  if (const auto folder = candidate.inLibraryFolder()) return folder->name;
  return QStringLiteral("the library");
}

// The green badge of a held candidate.
class HeldBadge final : public KitWidget {
 public:
  explicit HeldBadge(QString text) : _text(std::move(text)) {
    setFixedHeight(kDiscoverDetailParts.badgeHeight);
    // The text is painted by hand, so the accessible name is what lets a screen reader read it.
    setAccessibleName(_text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
    // Padding, icon, gap and padding come to 12 + 14 + 6 + 12 = 44 pixels beside the text.
    // Rounding up keeps a fractional text width from being cut. It must measure with the same
    // textStyle() that paintEvent draws with.
    return {int(std::ceil(s.badgePad + s.badgeIcon + s.badgeIconGap + textWidth(_text, textStyle()) +
                          s.badgePad)),
            s.badgeHeight};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
    // The half-pixel inset centres a one-pixel border on whole pixels, so it stays sharp under
    // antialiasing and inside the widget.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, t.successTint,
             t.successBorder);
    paintIcon(painter, QRectF(s.badgePad, s.badgeIconTop, s.badgeIcon, s.badgeIcon), icons::circleCheck,
              s.badgeIcon, t.success);
    const double textLeft = s.badgePad + s.badgeIcon + s.badgeIconGap;
    // Text starts at 12 + 14 + 6 = 32 and stops 8 short of the right edge, taking 40 from the
    // width where sizeHint reserves 44. At its hinted size the text therefore has at least 4
    // pixels to spare, which matters because it does not wrap.
    paintText(painter, QRectF(textLeft, 0, width() - (textLeft + s.badgeTextRight), height()), _text,
              textStyle().withColour(t.success),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle textStyle() const {
    return type().sans(kDiscoverDetailParts.textSize, {.weight = kDiscoverDetailParts.mediumWeight});
  }
  QString _text;
};

}  // namespace

DiscoverDetailFooter::DiscoverDetailFooter(const Candidate& candidate, const DiscoverDetailInputs& inputs,
                                           const DiscoverDetailHandlers& handlers, QObject* menuOwner,
                                           QWidget* parent)
    : DiscoverBulkBar(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kDiscoverDetailPage.footerMargins);
  row->setSpacing(kDiscoverDetailPage.footerSpacing);
  const bool held = discoverIsHeld(candidate);
  const bool dismissed = discoverIsDismissed(candidate);
  const bool shortlisted = discoverIsShortlisted(candidate);
  const auto paperId = candidate.paperId();
  auto* group = new ChipFlow(kDiscoverDetailPage.footerSpacing);
  if (held) {
    auto* badge = new HeldBadge(QStringLiteral("In ") + heldFolderName(candidate));
    badge->setParent(group);
    if (paperId) {
      // Handler and id are copied into the lambda, since the press comes long after the
      // constructor's references may have ended. The test before the call is needed because
      // calling an empty std::function throws.
      const auto open = handlers.onOpenReader;
      const qint64 id = *paperId;
      footerButton(QStringLiteral("open-reader"), QStringLiteral("Open in reader"), [open, id] {
        if (open) open(id);
      })->setParent(group);
    }
    // Offered for a held candidate even when it has no paper id, unlike the reader button.
    footerButton(QStringLiteral("cite"), QStringLiteral("Cite in draft"), handlers.onCiteInDraft)
        ->setParent(group);
  } else if (inputs.canAdd || inputs.canEdit) {
    if (inputs.canAdd && !dismissed) {
      auto* split = new DiscoverAddSplit({.addCost = inputs.addCost,
                                          .folders = inputs.folders,
                                          .targetFolderId = inputs.targetFolderId,
                                          .suggestedFolder = candidate.suggestedFolder(),
                                          .adding = inputs.adding,
                                          .canSpend = inputs.canSpend,
                                          .onAdd = handlers.onAdd,
                                          .onPickFolder = handlers.onPickFolder},
                                         menuOwner, group);
      // Set only in this branch, so folderMenu() returns null for held or dismissed candidates and
      // where adding is not allowed. The menu is a child of menuOwner, not of this footer, and the
      // QPointer turns null if the menu is destroyed first.
      _folderMenu = split->folderMenu();
      // While an add is running the button stays in place but gets an empty action, so a press
      // cannot start a second save.
      auto* reference = footerButton(QStringLiteral("reference"), QStringLiteral("Reference only"),
                                     inputs.adding ? Action() : handlers.onAddReference);
      reference->setTooltip(QStringLiteral("Save the reference now and process the full text later"));
      reference->setParent(group);
    }
    if (inputs.canEdit && !dismissed) {
      auto* shortlist = footerButton(
          QStringLiteral("shortlist"),
          shortlisted ? QStringLiteral("Shortlisted") : QStringLiteral("Shortlist"), handlers.onShortlist,
          shortlisted ? DButtonVariant::primary : DButtonVariant::secondary);
      shortlist->setIcon(icons::bookmark);
      shortlist->setTooltip(shortlisted
                                ? QStringLiteral("Remove from shortlist")
                                : QStringLiteral("Keep it on the shortlist without spending credits"));
      shortlist->setParent(group);
    }
  }
  // Added even when it holds no buttons: its stretch of 1 is what pushes the dismiss or put-back
  // button to the right edge.
  row->addWidget(group, 1);
  if (!held && inputs.canEdit && !dismissed) {
    auto* dismiss = footerButton(QStringLiteral("dismiss"), QStringLiteral("Not relevant"),
                                 handlers.onDismiss, DButtonVariant::ghost);
    dismiss->setForeground(&QuorvelTokens::inkSecondary);
    dismiss->setTooltip(QStringLiteral("Not relevant — hide it from this project"));
    // This branch does not test held, so a dismissed candidate can be put back whenever the role
    // may edit.
    row->addWidget(dismiss, 0, Qt::AlignTop);
  } else if (inputs.canEdit && dismissed) {
    auto* putBack =
        footerButton(QStringLiteral("put-back"), QStringLiteral("Put it back"), handlers.onPutBack);
    putBack->setIcon(icons::refreshCw);
    row->addWidget(putBack, 0, Qt::AlignTop);
  }
}

}  // namespace quorvel

#include "moc_discover_detail_footer.cpp"
