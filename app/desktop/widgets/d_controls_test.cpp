/*
 * Drives the choice controls with clicks, keys, hovers and accessible presses, and compares the
 * values they report, their accessible state, their geometry and their painted pixels with
 * expected ones. A report does not change a control's value, so a test that needs the new value
 * calls setValue() itself; otherwise the next key or click still starts from the old one. Controls
 * that are painted or clicked are put on a Stage first, while tests of plain state query the
 * control directly. Segment fills and the toggle's track and knob are tweened, so pixel reads
 * after a hover or a toggle change wait for settle() or advance(), except where the change must
 * show at once.
 */
#include "desktop/widgets/d_controls.h"

#include <QVBoxLayout>

#include <QAccessible>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"

namespace quorvel {
namespace {

using test::Stage;

class DSegmentedTest : public test::KitTest {
 protected:
  // Values and labels differ on purpose in these options: a report of "a" can only come from the
  // option's value, not from its label.
  static QList<DOption<QString>> abc() {
    return {{QStringLiteral("a"), QStringLiteral("Alpha")},
            {QStringLiteral("b"), QStringLiteral("Beta")},
            {QStringLiteral("c"), QStringLiteral("Gamma")}};
  }
  // GoogleTest builds a new fixture for each test, so this list starts empty every time.
  QStringList reported;
  // The callback only logs. It does not call setValue(), so the control keeps its old selection
  // after a report, and the expected results below depend on that. It holds `this`, so it must not
  // run after the fixture is gone.
  std::function<void(QString)> record() {
    return [this](const QString& value) { reported << value; };
  }
};

// A step is counted from the selection, not from the focused segment. After Right the focus is on
// 0, and a Left counted from there would give 0 - 1 + 3 = 2, "c"; the expected "b" shows that the
// count still starts at -1.
TEST_F(DSegmentedTest, WithoutAMatchTheFirstSegmentTakesFocusAndArrowsStartFromMinusOne) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("none"), record());
  Stage stage(control);
  EXPECT_EQ(control->selectedIndex(), -1);
  test::keyboardFocus(control);
  EXPECT_EQ(control->focusIndex(), 0);
  test::key(control, Qt::Key_Right);
  test::key(control, Qt::Key_Left);
  test::key(control, Qt::Key_Up);
  // -1 + 1 = 0; -1 - 1 + 3 = 1 (the option before the last), twice.
  EXPECT_EQ(reported, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")}));
  EXPECT_EQ(control->focusIndex(), 1);
}

TEST_F(DSegmentedTest, ALiveThemeSwitchFillsTheSelectedSegmentInTheNewThemeAtOnce) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("a"), record());
  Stage stage(control);
  // The sample lies 4 pixels inside the left edge at mid-height, left of the label, so it reads
  // the fill and not the text.
  const auto selectedFill = [&] {
    const QRectF segment = control->segmentRects().at(0);
    return test::pixelAt(control, QPoint(int(segment.left()) + 4, int(segment.center().y())));
  };
  EXPECT_EQ(selectedFill(), QuorvelTokens::light().surface);
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    // No settle() follows the switch: the fill must jump to the new theme's colour, and a tween
    // still running from the old one would fail the exact comparison. Going to dark and back to
    // light checks both directions.
    useTheme(brightness);
    EXPECT_EQ(selectedFill(), QuorvelTokens::builtIn(brightness).surface)
        << (brightness == Brightness::dark ? "in dark" : "back in light");
  }
}

// Index 2 plus 1 wraps to 0 among three options. Focus moves to the reported segment although the
// value is still "c".
TEST_F(DSegmentedTest, ArrowsWrapAroundFromTheSelection) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("c"), record());
  Stage stage(control);
  test::keyboardFocus(control);
  EXPECT_EQ(control->focusIndex(), 2);
  test::key(control, Qt::Key_Down);
  EXPECT_EQ(reported, QStringList{QStringLiteral("a")});
  EXPECT_EQ(control->focusIndex(), 0);
}

// With a single option an arrow step lands on the segment it left, which isCurrent() filters out.
// A click and Return skip that filter and report even the value already held, hence two reports.
TEST_F(DSegmentedTest, ArrowOntoTheCurrentValueReportsNothingButAClickDoes) {
  auto* control = new DSegmented<QString>({{QStringLiteral("only"), QStringLiteral("Only")}},
                                          QStringLiteral("only"), record());
  Stage stage(control);
  test::keyboardFocus(control);
  test::key(control, Qt::Key_Right);
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_EQ(control->focusIndex(), 0);
  test::click(control, control->segmentRects().first().center().toPoint());
  test::key(control, Qt::Key_Return);
  EXPECT_EQ(reported, (QStringList{QStringLiteral("only"), QStringLiteral("only")}));
}

TEST_F(DSegmentedTest, ReadOnlyShowsNoHoverIgnoresKeysButRaisesTheSelection) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("a"));
  Stage stage(control);
  EXPECT_TRUE(control->isReadOnly());
  EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
  // A point 3 pixels in from the segment's corner keeps clear of the label, so it shows the
  // background alone.
  const QPoint second = control->segmentRects().at(1).topLeft().toPoint() + QPoint(3, 3);
  test::hover(control, second);
  settle();
  // An unselected segment without hover shows the control's own `fill`; HoverFillsAnEnabledSegment
  // expects `fillStrong` at the same point once there is a callback.
  EXPECT_TRUE(test::near(stage.at(second), tokens().fill)) << stage.at(second);
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);
  const QPoint first = control->segmentRects().at(0).topLeft().toPoint() + QPoint(4, 4);
  EXPECT_TRUE(test::near(stage.at(first), tokens().surface)) << stage.at(first);
  test::key(control, Qt::Key_Right);
  test::click(control, second);
  EXPECT_TRUE(reported.isEmpty());
}

TEST_F(DSegmentedTest, HoverFillsAnEnabledSegment) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("a"), record());
  Stage stage(control);
  const QPoint second = control->segmentRects().at(1).topLeft().toPoint() + QPoint(3, 3);
  test::hover(control, second);
  settle();
  EXPECT_TRUE(test::near(stage.at(second), tokens().fillStrong)) << stage.at(second);
  EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(DSegmentedTest, ExpandSharesTheWidthByLabelLength) {
  auto* control = new DSegmented<QString>({{QStringLiteral("s"), QStringLiteral("Sections")},
                                           {QStringLiteral("o"), QStringLiteral("One file")},
                                           {QStringLiteral("e"), QStringLiteral("Empty")}},
                                          QStringLiteral("s"), record());
  control->setExpand(true);
  // Weights are label length + 4: 8 + 4 = 12 for "Sections" and "One file", 5 + 4 = 9 for "Empty",
  // 33 in total. The segments share 330 pixels, 10 for each unit of weight, which gives 120, 120
  // and 90. The other 8 pixels of the width do not go to the segments.
  Stage stage(control, QSize(4 + 2 * 2 + 330, 32));
  const auto rects = control->segmentRects();
  ASSERT_EQ(rects.size(), 3);
  EXPECT_NEAR(rects[0].width(), 120, 1e-6);
  EXPECT_NEAR(rects[1].width(), 120, 1e-6);
  EXPECT_NEAR(rects[2].width(), 90, 1e-6);
}

TEST_F(DSegmentedTest, IconsOnlyFallsBackToTheLabelAsTooltip) {
  // The last two options share the value `true`. That is harmless here because the selected value
  // is `false`; a lookup of `true` would find the first of them, index 1.
  DSegmented<bool> control(
      {{false, QStringLiteral("List view"), icons::list},
       {true, QStringLiteral("Graph view"), icons::layoutGrid, QStringLiteral("Citation graph")},
       {true, QStringLiteral("No icon")}},
      false, [](bool) {});
  control.setIconsOnly(true);
  EXPECT_EQ(control.tooltipAt(0), QStringLiteral("List view"));
  EXPECT_EQ(control.tooltipAt(1), QStringLiteral("Citation graph"));
  EXPECT_EQ(control.weight(2), 1);
  // The label stands in as tooltip only while it is hidden. Once labels show again, an option
  // without a tooltip of its own has none.
  control.setIconsOnly(false);
  EXPECT_EQ(control.tooltipAt(0), QString());
}

TEST_F(DSegmentedTest, RemovingOptionsKeepsFocusOnAnExistingSegment) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("c"), record());
  Stage stage(control);
  test::keyboardFocus(control);
  ASSERT_EQ(control->focusIndex(), 2);
  // Focus was on index 2, which no longer exists, so it must be brought back into the list before
  // a key uses it. The value "c" is kept but matches no option, which makes the selection -1, and
  // Return then reports the focused option.
  control->setOptions({{QStringLiteral("a"), QStringLiteral("Alpha")}});
  EXPECT_EQ(control->count(), 1);
  EXPECT_EQ(control->focusIndex(), 0);
  EXPECT_EQ(control->selectedIndex(), -1);
  test::key(control, Qt::Key_Return);
  EXPECT_EQ(reported, QStringList{QStringLiteral("a")});
}

TEST_F(DSegmentedTest, EachSegmentIsItsOwnAccessibleTab) {
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("b"), record());
  Stage stage(control);
  EXPECT_EQ(test::accessibleParts(control),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta [selected] [focused]"),
                         QStringLiteral("Gamma")}));
  // Qt owns the accessible interface, so the test does not delete it. The pointer is kept until
  // after the options shrink, to check what an outdated part answers.
  QAccessibleInterface* gamma = QAccessible::queryAccessibleInterface(control)->child(2);
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(gamma->role(), QAccessible::PageTab);
  // Only sizes are compared, because an accessible rect is in screen coordinates and
  // segmentRects() is in the control's own. toAlignedRect() rounds the fractional box outwards to
  // whole pixels.
  EXPECT_EQ(gamma->rect().size(), control->segmentRects().at(2).toAlignedRect().size());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->indexOfChild(gamma), 2);

  test::pressAccessiblePart(control, 2);
  EXPECT_EQ(reported, QStringList{QStringLiteral("c")});

  // A part that no longer exists answers as invalid instead of reading past the list.
  control->setOptions({{QStringLiteral("a"), QStringLiteral("Alpha")}});
  EXPECT_FALSE(gamma->isValid());
  // The report of "c" left the value at "b", which is now gone too, so Alpha is focused but not
  // selected.
  EXPECT_EQ(test::accessibleParts(control), QStringList{QStringLiteral("Alpha [focused]")});
}

TEST_F(DSegmentedTest, ReadOnlySegmentsCannotBePressed) {
  // A null callback becomes an empty std::function, which makes the control read-only just as
  // leaving the argument out does.
  auto* control = new DSegmented<QString>(abc(), QStringLiteral("a"), nullptr);
  Stage stage(control);
  EXPECT_EQ(test::accessibleParts(control).at(1), QStringLiteral("Beta [disabled]"));
  test::pressAccessiblePart(control, 1);
  EXPECT_EQ(control->selectedIndex(), 0);
}

TEST_F(DSegmentedTest, ADisabledSegmentIsPassedOverAndCannotBeChosenButSaysWhy) {
  auto options = abc();
  options[1].disabled = true;
  options[1].tooltip = QStringLiteral("Needs the Pro plan");
  auto* control = new DSegmented<QString>(options, QStringLiteral("a"), record());
  Stage stage(control);
  const QPoint beta = control->segmentRects().at(1).center().toPoint();
  test::click(control, beta);
  test::pressAccessiblePart(control, 1);
  EXPECT_TRUE(reported.isEmpty());
  EXPECT_EQ(control->tooltipAt(1), QStringLiteral("Needs the Pro plan"));
  EXPECT_EQ(test::accessibleParts(control).at(1), QStringLiteral("Beta [disabled]"));
  test::hover(control, beta);
  settle();
  EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor);

  // Arrows step over it both ways; Enter never chooses it.
  test::keyboardFocus(control);
  test::key(control, Qt::Key_Right);
  EXPECT_EQ(reported, QStringList{QStringLiteral("c")});
  // The report left the value at "a", so the selection is moved by hand. From "c", Left passes
  // over index 1 and reaches "a"; from "a" it would have wrapped round to "c" again.
  control->setValue(QStringLiteral("c"));
  test::key(control, Qt::Key_Left);
  EXPECT_EQ(reported, (QStringList{QStringLiteral("c"), QStringLiteral("a")}));

  // It is drawn faded: its label's ink is lighter than an enabled one's.
  const auto darkest = [&stage](QRectF box) {
    // Finds the darkest grey in the box, from 0 for black to 255 for white, which is the ink of
    // the label on a light background. The box's coordinates are used directly as image pixels.
    int least = 255;
    const QImage image = stage.controlImage();
    for (int y = int(box.top()); y < int(box.bottom()); ++y)
      for (int x = int(box.left()); x < int(box.right()); ++x)
        least = std::min(least, qGray(image.pixel(x, y)));
    return least;
  };
  // Selecting "a" leaves both Beta and Gamma unselected, so the two compared labels differ in
  // being disabled and not in selection.
  control->setValue(QStringLiteral("a"));
  settle();
  EXPECT_GT(darkest(control->segmentRects().at(1)), darkest(control->segmentRects().at(2)) + 40);
}

TEST_F(DSegmentedTest, WorksOverEnumerations) {
  QList<DOption<QuorvelDensity>> options;
  for (auto d : QuorvelDensity::values()) options.append({d, d.label()});
  std::optional<QuorvelDensity> chosen;
  DSegmented<QuorvelDensity> control(options, QuorvelDensity::comfortable,
                                     [&](QuorvelDensity d) { chosen = d; });
  EXPECT_EQ(control.selectedIndex(), 1);
  EXPECT_EQ(control.accessibleValue(), QStringLiteral("Comfortable"));
  test::key(&control, Qt::Key_Right);
  EXPECT_EQ(chosen, QuorvelDensity::spacious);
}

class DToggleTest : public test::KitTest {};

TEST_F(DToggleTest, ReportsTheOppositeValueAndStaysControlled) {
  std::optional<bool> reported;
  auto* toggle = new DToggle(false, [&](bool value) { reported = value; });
  Stage stage(toggle);
  test::click(toggle);
  EXPECT_EQ(reported, true);
  EXPECT_FALSE(toggle->value());
  // Clearing the first result proves that the second one comes from the key. Both are `true`
  // because the toggle still holds `false`.
  reported.reset();
  test::key(toggle, Qt::Key_Space);
  EXPECT_EQ(reported, true);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(toggle)->state().checkable);
}

TEST_F(DToggleTest, ToneRecoloursTheTrackWhileOn) {
  auto* tone = new DToggleTone(&QuorvelTokens::success);
  auto* column = new QVBoxLayout(tone);
  auto* on = new DToggle(true, [](bool) {});
  auto* off = new DToggle(false, [](bool) {});
  // Adding to the layout makes the toggles children of the tone, and a toggle finds its tone by
  // looking up through its parents.
  column->addWidget(on);
  column->addWidget(off);
  Stage stage(tone, QSize(80, 70));
  settle();
  const QPoint trackEnd(3, 11);
  EXPECT_TRUE(test::near(test::render(on).pixelColor(trackEnd), tokens().success))
      << test::render(on).pixelColor(trackEnd);
  // When off, the knob rests at the left, so the bare track is sampled near the right end; the
  // switch that is on is sampled at x = 3 for the same reason.
  EXPECT_TRUE(test::near(test::render(off).pixelColor(QPoint(35, 11)), tokens().borderHeavy));
  tone->setColour(&QuorvelTokens::danger);
  settle();
  EXPECT_TRUE(test::near(test::render(on).pixelColor(trackEnd), tokens().danger));
}

TEST_F(DToggleTest, DisabledIsFadedAndInert) {
  auto* toggle = new DToggle(true);
  Stage stage(toggle);
  EXPECT_DOUBLE_EQ(toggle->opacity(), 0.6);
  EXPECT_EQ(toggle->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(test::near(stage.at(3, 11), test::over(withAlpha(tokens().accent, 0.6), tokens().canvas)));
  // Calling an empty std::function throws, so the click and the key below also check that the
  // toggle tests for a callback first.
  test::click(toggle);
  test::key(toggle, Qt::Key_Space);  // nothing to report to
}

TEST_F(DToggleTest, KnobSlidesOverOneHundredFiftyMilliseconds) {
  auto* toggle = new DToggle(false, [](bool) {});
  Stage stage(toggle);
  const QPoint middle(19, 11);
  const QColor before = stage.at(middle);
  toggle->setValue(true);
  // 60 of the 150 milliseconds leave the knob and the track colour part of the way, so the middle
  // pixel must already differ from its first colour.
  advance(Millis(60));
  const QColor during = stage.at(middle);
  settle();
  EXPECT_FALSE(test::near(before, during, 1));
  EXPECT_TRUE(test::near(stage.at(QPoint(3, 11)), tokens().accent));
  // The 18-pixel knob leaves (22 - 18) / 2 = 2 pixels around it, so at the right end its centre is
  // at 38 - 2 - 9 = 27.
  EXPECT_TRUE(test::near(stage.at(QPoint(27, 11)), tokens().onAccent));
}

TEST_F(DToggleTest, KnobShadowTriplesTheRaisedOpacityUpToACap) {
  // The light theme stays just under the cap of 0.24, so this checks the tripling, while the dark
  // theme reaches the cap.
  EXPECT_NEAR(DToggle::knobShadowColour(QuorvelTokens::light()).alphaF(), 0.235, 0.003);
  EXPECT_NEAR(DToggle::knobShadowColour(QuorvelTokens::dark()).alphaF(), 0.24, 0.003);
}

TEST_F(DToggleTest, RowLabelsItsSwitchWithItsTitle) {
  DToggleRow row(QStringLiteral("Include papers from subfolders"),
                 QStringLiteral("Selecting a folder also lists everything filed beneath it."), true,
                 [](bool) {});
  EXPECT_EQ(row.toggle()->accessibleName(), QStringLiteral("Include papers from subfolders"));
  EXPECT_EQ(row.toggle()->trackSize(), QSizeF(38, 22));
}

class DCheckboxTest : public test::KitTest {};

TEST_F(DCheckboxTest, ClicksReportOnlyWithAnActionAndTheCursorAlwaysShows) {
  auto* box = new DCheckbox(true);
  Stage stage(box);
  EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
  test::click(box);  // no action: nothing happens
  EXPECT_TRUE(test::near(stage.at(3, 9), tokens().accent));
  EXPECT_TRUE(test::containsColour(stage.controlImage(), tokens().onAccent, 3));
  std::optional<bool> reported;
  box->setOnChanged([&](bool value) { reported = value; });
  test::click(box);
  EXPECT_EQ(reported, false);
  box->setValue(false);
  // Read without settle(): the checkbox has no tween, so a new value shows at the next paint.
  EXPECT_TRUE(test::near(stage.at(9, 9), tokens().surface));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(box)->state().checked);
}

// A box that stands alone is a Tab stop only while it can be changed, and
// the keys that press a button tick it; an ordinary box ignores them.
TEST_F(DCheckboxTest, AKeyboardFocusableBoxTicksFromTheKeysOnlyWhileItCanChange) {
  auto* box = new DCheckbox(false);
  box->setKeyboardFocusable(true);
  Stage stage(box);
  EXPECT_EQ(box->focusPolicy(), Qt::NoFocus) << "no action, nothing to reach";
  int reports = 0;
  // This callback writes the value back, as an owner would, so the next key reports the opposite:
  // Space gives `true`, then Return gives `false`.
  box->setOnChanged([&](bool value) {
    ++reports;
    box->setValue(value);
  });
  EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
  test::keyboardFocus(box);
  test::key(box, Qt::Key_Space);
  EXPECT_TRUE(box->value());
  test::key(box, Qt::Key_Return);
  EXPECT_FALSE(box->value());
  // The focus policy depends on the focusable flag, the callback and the enabled state together,
  // so it must be worked out again when the widget is disabled or enabled.
  box->setEnabled(false);
  EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
  test::key(box, Qt::Key_Space);
  EXPECT_EQ(reports, 2) << "a disabled box does not tick";
  box->setEnabled(true);
  EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);

  // The plain box shares the counter with the first one, so a count still at 2 means that it
  // reported nothing.
  auto* plain = new DCheckbox(false, [&](bool) { ++reports; });
  Stage other(plain);
  EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus) << "inside a row that takes the focus itself";
  test::key(plain, Qt::Key_Space);
  EXPECT_EQ(reports, 2);
}

class DSliderTest : public test::KitTest {};

TEST_F(DSliderTest, ValueOutsideTheRangeDrawsAtTheNearerEnd) {
  auto* slider = new DSlider(120, 0, 100, [](double) {});
  Stage stage(slider, QSize(228, 28));
  EXPECT_EQ(slider->shownValue(), 100);
  // The thumb's centre travels between 14 pixels from either side. At width 228 that is 200
  // pixels, from 14 to 214, and 120 is drawn as 100 at the right end.
  EXPECT_DOUBLE_EQ(slider->thumbX(), 228 - 14);
  slider->setValue(-5);
  EXPECT_DOUBLE_EQ(slider->thumbX(), 14);
}

TEST_F(DSliderTest, DragReportsWhileMovingAndOnceAtTheEnd) {
  QList<double> changes, ends;
  auto* slider = new DSlider(
      0, 0, 10, [&](double v) { changes << v; }, [&](double v) { ends << v; });
  slider->setDivisions(10);
  Stage stage(slider, QSize(228, 28));
  // Ten units over 200 pixels make 20 pixels a unit: 100 pixels along the track is 5, and 161 is
  // 8.05, which the ten divisions snap to 8. The release at the same place adds no further change.
  // The value stays 0 throughout, so the final 8 cannot be read back from value().
  test::press(slider, QPoint(14 + 100, 14));
  // For a move Qt expects NoButton as the button that caused the event and the held ones in the
  // buttons argument. sendEvent() delivers at once and does not take ownership, so the event can
  // live on the stack.
  QMouseEvent move(QEvent::MouseMove, QPointF(14 + 161, 14), slider->mapToGlobal(QPointF(175, 14)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(slider, &move);
  test::release(slider, QPoint(14 + 161, 14));
  EXPECT_EQ(changes, (QList<double>{5, 8}));
  EXPECT_EQ(ends, QList<double>{8});
}

TEST_F(DSliderTest, WithoutAnActionItIgnoresInput) {
  QList<double> ends;
  // Only the end callback is set. Without a change callback the slider is inert, so no drag starts
  // and there is no end to report.
  auto* slider = new DSlider(3, 0, 10, {}, [&](double v) { ends << v; });
  Stage stage(slider, QSize(228, 28));
  test::press(slider, QPoint(60, 14));
  test::release(slider, QPoint(60, 14));
  EXPECT_TRUE(ends.isEmpty());
  EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace quorvel
