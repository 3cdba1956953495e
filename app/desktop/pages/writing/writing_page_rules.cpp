/*
 * Turns snapshots of the writing page's state into the labels, rows, addresses and positions it
 * displays. The functions keep no state between calls apart from compiled patterns, and where one
 * returns an optional, an empty result means there is nothing to show. saveStatus and bannerRows
 * read much the same session facts but combine them differently: the first returns at the first
 * case that fits, so its order is a ranking, while the second collects every row that applies.
 */
#include "desktop/pages/writing/writing_page_rules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>

#include "desktop/pages/writing/plain_view.h"
#include "desktop/widgets/plain_editor/plain_html.h"
#include "features/writing/source_syntax.h"
#include "models/wire/writing_wire.h"

namespace quorvel {

std::optional<QString> plainDocumentFromHtml(const QString& html) {
  const PlainImportedHtml imported = plainImportHtml(html, false, kPlainMaxNesting);
  if (imported.nodes.isEmpty()) return std::nullopt;
  Json content = Json::array();
  // Text, line breaks and citations are inline and cannot stand directly under the document, so a
  // result made only of these is wrapped: a lone text node becomes doc > paragraph > text. One
  // node of another type is enough to have the whole list taken as it is.
  const bool blocks = std::any_of(imported.nodes.begin(), imported.nodes.end(), [](const Json& node) {
    const std::string type = node.value("type", "");
    return type != "text" && type != "hardBreak" && type != "citation";
  });
  if (blocks) {
    for (const Json& node : imported.nodes) content.push_back(node);
  } else {
    // Text alone is one paragraph.
    Json paragraph{{"type", "paragraph"}, {"content", Json::array()}};
    for (const Json& node : imported.nodes) paragraph["content"].push_back(node);
    content.push_back(std::move(paragraph));
  }
  const Json document{{"type", "doc"}, {"content", std::move(content)}};
  return QString::fromStdString(document.dump());
}

QString safeFileName(const QString& text) {
  // Only the listed characters form a run, so a space next to one stays: "a/b: c?" becomes "a b
  // c" with two spaces before the c. A name made up of nothing else comes back empty.
  static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|]+)"));
  QString out = text;
  out.replace(unsafe, QStringLiteral(" "));
  return out.trimmed();
}

std::optional<QString> presenceLabel(const QList<RemoteCursor>& cursors) {
  QSet<QString> people;
  QStringList shown;
  for (const RemoteCursor& cursor : cursors) {
    const QString name = cursor.name.trimmed();
    // Cursors without a name are not counted, and a person with several cursors counts once. "Ann
    // B", " Ann B" and "Ann C" are two people, although the first words match.
    if (name.isEmpty() || people.contains(name)) continue;
    people.insert(name);
    shown << cursorTag(cursor);
  }
  if (shown.isEmpty()) return std::nullopt;
  if (shown.size() == 1) return shown.first() + QStringLiteral(" is editing this file");
  return shown.first() + QStringLiteral(" and ") + QString::number(shown.size() - 1) +
         QStringLiteral(" more are editing this file");
}

std::optional<ChromeStatus> saveStatus(const SaveFacts& f) {
  using Tone = ChromeStatusTone;
  const ChromeStatus viewOnly{QStringLiteral("VIEW ONLY"), Tone::saved,
                              QStringLiteral("You can read, search and copy")};
  if (!f.writingOpen) return std::nullopt;
  if (f.mode == FileMode::live) {
    if (!f.hasSession) return std::nullopt;
    // A failing local store outranks every session state below, including failed and conflict.
    if (f.storeError) return ChromeStatus{QStringLiteral("NOT SAVED LOCALLY"), Tone::problem, *f.storeError};
    // Failed and conflict have more specific messages in the switch, so the size message gives way
    // to them. bannerRows makes the same exception; keep the two in step.
    if (f.tooLarge && f.state != CollabState::failed && f.state != CollabState::conflict)
      return ChromeStatus{QStringLiteral("NOT SAVED"), Tone::problem,
                          WritingCollabSession::tooLargeMessage()};
    switch (f.state) {
      case CollabState::opening:
      case CollabState::closed:
        return std::nullopt;
      case CollabState::saved:
        // The time is converted to the local zone first: 14:05 UTC reads "SAVED 16:05" at two
        // hours ahead.
        return ChromeStatus{f.savedAt
                                ? QStringLiteral("SAVED ") +
                                      QLocale().toString(f.savedAt->toLocalTime(), QStringLiteral("HH:mm"))
                                : QStringLiteral("SAVED"),
                            Tone::saved, QStringLiteral("All changes saved")};
      case CollabState::dirty:
        return ChromeStatus{QStringLiteral("EDITING"), Tone::pending,
                            QStringLiteral("Changes save a moment after you stop typing")};
      case CollabState::saving:
        return ChromeStatus{QStringLiteral("SAVING\u2026"), Tone::pending,
                            QStringLiteral("Saving your changes")};
      case CollabState::offline:
        // Nothing typed yet: there is nothing unsaved to warn about.
        if (!f.dirty)
          return ChromeStatus{QStringLiteral("OFFLINE"), Tone::pending,
                              QStringLiteral("Edits are kept on this computer until the service is back")};
        // Reached only with unsaved edits, so the local copy decides between recoverable and at
        // risk.
        if (f.storedLocally)
          return ChromeStatus{
              QStringLiteral("SAVED LOCALLY"), Tone::problem,
              QStringLiteral("Recoverable on this computer; waiting to sync with the server")};
        return ChromeStatus{QStringLiteral("NOT SAVED"), Tone::problem,
                            QStringLiteral("Keep this file open until your edits are saved")};
      case CollabState::conflict:
        return ChromeStatus{QStringLiteral("RECOVER DRAFT"), Tone::pending,
                            QStringLiteral("This file changed outside the shared editor")};
      case CollabState::failed:
        return ChromeStatus{QStringLiteral("NOT SAVED"), Tone::problem,
                            f.error.value_or(QStringLiteral("Your changes could not be saved"))};
    }
    // The switch has no default, which lets a compiler warn when a state is added without a case;
    // this return covers a value outside the enum.
    return std::nullopt;
  }
  if (f.mode == FileMode::readOnly || f.mode == FileMode::plain) {
    // The stated reason for being read-only is shown only to someone who could otherwise edit and
    // is online; everyone else gets the general view-only chip.
    if (!f.canEdit || !f.online) return viewOnly;
    return ChromeStatus{QStringLiteral("READ ONLY"), Tone::saved,
                        f.readOnlyReason.value_or(QStringLiteral("This file is read-only"))};
  }
  if (!f.canEdit) return viewOnly;
  return std::nullopt;
}

bool sameStatus(const std::optional<ChromeStatus>& a, const std::optional<ChromeStatus>& b) {
  // Two absent statuses are equal, and an absent one never equals a present one. Past this line
  // both can be dereferenced.
  if (!a || !b) return !a && !b;
  return a->label == b->label && a->tone == b->tone && a->detail == b->detail;
}

QUrl webWritingUri(const QUrl& webBase, const std::optional<QString>& fileId, const QString& projectId,
                   const QString& writingId) {
  QUrl address = webBase;
  // Replaces the whole path, so a path in webBase is lost. Project p1, writing w2 and file f3 give
  // /workspace/p1/writing/w2?file=f3. The fragment and query are overwritten as well, so none of
  // the base's own remain.
  address.setPath(QStringLiteral("/workspace/") + projectId + QStringLiteral("/writing/") + writingId);
  address.setFragment(QString());
  if (fileId) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), *fileId);
    address.setQuery(query);
  } else {
    address.setQuery(QString());
  }
  return address;
}

std::optional<QString> replacedText(int count) {
  // Returning nothing here is what lets WritingFind::replaceAll recognise a run that changed
  // nothing.
  if (count <= 0) return std::nullopt;
  return QStringLiteral("Replaced ") + QString::number(count) +
         (count == 1 ? QStringLiteral(" match") : QStringLiteral(" matches"));
}

std::optional<int> steppedIndex(int current, int count, int step) {
  if (count <= 0) return std::nullopt;
  const int from = current >= 0 && current < count ? current : -1;
  // The remainder in C++ keeps the sign of the left side, hence the added count. With 5 entries,
  // stepping back from 0 gives -1, then 4, and stepping on from 4 gives 0. An unlisted current
  // counts as -1, so a step of +1 opens index 0.
  return ((from + step) % count + count) % count;
}

QPointF citePickerPlace(std::optional<QPointF> caret, QSizeF area) {
  const QPointF at = caret.value_or(QPointF(120, 36));
  // 432 is the picker's width of 420 plus a margin of 12. In an area 800 wide a caret at x 500
  // asks for 488 and gets 368. The inner max keeps the upper bound from falling below 12 in a
  // narrow area, since std::clamp requires ordered bounds.
  const double left = std::clamp(at.x() - 12, 12.0, std::max(12.0, area.width() - 432));
  double top = at.y() + 30;
  // Moves the picker above the caret when it does not fit below. With y 400 in a height of 600,
  // 430 + 330 is too tall, so top becomes 70; where there is no room above either, it stops at 8.
  if (top + kCitePickerHeight > area.height()) top = std::max(8.0, at.y() - kCitePickerHeight);
  return {left, top};
}

FileCounts countSource(WritingFormat format, const QString& text) {
  if (format == WritingFormat::plain) {
    // Compiled once before use: counts also run on worker threads, which then
    // only read it.
    static const QRegularExpression citation = [] {
      QRegularExpression expression(QStringLiteral(R"("type"\s*:\s*"citation")"));
      expression.optimize();
      return expression;
    }();
    // Counted on the raw JSON, so citing one source twice counts as two. Quotes typed in body text
    // are escaped in JSON and therefore cannot match the pattern.
    qint64 citations = 0;
    for (auto it = citation.globalMatch(text); it.hasNext(); it.next()) ++citations;
    return {citations, qint64(plainWords(plainDocumentText(parsePlainDocument(text))))};
  }
  return {qint64(citedKeys(format, text).size()), qint64(countWords(format, text))};
}

QList<BannerRow> bannerRows(const BannerFacts& f) {
  QList<BannerRow> rows;
  const QString saved =
      f.storedLocally ? QStringLiteral("Saved on this computer") : QStringLiteral("Not saved yet");
  if (f.hasSession && f.state == CollabState::conflict)
    rows.append(
        {QStringLiteral("The server file changed. Your writing draft is kept here until you choose how to "
                        "recover it."),
         false, BannerButton::recover});
  if (f.hasSession && f.storeError) rows.append({*f.storeError, true, BannerButton::none});
  if (f.fileError) rows.append({*f.fileError, true, BannerButton::retry});
  if (f.hasSession && f.skippedEdit) rows.append({*f.skippedEdit, false, BannerButton::none});
  // The failed and conflict states are left out here as they are in saveStatus.
  if (f.hasSession && f.tooLarge && f.state != CollabState::failed && f.state != CollabState::conflict)
    rows.append({WritingCollabSession::tooLargeMessage(), true, BannerButton::none});
  // A clean file opened from the local copy gets this explanation in place of the connection
  // error; once there are edits, the branch below reports the error instead.
  if (f.hasSession && f.state == CollabState::offline && f.openedFromCopy && !f.dirty) {
    rows.append(
        {QStringLiteral("Offline: this is the copy kept on this computer from the last time the file was "
                        "open. Edits are kept here and sent when the service is back."),
         false, BannerButton::none});
  } else if (f.hasSession && f.state == CollabState::offline && f.error) {
    // The service's messages end in a full stop of their own; one is enough.
    QString error = *f.error;
    while (error.endsWith(QLatin1Char('.'))) error.chop(1);
    if (!f.dirty && !f.storedLocally) {
      // Everything typed so far reached the service before the connection
      // went: nothing is unsaved, so nothing is said to be.
      rows.append(
          {QStringLiteral("Offline: ") + error +
               QStringLiteral(". Everything typed so far is saved; new edits are kept here. Retrying\u2026"),
           false, BannerButton::none});
    } else {
      // With a local copy, the error "No connection." reads "Saved on this computer: No
      // connection. Retrying…".
      rows.append({saved + QStringLiteral(": ") + error + QStringLiteral(". Retrying\u2026"), true,
                   BannerButton::none});
    }
  }
  // The error keeps its own full stop here, because the sentence added after it starts with a
  // space and not with a stop.
  if (f.hasSession && f.blocked)
    rows.append({saved + QStringLiteral(": ") + f.error.value_or(QString()) +
                     QStringLiteral(" Automatic sharing stopped."),
                 true, BannerButton::retry});
  return rows;
}

QList<StripRow> warningStrips(const QList<UncitedClaim>& claims,
                              const QList<CompileDiagnostic>& diagnostics) {
  QList<StripRow> rows;
  for (const UncitedClaim& claim : claims.mid(0, 2)) {
    const int line = int(ClaimWire(claim.raw()).line().value_or(0));
    rows.append({QStringLiteral("Line ") + QString::number(line) +
                     QStringLiteral(" makes a claim with no citation \u00b7 "),
                 QStringLiteral("Find a source in Discover"), false, line});
  }
  // Claims take at most two of the three places and diagnostics fill the rest: five claims leave
  // room for one diagnostic, no claims for three. mid() accepts lists shorter than the length
  // asked for.
  const qsizetype room = 3 - rows.size();
  for (const CompileDiagnostic& diagnostic : diagnostics.mid(0, room)) {
    const int line = int(diagnostic.line().value_or(1));
    rows.append(
        {QStringLiteral("Line ") + QString::number(line) + QStringLiteral(": ") + diagnostic.message(),
         QString(), diagnostic.severity() == u"error", line});
  }
  return rows;
}

EmptyEditorCopy emptyEditorCopy(const WritingDetail& detail) {
  const QList<WritingFileNode> files = detail.files();
  const bool anyText =
      std::any_of(files.begin(), files.end(), [](const WritingFileNode& n) { return n.isText(); });
  // The choice rests on text nodes alone; a list without one takes the second wording.
  if (anyText)
    return {QStringLiteral("Choose a file"), QStringLiteral("Pick a file in the sidebar to open it.")};
  return {QStringLiteral("This writing has no files yet"),
          QStringLiteral("Create one from the Files panel.")};
}

}  // namespace quorvel
