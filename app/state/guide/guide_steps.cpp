/*
 * Makes the welcome guide's texts and works out where its cards go. guideGrant first reduces the
 * account's credits to one of three kinds of grant, and guideSteps turns that kind, the form and
 * the price into five cards. Placement is separate: placeCard tries the given sides in turn and
 * returns nothing when none fits, while centredCard needs no target. The functions keep no state
 * and take the current time, sizes and prices as arguments, so the same input gives the same
 * result.
 */
#include "state/guide/guide_steps.h"

#include <algorithm>
#include <cmath>

#include "models/english_dates.h"

namespace quorvel {

namespace {

// 1250 as "1,250"; a negative amount as "0".
QString credits(qint64 amount) {
  QString digits = QString::number(std::max<qint64>(0, amount));
  // Commas go in from the right, so an insertion never shifts a position still to come: 1250000
  // becomes 1250,000 and then 1,250,000. Stopping at 0 keeps a comma from the front of a number
  // like 100.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
  return digits;
}

// How many full papers the credits pay for; 0 when a paper has no price.
qint64 fullPapers(qint64 amount, qint64 paperCredits) {
  // Also keeps the division below from dividing by zero.
  if (paperCredits < 1) return 0;
  return std::max<qint64>(0, amount) / paperCredits;
}

// "5 Mar 2026", in local time and English whatever the system language.
QString shortDate(const QDateTime& time) { return englishShortDate(time.toLocalTime().date()); }

QString firstBody(const GuideGrant& grant, GuideEntry entry, qint64 paperCredits) {
  // The fresh wording is for a first run only; a fresh grant with the menu entry drops to the
  // neutral text at the end.
  if (const auto* fresh = std::get_if<GuideGrantFresh>(&grant); fresh && entry == GuideEntry::first) {
    return QStringLiteral(
               "Your welcome credits cover about %1 Full papers: %2 credits to use in the next %3 days.")
        .arg(fullPapers(fresh->credits, paperCredits))
        .arg(credits(fresh->credits))
        .arg(fresh->days);
  }
  if (const auto* left = std::get_if<GuideGrantLeft>(&grant)) {
    const qint64 papers = fullPapers(left->credits, paperCredits);
    QString opening;
    // Whole papers choose the wording. At 120 credits a paper, 1250 credits give 10 papers, 150
    // give the singular and 100 give "less than one".
    if (papers >= 2) {
      opening = QStringLiteral("Your welcome credits still cover about %1 Full papers: ").arg(papers);
    } else if (papers == 1) {
      opening = QStringLiteral("Your welcome credits still cover about 1 Full paper: ");
    } else {
      opening = QStringLiteral("Your welcome credits still cover less than one Full paper: ");
    }
    return opening + credits(left->credits) + QStringLiteral(" credits left until ") +
           shortDate(left->endsAt) + QLatin1Char('.');
  }
  return QStringLiteral(
      "This guide shows where to start, and reading, notes, search and exports never use credits.");
}

}  // namespace

QString guideOutcomeName(GuideOutcome outcome) {
  return outcome == GuideOutcome::completed ? QStringLiteral("completed") : QStringLiteral("dismissed");
}

QString GuideStep::count() const { return QStringLiteral("%1 of %2").arg(number).arg(kSteps); }

QString GuideStep::announce() const {
  // Title and body go in through a single arg call, so a percent marker inside the title is not
  // replaced by the body.
  return QStringLiteral("Step %1 of %2, %3. %4").arg(number).arg(kSteps).arg(title, body);
}

GuideGrant guideGrant(const std::optional<AccountTrial>& welcomeCredits,
                      const std::optional<std::pair<qint64, qint64>>& offer, GuideEntry entry,
                      const QDateTime& now) {
  // The checks up to the end time leave only a running grant: not ended, something remaining, and
  // an end strictly after now. Later code can therefore read endsAt without testing it again.
  if (!welcomeCredits || welcomeCredits->ended) return GuideGrantNone{};
  if (welcomeCredits->remaining <= 0 || !welcomeCredits->endsAt) return GuideGrantNone{};
  if (*welcomeCredits->endsAt <= now) return GuideGrantNone{};
  // Once some credits are spent, say 320 left of 500, or when the guide is reopened from the menu,
  // the card quotes what remains rather than the offer.
  if (entry == GuideEntry::menu || welcomeCredits->remaining < welcomeCredits->credits) {
    return GuideGrantLeft{welcomeCredits->remaining, *welcomeCredits->endsAt};
  }
  // A fresh grant is quoted from the offer; without one there is no figure to
  // quote, so the card says nothing of a grant.
  if (!offer) return GuideGrantNone{};
  return GuideGrantFresh{offer->first, offer->second};
}

QList<GuideStep> guideSteps(GuideForm form, const GuideGrant& grant, GuideEntry entry, qint64 paperCredits) {
  const QString price = credits(paperCredits);
  // Cards are appended in the order of their numbers. GuideStep::kSteps must stay equal to the
  // number of cards, since count, announce and isLast all rely on it.
  QList<GuideStep> steps;
  steps.append(
      {1, entry == GuideEntry::menu ? QStringLiteral("Welcome guide") : QStringLiteral("Welcome to Quorvel"),
       firstBody(grant, entry, paperCredits)});
  steps.append({2, QStringLiteral("Explore Quorvel"),
                QStringLiteral(
                    "Start in Explore Quorvel, a sample project with a paper already prepared, so processing "
                    "it costs you nothing.")});
  steps.append(
      {3, QStringLiteral("Read a paper"),
       form == GuideForm::phone
           ? QStringLiteral("Open a paper to read its summary, then tap any sentence in the Reader to "
                            "highlight it or comment.")
           : QStringLiteral("Open a paper to read its summary, check a claim in the Reader, and keep what "
                            "matters in a note.")});
  // The first three cards are common to the forms, and each case adds cards 4 and 5. A new form
  // needs a case here, or its guide would stop after three cards.
  switch (form) {
    case GuideForm::desktop:
      steps.append(
          {4, QStringLiteral("Switch modes"),
           QStringLiteral("Discover finds new papers, Threads answers questions across your library, Writing "
                          "drafts with your sources beside you, and Overview tracks your progress.")});
      steps.append(
          {5, QStringLiteral("Add your own papers"),
           QStringLiteral("Add papers by upload, DOI, Zotero or the browser extension: a Full paper costs ") +
               price + QStringLiteral(" credits, and you always see a quote first.")});
      break;
    case GuideForm::tablet:
      steps.append(
          {4, QStringLiteral("Switch modes"),
           QStringLiteral("Discover finds new papers, Ask answers questions across your library, Writing "
                          "drafts with your sources beside you, and Overview, under More, tracks your "
                          "progress.")});
      steps.append({5, QStringLiteral("Add your own papers"),
                    QStringLiteral(
                        "Add papers from Files, by DOI, from Zotero or through the share sheet: a Full paper "
                        "costs ") +
                        price + QStringLiteral(" credits, and you always see a quote first.")});
      break;
    case GuideForm::phone:
      steps.append(
          {4, QStringLiteral("Discover and Notifications"),
           QStringLiteral("Discover finds new papers and Notifications shows replies and mentions, while "
                          "Threads, Writing and Overview are on the web, tablet and desktop.")});
      steps.append(
          {5, QStringLiteral("Share papers in"),
           QStringLiteral("Share a paper or link from any app to Quorvel to add it: processing uses about ") +
               price + QStringLiteral(" credits, and the share sheet shows that before you save.")});
      break;
  }
  return steps;
}

std::optional<GuidePlacement> placeCard(const QRectF& target, const QList<GuideSide>& sides,
                                        const QSizeF& size, const GuideMetrics& metrics, double cardHeight) {
  const double m = metrics.margin;
  // The card shrinks to the room between the margins: a 300-wide screen with margins of 12 leaves
  // 276. A screen narrower than both margins gives 0, not a negative width.
  const double w = std::max(0.0, std::min(metrics.cardWidth, size.width() - 2 * m));
  const double h = cardHeight;
  const QPointF centre = target.center();
  // Along an edge the card is kept inside the margins, the margin winning when
  // the card is longer than the room; the pointer likewise stays off the corners.
  const auto keep = [](double value, double low, double high) {
    // The outer max lets the low bound win when low exceeds high, a case std::clamp does not
    // allow.
    return std::max(low, std::min(value, high));
  };
  const auto pointer = [&](double value, double length) {
    return keep(value, metrics.pointerInset, length - metrics.pointerInset);
  };
  const auto placed = [](GuideSide side, double x, double y, double width, double at) {
    // Position and pointer are rounded to whole pixels at the very end, so the fit tests and the
    // pointer use exact values. The width is passed on unrounded.
    return GuidePlacement{side, QPointF(std::round(x), std::round(y)), width, std::round(at)};
  };
  // The order of the list is the order of preference, as the first side that fits returns at once.
  for (const GuideSide side : sides) {
    switch (side) {
      case GuideSide::top:
      case GuideSide::bottom: {
        const double y =
            side == GuideSide::bottom ? target.bottom() + metrics.gap : target.top() - metrics.gap - h;
        // The break leaves only the switch, so the loop goes on to the next side.
        if (y < m || y + h > size.height() - m) break;
        const double x = keep(centre.x() - w / 2, m, size.width() - w - m);
        // Measured from the card's kept position, so the pointer still aims at the target after
        // the card was shifted. With the target's centre at 1095 and the card moved to 828, it
        // sits at 267.
        return placed(side, x, y, w, pointer(centre.x() - x, w));
      }
      case GuideSide::left:
      case GuideSide::right: {
        const double x =
            side == GuideSide::right ? target.right() + metrics.gap : target.left() - metrics.gap - w;
        if (x < m || x + w > size.width() - m) break;
        const double y = keep(centre.y() - h / 2, m, size.height() - h - m);
        return placed(side, x, y, w, pointer(centre.y() - y, h));
      }
      case GuideSide::centre:
        // Centre has no edge to attach to and is passed over here; centredCard does that
        // placement.
        break;
    }
  }
  return std::nullopt;
}

GuidePlacement centredCard(const QSizeF& size, const GuideMetrics& metrics, double cardHeight) {
  const double w = std::max(0.0, std::min(metrics.centredWidth, size.width() - 2 * metrics.margin));
  const double x = std::round((size.width() - w) / 2);
  // A card taller than the screen starts at the top margin: 600 on a height of 400 would give -100
  // and is put at 12.
  const double y = std::max(metrics.margin, std::round((size.height() - cardHeight) / 2));
  return {GuideSide::centre, QPointF(x, y), w, 0};
}

bool rectOnScreen(const QRectF& rect, const QSizeF& size) {
  // The tolerance applies to each edge on its own, so on a screen 100 wide a right edge of 101
  // passes and 101.5 does not.
  return rect.width() >= 2 && rect.height() >= 2 && rect.left() >= -1 && rect.top() >= -1 &&
         rect.right() <= size.width() + 1 && rect.bottom() <= size.height() + 1;
}

}  // namespace quorvel
