/*
 * Tests, with GoogleTest and Qt Test, that the skinned controls report roles, names, states,
 * values and actions through Qt's accessibility interfaces, and that the keyboard moves focus and
 * works them. Panel builds one skinned dialog whose controls are created bottom to top, so any
 * check of reading or Tab order depends on their positions and not on the order they were made in.
 * Each test that needs focus or key clicks calls ShowActive first. The keyboard tests install a
 * KeyFilter on the application for the length of the test and remove it at the end. A few tests
 * call the filter, SpokenText or a dialog's OnInitDialog directly instead of showing a window.
 */
#include "ui/AboutDialog.h"
#include "ui/AccessibleControls.h"
#include "ui/CheckButton.h"
#include "ui/ColorStatic.h"
#include "ui/CoolSlider.h"
#include "ui/FocusMark.h"
#include "ui/GroupBox.h"
#include "ui/KeyFilter.h"
#include "ui/MessageDialog.h"
#include "ui/RadioButton.h"
#include "ui/Skin.h"
#include "ui/SkinnedDialog.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Wraps Qt's interface lookup; callers dereference the result directly unless they check it with
// ASSERT_NE first.
QAccessibleInterface* Accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// A skinned window with one control of every kind, placed so that the order they are made in
// is not the order they are read in.
struct Panel
{
    // Declared before dialog because members are built in declaration order and the dialog is
    // handed this skin on construction.
    Skin skin;
    SkinnedDialog dialog{skin, {0, 0, 230, 120}};
    // Every control pointer below is set in the constructor and owned by the client widget as its
    // Qt parent, so the dialog's destruction deletes them.
    QPushButton* hide = nullptr;
    CCheckButton* mute = nullptr;
    CCoolSlider* volume = nullptr;
    CRadioButton* random = nullptr;
    CRadioButton* keep = nullptr;
    QComboBox* countries = nullptr;
    QTreeWidget* tree = nullptr;
    CGroupBox* frame = nullptr;
    CColorStatic* label = nullptr;

    Panel()
    {
        // All controls are children of the client area rather than of the dialog itself, which is
        // where the tests look for them and for the focus mark.
        QWidget* client = dialog.Client();
        hide = new QPushButton(QStringLiteral("Hide"), client);
        hide->setGeometry(60, 160, 200, 24);
        hide->setAutoDefault(false);
        mute = new CCheckButton(QStringLiteral("Mute"), client);
        mute->setGeometry(220, 120, 60, 16);
        volume = new CCoolSlider(skin, client);
        volume->setGeometry(20, 112, 140, 40);
        // Range 0 to 100 with page step 10 and value 50 are the figures the value-interface and
        // arrow-key checks count from.
        volume->setRange(0, 100);
        volume->setPageStep(10);
        volume->setValue(50);
        volume->setAccessibleName(QStringLiteral("Volume"));
        // Created before random though it sits 18 pixels lower; the "&" marks a mnemonic that the
        // accessible name must drop.
        keep = new CRadioButton(QStringLiteral("&Keep selected Channel"), client);
        keep->setGeometry(100, 92, 200, 16);
        random = new CRadioButton(QStringLiteral("Random Selection every start"), client);
        random->setGeometry(100, 74, 200, 16);
        // Grouping makes the two options exclusive; selecting random here gives the checked state
        // the roles test expects and leaves keep to be selected later.
        CRadioButton::SetGroup({random, keep});
        random->Select();
        tree = new QTreeWidget(client);
        tree->setGeometry(20, 40, 100, 30);
        countries = new QComboBox(client);
        countries->setGeometry(140, 10, 150, 22);
        countries->addItems({QStringLiteral("France"), QStringLiteral("Germany")});
        frame = new CGroupBox("Controls", client);
        frame->setGeometry(5, 100, 300, 56);
        label = new CColorStatic(client);
        // The mnemonic mark in this text is expected back as "Select country" from the accessible
        // name.
        label->SetText("Select &country");
        label->setGeometry(10, 12, 100, 16);
    }

    void ShowActive()
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // A failed ASSERT here returns only from ShowActive, not from the calling test, so the
        // test carries on and reports its own failures.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

// Dereferences the interface without a null check, so only widgets known to have one may be
// passed.
QString Name(QWidget* widget)
{
    return Accessible(widget)->text(QAccessible::Name);
}

} // namespace

TEST(AccessibleControls, RolesNamesAndStates)
{
    Panel panel;
    panel.ShowActive();
    // One row per control kind: expected role, spoken name and the three state flags; the group
    // frame, text line and window must not be focusable.
    const struct
    {
        const char* what;
        QWidget* control;
        QAccessible::Role role;
        QString name;
        bool focusable, checkable, checked;
    } cases[] = {
        {"push button", panel.hide, QAccessible::Button, QStringLiteral("Hide"), true, false,
         false},
        {"check box", panel.mute, QAccessible::CheckBox, QStringLiteral("Mute"), true, true, false},
        {"selected option", panel.random, QAccessible::RadioButton,
         QStringLiteral("Random Selection every start"), true, true, true},
        // The mnemonic mark is not read out.
        {"other option", panel.keep, QAccessible::RadioButton,
         QStringLiteral("Keep selected Channel"), true, true, false},
        {"slider", panel.volume, QAccessible::Slider, QStringLiteral("Volume"), true, false, false},
        {"group frame", panel.frame, QAccessible::Grouping, QStringLiteral("Controls"), false,
         false, false},
        {"text line", panel.label, QAccessible::StaticText, QStringLiteral("Select country"), false,
         false, false},
        {"window", &panel.dialog, QAccessible::Dialog, QStringLiteral("Wavelark"), false, false,
         false},
    };
    for (const auto& c : cases) {
        // Labels every failure inside this iteration with the row's description.
        SCOPED_TRACE(c.what);
        QAccessibleInterface* iface = Accessible(c.control);
        // A null interface ends the whole test, since the checks below would dereference it.
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.role);
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
        const QAccessible::State state = iface->state();
        // State flags are bitfields, converted to bool so they compare cleanly with the table's
        // values.
        EXPECT_EQ(bool(state.focusable), c.focusable);
        EXPECT_EQ(bool(state.checkable), c.checkable);
        EXPECT_EQ(bool(state.checked), c.checked);
        EXPECT_FALSE(state.disabled);
    }

    // The slider's value interface must report exactly what Panel set: 50 within 0 to 100.
    QAccessibleValueInterface* value = Accessible(panel.volume)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 50);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);

    // The focus mark is no control: a screen reader walking the window never meets it.
    QAccessibleInterface* client = Accessible(panel.dialog.Client());
    // Compares each accessible child's object name against "FocusMark", so the mark must not
    // appear among the client's accessible children.
    for (int i = 0; i < client->childCount(); ++i)
        EXPECT_NE(client->child(i)->object()->objectName(), QStringLiteral("FocusMark"));

    // A focused control says so.
    panel.mute->setFocus(Qt::TabFocusReason);
    // Only the control given focus reports it; the push button, which is not focused, must not.
    EXPECT_TRUE(Accessible(panel.mute)->state().focused);
    EXPECT_FALSE(Accessible(panel.hide)->state().focused);
}

TEST(AccessibleControls, TheAboutAndMessageWindowsAreReadable)
{
    Skin skin;
    // The version text passed here must come back inside a line reading "Version 3.0".
    CRadioAbout about(skin, "3.0");
    const auto* logo = about.findChild<QLabel*>();
    ASSERT_NE(logo, nullptr);
    // findChild returned a pointer to const here, which the accessibility lookup does not accept,
    // hence the cast.
    QAccessibleInterface* picture = Accessible(const_cast<QLabel*>(logo));
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), QStringLiteral("Wavelark"));
    QStringList texts;
    for (CColorStatic* line : about.findChildren<CColorStatic*>())
        texts << Name(line);
    // On failure every line's name is printed, joined by "|", to show what was read out instead.
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 3.0"))) << texts.join(u'|').toStdString();
    // Controls are looked up by their dialog id; a wrong id gives null and stops the test.
    auto* close = qobject_cast<QPushButton*>(FindControl(&about, CRadioAbout::kIdClose));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(Accessible(close)->role(), QAccessible::Button);
    EXPECT_EQ(Name(close), QStringLiteral("Close"));

    CMessage message(skin);
    message.m_strText = "We are unable to access Channel Information at this time";
    // The text is set before OnInitDialog is called directly, and the text control found
    // afterwards must read it out whole.
    message.OnInitDialog();
    auto* text = qobject_cast<CColorStatic*>(FindControl(&message, CMessage::kIdText));
    ASSERT_NE(text, nullptr);
    // The line is broken for the eye, not for the ear.
    EXPECT_EQ(Name(text),
              QStringLiteral("We are unable to access Channel Information at this time"));
    EXPECT_EQ(Name(FindControl(&message, CMessage::kIdOk)), QStringLiteral("OK"));
    // The message window's accessible name is the program's name, the same as the about window's.
    EXPECT_EQ(Name(&message), QStringLiteral("Wavelark"));
}

TEST(AccessibleControls, ActionsWorkAsTheUsersOwnHands)
{
    Panel panel;
    panel.ShowActive();

    QSignalSpy toggled(panel.mute, &CCheckButton::Toggled);
    QAccessibleActionInterface* box = Accessible(panel.mute)->actionInterface();
    ASSERT_NE(box, nullptr);
    // The check box must offer the toggle action before it is invoked.
    ASSERT_TRUE(box->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    box->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(panel.mute->IsChecked());
    // Exactly one Toggled signal, carrying the new ticked state true, just as a click would give.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());

    QSignalSpy selected(panel.keep, &CRadioButton::Selected);
    QAccessibleActionInterface* option = Accessible(panel.keep)->actionInterface();
    ASSERT_NE(option, nullptr);
    // Toggling the unselected option selects it, and grouping clears random; IsSelected returns an
    // int, hence the comparison with 1 and 0.
    option->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(panel.keep->IsSelected(), 1);
    EXPECT_EQ(panel.random->IsSelected(), 0);
    EXPECT_TRUE(Accessible(panel.keep)->state().checked);
    EXPECT_FALSE(Accessible(panel.random)->state().checked);

    QSignalSpy moved(panel.volume, &QAbstractSlider::valueChanged);
    // Setting the value through accessibility moves the slider and emits valueChanged exactly
    // once.
    Accessible(panel.volume)->valueInterface()->setCurrentValue(23);
    EXPECT_EQ(panel.volume->value(), 23);
    ASSERT_EQ(moved.count(), 1);

    QSignalSpy clicked(panel.hide, &QPushButton::clicked);
    Accessible(panel.hide)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press may deliver its click later, so the spy waits up to five seconds when no click has
    // arrived yet.
    EXPECT_TRUE(clicked.count() == 1 || clicked.wait(5000));

    // A disabled control offers nothing to do.
    panel.keep->setEnabled(false);
    // Once disabled, the option must drop the toggle action from its list.
    EXPECT_FALSE(Accessible(panel.keep)
                     ->actionInterface()
                     ->actionNames()
                     .contains(QAccessibleActionInterface::toggleAction()));
}

TEST(AccessibleControls, SpokenTextDropsMnemonicMarksAndLineBreaks)
{
    // "&" before a character is dropped and "&&" gives one "&"; so "&&&x" reads "&x", the pair
    // giving "&" and the last "&" marking x; a lone trailing "&" goes with the space before it,
    // and a line feed goes.
    const struct
    {
        const char* text;
        const char* spoken;
    } cases[] = {
        {"&Hide", "Hide"},
        {"Rock && Roll", "Rock & Roll"},
        {"Two\n lines", "Two lines"},
        {"trailing &", "trailing"},
        {"&&&x", "&x"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpokenText(QString::fromUtf8(c.text)), QString::fromUtf8(c.spoken)) << c.text;
}

// Expects the reading order to be the controls' top-to-bottom order: countries at y 10, tree 40,
// random 74, keep 92, volume 112, mute 120, hide 160; the label and frame are skipped as
// unfocusable.
TEST(KeyboardUse, TabAndShiftTabGoThroughTheControlsInReadingOrder)
{
    KeyFilter filter;
    qApp->installEventFilter(&filter);
    Panel panel;
    panel.ShowActive();
    const std::vector<QWidget*> reading = {panel.countries, panel.tree, panel.random, panel.keep,
                                           panel.volume,    panel.mute, panel.hide};
    // The window opens with its first control focused.
    EXPECT_EQ(QApplication::focusWidget(), reading.front());
    // i runs from 1 to 7, so the seventh Tab wraps: 7 % 7 selects reading[0] and focus is back on
    // countries.
    for (size_t i = 1; i <= reading.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), reading[i % reading.size()]) << "Tab " << i;
    }
    // Counts i down from 6 to 0, so from countries the first Shift+Tab must reach hide, and the
    // last one countries again.
    for (size_t i = reading.size(); i-- > 0;) {
        // Shift+Tab reaches widgets as Key_Backtab with the Shift modifier.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), reading[i]) << "Shift+Tab to " << i;
    }
    // Removed before the filter object is destroyed at the end of the test.
    qApp->removeEventFilter(&filter);
}

TEST(KeyboardUse, SpaceAndArrowsWorkTheFocusedControl)
{
    KeyFilter filter;
    qApp->installEventFilter(&filter);
    Panel panel;
    panel.ShowActive();

    QSignalSpy toggled(panel.mute, &CCheckButton::Toggled);
    panel.mute->setFocus(Qt::TabFocusReason);
    // Each Space flips the tick, so two presses return it to unticked with two Toggled signals.
    QTest::keyClick(panel.mute, Qt::Key_Space);
    EXPECT_TRUE(panel.mute->IsChecked());
    QTest::keyClick(panel.mute, Qt::Key_Space);
    EXPECT_FALSE(panel.mute->IsChecked());
    EXPECT_EQ(toggled.count(), 2);

    panel.keep->setFocus(Qt::TabFocusReason);
    // Space on the focused, unselected option selects it and clears random.
    QTest::keyClick(panel.keep, Qt::Key_Space);
    EXPECT_EQ(panel.keep->IsSelected(), 1);
    EXPECT_EQ(panel.random->IsSelected(), 0);

    QSignalSpy clicked(panel.hide, &QPushButton::clicked);
    panel.hide->setFocus(Qt::TabFocusReason);
    // Unlike the accessible press action, Space must emit clicked before keyClick returns.
    QTest::keyClick(panel.hide, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);

    panel.volume->setFocus(Qt::TabFocusReason);
    // Each expected value follows from the previous one: 50, Right 51, Left 50, PageUp by the page
    // step 60, PageDown 50, End to the maximum 100, Home to the minimum 0.
    const struct
    {
        Qt::Key key;
        int value;
    } slides[] = {
        {Qt::Key_Right, 51},    {Qt::Key_Left, 50}, {Qt::Key_PageUp, 60},
        {Qt::Key_PageDown, 50}, {Qt::Key_End, 100}, {Qt::Key_Home, 0},
    };
    for (const auto& s : slides) {
        QTest::keyClick(panel.volume, s.key);
        EXPECT_EQ(panel.volume->value(), s.value) << int(s.key);
    }
    qApp->removeEventFilter(&filter);
}

TEST(KeyboardUse, TheKeyFilterLetsOnlyTabThrough)
{
    KeyFilter keyFilter;
    // Calling through a QObject reference reaches the filter's override by virtual dispatch.
    QObject& filter = keyFilter; // its filter is called as the application calls it
    Skin skin;
    SkinnedDialog dialog(skin, {0, 0, 100, 40});
    QWidget plain;
    // True means the filter swallows the key when it is sent to a skinned dialog's client area:
    // Escape and both Alt keys are swallowed, while Tab, Shift+Tab, Return and Space pass.
    const struct
    {
        Qt::Key key;
        bool swallowedInDialog;
    } cases[] = {
        {Qt::Key_Escape, true}, {Qt::Key_Alt, true},      {Qt::Key_AltGr, true},
        {Qt::Key_Tab, false},   {Qt::Key_Backtab, false}, {Qt::Key_Return, false},
        {Qt::Key_Space, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // The dialog is never shown; the decision depends only on the widget the key is sent to.
        EXPECT_EQ(filter.eventFilter(dialog.Client(), &press), c.swallowedInDialog);
        // Outside the program's dialogs every key passes.
        EXPECT_FALSE(filter.eventFilter(&plain, &press));
    }
}

TEST(KeyboardUse, TheFocusMarkShowsOnceTheKeyboardIsUsed)
{
    Panel panel;
    panel.ShowActive();
    // The dialog owns the mark; it stays with the dialog as focus moves.
    const FocusMark* mark = panel.dialog.Mark();
    ASSERT_NE(mark, nullptr);

    // Focus alone (the window opening, a click) shows no mark.
    QTest::mouseClick(panel.hide, Qt::LeftButton);
    EXPECT_FALSE(mark->Shown());

    // One Tab is enough to show the mark, and it takes the new focus widget's geometry exactly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(mark->Shown());
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(mark->Target(), focused);
    EXPECT_EQ(mark->geometry(), focused->geometry());

    // Dots alternate along the mark's edges, in the texts' colour, over the skin.
    const auto dotsOn = [&](QWidget* control) {
        // The grab covers only the control's rectangle in the client area, so the skin behind the
        // mark is included.
        const QImage image = panel.dialog.Client()->grab(control->geometry()).toImage();
        // The bottom edge: the top one may run along an option box's own black frame.
        const QRect edge = FocusMark::MarkRect(control);
        int dots = 0, gaps = 0;
        for (int x = edge.left(); x <= edge.right(); ++x) {
            const QColor pixel(image.pixel(x, edge.bottom()));
            if ((x + edge.bottom()) % 2 == 0)
                dots += pixel == FocusMark::Colour();
            else
                gaps += pixel != FocusMark::Colour();
        }
        return std::pair{dots, gaps};
    };
    // One more Tab before the loop, which then tabs on until each listed control has focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (QWidget* control : std::vector<QWidget*>{panel.countries, panel.tree, panel.random}) {
        SCOPED_TRACE(control->metaObject()->className());
        while (QApplication::focusWidget() != control)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const auto [dots, gaps] = dotsOn(control);
        // Half the edge's width, rounded up: an edge 100 wide has 50 dot positions, so at least 49
        // dots and 48 gaps must show.
        const int half = (FocusMark::MarkRect(control).width() + 1) / 2;
        EXPECT_GE(dots, half - 1);
        EXPECT_GE(gaps, half - 2);
    }

    // A mouse press puts the window back as a mouse user knows it.
    QTest::mouseClick(panel.mute, Qt::LeftButton);
    EXPECT_FALSE(mark->Shown());
    // A key used on the focused control brings the mark back, on that control.
    QTest::keyClick(panel.mute, Qt::Key_Space);
    EXPECT_TRUE(mark->Shown());
    EXPECT_EQ(mark->Target(), panel.mute);
    // A control that goes hands the focus on, and the mark goes with it.
    panel.mute->hide();
    EXPECT_NE(mark->Target(), panel.mute);
    EXPECT_EQ(mark->Target(), QApplication::focusWidget());
    // Whatever control takes the focus, the mark follows it, and shows only while it has a target.
    EXPECT_EQ(mark->Shown(), mark->Target() != nullptr);
}
