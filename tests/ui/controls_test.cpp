/*
 * Pixel and behaviour tests for the owner-drawn check and option buttons, group box, coloured text
 * and skinned slider. Most tests put a control on a panel filled with one known colour and grab
 * the parent's pixels at the control's rectangle, so anything the control leaves unpainted shows
 * the panel colour and drawn pixels can be compared exactly. Slider tests use SliderOnDialog,
 * which applies a skin colour and places the slider on a skinned dialog's client area, to match
 * its background against the skin's gradient and its thumb against fixed colours. Dark-pixel scans
 * locate text ink without depending on exact glyph shapes.
 */
#include "ui/CheckButton.h"
#include "ui/ColorStatic.h"
#include "ui/CoolSlider.h"
#include "ui/GroupBox.h"
#include "ui/OwnerDrawnBox.h"
#include "ui/RadioButton.h"
#include "ui/Skin.h"
#include "ui/SkinnedDialog.h"

#include <QApplication>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Differs from black and from the grey, so background, frame and an unticked mark can each be told
// apart.
const QColor kBackground(150, 230, 160);
const QColor kBlack(0, 0, 0);
const QColor kGrey(204, 204, 204);

// A plain panel in one colour, so whatever a transparent control leaves unpainted shows it.
std::unique_ptr<QWidget> MakePanel(QSize size = QSize(240, 80))
{
    auto panel = std::make_unique<QWidget>();
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, kBackground);
    panel->setPalette(palette);
    // Without auto-fill the palette's Window colour would not be painted and the grabs would not
    // show the panel colour.
    panel->setAutoFillBackground(true);
    panel->resize(size);
    return panel;
}

QColor Pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

bool IsDark(const QColor& colour)
{
    // Lightness under 100 counts anti-aliased text as ink, while the panel colour, at about 190,
    // and the grey stay light.
    return colour.lightness() < 100;
}

// The grab of `control` with its parent's background behind it.
QImage GrabOnParent(QWidget& control)
{
    // Grabbing the parent, not the control, includes whatever the parent paints behind it; the
    // control must have a parent.
    return control.parentWidget()->grab(control.geometry()).toImage();
}

} // namespace

TEST(OwnerDrawnButtons, BoxAndMarkGeometryInBothStates)
{
    struct Case
    {
        const char* name;
        bool on;
        bool filled;
        // Builds the control on the given panel, setting its on state before the first paint.
        std::function<QWidget*(QWidget*)> make;
    };
    // The check box draws only the edge of its mark, the option button fills it; either mark is
    // black when on and grey when off.
    const Case cases[] = {
        {"check box, unticked", false, false,
         [](QWidget* p) { return new CCheckButton(QStringLiteral("Mute"), p); }},
        {"check box, ticked", true, false,
         [](QWidget* p) {
             auto* box = new CCheckButton(QStringLiteral("Mute"), p);
             box->Toggle();
             return box;
         }},
        {"option button, clear", false, true,
         [](QWidget* p) { return new CRadioButton(QStringLiteral("Keep selected Channel"), p); }},
        {"option button, selected", true, true,
         [](QWidget* p) {
             auto* button = new CRadioButton(QStringLiteral("Keep selected Channel"), p);
             button->Select();
             return button;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = MakePanel();
        QWidget* control = c.make(panel.get());
        // Twenty pixels high, so the scan of rows 0 to 19 stays inside the grab.
        control->setGeometry(20, 10, 180, 20);
        panel->show();
        const QImage image = GrabOnParent(*control);
        const QColor markColour = c.on ? kBlack : kGrey;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 17; ++x) {
                // The box is a black 12 by 12 outline at columns and rows 0 to 11 with a 6 by 6
                // mark at 3 to 8; at (5, 5) a check box must show the panel colour and an option
                // button the mark colour.
                const bool frame = (x == 0 || x == 11 || y == 0 || y == 11) && x < 12 && y < 12;
                const bool inMark = x >= 3 && x <= 8 && y >= 3 && y <= 8;
                const bool markEdge = inMark && (x == 3 || x == 8 || y == 3 || y == 8);
                // Columns 12 to 16 and rows 12 to 19 must stay panel-coloured, which leaves the
                // five-pixel gap before the text.
                QColor expected = kBackground;
                if (frame)
                    expected = kBlack;
                else if (inMark && (c.filled || markEdge))
                    expected = markColour;
                ASSERT_EQ(Pixel(image, x, y), expected) << "at " << x << "," << y;
            }
        }
        // The text starts 5 pixels right of the box, at the top.
        int firstTextColumn = -1;
        int firstTextRow = -1;
        // Scans columns from 17 for the first one holding ink; the inner break stops at that
        // column and the outer condition ends the scan.
        for (int x = 17; x < image.width() && firstTextColumn < 0; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (IsDark(Pixel(image, x, y))) {
                    firstTextColumn = x;
                    break;
                }
        for (int y = 0; y < image.height() && firstTextRow < 0; ++y)
            for (int x = 17; x < image.width(); ++x)
                if (IsDark(Pixel(image, x, y))) {
                    firstTextRow = y;
                    break;
                }
        EXPECT_GE(firstTextColumn, 17);
        EXPECT_LE(firstTextColumn, 19);
        EXPECT_GE(firstTextRow, 0);
        // The tops of the capitals may sit no lower than the ascent less the cap height plus one,
        // so the text starts at the control's top.
        EXPECT_LE(firstTextRow,
                  control->fontMetrics().ascent() - control->fontMetrics().capHeight() + 1);
    }
}

TEST(OwnerDrawnButtons, CheckBoxTogglesOnEachClick)
{
    auto panel = MakePanel();
    auto* box = new CCheckButton(QStringLiteral("Non-stop"), panel.get());
    box->setGeometry(10, 10, 100, 16);
    panel->show();
    QSignalSpy toggled(box, &CCheckButton::Toggled);

    // A click on the box and one on the text each toggle, giving Toggled true then false.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box->IsChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(40, 5)); // on the text
    EXPECT_FALSE(box->IsChecked());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled[0][0].toBool());
    EXPECT_FALSE(toggled[1][0].toBool());

    // Clear and SetChecked change the tick without reporting it.
    box->SetChecked(true);
    EXPECT_TRUE(box->IsChecked());
    box->Clear();
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(toggled.count(), 2);
}

TEST(OwnerDrawnButtons, OptionButtonsStayExclusiveWithinTheirGroup)
{
    auto panel = MakePanel(QSize(300, 200));
    CRadioButton* buttons[4];
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new CRadioButton(QStringLiteral("Option %1").arg(i), panel.get());
        buttons[i]->setGeometry(10, 10 + 20 * i, 150, 14);
    }
    // Two groups: the start-up choice pair, and a pair of which only one is left.
    CRadioButton::SetGroup({buttons[0], buttons[1]});
    CRadioButton::SetGroup({buttons[2], buttons[3]});
    panel->show();
    buttons[2]->Select();

    const auto selection = [&] {
        QList<int> selected;
        for (CRadioButton* button : buttons)
            selected.append(button->IsSelected());
        return selected;
    };
    // Each click selects that button and clears its group partner only; clicking the already
    // selected button 1 again changes nothing yet still emits Selected once, and clicking 3
    // finally clears 2.
    const struct
    {
        int click;
        QList<int> expected;
    } steps[] = {
        {0, {1, 0, 1, 0}}, {1, {0, 1, 1, 0}}, {1, {0, 1, 1, 0}},
        {0, {1, 0, 1, 0}}, {3, {1, 0, 0, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.click);
        QSignalSpy selected(buttons[step.click], &CRadioButton::Selected);
        QTest::mouseClick(buttons[step.click], Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(selection(), step.expected);
        EXPECT_EQ(selected.count(), 1);
    }

    // A button that goes away leaves its group working.
    delete buttons[2];
    buttons[3]->Deselect();
    EXPECT_EQ(buttons[3]->IsSelected(), 0);
    EXPECT_EQ(buttons[3]->Group(), QList<CRadioButton*>{buttons[3]});
    buttons[3]->Select();
    EXPECT_EQ(buttons[3]->IsSelected(), 1);
}

namespace {

// A caption exactly `width` pixels wide in `font`, or an empty text when none is found.
QByteArray CaptionOfWidth(const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    // Several fills and leads are tried because a single letter's advance seldom divides the
    // wanted width.
    for (const char fill : {'x', 'n', 'o', 'a', 'e', 'i', 'l', 't'}) {
        for (const char* lead : {"", "i", "l", "t", "r", "f", "W", "M"}) {
            QByteArray caption = lead;
            for (int n = 0; n < 40; ++n) {
                const int w = metrics.horizontalAdvance(QString::fromLatin1(caption));
                if (w == width)
                    return caption;
                if (w > width)
                    break;
                caption += fill;
            }
        }
    }
    return QByteArray();
}

} // namespace

TEST(GroupBox, TopLineLeavesAGapForTheCaption)
{
    auto panel = MakePanel(QSize(260, 120));
    const QByteArray fortyWide = CaptionOfWidth(panel->font(), 40);
    // Without an exact 40-pixel caption the gap figures below cannot be checked, so the test
    // stops.
    ASSERT_FALSE(fortyWide.isEmpty()) << "no 40-pixel caption in this font";

    const struct
    {
        QByteArray caption;
        // The gap runs from 5 pixels before the caption, which starts at 10, to 5 past its end: 40
        // pixels of caption give columns 5 to 54.
        int gapStart, gapEnd; // open columns, end excluded; equal for an unbroken line
    } cases[] = {
        {fortyWide, 5, 55},
        {QByteArray(), 0, 0},
        {"Channel Selection", 5,
         QFontMetrics(panel->font()).horizontalAdvance(QStringLiteral("Channel Selection")) + 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.constData());
        auto* box = new CGroupBox(c.caption, panel.get());
        box->setGeometry(12, 8, 200, 90);
        box->show();
        panel->show();
        const QImage image = GrabOnParent(*box);
        // The top line is drawn at half the font height, not at the widget's top row.
        const int line = QFontMetrics(box->font()).height() / 2;
        // Columns 10 up to the caption's end are skipped; for the 40-pixel caption that is 10 to
        // 49.
        const int captionEnd = c.gapEnd - 5;
        for (int x = 0; x < 200; ++x) {
            if (x >= 10 && x < captionEnd)
                continue; // the caption's own glyphs cross the line's row
            const bool open = x >= c.gapStart && x < c.gapEnd;
            ASSERT_EQ(Pixel(image, x, line), open ? kBackground : kBlack) << "x " << x;
        }
        // The corners above the top line stay panel-coloured, so the frame starts at the line's
        // row.
        EXPECT_EQ(Pixel(image, 0, line - 1), kBackground);
        EXPECT_EQ(Pixel(image, 199, line - 1), kBackground);
        for (int y = line; y < 90; ++y) {
            ASSERT_EQ(Pixel(image, 0, y), kBlack) << "y " << y;
            ASSERT_EQ(Pixel(image, 199, y), kBlack) << "y " << y;
        }
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(Pixel(image, x, 89), kBlack) << "x " << x;
        // The interior is not filled: the panel shows through at the middle.
        EXPECT_EQ(Pixel(image, 100, 50), kBackground);
        // The caption sits in the gap, from left + 10.
        bool captionInk = false;
        // Looks for ink in the caption's columns from the top down to just below twice the line's
        // row.
        for (int y = 0; y < 2 * line + 2 && !captionInk; ++y)
            for (int x = 10; x < captionEnd; ++x)
                captionInk = captionInk || IsDark(Pixel(image, x, y));
        EXPECT_EQ(captionInk, !c.caption.isEmpty());
        // Clicks go through to the window below.
        EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
        delete box;
    }
    // The gap for a 40-pixel caption is one pixel high at the row given, from left + 5, 40 + 10
    // wide; a zero-width caption gives no gap.
    EXPECT_EQ(CGroupBox::TopLineGap(QRect(0, 0, 200, 90), 40, 6), QRect(5, 6, 50, 1));
    EXPECT_TRUE(CGroupBox::TopLineGap(QRect(0, 0, 200, 90), 0, 6).isEmpty());
}

TEST(ColorStatic, LineFeedGivesTwoCentredLinesFromTheTop)
{
    auto panel = MakePanel(QSize(400, 80));
    auto* text = new CColorStatic(panel.get());
    // The line feed splits the text into two lines, the second keeping its leading space.
    text->SetText("We are unable to access Channel Information at this\n time");
    text->setGeometry(0, 10, 400, 50);
    panel->show();
    const QImage image = GrabOnParent(*text);
    const int lineHeight = text->fontMetrics().height();

    // Ink per line band: rows and the horizontal extent.
    struct Band
    {
        // Sentinels: any ink pixel replaces them, and right staying -1 means the band held no ink.
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    };
    Band bands[3];
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!IsDark(Pixel(image, x, y)))
                continue;
            // A row's band is its line index, clamped so band 2 collects everything below the
            // second line.
            Band& band = bands[std::min(y / lineHeight, 2)];
            band.left = std::min(band.left, x);
            band.right = std::max(band.right, x);
            band.top = std::min(band.top, y);
            band.bottom = std::max(band.bottom, y);
        }
    }
    const QFontMetrics metrics = text->fontMetrics();
    const QString lines[] = {QStringLiteral("We are unable to access Channel Information at this"),
                             QStringLiteral(" time")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(bands[i].right, 0);
        // Centred: the line's advance box is centred; its ink lies inside that box.
        const int advance = metrics.horizontalAdvance(lines[i]);
        // The line's advance centred in 400 pixels; ink may overhang it by one pixel on each side.
        const int boxLeft = (400 - advance) / 2;
        EXPECT_GE(bands[i].left, boxLeft - 1);
        EXPECT_LE(bands[i].right, boxLeft + advance + 1);
        // Each line's ink starts no lower than that line's baseline.
        EXPECT_LE(bands[i].top, i * lineHeight + metrics.ascent());
    }
    EXPECT_LT(bands[0].top, lineHeight / 2); // starts at the top, not centred vertically
    EXPECT_EQ(bands[2].right, -1);           // nothing below the second line
    EXPECT_TRUE(text->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ColorStatic, AnAmpersandMarksAMnemonicAndTwoDrawOne)
{
    auto panel = MakePanel(QSize(200, 30));
    auto* doubled = new CColorStatic(panel.get());
    doubled->SetText("Rock && Roll");
    doubled->setGeometry(0, 0, 200, 15);
    auto* single = new CColorStatic(panel.get());
    single->SetText("Rock & Roll");
    single->setGeometry(0, 15, 200, 15);
    panel->show();

    // The columns that hold ink, drawn on the panel's colour.
    const auto inkColumns = [](const QImage& image) {
        // Starts empty, as the image width and -1, so the first ink pixel sets both ends.
        std::pair<int, int> extent{image.width(), -1};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsDark(Pixel(image, x, y)))
                    extent = {std::min(extent.first, x), std::max(extent.second, x)};
        return extent;
    };
    // What the desktop draws for "Rock && Roll": "Rock & Roll", centred.
    QImage literal(200, 15, QImage::Format_RGB32);
    literal.fill(kBackground);
    {
        QPainter painter(&literal);
        painter.setFont(doubled->font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 200, 15), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("Rock & Roll"));
    }
    const auto expected = inkColumns(literal);
    const auto fromDoubled = inkColumns(GrabOnParent(*doubled));
    // The doubled ampersand must land within one pixel of the reference at both ends.
    EXPECT_NEAR(fromDoubled.first, expected.first, 1);
    EXPECT_NEAR(fromDoubled.second, expected.second, 1);
    // A single "&" is no character: the line is narrower by it.
    const auto fromSingle = inkColumns(GrabOnParent(*single));
    // Centred text without the "&" loses width on both sides, so each end moves inwards by more
    // than a pixel.
    EXPECT_GT(fromSingle.first, expected.first + 1);
    EXPECT_LT(fromSingle.second, expected.second - 1);
}

namespace {

// The volume slider as the radio window has it, on a skinned dialog's client area.
struct SliderOnDialog
{
    // Picks the skin colour by a package name with the number appended, such as "package8" for 8,
    // before the dialog is built from the skin.
    explicit SliderOnDialog(int skinColour)
    {
        skin.SetSkinColourFromPackage(QByteArray("package") + QByteArray::number(skinColour));
        dialog = std::make_unique<SkinnedDialog>(skin, DialogRect{0, 0, 230, 60});
        slider = new CCoolSlider(skin, dialog->Client());
        slider->setRange(0, 100);
        slider->setPageStep(10);
        slider->setValue(50);
        // Placed by control id and rectangle at scale 1.0, as the radio window places it.
        PlaceControl(slider, 1085, {18, 10, 94, 25}, 1.0);
        dialog->show();
    }

    QColor GradientAt(int clientColumn) const
    {
        return Skin::GradientColumnColour(clientColumn, dialog->Client()->width(),
                                          Skin::GradientStartColour(), skin.SkinColour());
    }

    QColor ThumbInner()
    {
        const QImage image = slider->grab().toImage();
        return Pixel(image, slider->ThumbRect().center().x(), slider->ThumbRect().center().y());
    }

    // Declared before dialog, so the dialog, which was given this skin, is destroyed first.
    Skin skin;
    std::unique_ptr<SkinnedDialog> dialog;
    CCoolSlider* slider = nullptr;
};

} // namespace

TEST(CoolSlider, BackgroundContinuesTheParentsGradient)
{
    // Both skin colours must give the same continuity, checked in the columns on both sides of
    // each slider edge.
    for (int colour : {0, 8}) {
        SCOPED_TRACE(colour);
        SliderOnDialog s(colour);
        const QImage client = s.dialog->Client()->grab().toImage();
        const int left = s.slider->x();
        const int right = s.slider->geometry().right();
        // One row below the slider's top, clear of thumb and channel, so only the background is
        // sampled.
        const int y = s.slider->y() + 1; // above the thumb and the channel
        for (int x : {left - 1, left, left + 1, right - 1, right, right + 1})
            EXPECT_EQ(Pixel(client, x, y), s.GradientAt(x)) << "column " << x;
        // The two sides differ, so matching them is no accident.
        EXPECT_NE(s.GradientAt(left), s.GradientAt(right));
    }
}

TEST(CoolSlider, ThumbTakesTheSkinColourWhilePressed)
{
    SliderOnDialog s(8);
    const QColor idle(240, 240, 240);
    EXPECT_EQ(s.ThumbInner(), idle);

    const QRect thumb = s.slider->ThumbRect();
    // The outer box: outlined black with open corners, RGB(240, 240, 240) between the outline
    // and the inner box; the inner box is framed black.
    const QImage image = s.slider->grab().toImage();
    EXPECT_EQ(Pixel(image, thumb.center().x(), thumb.top()), kBlack);
    EXPECT_EQ(Pixel(image, thumb.center().x(), thumb.top() + 1), idle);
    EXPECT_EQ(Pixel(image, thumb.center().x(), thumb.top() + 2), kBlack);
    EXPECT_EQ(Pixel(image, thumb.center().x(), thumb.bottom() - 2), kBlack);
    EXPECT_EQ(Pixel(image, thumb.center().x(), thumb.bottom()), kBlack);
    EXPECT_NE(Pixel(image, thumb.left(), thumb.top()), kBlack);

    QSignalSpy moved(s.slider, &QSlider::sliderMoved);
    // Pressing on the thumb puts the slider down and turns the inner box to a fixed pressed colour
    // for this skin.
    QTest::mousePress(s.slider, Qt::LeftButton, {}, thumb.center());
    EXPECT_TRUE(s.slider->isSliderDown());
    EXPECT_EQ(s.ThumbInner(), QColor(255, 116, 79));
    // Dragging 30 pixels right raises the value above 50 and emits sliderMoved; the colour holds
    // for the drag.
    QTest::mouseMove(s.slider, thumb.center() + QPoint(30, 0));
    EXPECT_GT(s.slider->value(), 50);
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_EQ(s.ThumbInner(), QColor(255, 116, 79));
    // Released at the thumb's new centre, since the drag has moved it.
    QTest::mouseRelease(s.slider, Qt::LeftButton, {}, s.slider->ThumbRect().center());
    // Away from the thumb it is idle again, though the slider may keep the focus.
    QTest::mouseMove(s.dialog->Client(), QPoint(2, 2));
    // Sent by hand so the slider is told the pointer has left; only then is the inner box idle
    // again.
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    QApplication::sendEvent(s.slider, &leave);
    EXPECT_FALSE(s.slider->isSliderDown());
    EXPECT_EQ(s.ThumbInner(), idle);
}

TEST(CoolSlider, KeyboardAndWheelMoveItAsAQtSliderDoes)
{
    SliderOnDialog s(0);
    QApplication::setActiveWindow(s.dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.dialog.get()));
    s.slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(s.slider->hasFocus());
    // The value climbs from 50 by one step to 51, by the page step to 61, and End takes it to the
    // maximum 100.
    QTest::keyClick(s.slider, Qt::Key_Right);
    EXPECT_EQ(s.slider->value(), 51);
    QTest::keyClick(s.slider, Qt::Key_PageUp);
    EXPECT_EQ(s.slider->value(), 61);
    QTest::keyClick(s.slider, Qt::Key_End);
    EXPECT_EQ(s.slider->value(), 100);
    // Worked from the keyboard, the focused thumb shows the active colour.
    EXPECT_TRUE(s.slider->ThumbActive());
    EXPECT_EQ(s.ThumbInner(), s.slider->ActiveColour());

    const QPointF at = s.slider->rect().center();
    // One wheel notch down, an angle delta of -120 with no pixel delta, must lower the value from
    // 100.
    QWheelEvent down(at, s.slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.slider, &down);
    EXPECT_LT(s.slider->value(), 100);
}

TEST(CoolSlider, EveryScrollIsReportedAlsoAtAnEndStop)
{
    SliderOnDialog s(0);
    QApplication::setActiveWindow(s.dialog.get());
    s.slider->setFocus(Qt::TabFocusReason);
    s.slider->setValue(100);
    QSignalSpy scrolled(s.slider, &CCoolSlider::Scrolled);
    QSignalSpy changed(s.slider, &QAbstractSlider::valueChanged);

    // At the end stop, Right, End, one wheel notch up and a press with its release give five
    // Scrolled signals, all carrying 100, while valueChanged stays silent because the value never
    // moves.
    QTest::keyClick(s.slider, Qt::Key_Right);
    QTest::keyClick(s.slider, Qt::Key_End);
    const QPointF at = s.slider->rect().center();
    QWheelEvent up(at, s.slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.slider, &up);
    const QPoint thumb = s.slider->ThumbRect().center();
    QTest::mousePress(s.slider, Qt::LeftButton, {}, thumb);
    QTest::mouseRelease(s.slider, Qt::LeftButton, {}, thumb);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(scrolled.count(), 5);
    for (const QList<QVariant>& signal : scrolled)
        EXPECT_EQ(signal.at(0).toInt(), 100);

    // A key that is no scroll, and the right button, report nothing.
    QTest::keyClick(s.slider, Qt::Key_A);
    QTest::mouseClick(s.slider, Qt::RightButton, {}, thumb);
    EXPECT_EQ(scrolled.count(), 5);
}

TEST(CoolSlider, AttachToWindowKeepsItsPlaceOnTheClientArea)
{
    Skin skin;
    SkinnedDialog dialog(skin, {0, 0, 230, 60});
    auto* panel = new QWidget(dialog.Client());
    panel->setGeometry(20, 10, 200, 50);
    auto* slider = new CCoolSlider(skin, panel);
    slider->setGeometry(5, 7, 141, 40);
    dialog.show();
    const QPoint before = slider->mapToGlobal(QPoint(0, 0));

    slider->AttachToWindow(&dialog);
    EXPECT_EQ(slider->parentWidget(), dialog.Client());
    // The slider at (5, 7) in a panel at (20, 10) moves onto the client area at (25, 17), keeping
    // its place on screen and staying visible.
    EXPECT_EQ(slider->pos(), QPoint(25, 17));
    EXPECT_EQ(slider->mapToGlobal(QPoint(0, 0)), before);
    EXPECT_TRUE(slider->isVisible());
}
