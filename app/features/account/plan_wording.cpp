/*
 * Turns credit summaries, ledger times and usage figures into display texts and chart values.
 * nativePlan decides which plan an account has, and the name, the timing, the explanation and the
 * buckets all ask it, so a change there reaches all four. Nothing is stored: the present moment is
 * passed in as `now`, and times are converted to local time before their day is taken. An optional
 * result is empty when there is nothing to say.
 */
#include "features/account/plan_wording.h"

#include <QLocale>

#include <cmath>

#include "models/english_dates.h"

#include "state/sync_status.h"

namespace quorvel {

namespace {

// "3 March 2025", with English month names whatever the system's language.
QString longDay(const QDateTime& time) {
  return QLocale::c().toString(time.toLocalTime().date(), QStringLiteral("d MMMM yyyy"));
}

// Halves away from zero, as the figures are read aloud.
double roundTenths(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace

NativePlan nativePlan(const CreditSummary& summary, const QDateTime& now) {
  // An organisation or the enterprise tier decides before anything else, whatever the grant or the
  // pass says.
  if (summary.organization || summary.tier == u"enterprise") return NativePlan::lab;
  // The service's own answer wins. Without one, eligibility needs the pro tier and a grant, which
  // leads straight to the monthly plan; the three-month plan is thus reached only when the service
  // says the account is eligible.
  const bool eligible = summary.topupEligible.value_or(summary.tier == u"pro" && summary.grant > 0);
  if (eligible && summary.grant > 0) return NativePlan::monthly;
  if (!eligible) return NativePlan::free;
  // Eligible without a grant means a pass. One with no end date counts as running; one that ends
  // exactly at `now` is over and the account is Free.
  return !summary.passExpiresAt || *summary.passExpiresAt > now ? NativePlan::threeMonths : NativePlan::free;
}

QString nativePlanName(const CreditSummary& summary, const QDateTime& now) {
  switch (nativePlan(summary, now)) {
    case NativePlan::monthly:
      return QStringLiteral("Pro");
    case NativePlan::threeMonths:
      return QStringLiteral("Pro, 3 months");
    case NativePlan::lab:
      return QStringLiteral("Lab");
    case NativePlan::free:
      break;
  }
  return QStringLiteral("Free");
}

std::optional<QString> nativePlanTiming(const CreditSummary& summary, const QDateTime& now) {
  switch (nativePlan(summary, now)) {
    case NativePlan::free:
      return welcomeCreditTiming(summary, now);
    case NativePlan::threeMonths:
      if (!summary.passExpiresAt) return QStringLiteral("Never renews");
      return QStringLiteral("Ends ") + longDay(*summary.passExpiresAt) + QStringLiteral(" · never renews");
    case NativePlan::monthly:
    case NativePlan::lab:
      break;
  }
  // Reached by the monthly and the Lab plan, whose allowance comes back on the reset date.
  if (!summary.resetDate) return std::nullopt;
  return QStringLiteral("Allowance resets ") + longDay(*summary.resetDate);
}

std::optional<QString> welcomeCreditTiming(const CreditSummary& summary, const QDateTime& now) {
  if (!summary.trial) return std::nullopt;
  const AccountTrial& trial = *summary.trial;
  // The end is tested before the remainder, so credits left unspent in an ended trial are called
  // expired and not left.
  if (trial.endedAt(now)) {
    QString text = QStringLiteral("Welcome credits expired");
    if (trial.endsAt) text += QStringLiteral(" ") + longDay(*trial.endsAt);
    return text;
  }
  // With 120 remaining of 300 this reads "120 of 300 welcome credits left".
  QString text = trial.remaining > 0
                     ? formatCount(trial.remaining) + QStringLiteral(" of ") + formatCount(trial.credits) +
                           QStringLiteral(" welcome credits left")
                     : QStringLiteral("Welcome credits used up");
  if (trial.endsAt) text += QStringLiteral(" · expire ") + longDay(*trial.endsAt);
  return text;
}

QString nativePlanExplanation(const CreditSummary& summary, const QDateTime& now) {
  // An empty balance replaces the whole text, so neither the Free sentence nor the low-balance
  // warning is added to it.
  if (summary.balance < 1)
    return QStringLiteral(
        "Reading existing papers, notes, search and exports still work. No credits left for costed "
        "processing, questions or Discover scans.");
  QString text = QStringLiteral("Papers, questions and other AI tasks share this allowance.");
  if (nativePlan(summary, now) == NativePlan::free)
    text += QStringLiteral(" Free has no time limit. Held top-up credits stay spendable and never expire.");
  if (summary.low) text += QStringLiteral(" Your balance is low.");
  return text;
}

std::optional<QString> paperBalanceHeadline(qint64 balance, const std::optional<CreditCatalogue>& catalogue) {
  // A price of zero or less is refused here, which also keeps the division below from dividing by
  // zero.
  if (balance <= 0 || !catalogue || !catalogue->hasFullPaperPrice() || catalogue->paper() <= 0)
    return std::nullopt;
  // Whole papers only, rounded down: a balance of 250 at 40 a paper gives 6.
  const qint64 papers = balance / catalogue->paper();
  return QStringLiteral("About %1 %2").arg(formatCount(papers), papers == 1 ? "full paper" : "full papers");
}

std::optional<QString> paperBalanceHeadline(const CreditSummary& summary,
                                            const std::optional<CreditCatalogue>& catalogue) {
  return paperBalanceHeadline(summary.balance, catalogue);
}

QString signedAmount(qint64 amount) {
  if (amount > 0) return QStringLiteral("+") + formatCount(amount);
  if (amount == 0) return QStringLiteral("0");
  // Uses the true minus sign and formats the positive amount, so that formatCount adds no hyphen
  // of its own.
  return QStringLiteral("\u2212") + formatCount(-amount);
}

QString upperDay(const QDateTime& time) { return englishDayMonth(time.toLocalTime().date()).toUpper(); }

QString ledgerWhen(const QDateTime& time, const QDateTime& now) {
  const QDate day = time.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  // Calendar days are compared, not hours: a movement at 23:50 seen at 00:10 already belongs to
  // yesterday.
  if (day == today) return time.toLocalTime().toString(QStringLiteral("HH:mm"));
  // The day before today's date, so the first of a month looks back into
  // the month before.
  if (day == today.addDays(-1)) return QStringLiteral("Y\u2019DAY");
  QString text = upperDay(time);
  // The year appears only when it is not the current one. 31 December seen on 1 January never gets
  // here, as it is yesterday.
  if (day.year() != today.year()) text += u' ' + QString::number(day.year());
  return text;
}

QString cycleLabel(const std::optional<QDateTime>& start, const QDateTime& now) {
  if (!start) return upperDay(now);
  return upperDay(*start) + QStringLiteral(" \u2013 ") + upperDay(now);
}

QDateTime parseDay(const QString& text) {
  const QStringList parts = text.split(u'-');
  // A part that is missing or no whole number takes its fallback, so "2026-03" is 1 March 2026 and
  // an empty text 1 January 1970.
  auto part = [&parts](int index, int fallback) {
    if (index >= parts.size()) return fallback;
    bool ok = false;
    const int value = parts[index].trimmed().toInt(&ok);
    return ok ? value : fallback;
  };
  const QDate date(part(0, 1970), part(1, 1), part(2, 1));
  return QDateTime(date, QTime(0, 0));
}

QList<SpendView> spendRows(const QList<SpendRow>& rows) {
  qint64 total = 0;
  // Only rows that cost something enter the total. With 30, 10 and -5 credits it is 40, and the
  // shares are 0.75, 0.25 and 0.
  for (const SpendRow& row : rows) {
    if (row.credits >= 1) total += row.credits;
  }
  QList<SpendView> views;
  views.reserve(rows.size());
  for (const SpendRow& row : rows) {
    SpendView view;
    view.label = row.label;
    view.count = QString::number(row.count) + QStringLiteral("\u00D7");
    view.credits = formatCount(row.credits);
    // The total is tested first because a list without costs would divide by zero.
    view.share = total < 1 ? 0.0 : static_cast<double>(std::max<qint64>(row.credits, 0)) / total;
    views.append(view);
  }
  return views;
}

QList<ChartBar> chartBars(const QList<DayValue>& days) {
  qint64 maximum = 0;
  for (const DayValue& day : days) maximum = std::max(maximum, day.value);
  QList<ChartBar> bars;
  bars.reserve(days.size());
  for (const DayValue& day : days) {
    ChartBar bar;
    bar.day = day.day;
    bar.value = day.value;
    bar.empty = day.value <= 0;
    // The tallest day has height 1 and the others are measured against it. A small day is raised
    // to 0.06 to stay visible: with 50 and 1 the second would be 0.02. A day without a value keeps
    // the bar's default height.
    if (day.value >= 1 && maximum >= 1)
      bar.height = std::clamp(static_cast<double>(day.value) / static_cast<double>(maximum), 0.06, 1.0);
    bars.append(bar);
  }
  return bars;
}

RunwayFigure runway(const CreditSummary& summary) {
  // Without credits the figure is 0 whatever the forecast says. Otherwise a missing forecast shows
  // a dash, which is not the same as no days left.
  if (summary.empty || summary.balance < 1)
    return {true, QStringLiteral("DAYS OF RUNWAY"), QStringLiteral("0")};
  return {summary.low, QStringLiteral("RUNWAY AT THIS PACE"),
          summary.runwayDays ? formatCount(*summary.runwayDays) + u'd' : QStringLiteral("\u2014")};
}

QString compactTokens(qint64 tokens) {
  static const char* const units[] = {"", "K", "M", "B", "T"};
  double value = static_cast<double>(tokens);
  int unit = 0;
  // The rounded value is tested, not the exact one, so that no "1000K" appears: 999,960 is 999.96
  // thousand, rounds to 1000.0 and moves on to "1M". The largest unit is the last, so the index
  // stays inside the table.
  while (unit < 4 && roundTenths(std::abs(value)) >= 1000.0) {
    value /= 1000.0;
    ++unit;
  }
  const double shown = roundTenths(value);
  // A whole figure loses its decimal: 2,000 is "2K" and 1,234 is "1.2K".
  const QString digits = shown == std::trunc(shown) ? QString::number(static_cast<qint64>(shown))
                                                    : QString::number(shown, 'f', 1);
  return digits + QLatin1String(units[unit]);
}

QString priceRowNote(const PriceRow& row) {
  QStringList parts;
  for (const PriceVariant& variant : row.variants)
    parts << variant.label.toUpper() + u' ' + formatCount(variant.credits);
  // Both the credits and the pages are needed. With 2 credits and 10 pages the note reads "+2 PER
  // STARTED 10 PAGES OVER 10".
  if (row.bandCredits.value_or(0) > 0 && row.bandPages.value_or(0) > 0) {
    const QString pages = QString::number(*row.bandPages);
    parts << u'+' + formatCount(*row.bandCredits) + QStringLiteral(" PER STARTED ") + pages +
                 QStringLiteral(" PAGES OVER ") + pages;
  }
  return parts.join(QStringLiteral(" \u00B7 "));
}

QList<CreditBucket> creditBuckets(const CreditSummary& summary, const QDateTime& now) {
  const NativePlan plan = nativePlan(summary, now);
  QList<CreditBucket> buckets;
  if (summary.grant > 0) {
    QString note = QStringLiteral("of ") + formatCount(summary.grant);
    if (summary.resetDate)
      note += QStringLiteral(" \u00B7 resets ") + englishDayMonth(summary.resetDate->toLocalTime().date());
    buckets.append(
        {plan == NativePlan::lab ? QStringLiteral("Lab allowance") : QStringLiteral("Pro monthly allowance"),
         formatCount(summary.grantLeft) + QStringLiteral(" left"), note});
  }
  // Welcome credits are held inside the pass credits while they last.
  qint64 welcome = 0;
  if (summary.trial && !summary.trial->endedAt(now)) {
    // Limited to what the pass really holds, so the remainder below cannot fall under zero by this
    // deduction. The inner maximum keeps the upper bound from dropping below the lower one, which
    // `std::clamp` requires.
    welcome = std::clamp<qint64>(summary.trial->remaining, 0, std::max<qint64>(summary.passCredits, 0));
    buckets.append({QStringLiteral("Welcome credits"), formatCount(welcome) + QStringLiteral(" left"),
                    QStringLiteral("of ") + formatCount(summary.trial->credits) + QStringLiteral(" \u00B7 ") +
                        welcomeCreditTiming(summary, now).value_or(QString())});
  }
  // The welcome part is taken out so that it isn't listed twice: 500 pass credits with 200 of them
  // welcome credits leave 300 here.
  const qint64 pass = summary.passCredits - welcome;
  // A running three-month plan keeps its line even at zero, so its end date stays visible.
  if (pass > 0 || plan == NativePlan::threeMonths) {
    std::optional<QString> note;
    if (summary.passExpiresAt)
      note =
          QStringLiteral("ends ") + longDay(*summary.passExpiresAt) + QStringLiteral(" \u00B7 never renews");
    buckets.append({plan == NativePlan::threeMonths ? QStringLiteral("Pro, 3 months credits")
                                                    : QStringLiteral("Pass credits"),
                    formatCount(std::max<qint64>(pass, 0)) + QStringLiteral(" left"), note});
  }
  if (summary.packCredits > 0)
    buckets.append(
        {QStringLiteral("Top-up credits"), formatCount(summary.packCredits), QStringLiteral("Never expire")});
  // What the balance holds beyond the known kinds: 1000 less 400 of the grant, 300 of the pass and
  // 200 top-up leaves 100. The pass is subtracted whole, as it already includes the welcome
  // credits.
  const qint64 other = summary.balance - summary.grantLeft - summary.passCredits - summary.packCredits;
  if (other > 0) buckets.append({QStringLiteral("Other credits"), formatCount(other), std::nullopt});
  return buckets;
}

}  // namespace quorvel
