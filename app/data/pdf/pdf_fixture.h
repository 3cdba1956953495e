#pragma once

// Small PDFs written by hand for tests, with text at known places in the base
// fonts, quarter-turned pages, an outline with named destinations, and a
// password lock; so each test knows exactly what its file holds.

#include <QByteArray>
#include <QList>
#include <QSizeF>

namespace quorvel::test {

struct FixtureText {
  double x = 72;   // points from the left
  double y = 720;  // points from the bottom, as PDF counts
  double size = 12;
  QByteArray text;     // PDF string body, escapes already written
  bool serif = false;  // Times-Roman (with its ligature glyphs) instead of Helvetica
};

struct FixturePage {
  QSizeF size{612, 792};
  int rotate = 0;
  QList<FixtureText> texts;
};

struct FixtureOutline {
  QByteArray title;
  int page = 0;        // from 0; -1 for none
  bool named = false;  // reached through the document's named destinations
  QList<FixtureOutline> children;
};

struct FixturePdf {
  QList<FixturePage> pages;
  QList<FixtureOutline> outline;
  bool locked = false;
};

QByteArray makePdf(const FixturePdf& pdf);
// One page with the given lines of Helvetica from the top-left margin down.
QByteArray makeTextPdf(const QList<QByteArray>& lines, int rotate = 0);

}  // namespace quorvel::test
