#pragma once

// The text functions of the Markdown view: the note's wiki links rewritten as
// in-application links, and a one-line plain excerpt of a note for lists and
// cards. (The answer split into text and citation segments is
// answerParagraphs, in models/answer_paragraphs.h.)

#include <QList>
#include <QString>

#include "models/answer_paragraphs.h"

namespace quorvel {

class NoteLink;

// [[paper:ID|label]] and [[note:ID]] become [text](quorvel://kind/ID): the
// title of the note's link record for that target (a later record wins), else
// the label, else "Unavailable link".
QString renderWikiLinks(const QString& markdown, const QList<NoteLink>& links);
// The same, over a table of titles by "kind:id".
QString renderWikiLinks(const QString& markdown, const QHash<QString, QString>& titles);

// The Markdown with every dollar that does not delimit math escaped, so the
// parser keeps it as text.
QString escapeStrayDollars(const QString& markdown);

// The note as one line of plain text of at most 150 code points ("…" after a cut).
QString noteExcerpt(const QString& markdown);
// The excerpt shown under a note's title: a first line that reads as the
// title itself (a "# Title" heading, as templates and quick notes start) is
// left out, so the row does not say the title twice.
QString noteExcerptBelowTitle(const QString& markdown, const QString& title);

}  // namespace quorvel
