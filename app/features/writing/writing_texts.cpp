/*
 * Finds the outline section that holds a line and builds the short texts the writing page shows.
 * No function keeps state between calls. buildNote puts the text from builtLabel into its tooltip,
 * topSectionAt falls back on sectionAt, and versionPreviewText parses stored JSON and hands the
 * tree to flatten, which appends to a single string.
 */
#include "features/writing/writing_texts.h"

#include <QStringList>

#include <algorithm>

#include "models/json.h"

namespace quorvel {

std::optional<OutlineSection> sectionAt(const QList<OutlineSection>& sections, const QString& fileId,
                                        qint64 line) {
  std::optional<OutlineSection> found;
  for (const OutlineSection& section : sections) {
    if (section.fileId() == fileId && section.line() <= line) found = section;
  }
  return found;
}

std::optional<OutlineSection> topSectionAt(const QList<OutlineSection>& sections, const QString& fileId,
                                           qint64 line) {
  std::optional<OutlineSection> found;
  for (const OutlineSection& section : sections) {
    if (section.fileId() == fileId && section.line() <= line && section.level() == 1) found = section;
  }
  return found ? found : sectionAt(sections, fileId, line);
}

namespace {

struct TooDeep {};

// Depth is bounded by the parse, which refuses deeper documents.
void flatten(const Json& node, QString& out) {
  if (!node.is_object()) return;
  const auto typeField = node.find("type");
  const std::string type =
      typeField != node.end() && typeField->is_string() ? typeField->get<std::string>() : "";
  if (type == "text") {
    const auto text = node.find("text");
    if (text != node.end() && text->is_string()) out += QString::fromStdString(text->get<std::string>());
    return;
  }
  if (type == "citation") {
    const auto attrs = node.find("attrs");
    if (attrs != node.end() && attrs->is_object()) {
      const auto label = attrs->find("label");
      if (label != attrs->end() && label->is_string()) {
        out += QString::fromStdString(label->get<std::string>());
        return;
      }
    }
    // A citation without a string label still leaves a mark, so the preview shows that something
    // is cited there.
    out += QStringLiteral("[citation]");
    return;
  }
  const auto content = node.find("content");
  if (content != node.end() && content->is_array()) {
    // Nodes of unknown type are walked too, so text inside them still reaches the preview.
    for (const Json& child : *content) flatten(child, out);
  }
  // The break comes after the children, which ends the block; the one after the last block is
  // trimmed off by versionPreviewText.
  if (type == "paragraph" || type == "heading" || type == "listItem") out += u'\n';
}

}  // namespace

QString versionPreviewText(WritingFormat format, const QString& content) {
  if (format.value() != WritingFormat::plain || !content.trimmed().startsWith(u'{')) return content;
  Json root;
  try {
    // The callback runs while parsing, so throwing here stops before a deeper tree is built and
    // flatten's recursion stays bounded. Returning true keeps the value.
    root = Json::parse(content.toStdString(), [](int depth, Json::parse_event_t, Json&) {
      if (depth > maxPreviewDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return content;
  } catch (const Json::exception&) {
    return content;
  }
  QString text;
  flatten(root, text);
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("(Empty document)") : text;
}

QString builtLabel(WritingFormat format, std::optional<qint64> durationMs) {
  const bool typst = format.value() == WritingFormat::typst;
  if (!durationMs) return typst ? QStringLiteral("LIVE") : QStringLiteral("NOT BUILT");
  // A negative duration counts as 0.
  const qint64 ms = std::max<qint64>(*durationMs, 0);
  if (!typst) {
    // Half a second rounds up; even the quickest build reads one second.
    const qint64 seconds = std::max<qint64>((ms + 500) / 1000, 1);
    return QStringLiteral("BUILT %1s").arg(seconds);
  }
  if (ms >= 1000) return QStringLiteral("LIVE \u00B7 %1s").arg(double(ms) / 1000.0, 0, 'f', 1);
  return QStringLiteral("LIVE \u00B7 %1ms").arg(ms);
}

BuildNote buildNote(WritingFormat format, bool engineAvailable, std::optional<qint64> succeededMs,
                    const QString& engineLabel, const std::optional<QDateTime>& compiledAt) {
  if (format.value() == WritingFormat::plain)
    return {QStringLiteral("AUTOSAVED"), QStringLiteral("AUTOSAVED")};
  // Checked before the duration, so an earlier successful build does not hide the missing engine.
  if (!engineAvailable) {
    const QString note =
        QStringLiteral("NO ") + format.label().toUpper() + QStringLiteral(" ENGINE ON THIS SERVER");
    return {note, note};
  }
  const QString note = builtLabel(format, succeededMs);
  QStringList parts{(engineLabel.isEmpty() ? QStringLiteral("Compiler") : engineLabel).toUpper(), note};
  if (compiledAt && compiledAt->isValid())
    parts << QStringLiteral("COMPILED ") + compiledAt->toLocalTime().toString(QStringLiteral("HH:mm"));
  return {note, parts.join(QStringLiteral(" \u00B7 "))};
}

QString countedNoun(qint64 count, const QString& singular) {
  return QString::number(count) + u' ' + singular + (count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace quorvel
