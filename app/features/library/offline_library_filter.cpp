/*
 * Evaluates the library's list over cached papers: which papers a view keeps and in what order.
 * Papers are first decoded into lower-cased, pre-parsed records, so that the tests made for each
 * paper stay cheap. A JSON filter tree is compiled once into nested closures that answer yes, no
 * or unknown, and a malformed tree throws OfflineFilterError instead of matching loosely.
 * filterOfflinePapers() joins the shelf, date, tree, quick filter and search tests, then returns
 * the papers in the view's sort. With an OfflineOrder it sorts the whole library once, reuses that
 * order between calls and filters while walking it.
 */
#include "features/library/offline_library_filter.h"

#include <QRegularExpression>
#include <QStringMatcher>
#include <QThread>
#include <QTimeZone>

#include "models/json_helpers.h"
#include "models/value_reading.h"
#include "models/wire/papers_wire.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

namespace quorvel {

namespace {

using Truth = OfflineLibraryFilter::Truth;
using Test = OfflineLibraryFilter::Test;

QString lower(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

// Lifts a plain test into the three-valued logic; unknown comes from the year and date conditions,
// when the paper lacks the value.
Truth truth(bool value) { return value ? Truth::yes : Truth::no; }

// Unknown stays unknown when negated: a paper without a year satisfies neither "before 2020" nor
// its negation.
Truth invert(Truth value) {
  if (value == Truth::unknown) return value;
  return value == Truth::yes ? Truth::no : Truth::yes;
}

// A text that does not parse gives the same empty result as a missing one, so callers need one
// check for both.
std::optional<QDateTime> utcTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const auto parsed = parseTime(Json(text->toStdString()));
  if (!parsed) return std::nullopt;
  return parsed->toUTC();
}

// The span of days the publication date may stand for. The stated date comes first and the bare
// year is the fallback: with no date and year 2019 the text is "2019", giving 1 January to 31
// December 2019.
std::optional<DayPeriod> publishedPeriod(const PaperWire& wire, std::optional<qint64> year) {
  std::optional<QString> text = wire.published();
  if (!text && year) text = QString::number(*year);
  if (!text) return std::nullopt;
  // The paper's own date may lie outside the range a user can type; only its
  // shape is checked here.
  static const QRegularExpression shape(QStringLiteral("^(\\d{4})(?:-(\\d{2})(?:-(\\d{2}))?)?$"));
  const auto match = shape.match(*text);
  if (!match.hasMatch()) return std::nullopt;
  const int y = match.captured(1).toInt();
  // Missing parts count as 1 so that a QDate can be built; an impossible date such as 2021-02-30
  // is then caught by isValid().
  const int m = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
  const int d = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
  const QDate start(y, m, d);
  if (!start.isValid()) return std::nullopt;
  // The stated precision, not the length of the text, sets the end of the span. "2021-03-01" with
  // precision "month" covers 1 to 31 March; with no precision, or any other, it runs to 31
  // December.
  const QString precision = wire.datePrecision().value_or(QString());
  if (precision == QLatin1String("day")) return DayPeriod{start, start};
  if (precision == QLatin1String("month")) return DayPeriod{start, QDate(y, m, start.daysInMonth())};
  return DayPeriod{start, QDate(y, 12, 31)};
}

// Skips a level without a name, so that areas hold no empty names for a topic test to compare
// with.
void addArea(QList<ResearchArea>& areas, const QString& level, const std::optional<QString>& name) {
  if (name && !name->isEmpty()) areas.append({level, *name});
}

// A text value of a condition: trimmed, not empty, at most 500 code points.
QString valueText(const Json& value) {
  if (!value.is_string()) throw OfflineFilterError();
  const QString text = QString::fromStdString(value.get<std::string>());
  // Counted in code points, because QString::size() counts UTF-16 units and would charge two for a
  // character outside the basic plane. The limit applies before trimming, so surrounding blanks
  // count towards it.
  if (text.toUcs4().size() > OfflineLibraryFilter::maxTextLength) throw OfflineFilterError();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) throw OfflineFilterError();
  return trimmed;
}

// Takes JSON integers alone, so 2020.0 and "2020" are refused, as is a year without exactly four
// digits.
qint64 yearValue(const Json& value) {
  if (!value.is_number_integer()) throw OfflineFilterError();
  const qint64 year = value.get<qint64>();
  if (year < 1000 || year > 9999) throw OfflineFilterError();
  return year;
}

// A date bound inside a condition (no year limit beyond the four digits).
DayPeriod conditionBound(const Json& value, bool published) {
  const QString text = valueText(value);
  static const QRegularExpression shape(QStringLiteral("^(\\d{4})(?:-(\\d{2})(?:-(\\d{2}))?)?$"));
  const auto match = shape.match(text);
  if (!match.hasMatch()) throw OfflineFilterError();
  const bool hasMonth = !match.captured(2).isEmpty();
  const bool hasDay = !match.captured(3).isEmpty();
  // Only a publication date may be given as a year or a month; a bound on the added date has to
  // name the day.
  if (!published && !hasDay) throw OfflineFilterError();
  const int y = match.captured(1).toInt();
  const int m = hasMonth ? match.captured(2).toInt() : 1;
  const QDate start(y, m, hasDay ? match.captured(3).toInt() : 1);
  if (!start.isValid()) throw OfflineFilterError();
  // The bound becomes the whole period it names: "2020-02" gives 1 to 29 February 2020. The
  // comparisons then pick the first or the last day as their operator needs.
  if (hasDay) return {start, start};
  if (hasMonth) return {start, QDate(y, m, start.daysInMonth())};
  return {start, QDate(y, 12, 31)};
}

bool flagOf(const OfflinePaper& paper, const QString& field) {
  if (field == QLatin1String("starred")) return paper.starred;
  if (field == QLatin1String("has_pdf")) return paper.hasFile;
  if (field == QLatin1String("has_publication_date")) return paper.published.has_value();
  if (field == QLatin1String("has_notes")) return paper.hasNotes;
  if (field == QLatin1String("has_annotations")) return paper.hasAnnotations;
  if (field == QLatin1String("has_any_annotation")) return paper.hasAnyAnnotation;
  // A deleted paper does not count as archived even when both times are set, the same precedence
  // the shelves follow.
  if (field == QLatin1String("archived")) return paper.archived && !paper.deleted;
  return paper.deleted;  // "deleted"
}

// The values of a text or status field that the needle is compared with.
template <class Visit>
bool anyValue(const OfflinePaper& paper, const QString& field, Visit visit) {
  // Decoded tags, authors and methodologies are already in lower case, as the needle is. Area
  // names keep their case and are lowered here. The visitor ends the search at the first hit, and
  // an empty list gives no hit.
  if (field == QLatin1String("tag")) {
    for (const QString& tag : paper.tags)
      if (visit(tag)) return true;
    return false;
  }
  if (field == QLatin1String("author")) {
    for (const QString& author : paper.authors)
      if (visit(author)) return true;
    return false;
  }
  if (field == QLatin1String("venue")) return visit(paper.venue);
  if (field == QLatin1String("topic")) {
    // The areas also hold the subfield, field and domain of each topic, so a topic condition can
    // match at any of those levels.
    for (const ResearchArea& area : paper.areas)
      if (visit(area.name.toLower())) return true;
    return false;
  }
  if (field == QLatin1String("methodology")) {
    for (const QString& methodology : paper.methodologies)
      if (visit(methodology)) return true;
    return false;
  }
  // A missing language is compared as "en" and a missing read state as "unread", so such papers
  // can still meet a condition.
  if (field == QLatin1String("language"))
    return visit(paper.language ? paper.language->toLower() : QStringLiteral("en"));
  if (field == QLatin1String("read_state"))
    return visit(paper.readState ? paper.readState->toLower() : QStringLiteral("unread"));
  for (const QString& status : paper.statuses)  // "processing_status"
    if (visit(status)) return true;
  return false;
}

QDateTime midnightUtc(const QDate& day) { return QDateTime(day, QTime(0, 0), QTimeZone::utc()); }

// Clamps the day to the length of the earlier month, where plain subtraction would give a day that
// does not exist: 31 March 2023 becomes 28 February 2023. Going through the first of the month
// also carries January back into December. The time of day is kept.
QDateTime oneMonthBefore(const QDateTime& now) {
  const QDate today = now.date();
  QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
  const QDate day(first.year(), first.month(), std::min(today.day(), first.daysInMonth()));
  return QDateTime(day, now.time(), QTimeZone::utc());
}

}  // namespace

// --- LikePattern ----------------------------------------------------------------

LikePattern::LikePattern(const QString& needle) {
  // A run at each end makes the pattern a "contains" search: the needle "ab" becomes run, a, b,
  // run and matches "cabin".
  _tokens.append({Kind::anyRun, QChar()});
  const QString lowered = needle.toLower();
  for (qsizetype i = 0; i < lowered.size(); ++i) {
    const QChar c = lowered[i];
    // A backslash makes the next character literal, so "50\%" looks for a real percent sign. A
    // backslash at the very end has nothing to escape and is taken as itself.
    if (c == QLatin1Char('\\') && i + 1 < lowered.size()) {
      _tokens.append({Kind::literal, lowered[++i]});
    } else if (c == QLatin1Char('%')) {
      _tokens.append({Kind::anyRun, QChar()});
    } else if (c == QLatin1Char('_')) {
      _tokens.append({Kind::one, QChar()});
    } else {
      _tokens.append({Kind::literal, c});
    }
  }
  _tokens.append({Kind::anyRun, QChar()});
}

bool LikePattern::matches(const QString& text) const {
  // Greedy match with back-tracking to the last run, linear for patterns
  // whose runs are all "%".
  qsizetype t = 0, p = 0, runAt = -1, runText = 0;
  // Trace for needle "ab" on "aab": the first run is noted at 0, "a" matches, then "b" fails
  // against the second "a". The match returns to the token after the run with the run one
  // character longer, now matches "ab" from index 1, and the last run takes the empty rest.
  while (t < text.size()) {
    if (p < _tokens.size() && _tokens[p].kind == Kind::anyRun) {
      runAt = p++;
      runText = t;
    } else if (p < _tokens.size() && (_tokens[p].kind == Kind::one || _tokens[p].c == text[t])) {
      ++p;
      ++t;
    } else if (runAt >= 0) {
      // Lets the latest run swallow one more character and tries again behind it. Earlier runs
      // need no second try, as the latest run can absorb whatever they would have given up.
      p = runAt + 1;
      t = ++runText;
    } else {
      return false;
    }
  }
  while (p < _tokens.size() && _tokens[p].kind == Kind::anyRun) ++p;
  // With the text used up, tokens left after the trailing runs mean that the pattern wanted more
  // characters.
  return p == _tokens.size();
}

// --- OfflinePaper ---------------------------------------------------------------

OfflinePaper OfflinePaper::decode(Paper paper) {
  // Takes the paper by value and moves it into the result as the last step, since the reads before
  // that, through the wire too, still need it whole.
  OfflinePaper out;
  const PaperWire wire(paper.raw());
  out.title = paper.title().toLower();
  out.abstract = lower(paper.abstract());
  out.doi = lower(paper.doi());
  out.venue = lower(paper.venue());
  out.sourceUrl = lower(paper.sourceUrl());
  out.externalSource = lower(wire.externalSource());
  out.sourceType = lower(wire.sourceType());
  for (const QString& author : paper.authors()) out.authors.append(author.toLower());
  out.firstAuthor = out.authors.isEmpty() ? QString() : out.authors.first();
  // Title and authors form one text, so a search can run across their borders: "Deep Nets" by Ann
  // Lee and Bo Li becomes "deep nets ann lee bo li", which "lee bo" finds.
  out.searchText = out.title + QLatin1Char(' ') + paper.authors().join(QLatin1Char(' ')).toLower();
  for (const QString& tag : paper.tags()) out.tags.append(tag.toLower());
  // Kept in their own case for the quick methodology filter, which compares exactly; the
  // lower-cased copies serve the filter tree.
  out.methodologiesExact = paper.methodologies();
  for (const QString& methodology : out.methodologiesExact) out.methodologies.append(methodology.toLower());
  for (const auto& topic : listOr(wire.topics())) {
    const auto name = topic.name();
    // A topic without a name is dropped together with its subfield, field and domain.
    if (!name || name->isEmpty()) continue;
    out.areas.append({QStringLiteral("topic"), *name});
    if (const auto level = topic.subfield()) addArea(out.areas, QStringLiteral("subfield"), level->name());
    if (const auto level = topic.field()) addArea(out.areas, QStringLiteral("field"), level->name());
    if (const auto level = topic.domain()) addArea(out.areas, QStringLiteral("domain"), level->name());
  }
  out.language = wire.language();
  out.readState = wire.readState();
  // Three entries result, whatever is missing, so a processing status condition finds "pending"
  // for a stage that has not reported.
  for (const auto& status : {wire.parsingStatus(), wire.summarizationStatus(), wire.indexStatus()}) {
    out.statuses.append(status ? status->toLower() : QStringLiteral("pending"));
  }
  out.year = paper.year();
  out.createdAt = utcTime(wire.createdAt());
  // The added period is set exactly when createdAt is, which lets matchesOfflineDate() dereference
  // createdAt after checking the period alone.
  if (out.createdAt) out.added = DayPeriod{out.createdAt->date(), out.createdAt->date()};
  out.published = publishedPeriod(wire, out.year);
  out.starred = paper.isStarred();
  out.hasFile = paper.hasFile();
  out.hasNotes = paper.hasNotes();
  out.hasAnnotations = paper.hasAnnotations();
  out.hasAnyAnnotation = onlyTrue(wire.hasAnyAnnotation());
  // Two readings of the same times: the "Set" flags ask whether a value is present and decide the
  // shelves, while the plain ones need a time that parses and answer the filter conditions.
  out.archivedSet = wire.archivedAt().has_value();
  out.deletedSet = wire.deletedAt().has_value();
  out.archived = utcTime(wire.archivedAt()).has_value();
  out.deleted = utcTime(wire.deletedAt()).has_value();
  // A missing score or count becomes -1 and so sorts below a real 0, instead of tying with it.
  out.relevance = paper.relevance().value_or(-1);
  out.significance = paper.significance().value_or(-1);
  out.citations = wire.citationsCount().value_or(-1);
  out.paper = std::move(paper);
  return out;
}

// --- Shelf and date tests -------------------------------------------------------

bool matchesOfflineShelf(const OfflinePaper& paper, const std::optional<QString>& shelf,
                         bool includesInactive) {
  // The order of the tests gives deletion precedence: a paper both archived and deleted is on the
  // deleted shelf alone. No shelf, or a name not listed here, means the ordinary list, where
  // includesInactive lets archived and deleted papers through.
  const QString key = shelf.value_or(QString());
  if (key == QLatin1String("deleted")) return paper.deletedSet;
  if (key == QLatin1String("archived")) return paper.archivedSet && !paper.deletedSet;
  if (key == QLatin1String("favourites")) return paper.starred && !paper.archivedSet && !paper.deletedSet;
  return includesInactive || (!paper.archivedSet && !paper.deletedSet);
}

bool matchesOfflineDate(const OfflinePaper& paper, const LibraryDateFilter& filter, const QDateTime& nowAny) {
  const QDateTime now = nowAny.toUTC();
  // Days are taken in UTC, to agree with the decoded periods, which are also built from UTC times.
  const QDate today = now.date();
  const auto& period = filter.published() ? paper.published : paper.added;
  // An undated paper passes just when the filter is on the publication date and asks for undated
  // ones.
  if (!period) return filter.published() && filter.includeUndated;
  if (filter.range == QLatin1String("custom")) {
    // The check comes before the typed bounds are dereferenced below, so a bad bound ends in an
    // exception and not in reading an empty optional.
    if (dateFilterError(filter)) throw OfflineFilterError();
    const QString from = filter.from.value_or(QString()).trimmed();
    const QString to = filter.to.value_or(QString()).trimmed();
    // Periods need only overlap the range. A paper dated just 2021 spans the whole year, so "from
    // 2021-06" keeps it: its last day, 31 December, is not before 1 June. An empty bound leaves
    // that side open.
    if (!from.isEmpty() && period->second < typedDateBound(from, filter.published())->first) return false;
    if (to.isEmpty()) return true;
    return !(period->first > typedDateBound(to, filter.published())->second);
  }
  if (filter.range == QLatin1String("this_year")) {
    return period->second >= QDate(today.year(), 1, 1) && period->first < QDate(today.year() + 1, 1, 1);
  }
  QDateTime limit;
  if (filter.range == QLatin1String("last_7_days")) {
    // Publication dates count whole days including today, added times count exact hours. At 15:00
    // on 10 May the first limit is 4 May and the second is 3 May at 15:00.
    limit = filter.published() ? midnightUtc(today.addDays(-6)) : now.addDays(-7);
  } else if (filter.range == QLatin1String("last_month")) {
    limit = filter.published() ? oneMonthBefore(midnightUtc(today)) : oneMonthBefore(now);
  } else {
    throw OfflineFilterError();
  }
  // The period must reach the limit and must not start after today, so a paper dated next month is
  // not recent, while one dated with the current year still is.
  if (filter.published()) return period->second >= limit.date() && !(period->first > today);
  return *paper.createdAt >= limit && *paper.createdAt <= now;
}

// --- OfflineLibraryFilter -------------------------------------------------------

OfflineLibraryFilter::OfflineLibraryFilter(const Json& tree, QDateTime now) : _now(now.toUTC()) {
  // Compiling within the constructor means that a bad tree throws here, before there is a filter
  // to use. It also settles _includesInactive before the first paper is tested.
  _test = compile(tree, 0);
}

Test OfflineLibraryFilter::compile(const Json& node, int depth) {
  // The node count runs over the whole tree while depth follows one branch, the root being 0;
  // together they bound both the work and the recursion.
  if (!node.is_object() || ++_nodes > maxNodes || depth > maxDepth) throw OfflineFilterError();
  // The contains() check is needed because reading a missing key of a const Json through [] is
  // undefined. A negate that is not the boolean true is ignored.
  const bool negate = node.contains("negate") && node["negate"] == true;
  Test test;
  if (isFilterGroup(node)) {
    const Json conjunction = node.value("conjunction", Json());
    if (conjunction != "and" && conjunction != "or") throw OfflineFilterError();
    if (node.contains("conditions") && !node["conditions"].is_array()) throw OfflineFilterError();
    QList<Test> children;
    for (const auto& child : node.value("conditions", Json::array())) {
      // Entries that are not objects are skipped, and the limits below count what remains; a group
      // left with no children is refused, since "and" over nothing would match each paper.
      if (child.is_object()) children.append(compile(child, depth + 1));
    }
    if (children.isEmpty() || children.size() > maxChildren) throw OfflineFilterError();
    const bool all = conjunction == "and";
    // "and": false wins, then unknown; "or": true wins, then unknown.
    const Truth decisive = all ? Truth::no : Truth::yes;
    // Stops at the first decisive child. For "and", the results yes, unknown, no give no, while
    // yes, unknown gives unknown; for "or", no, unknown, yes gives yes.
    test = [children = std::move(children), decisive, all](const OfflinePaper& paper) {
      bool unknown = false;
      for (const Test& child : children) {
        const Truth result = child(paper);
        if (result == decisive) return decisive;
        unknown = unknown || result == Truth::unknown;
      }
      if (unknown) return Truth::unknown;
      return all ? Truth::yes : Truth::no;
    };
  } else {
    test = compileCondition(node);
  }
  if (!negate) return test;
  // Wraps the finished test, so for a group the negation applies to the joined result and not to
  // each child.
  return [test = std::move(test)](const OfflinePaper& paper) { return invert(test(paper)); };
}

Test OfflineLibraryFilter::compileCondition(const Json& node) {
  if (node.value("type", Json()) != "condition") throw OfflineFilterError();
  const Json fieldKey = node.value("field", Json());
  const Json opKey = node.value("operator", Json());
  if (!fieldKey.is_string() || !opKey.is_string()) throw OfflineFilterError();
  const FilterFieldDescriptor* field = findFilterField(QString::fromStdString(fieldKey.get<std::string>()));
  const QString op = QString::fromStdString(opKey.get<std::string>());
  // The operator must be one that the field's descriptor lists, so the branches below can treat
  // the last operator of each kind as the remaining case.
  if (field == nullptr || !field->hasOperator(op)) throw OfflineFilterError();
  const Json value = node.value("value", Json());
  const QString name = field->field;

  switch (field->kind) {
    case FilterValueKind::boolean: {
      if (!value.is_boolean()) throw OfflineFilterError();
      const bool wanted = value.get<bool>();
      const bool negate = node.contains("negate") && node["negate"] == true;
      // Asking for archived or deleted papers must also lift the shelf rule that hides them, or
      // the condition could find nothing. "archived is true" does so, and so does a negated
      // "archived is false", as both ask for the same papers.
      if ((name == QLatin1String("archived") || name == QLatin1String("deleted")) && wanted != negate) {
        _includesInactive = true;
      }
      return [name, wanted](const OfflinePaper& paper) { return truth(flagOf(paper, name) == wanted); };
    }
    case FilterValueKind::number: {
      qint64 low = 0, high = 0;
      if (op == QLatin1String("between")) {
        if (!value.is_array() || value.size() != 2) throw OfflineFilterError();
        low = yearValue(value[0]);
        high = yearValue(value[1]);
        if (high < low) throw OfflineFilterError();
      } else {
        // A single year is a range of one, so the closing comparison serves equality as well as
        // "between": 2020 gives low 2020 and high 2020.
        low = high = yearValue(value);
      }
      return [op, low, high](const OfflinePaper& paper) {
        if (!paper.year) return Truth::unknown;
        if (op == QLatin1String("before")) return truth(*paper.year < low);
        if (op == QLatin1String("after")) return truth(*paper.year > low);
        return truth(*paper.year >= low && *paper.year <= high);
      };
    }
    case FilterValueKind::date: {
      const bool published = name == QLatin1String("date_published");
      if (op == QLatin1String("within")) {
        LibraryDateFilter range;
        range.field = published ? QStringLiteral("published") : QStringLiteral("added");
        range.range = valueText(value);
        if (!field->hasChoice(range.range)) throw OfflineFilterError();
        return [range, now = _now](const OfflinePaper& paper) {
          const auto& period = range.published() ? paper.published : paper.added;
          // Tested before matchesOfflineDate(), which would answer a missing date with a plain no,
          // and a negated condition would then accept the undated paper.
          if (!period) return Truth::unknown;
          return truth(matchesOfflineDate(paper, range, now));
        };
      }
      DayPeriod low, high;
      if (op == QLatin1String("between")) {
        if (!value.is_array() || value.size() != 2) throw OfflineFilterError();
        low = conditionBound(value[0], published);
        high = conditionBound(value[1], published);
        // Compares the outer edges, so bounds that overlap are fine: from "2020-05" to "2020" is
        // accepted, from "2021" to "2020" is not.
        if (low.first > high.second) throw OfflineFilterError();
      } else {
        low = high = conditionBound(value, published);
      }
      return [published, op, low, high](const OfflinePaper& paper) {
        const auto& period = published ? paper.published : paper.added;
        if (!period) return Truth::unknown;
        // "before" and "after" need the whole period on that side of the bound. A paper dated just
        // 2020 is neither before nor after "2020-06", yet it does meet an "on" style test, which
        // asks for an overlap.
        if (op == QLatin1String("before")) return truth(period->second < low.first);
        if (op == QLatin1String("after")) return truth(period->first > high.second);
        return truth(!(period->second < low.first) && !(period->first > high.second));
      };
    }
    case FilterValueKind::text:
    // Text and status conditions share the code after the switch, as both compare lower-cased
    // strings.
    case FilterValueKind::status:
      break;
  }

  const QString needle = valueText(value).toLower();
  if (!field->choices.isEmpty() && !field->hasChoice(needle)) throw OfflineFilterError();
  // The inversion applies to the finished answer over all values: for a paper tagged "ml" and
  // "cv", "is not ml" is false, though "cv" differs. With no tags at all it is true, not unknown.
  const bool inverted = op == QLatin1String("is_not") || op == QLatin1String("not_contains");
  const LikePattern like(needle);
  if (name == QLatin1String("text")) {
    // Pattern search is used here whatever the operator, so "is" on this field also finds the
    // needle inside the title, abstract or DOI.
    return [like, inverted](const OfflinePaper& paper) {
      const bool hit = like.matches(paper.title) || like.matches(paper.abstract) || like.matches(paper.doi);
      return truth(hit != inverted);
    };
  }
  if (name == QLatin1String("source")) {
    return [like, needle, inverted](const OfflinePaper& paper) {
      // The source names must equal the needle, while the address may merely contain it.
      const bool hit =
          paper.externalSource == needle || paper.sourceType == needle || like.matches(paper.sourceUrl);
      return truth(hit != inverted);
    };
  }
  const bool byLike = op == QLatin1String("contains") || op == QLatin1String("not_contains");
  return [name, like, needle, byLike, inverted](const OfflinePaper& paper) {
    // The visitor's reference captures are fine because anyValue() finishes within this call; the
    // returned test itself holds copies, as it outlives the condition's JSON.
    const bool hit =
        anyValue(paper, name, [&](const QString& v) { return byLike ? like.matches(v) : v == needle; });
    return truth(hit != inverted);
  };
}

// --- Sort -----------------------------------------------------------------------

QString librarySortKey(LibrarySort sort) {
  switch (sort) {
    case LibrarySort::relevance:
      return QStringLiteral("relevance");
    case LibrarySort::significance:
      return QStringLiteral("significance");
    case LibrarySort::added:
      return QStringLiteral("added");
    case LibrarySort::title:
      return QStringLiteral("title");
    case LibrarySort::authors:
      return QStringLiteral("authors");
    case LibrarySort::year:
      return QStringLiteral("year");
    case LibrarySort::citations:
      return QStringLiteral("citations");
  }
  // Reached by a value outside the enum, for instance a cast number; it is treated as relevance.
  return QStringLiteral("relevance");
}

// The reverse of librarySortKey(), found by trying each sort. A sort added to the enum must join
// this list too, or its saved key would come back as no sort. The comparison respects case.
std::optional<LibrarySort> librarySortByKey(const QString& key) {
  for (LibrarySort sort :
       {LibrarySort::relevance, LibrarySort::significance, LibrarySort::added, LibrarySort::title,
        LibrarySort::authors, LibrarySort::year, LibrarySort::citations}) {
    if (librarySortKey(sort) == key) return sort;
  }
  return std::nullopt;
}

// Names read naturally from A to Z, while scores, counts and dates start with the highest or
// newest.
QString librarySortDefaultDirection(LibrarySort sort) {
  return sort == LibrarySort::title || sort == LibrarySort::authors ? QStringLiteral("asc")
                                                                    : QStringLiteral("desc");
}

// Gives -1, 0 or 1 in ascending terms; the direction is applied by viewOrder(). The helper needs
// just "<" and so serves numbers and strings alike.
int compareOfflinePapers(const OfflinePaper& a, const OfflinePaper& b, LibrarySort sort) {
  const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (sort) {
    case LibrarySort::relevance:
      return order(a.relevance, b.relevance);
    case LibrarySort::significance:
      return order(a.significance, b.significance);
    case LibrarySort::added: {
      static const qint64 epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
      return order(a.createdAt ? a.createdAt->toMSecsSinceEpoch() : epoch,
                   b.createdAt ? b.createdAt->toMSecsSinceEpoch() : epoch);
    }
    case LibrarySort::title:
      return order(a.title, b.title);
    case LibrarySort::authors:
      return order(a.firstAuthor, b.firstAuthor);
    case LibrarySort::year:
      // A missing year counts as 0, so in ascending order undated papers come first and in
      // descending order last.
      return order(a.year.value_or(0), b.year.value_or(0));
    case LibrarySort::citations:
      return order(a.citations, b.citations);
  }
  return 0;
}

// ---- The offline list -----------------------------------------------------------

qint64 countOfflineMatches(const QList<OfflinePaper>& papers, const OfflineLibraryFilter& filter) {
  qint64 count = 0;
  for (const OfflinePaper& paper : papers) {
    // The test adds 0 or 1. No shelf is given, so archived and deleted papers count just when the
    // filter itself asks for them.
    count += matchesOfflineShelf(paper, std::nullopt, filter.includesInactive()) && filter.matches(paper);
  }
  return count;
}

namespace {

// The view's sort as a strict order over papers: its key, then its second key
// when the first ties.
auto viewOrder(const OfflineView& view) {
  const bool ascending = view.direction == u"asc";
  const bool thenAscending = view.thenDirection == u"asc";
  // A second key equal to the first could not break a tie, so it is dropped.
  const std::optional<LibrarySort> then =
      view.then && *view.then != view.sort ? view.then : std::optional<LibrarySort>();
  const LibrarySort sort = view.sort;
  // Copies what it needs, so the comparator does not depend on the view's lifetime.
  return [=](const OfflinePaper& a, const OfflinePaper& b) {
    int order = compareOfflinePapers(a, b, sort);
    if (!ascending) order = -order;
    if (order == 0 && then) {
      order = compareOfflinePapers(a, b, *then);
      if (!thenAscending) order = -order;
    }
    // A full tie answers false in both directions, as a strict order must. With the stable sorts
    // below, tied papers keep their incoming order even when descending.
    return order < 0;
  };
}

}  // namespace

// Returns indexes into the papers in sort order, sorting again when the list or the sort has
// changed. The reference is to the member, so the next call that sorts overwrites what it shows.
const QList<qsizetype>& OfflineOrder::of(const QList<OfflinePaper>& papers, const OfflineView& view) {
  // Comparing the data pointer is enough because _papers shares the same buffer: while it is held,
  // the buffer cannot be freed and its address reused, and a caller who edits the list detaches to
  // a new one. The second direction matters only when there is a second key.
  const bool same = _valid && papers.constData() == _papers.constData() && papers.size() == _papers.size() &&
                    view.sort == _sort && view.direction == _direction && view.then == _then &&
                    (!view.then || view.thenDirection == _thenDirection);
  if (same) return _order;
  _papers = papers;
  _sort = view.sort;
  _direction = view.direction;
  _then = view.then;
  _thenDirection = view.thenDirection;
  _order.resize(papers.size());
  std::iota(_order.begin(), _order.end(), qsizetype(0));
  const auto before = viewOrder(view);
  std::stable_sort(_order.begin(), _order.end(),
                   [&](qsizetype a, qsizetype b) { return before(papers.at(a), papers.at(b)); });
  _valid = true;
  return _order;
}

QList<Paper> filterOfflinePapers(const QList<OfflinePaper>& papers, const OfflineView& view,
                                 const QDateTime& nowAny, OfflineOrder* order) {
  const QDateTime now = nowAny.toUTC();
  const QString needle = view.query.trimmed().toLower();
  // Built once for the needle: a skipping search, where contains() would
  // start over on every paper.
  const QStringMatcher matcher(needle, Qt::CaseSensitive);
  // Compiled once for the call, so a malformed filter throws before any paper is looked at.
  std::optional<OfflineLibraryFilter> compiled;
  if (view.filter) compiled.emplace(*view.filter, now);
  QStringList tags;
  for (const QString& tag : view.tags) tags.append(tag.toLower());
  const QString topic = view.topic.toLower();
  const bool inactive = compiled && compiled->includesInactive();
  const bool favourites = view.shelf == u"favourites";
  const bool anyReadState = view.readState == u"all";

  const auto keeps = [&](const OfflinePaper& paper) {
    // An absent folder set means no folder limit, whereas an empty one keeps nothing. A paper in
    // several folders passes if one of them is in the set.
    if (view.folders && std::none_of(paper.paper.folderIds().begin(), paper.paper.folderIds().end(),
                                     [&](qint64 id) { return view.folders->contains(id); })) {
      return false;
    }
    if (favourites && !paper.starred) return false;
    if (!matchesOfflineShelf(paper, view.shelf, inactive)) return false;
    if (view.date && !matchesOfflineDate(paper, *view.date, now)) return false;
    if (compiled && !compiled->matches(paper)) return false;
    if (!topic.isEmpty() &&
        std::none_of(paper.areas.begin(), paper.areas.end(),
                     [&](const ResearchArea& area) { return area.name.toLower() == topic; })) {
      return false;
    }
    // A paper without a read state counts as unread, as in the filter tree.
    if (!anyReadState && paper.readState.value_or(QStringLiteral("unread")) != view.readState) return false;
    if (!tags.isEmpty()) {
      const auto has = [&](const QString& tag) { return paper.tags.contains(tag); };
      // anyTag asks for at least one of the chosen tags, otherwise all are needed: for "ml" and
      // "cv", a paper tagged "ml" alone passes in the first mode and fails in the second.
      if (view.anyTag ? std::none_of(tags.begin(), tags.end(), has)
                      : !std::all_of(tags.begin(), tags.end(), has)) {
        return false;
      }
    }
    if (!view.methodology.isEmpty() && !paper.methodologiesExact.contains(view.methodology)) return false;
    if (!view.language.isEmpty() && paper.language != view.language) return false;
    if (view.hasNotes && !paper.hasNotes) return false;
    // Left to last, so the text search runs only for papers that passed the other tests. Both
    // sides are lower-cased already, which is why the matcher can compare case directly.
    return needle.isEmpty() || matcher.indexIn(paper.searchText) >= 0;
  };

  QList<Paper> out;
  if (order != nullptr) {
    const QList<qsizetype>& ordered = order->of(papers, view);
    // A large library walked in its sort order reads papers far apart in
    // memory: the walk is split among a few threads, each keeping its run
    // of the order, and the runs are joined in order.
    const qsizetype parts =
        ordered.size() < kOfflineSplitAt ? 1 : std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4);
    // Rounded up so that the parts cover each index: 10 papers in 4 parts give a step of 3 and
    // runs of 3, 3, 3 and 1. The end is capped at the size, so a part past it does nothing.
    const qsizetype step = (ordered.size() + parts - 1) / std::max<qsizetype>(parts, 1);
    // One slot for each part, so the threads write to separate elements and need no lock; the
    // papers, the order and the filter are just read.
    std::vector<QList<Paper>> kept(parts);
    std::vector<std::exception_ptr> failed(parts);
    const auto walk = [&](qsizetype part) {
      try {
        const qsizetype end = std::min(ordered.size(), (part + 1) * step);
        for (qsizetype i = part * step; i < end; ++i) {
          const OfflinePaper& paper = papers.at(ordered.at(i));
          if (keeps(paper)) kept[part].append(paper.paper);
        }
      } catch (...) {
        // An exception that left a std::thread would end the program, and keeps() can throw for a
        // bad date filter, so it is held here for the calling thread.
        failed[part] = std::current_exception();
      }
    };
    std::vector<std::thread> threads;
    for (qsizetype part = 1; part < parts; ++part) threads.emplace_back(walk, part);
    // The calling thread takes the first run itself, so a list in one part starts no thread.
    walk(0);
    // All threads are joined before anything is rethrown: they use this call's locals, and
    // destroying a joinable std::thread terminates the program.
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failed) {
      if (failure) std::rethrow_exception(failure);
    }
    if (parts == 1) return std::move(kept.front());
    qsizetype total = 0;
    for (const QList<Paper>& run : kept) total += run.size();
    out.reserve(total);
    for (QList<Paper>& run : kept) out.append(std::move(run));
    return out;
  }
  // Without a kept order, filtering comes first, so just the survivors are sorted. Pointers are
  // sorted instead of records to avoid moving them; they stay valid because the list is not
  // changed here.
  QList<const OfflinePaper*> kept;
  for (const OfflinePaper& paper : papers) {
    if (keeps(paper)) kept.append(&paper);
  }
  const auto before = viewOrder(view);
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const OfflinePaper* a, const OfflinePaper* b) { return before(*a, *b); });
  out.reserve(kept.size());
  for (const OfflinePaper* paper : kept) out.append(paper->paper);
  return out;
}

}  // namespace quorvel
