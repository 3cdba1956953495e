/*
 * Compares the index with the direct hit tests, hitTestMark and inkStrokeAt, on a grid of points
 * over a generated page. No expected hits are written down: a test fails when the two ways
 * disagree, so a change to the hit rules has to be made in both. The comparison runs on an upright
 * and on a turned frame, and a second test covers marks that have no geometry.
 */
#include "models/pdf/page_hit_index.h"

#include <gtest/gtest.h>

#include <random>

#include "models/pdf/mark_shapes.h"

namespace quorvel {
namespace {

// A crowded page: text marks of one to three boxes, notes with pins, and ink
// drawings of every shape with one to three strokes, some on another page.
QList<AnnotationMark> crowdedPage(unsigned seed) {
  // The given seed makes the page repeatable, so a failing point can be tried again.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.05, 0.9);
  const char* const shapes[] = {"path", "line", "arrow", "ellipse"};
  QList<AnnotationMark> marks;
  for (int i = 0; i < 20; ++i) {
    Json rects = Json::array();
    for (int l = 0; l <= i % 3; ++l) {
      rects.push_back({{"page", 1}, {"x", unit(rng) * 0.5}, {"y", unit(rng)}, {"w", 0.2}, {"h", 0.012}});
    }
    // Every fifth text mark has the later date, so overlapping marks are decided by date as well
    // as by position in the list.
    Json mark = {{"id", "t" + std::to_string(i)},
                 {"page", 1},
                 {"kind", i % 4 == 0 ? "note" : "highlight"},
                 {"created_at", i % 5 == 0 ? "2026-02-01" : "2026-01-01"}};
    // Notes 0, 8 and 16 have just a pin, notes 4 and 12 have a pin and boxes, and the highlights
    // have boxes without a pin.
    mark["geometry"] = {
        {"rects", i % 4 == 0 && i % 8 == 0 ? Json::array() : rects},
        {"point", i % 4 == 0 ? Json{{"page", 1}, {"x", unit(rng)}, {"y", unit(rng)}} : Json()}};
    marks.append(AnnotationMark::fromJson(mark));
  }
  for (int i = 0; i < 15; ++i) {
    Json strokes = Json::array();
    for (int s = 0; s <= i % 3; ++s) {
      const std::string shape = shapes[(i + s) % 4];
      Json points = Json::array();
      // A path gets 1 to 12 points, so some can be single dots; the other shapes get two.
      const int count = shape == "path" ? 1 + int(rng() % 12) : 2;
      for (int p = 0; p < count; ++p) points.push_back(Json::array({unit(rng), unit(rng)}));
      // The third stroke is on page 2 while the frames show page 1, so strokes from elsewhere are
      // mixed into the same mark.
      strokes.push_back(
          {{"page", s == 2 ? 2 : 1}, {"width", double(1 + s)}, {"shape", shape}, {"points", points}});
    }
    marks.append(AnnotationMark::fromJson(Json{
        {"id", "i" + std::to_string(i)}, {"page", 1}, {"kind", "ink"}, {"ink", {{"strokes", strokes}}}}));
  }
  return marks;
}

TEST(PageHitIndexTest, AnswersAsTheDirectHitTestsDoAtEveryPoint) {
  for (const PageFrame& frame : {PageFrame(1, QSizeF(600, 800), 0), PageFrame(1, QSizeF(800, 600), 90)}) {
    const QList<AnnotationMark> marks = crowdedPage(frame.rotation() + 3);
    const PageHitIndex index(marks, frame);
    int hits = 0;
    // Steps of 17 pixels give 36 by 48 points on a 600 by 800 page, 1728 in all.
    for (double x = 0; x <= frame.size().width(); x += 17) {
      for (double y = 0; y <= frame.size().height(); y += 17) {
        const QPointF p(x, y);
        const std::optional<AnnotationMark> direct = hitTestMark(marks, p, frame, 6.0);
        const std::optional<qsizetype> indexed = index.markAt(p, 6.0);
        // Both answers must agree on whether there is a hit before either is dereferenced below.
        ASSERT_EQ(direct.has_value(), indexed.has_value()) << x << "," << y;
        if (!direct) continue;
        ++hits;
        // One way returns the mark and the other its position, so they are compared by id, which
        // is unique on this page.
        ASSERT_EQ(direct->id(), marks[*indexed].id()) << x << "," << y;
        if (direct->kind() == u"ink") {
          EXPECT_EQ(inkStrokeAt(*direct, p, frame), index.strokeAt(*indexed, p));
        }
      }
    }
    // Guards against a page so empty that both ways agree merely by finding nothing.
    EXPECT_GT(hits, 150) << "the page is crowded enough to test ties";
  }
}

TEST(PageHitIndexTest, MarksWithoutShapesAreNeverHit) {
  const QList<AnnotationMark> marks = {AnnotationMark::fromJson(Json{{"id", "a"}, {"kind", "highlight"}}),
                                       AnnotationMark::fromJson(Json{{"id", "b"}, {"kind", "ink"}})};
  const PageHitIndex index(marks, PageFrame(1, QSizeF(100, 100), 0));
  // The tolerance is far larger than the 100 pixel page, so any shape at all would be hit.
  EXPECT_FALSE(index.markAt(QPointF(0, 0), 1000).has_value());
  // Mark 1 is ink without strokes, while 7 is past the end of the two marks.
  EXPECT_FALSE(index.strokeAt(1, QPointF(0, 0)).has_value());
  EXPECT_FALSE(index.strokeAt(7, QPointF(0, 0)).has_value());
}

}  // namespace
}  // namespace quorvel
