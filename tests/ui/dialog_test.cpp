// Dialogs from templates: dialog units, the window, tab order, message routing, the keys of a
// dialog, menus, the file-exception dispatcher, the event pump and the quit request.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/fs/fs.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "ui/recording_dialog.h"

namespace {

using ui::ControlKind;
using ui::Event;
using uitest::RecordingDialog;

constexpr int kEditA = 1000;
constexpr int kEditB = 1001; // no tab stop
constexpr int kCheck = 1002;
constexpr int kButton = 1003;
constexpr int kGroup = 1004;
constexpr int kLabel = 1005;

const ui::ControlTemplate kControls[] = {
    {kEditA, ControlKind::Edit, "first", 51, 209, 163, 12, ui::kAutoHScroll},
    {kEditB, ControlKind::Edit, "", 51, 224, 163, 12, ui::kNoTabStop | ui::kAutoHScroll},
    {kCheck, ControlKind::CheckBox, "Flag", 30, 20, 40, 10, ui::kFlat},
    {kButton, ControlKind::PushButton, "Go", 132, 314, 50, 14, ui::kNoStyle},
    {kGroup, ControlKind::GroupBox, "Group", 6, 191, 244, 118, ui::kNoStyle},
    {kLabel, ControlKind::StaticText, "Label", 10, 10, 30, 8, ui::kNoStyle},
};
const ui::DialogTemplate kWindow{90,
                                 "Test Window",
                                 506,
                                 335,
                                 "MS Sans Serif",
                                 8,
                                 ui::kCaption | ui::kSysMenu | ui::kMinimizeBox | ui::kMaximizeBox |
                                     ui::kModalFrame,
                                 kControls};

constexpr int kOkButton = 1;
const ui::ControlTemplate kBoxControls[] = {
    {kEditA, ControlKind::Edit, "", 10, 10, 100, 12, ui::kAutoHScroll},
    {kOkButton, ControlKind::PushButton, "OK", 10, 30, 50, 14, ui::kDefaultButton},
    {kButton, ControlKind::PushButton, "Other", 70, 30, 50, 14, ui::kNoStyle},
};
const ui::DialogTemplate kBox{
    91,          "Box", 140, 60, "MS Sans Serif", 8, ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    kBoxControls};

const ui::ControlTemplate kPanelControls[] = {
    {-1, ControlKind::StaticText, "Folder Path:", 5, 4, 39, 8, ui::kLeftAligned},
    {kEditA, ControlKind::Edit, "", 54, 2, 156, 12, ui::kBorder | ui::kTabStop | ui::kAutoHScroll},
    {kCheck, ControlKind::CheckBox, "Recurse", 6, 20, 88, 8, ui::kTabStop},
};
const ui::DialogTemplate kPanel{92,
                                "",
                                285,
                                38,
                                "MS Sans Serif",
                                8,
                                ui::kChild | ui::kClipSiblings | ui::kControlParent | ui::k3dLook,
                                kPanelControls};

// Base units measured independently: average advance of the 52 letters, rounded, and height.
void BaseUnits(const QFont& font, int& x, int& y) {
    const QFontMetrics m(font);
    int total = 0;
    for (const char* p = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; *p; ++p)
        total += m.horizontalAdvance(QLatin1Char(*p));
    x = (total / 26 + 1) / 2;
    y = m.height();
}

int Round(int du, int base, int div) {
    return (du * base * 2 + div) / (2 * div); // nearest, halves up (all values positive here)
}

class DialogTest : public twtest::GuiTest {};

TEST_F(DialogTest, ConvertsDialogUnitsWithTheBaseUnitsOfTheDialogFont) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [](ui::Dialog& d) {
        QWidget* window = twtest::Widget(d);
        int bx = 0, by = 0;
        BaseUnits(window->font(), bx, by);
        if (QFontInfo(window->font()).family() == QLatin1String("Cantarell")) {
            // Cantarell 8 pt measures like the original font at 96 DPI.
            EXPECT_EQ(bx, 6);
            EXPECT_EQ(by, 13);
            EXPECT_EQ(d.MapDialogRect({51, 209, 214, 221}), (ui::Rect{77, 340, 321, 359}));
        }
        EXPECT_EQ(
            d.MapDialogRect({51, 209, 214, 221}),
            (ui::Rect{Round(51, bx, 4), Round(209, by, 8), Round(214, bx, 4), Round(221, by, 8)}));
        // The client area is the template's size; each control sits where the template puts it.
        EXPECT_EQ(d.GetClientRect(), (ui::Rect{0, 0, Round(506, bx, 4), Round(335, by, 8)}));
        for (const ui::ControlTemplate& c : kControls) {
            const QRect g = twtest::Control(d, c.id)->geometry();
            EXPECT_EQ(g, QRect(Round(c.x, bx, 4), Round(c.y, by, 8), Round(c.cx, bx, 4),
                               Round(c.cy, by, 8)))
                << "control " << c.id;
        }
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, IsHiddenUntilInitialisationHasRunAndTakesCaptionAndBoxes) {
    RecordingDialog dialog(kWindow);
    bool visibleDuringInit = true;
    dialog.onInit = [&] {
        visibleDuringInit = dialog.IsWindowVisible();
        return dialog.BaseInit();
    };
    const int result = twtest::RunModal(dialog, [](ui::Dialog& d) {
        QWidget* window = twtest::Widget(d);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Test Window"));
        EXPECT_EQ(d.GetWindowText(), "Test Window");
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The design size is the smallest; a window manager may make it larger (maximise).
        EXPECT_EQ(window->minimumSize(), window->size());
        EXPECT_GT(window->maximumSize().width(), window->size().width());
        EXPECT_GT(window->maximumSize().height(), window->size().height());
        d.EndDialog(7);
    });
    EXPECT_FALSE(visibleDuringInit);
    EXPECT_EQ(result, 7);
}

TEST_F(DialogTest, AWindowWithoutAMaximiseBoxKeepsItsSize) {
    RecordingDialog box(kBox);
    twtest::RunModal(box, [](ui::Dialog& d) {
        QWidget* window = twtest::Widget(d);
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_EQ(window->minimumSize(), window->size());
        EXPECT_EQ(window->maximumSize(), window->size());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, ALabelTooNarrowForItsTextGrowsOverLabelsThatShowNoText) {
    // Each row: a label far too narrow for its text, then a value label whose template text
    // initialisation clears (first row) or keeps (second row).
    constexpr int kNarrowA = 1006, kValueA = 1007, kNarrowB = 1008, kValueB = 1009;
    const ui::ControlTemplate controls[] = {
        {kNarrowA, ControlKind::StaticText, "Bitrate:", 10, 10, 4, 8, ui::kNoStyle},
        {kValueA, ControlKind::StaticText, "128 kbps CBR", 14, 10, 60, 8, ui::kNoStyle},
        {kNarrowB, ControlKind::StaticText, "Original:", 10, 30, 4, 8, ui::kNoStyle},
        {kValueB, ControlKind::StaticText, "No", 14, 30, 60, 8, ui::kNoStyle},
    };
    const ui::DialogTemplate tpl{93,
                                 "Labels",
                                 140,
                                 60,
                                 "MS Sans Serif",
                                 8,
                                 ui::kCaption | ui::kSysMenu | ui::kModalFrame,
                                 controls};
    RecordingDialog dialog(tpl);
    dialog.onInit = [&] {
        const bool focus = dialog.BaseInit();
        dialog.GetDlgItem(kValueA).SetWindowText("");
        return focus;
    };
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        auto* grown = twtest::ControlAs<QLabel>(d, kNarrowA);
        EXPECT_GE(grown->width(), grown->fontMetrics().horizontalAdvance(grown->text()));
        // A label that shows text stays clear of the one before it.
        EXPECT_LT(twtest::Control(d, kNarrowB)->geometry().right(),
                  twtest::Control(d, kValueB)->geometry().left());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, AButtonTooNarrowForItsCaptionGrowsEvenlyIntoTheFreeSpace) {
    // First row: free space on both sides. Second row: neighbours close by on both sides.
    constexpr int kFree = 1006, kTight = 1007, kLeft = 1008, kRight = 1009;
    const ui::ControlTemplate controls[] = {
        {kFree, ControlKind::PushButton, "Clean Filenames", 60, 10, 20, 14, ui::kNoStyle},
        {kLeft, ControlKind::PushButton, "L", 10, 40, 48, 14, ui::kNoStyle},
        {kTight, ControlKind::PushButton, "Clean Filenames", 60, 40, 20, 14, ui::kNoStyle},
        {kRight, ControlKind::PushButton, "R", 82, 40, 48, 14, ui::kNoStyle},
    };
    const ui::DialogTemplate tpl{94,
                                 "Buttons",
                                 140,
                                 60,
                                 "MS Sans Serif",
                                 8,
                                 ui::kCaption | ui::kSysMenu | ui::kModalFrame,
                                 controls};
    RecordingDialog dialog(tpl);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        QWidget* free = twtest::Control(d, kFree);
        const ui::Rect design = d.MapDialogRect({60, 10, 80, 24});
        EXPECT_GE(free->width(),
                  free->fontMetrics().horizontalAdvance(QStringLiteral("Clean Filenames")));
        EXPECT_LE(std::abs(free->geometry().center().x() - (design.left + design.right) / 2), 1);
        const QRect tight = twtest::Control(d, kTight)->geometry();
        EXPECT_GT(tight.left(), twtest::Control(d, kLeft)->geometry().right());
        EXPECT_LT(tight.right(), twtest::Control(d, kRight)->geometry().left());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, FocusStartsAtTheFirstTabStopAndFollowsTemplateOrder) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [](ui::Dialog& d) {
        auto* first = twtest::ControlAs<QLineEdit>(d, kEditA);
        ASSERT_TRUE(twtest::WaitFor([&] { return first->hasFocus(); }));
        EXPECT_EQ(first->selectedText(), QStringLiteral("first"));
        // The edit without a tab stop is passed over.
        twtest::PressKey(first, Qt::Key_Tab);
        EXPECT_TRUE(twtest::Control(d, kCheck)->hasFocus());
        twtest::PressKey(twtest::Control(d, kCheck), Qt::Key_Tab);
        EXPECT_TRUE(twtest::Control(d, kButton)->hasFocus());
        twtest::PressKey(twtest::Control(d, kButton), Qt::Key_Tab);
        EXPECT_TRUE(first->hasFocus());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, MaximiseEnlargesTheClientAreaAndEverySizeChangeIsReported) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        const ui::Rect design = d.GetClientRect();
        dialog.Clear();
        d.ShowMaximized();
        ASSERT_TRUE(twtest::WaitFor([&] { return d.GetClientRect().Width() > design.Width(); }));
        EXPECT_TRUE(dialog.IsZoomed());
        d.ShowNormal();
        ASSERT_TRUE(twtest::WaitFor([&] { return d.GetClientRect() == design; }));
        d.ShowMinimized();
        ASSERT_TRUE(twtest::WaitFor([&] { return dialog.IsIconic(); }));
        d.ShowNormal();
        ASSERT_TRUE(twtest::WaitFor([&] { return !dialog.IsIconic(); }));
        const std::vector<ui::Notification> sizes = dialog.Events(Event::Size);
        ASSERT_EQ(sizes.size(), 4u);
        EXPECT_EQ(sizes[0].sizeType, ui::SIZE_MAXIMIZED);
        EXPECT_GT(sizes[0].cx, design.Width());
        EXPECT_EQ(sizes[1].sizeType, ui::SIZE_RESTORED);
        EXPECT_EQ(sizes[1].cx, design.Width());
        EXPECT_EQ(sizes[1].cy, design.Height());
        EXPECT_EQ(sizes[2].sizeType, ui::SIZE_MINIMIZED);
        EXPECT_EQ(sizes[2].cx, 0);
        EXPECT_EQ(sizes[2].cy, 0);
        EXPECT_EQ(sizes[3].sizeType, ui::SIZE_RESTORED);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, ControlEventsReachTheMessageMapWithTheirIds) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        twtest::Click(d, kButton);
        twtest::Click(d, kCheck);
        twtest::Type(d, kEditB, QStringLiteral("x"));
        d.PostCommand(kEditA);
        EXPECT_TRUE(twtest::WaitFor([&] { return dialog.log.size() == 4; }));
        ASSERT_EQ(dialog.log.size(), 4u);
        EXPECT_EQ(dialog.log[0].id, kButton);
        EXPECT_EQ(dialog.log[0].event, Event::Command);
        EXPECT_EQ(dialog.log[1].id, kCheck);
        EXPECT_EQ(dialog.log[1].event, Event::Command);
        EXPECT_EQ(ui::Button(d.GetDlgItem(kCheck).Handle()).GetCheck(), ui::Button::kChecked);
        EXPECT_EQ(dialog.log[2].id, kEditB);
        EXPECT_EQ(dialog.log[2].event, Event::EditChange);
        EXPECT_EQ(dialog.log[3].id, kEditA);
        EXPECT_EQ(dialog.log[3].event, Event::Command);
        d.EndDialog(ui::IDOK);
    });
}

// A handler's return value becomes the notification's result.
class ResultDialog : public ui::Dialog {
public:
    ResultDialog() : ui::Dialog(kWindow) {}
    long seen = 0;
    int OnButton() { return 42; }
    void OnCheck(ui::Notification& n) { seen = n.result; }
    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const ui::MessageEntry map[] = {
            ui::On<&ResultDialog::OnButton>(kButton, Event::Command),
            ui::On<&ResultDialog::OnCheck>(kCheck, Event::Command),
        };
        return map;
    }
};

TEST_F(DialogTest, HandlersMayTakeTheNotificationOrNothing) {
    ResultDialog dialog;
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        twtest::Click(d, kButton);
        twtest::Click(d, kCheck);
        EXPECT_EQ(dialog.seen, 0); // each notification starts with result 0
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, EnterIsCommandOneAndClicksNoButtonWithoutADefaultOne) {
    RecordingDialog dialog(kWindow);
    dialog.onOK = [] {}; // stays open, as the main window does
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        twtest::PressKey(d, kEditA, Qt::Key_Return);
        twtest::PressKey(d, kEditB, Qt::Key_Enter);
        twtest::PressKey(d, kCheck, Qt::Key_Return);
        EXPECT_EQ(dialog.okCalls, 3);
        EXPECT_TRUE(dialog.log.empty()) << "a button was clicked";
        EXPECT_TRUE(d.IsWindowVisible());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, EnterClicksTheDefaultButtonOrTheFocusedOne) {
    RecordingDialog box(kBox);
    const int result = twtest::RunModal(box, [&](ui::Dialog& d) {
        twtest::PressKey(d, kButton, Qt::Key_Return); // the focused button takes Enter
        EXPECT_EQ(box.Events(Event::Command).size(), 1u);
        EXPECT_EQ(box.okCalls, 0);
        twtest::PressKey(d, kEditA, Qt::Key_Return); // else the default button, command 1
    });
    EXPECT_EQ(box.okCalls, 1);
    EXPECT_EQ(result, ui::IDOK);
}

TEST_F(DialogTest, EscapeAndTheCloseBoxAreCommandTwo) {
    RecordingDialog escaped(kWindow);
    EXPECT_EQ(twtest::RunModal(escaped,
                               [](ui::Dialog& d) { twtest::PressKey(d, kEditA, Qt::Key_Escape); }),
              ui::IDCANCEL);
    EXPECT_EQ(escaped.cancelCalls, 1);

    RecordingDialog closed(kWindow);
    EXPECT_EQ(twtest::RunModal(closed, [](ui::Dialog& d) { twtest::Widget(d)->close(); }),
              ui::IDCANCEL);
    EXPECT_EQ(closed.cancelCalls, 1);
    // The close box passes through the system command handler first.
    const std::vector<ui::Notification> sys = closed.Events(Event::SysCommand);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].command, ui::SC_CLOSE);
}

TEST_F(DialogTest, EscapeThatTheHandlerIgnoresKeepsTheWindowOpen) {
    RecordingDialog dialog(kWindow);
    dialog.onCancel = [] {};
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        twtest::PressKey(d, kEditA, Qt::Key_Escape);
        twtest::Widget(d)->close();
        EXPECT_EQ(dialog.cancelCalls, 2);
        EXPECT_TRUE(d.IsWindowVisible());
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, F1AnywhereIsAHelpRequest) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        twtest::PressKey(d, kEditA, Qt::Key_F1);
        twtest::PressKey(d, kButton, Qt::Key_F1);
        EXPECT_EQ(dialog.Events(Event::HelpInfo).size(), 2u);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, AFileExceptionEndsTheHandlerAndShowsTheErrorWithAStopIcon) {
    RecordingDialog dialog(kWindow);
    bool afterThrow = false;
    dialog.onEvent = [&](ui::Notification& n) {
        if (n.id != kButton)
            return;
        throw fs::FileException(fs::FileException::Kind::AccessDenied,
                                fs::FileException::Operation::Rename, "/music/a.wma", EACCES);
        afterThrow = true;
    };
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        ui::WaitCursor wait;
        twtest::Click(d, kButton);
        EXPECT_FALSE(afterThrow);
        ASSERT_EQ(boxes.records.size(), 1u);
        const fs::FileException expected(fs::FileException::Kind::AccessDenied,
                                         fs::FileException::Operation::Rename, "/music/a.wma",
                                         EACCES);
        EXPECT_EQ(boxes.records[0].text, expected.what());
        EXPECT_NE(boxes.records[0].text.find("/music/a.wma"), std::string::npos);
        EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Stop);
        EXPECT_EQ(boxes.records[0].caption, ui::AppName());
        // The window goes on: the next command is handled.
        twtest::Click(d, kCheck);
        EXPECT_EQ(dialog.log.back().id, kCheck);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, APopupMenuCommandArrivesAfterTheMenuHasClosed) {
    static const ui::MenuItem kItems[] = {{32782, "Play"}, {0, nullptr}, {32790, "Open"}};
    static const ui::MenuItem kTop[] = {{0, "File", kItems}};
    static const ui::MenuTemplate kMenu{135, kTop};
    twtest::PopupMenuRecorder menus;
    menus.answer = 32790;
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        ui::TrackPopupMenu(kMenu, 0, ui::Point{40, 50}, d);
        EXPECT_TRUE(dialog.log.empty()) << "the command came while the menu was open";
        ASSERT_EQ(menus.calls.size(), 1u);
        EXPECT_EQ(menus.calls[0].menuId, 135);
        EXPECT_EQ(menus.calls[0].position, (ui::Point{40, 50}));
        EXPECT_EQ(menus.calls[0].commands, (std::vector<int>{32782, 0, 32790}));
        ASSERT_TRUE(twtest::WaitFor([&] { return !dialog.log.empty(); }));
        EXPECT_EQ(dialog.log[0].id, 32790);
        EXPECT_EQ(dialog.log[0].event, Event::Command);
        menus.answer = 0; // dismissed: nothing arrives
        ui::TrackPopupMenu(kMenu, 0, ui::Point{40, 50}, d);
        ASSERT_TRUE(twtest::DeliverPostedEvents());
        EXPECT_EQ(dialog.log.size(), 1u);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, AltSpaceOpensTheSystemMenuWithTheAppendedItems) {
    twtest::PopupMenuRecorder menus;
    RecordingDialog dialog(kWindow);
    dialog.onInit = [&] {
        ui::SystemMenu menu = dialog.GetSystemMenu();
        EXPECT_FALSE(menu.IsNull());
        menu.AppendSeparator();
        menu.AppendItem(16, "&About...");
        return dialog.BaseInit();
    };
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        menus.answer = 16;
        twtest::PressKey(d, kEditA, Qt::Key_Space, Qt::AltModifier);
        ASSERT_EQ(menus.calls.size(), 1u);
        EXPECT_EQ(menus.calls[0].commands,
                  (std::vector<int>{
                      static_cast<int>(ui::SC_RESTORE), static_cast<int>(ui::SC_MINIMIZE),
                      static_cast<int>(ui::SC_MAXIMIZE), static_cast<int>(ui::SC_CLOSE), 0, 16}));
        EXPECT_EQ(menus.calls[0].texts.back(), "&About...");
        ASSERT_TRUE(twtest::WaitFor([&] { return !dialog.Events(Event::SysCommand).empty(); }));
        EXPECT_EQ(dialog.Events(Event::SysCommand)[0].command, 16u);
        // A standard command is carried out by the default handling.
        menus.answer = static_cast<int>(ui::SC_MAXIMIZE);
        twtest::PressKey(d, kEditA, Qt::Key_Space, Qt::AltModifier);
        EXPECT_TRUE(twtest::WaitFor([&] { return dialog.IsZoomed(); }));
        menus.answer = static_cast<int>(ui::SC_CLOSE);
        twtest::PressKey(d, kEditA, Qt::Key_Space, Qt::AltModifier);
    });
    EXPECT_EQ(dialog.cancelCalls, 1);
}

TEST_F(DialogTest, EachOpeningStartsWithTheStandardSystemMenu) {
    twtest::PopupMenuRecorder menus;
    RecordingDialog dialog(kWindow);
    dialog.onInit = [&] {
        dialog.GetSystemMenu().AppendItem(16, "&About...");
        return dialog.BaseInit();
    };
    for (int opening = 0; opening < 2; ++opening)
        twtest::RunModal(dialog, [&](ui::Dialog& d) {
            twtest::PressKey(d, kEditA, Qt::Key_Space, Qt::AltModifier);
            d.EndDialog(ui::IDOK);
        });
    ASSERT_EQ(menus.calls.size(), 2u);
    EXPECT_EQ(menus.calls[1].commands.size(), 5u);
}

TEST_F(DialogTest, ATemplateWithoutSystemMenuHasNone) {
    const ui::DialogTemplate plain{93, "Plain",      100,         50, "MS Sans Serif",
                                   8,  ui::kCaption, kBoxControls};
    RecordingDialog dialog(plain);
    EXPECT_TRUE(dialog.GetSystemMenu().IsNull());
}

TEST_F(DialogTest, NotificationsCausedByADataTransferAreNotHandled) {
    RecordingDialog dialog(kWindow);
    std::string text = "set by transfer";
    dialog.exchange = [&](ui::DataExchange& dx) { dx.Text(kEditB, text); };
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        EXPECT_TRUE(dialog.Events(Event::EditChange).empty());
        EXPECT_EQ(d.GetDlgItem(kEditB).GetWindowText(), "set by transfer");
        d.GetDlgItem(kEditB).SetWindowText("set by program");
        EXPECT_EQ(dialog.Events(Event::EditChange).size(), 1u);
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, APanelTemplateBuildsInsideAnotherWidget) {
    QWidget host;
    host.resize(600, 200);
    RecordingDialog panel(kPanel);
    ASSERT_TRUE(panel.Create(ui::Adopt(&host)));
    host.show();
    QWidget* widget = twtest::Widget(panel);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), &host);
    EXPECT_FALSE(widget->isWindow());
    EXPECT_TRUE(widget->isVisible());
    ASSERT_NE(twtest::Control(panel, kEditA), nullptr);
    EXPECT_EQ(twtest::Control(panel, kEditA)->parentWidget(), widget);
    // The controls are found from the host too, as children of the panel's parent.
    EXPECT_EQ(ui::ToQt(ui::Adopt(&host).GetDlgItem(kCheck)), twtest::Control(panel, kCheck));
    widget->resize(widget->width() + 50, widget->height());
    ASSERT_TRUE(twtest::WaitFor([&] { return !panel.Events(Event::Size).empty(); }));
    EXPECT_EQ(panel.Events(Event::Size).back().cx, widget->width());
    twtest::Click(panel, kCheck);
    EXPECT_EQ(panel.Events(Event::Command).size(), 1u);
    // Enter in a panel belongs to the window around it.
    twtest::PressKey(panel, kEditA, Qt::Key_Return);
    EXPECT_EQ(panel.okCalls, 0);
    panel.DestroyWindow();
    host.hide();
}

TEST_F(DialogTest, MessageBoxesAreCaptionedWithTheExecutableName) {
    EXPECT_EQ(ui::MessageBox("No items were selected!\n", ui::MessageIcon::Information), ui::IDOK);
    ASSERT_EQ(boxes.records.size(), 1u);
    EXPECT_EQ(boxes.records[0].caption, "ui_dialog_test");
    EXPECT_EQ(boxes.records[0].text, "No items were selected!\n");
    EXPECT_EQ(boxes.records[0].icon, ui::MessageIcon::Information);
    const std::string path = ui::ExecutablePath();
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "ui_dialog_test");
}

TEST_F(DialogTest, TheExecutableNameOutlivesItsFile) {
    // A copy of this program runs this test again, deletes its own file first (as a package
    // upgrade replaces a running program's file) and checks the name it still goes by.
    if (const char* self = std::getenv("TW_TEST_DELETE_SELF")) {
        ASSERT_EQ(::unlink(self), 0);
        EXPECT_EQ(ui::AppName(), "tagwright-copy");
        EXPECT_EQ(ui::ExecutablePath(), self);
        return;
    }
    twtest::ScratchDir dir;
    const std::string copy = dir.PathOf("tagwright-copy");
    std::filesystem::copy_file(ui::ExecutablePath(), copy);
    int status = -1;
    const std::string out = twtest::Run(
        "TW_TEST_DELETE_SELF=" + twtest::ShellQuote(copy) + " " + twtest::ShellQuote(copy) +
            " --gtest_filter=DialogTest.TheExecutableNameOutlivesItsFile 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(twtest::Exists(copy));
}

TEST_F(DialogTest, AMessageBoxWithoutRecorderShowsOkAndReturnsIdOk) {
    ui::SetMessageBoxRecorder({});
    QString seenTitle;
    QTimer::singleShot(0, [&] {
        twtest::WaitFor([&] { return QApplication::activeModalWidget() != nullptr; });
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        twtest::Click(buttons[0]);
    });
    EXPECT_EQ(ui::MessageBox("hello", ui::MessageIcon::Exclamation), ui::IDOK);
    EXPECT_EQ(seenTitle, QStringLiteral("ui_dialog_test"));
}

// The real Yes/No/Cancel box: question icon, No the default, Escape is Cancel; a recorder's
// answer other than Yes or No, and a pending quit request, are Cancel.
TEST_F(DialogTest, TheYesNoCancelBoxDefaultsToNoAndEscapeCancels) {
    ui::SetYesNoCancelRecorder({});
    struct Case {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    const Case cases[] = {
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, ui::IDNO},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, ui::IDCANCEL},
        {"Yes", [](QMessageBox& box) { twtest::Click(box.button(QMessageBox::Yes)); }, ui::IDYES},
        {"Cancel", [](QMessageBox& box) { twtest::Click(box.button(QMessageBox::Cancel)); },
         ui::IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(twtest::WaitFor(
                [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
            auto& box = *qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            title = box.windowTitle();
            text = box.text();
            buttons = box.standardButtons();
            defaultButton = box.standardButton(box.defaultButton());
            icon = box.icon();
            format = box.textFormat();
            c.answer(box);
        });
        EXPECT_EQ(ui::MessageBoxYesNoCancel("Write them <b>too</b>?"), c.expected);
        EXPECT_EQ(title, QStringLiteral("ui_dialog_test"));
        EXPECT_EQ(text, QStringLiteral("Write them <b>too</b>?"));
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(defaultButton, QMessageBox::No);
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(format, Qt::PlainText);
    }

    std::vector<ui::MessageBoxRecord> asked;
    for (const int answer : {ui::IDYES, ui::IDNO, ui::IDCANCEL, ui::IDOK, 0}) {
        ui::SetYesNoCancelRecorder([&](const ui::MessageBoxRecord& r) {
            asked.push_back(r);
            return answer;
        });
        EXPECT_EQ(ui::MessageBoxYesNoCancel("q"),
                  answer == ui::IDYES || answer == ui::IDNO ? answer : ui::IDCANCEL);
    }
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].caption, "ui_dialog_test");
    EXPECT_EQ(asked[0].icon, ui::MessageIcon::Question);

    ui::SetYesNoCancelRecorder({});
    ui::PostQuitMessage(0);
    EXPECT_EQ(ui::MessageBoxYesNoCancel("q"), ui::IDCANCEL);
    EXPECT_TRUE(ui::TakeQuitRequest());
}

TEST_F(DialogTest, TheWaitCursorIsCounted) {
    ASSERT_EQ(ui::WaitCursorCount(), 0);
    {
        ui::WaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            ui::WaitCursor inner;
            EXPECT_EQ(ui::WaitCursorCount(), 2);
        }
        EXPECT_EQ(ui::WaitCursorCount(), 1);
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(ui::WaitCursorCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        ui::WaitCursor during;
        throw std::runtime_error("early exit");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// ---- icons and real menus ----

class IconDialog : public ui::Dialog {
public:
    explicit IconDialog(const ui::DialogTemplate& t) : ui::Dialog(t) {}
    ui::Icon icon = ui::Icon::Load(128);
    int paints = 0;
    void OnPaint() {
        ++paints;
        DefaultPaint();
        DrawIcon(10, 10, icon);
    }
    std::span<const ui::MessageEntry> GetMessageMap() const override {
        static const ui::MessageEntry map[] = {ui::On<&IconDialog::OnPaint>(0, Event::Paint)};
        return map;
    }
};

const ui::ControlTemplate kIconControls[] = {
    {-1, ControlKind::StaticIcon, "", 100, 10, 20, 20, ui::kNoStyle, 128},
};
const ui::DialogTemplate kIconBox{94,
                                  "Icons",
                                  160,
                                  60,
                                  "MS Sans Serif",
                                  8,
                                  ui::kCaption | ui::kSysMenu | ui::kModalFrame,
                                  kIconControls};

TEST_F(DialogTest, IconsComeFromTheResourcesAndPaintHandlersDrawThem) {
    EXPECT_FALSE(ui::Icon::Load(128).IsNull());
    EXPECT_TRUE(ui::Icon::Load(4242).IsNull());
    IconDialog dialog(kIconBox);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        d.SetIcon(dialog.icon, true);
        QWidget* window = twtest::Widget(d);
        EXPECT_FALSE(window->windowIcon().isNull());
        const QImage shot = window->grab().toImage();
        EXPECT_GT(dialog.paints, 0);
        const QImage expected =
            window->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        // Opaque pixels of the icon appear where the handler drew it.
        int compared = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (qAlpha(expected.pixel(x, y)) == 255) {
                    EXPECT_EQ(shot.pixel(10 + x, 10 + y) & 0xFFFFFF,
                              expected.pixel(x, y) & 0xFFFFFF);
                    ++compared;
                }
        EXPECT_GT(compared, 0);
        // The static icon shows the 32-pixel image at its template position.
        auto* label = d.GetDlgItem(-1) ? qobject_cast<QLabel*>(twtest::Control(d, -1)) : nullptr;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pixmap().size(), QSize(32, 32));
        d.EndDialog(ui::IDOK);
    });
}

TEST_F(DialogTest, ARealPopupMenuDeliversTheChosenCommandAfterItCloses) {
    static const ui::MenuItem kItems[] = {{32782, "Play"}, {0, nullptr}, {32790, "Open"}};
    static const ui::MenuItem kTop[] = {{0, "File", kItems}};
    static const ui::MenuTemplate kMenu{135, kTop};
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        dialog.Clear();
        QString shown;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(twtest::WaitFor([] { return QApplication::activePopupWidget(); }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                shown += a->isSeparator() ? QStringLiteral("|") : a->text() + QLatin1Char(';');
            // Down twice passes the separator: Play, then Open.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        ui::TrackPopupMenu(kMenu, 0, ui::Point{100, 100}, d);
        EXPECT_EQ(shown, QStringLiteral("Play;|Open;"));
        EXPECT_TRUE(dialog.log.empty());
        ASSERT_TRUE(twtest::WaitFor([&] { return !dialog.log.empty(); }));
        EXPECT_EQ(dialog.log[0].id, 32790);
        d.EndDialog(ui::IDOK);
    });
}

// ---- event pump and quit request ----

TEST_F(DialogTest, ThePumpDeliversTheWindowsEventsAndDropsOthers) {
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("other window"));
    other.show();
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        QWidget* edit = twtest::Control(d, kEditB);
        edit->setFocus();
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q")));
        QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z,
                                                          Qt::NoModifier, QStringLiteral("z")));
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        int escapes = 0;
        dialog.onCancel = [] {}; // the scan's OnCancel only sets a flag
        const bool quit = ui::PumpPendingEvents(d, [&] { ++escapes; });
        EXPECT_FALSE(quit);
        EXPECT_EQ(d.GetDlgItem(kEditB).GetWindowText(), "q");
        EXPECT_EQ(other.text(), QString());
        EXPECT_EQ(escapes, 1);
        // Delivered: the Escape also reached the window as its cancel command.
        EXPECT_EQ(dialog.cancelCalls, 1);
        d.EndDialog(ui::IDOK);
    });
    other.hide();
}

TEST_F(DialogTest, ThePumpReportsAQuitRequestAndLeavesItForTheModalLoop) {
    RecordingDialog dialog(kWindow);
    bool reported = false;
    bool stillRunning = false;
    const int result = twtest::RunModal(dialog, [&](ui::Dialog& d) {
        ui::PostQuitMessage(3);
        reported = ui::PumpPendingEvents(d, {});
        stillRunning = d.IsWindowVisible();
    });
    EXPECT_TRUE(reported);
    EXPECT_TRUE(stillRunning); // the pump does not end the loop itself
    EXPECT_EQ(result, ui::IDCANCEL);
    int code = -1;
    EXPECT_TRUE(ui::TakeQuitRequest(&code));
    EXPECT_EQ(code, 3);
}

TEST_F(DialogTest, AQuitRequestEndsNestedModalLoopsAndTheNextOnesAtOnce) {
    RecordingDialog outer(kWindow);
    RecordingDialog inner(kBox, &outer);
    int innerResult = 0;
    const int outerResult = twtest::RunModal(outer, [&](ui::Dialog&) {
        innerResult = twtest::RunModal(inner, [](ui::Dialog&) { ui::PostQuitMessage(0); });
    });
    EXPECT_EQ(innerResult, ui::IDCANCEL);
    EXPECT_EQ(outerResult, ui::IDCANCEL);
    RecordingDialog later(kBox);
    EXPECT_EQ(later.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(ui::TakeQuitRequest());
    EXPECT_FALSE(ui::TakeQuitRequest());
}

TEST_F(DialogTest, AModalBoxOpenedDuringThePumpGetsItsEvents) {
    RecordingDialog dialog(kWindow);
    twtest::RunModal(dialog, [&](ui::Dialog& d) {
        RecordingDialog box(kBox, &dialog);
        int boxResult = 0;
        QTimer::singleShot(0, [&] {
            boxResult = twtest::RunModal(box, [](ui::Dialog& b) { twtest::Click(b, kOkButton); });
        });
        ui::PumpPendingEvents(d, {});
        EXPECT_EQ(boxResult, ui::IDOK);
        d.EndDialog(ui::IDOK);
    });
}

// What a screen reader calls the control.
std::string ScreenReaderName(QWidget* widget) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
    return a ? a->text(QAccessible::Name).toStdString() : "(no interface)";
}

// Each field, check box and list of the tool's templates is named, for a screen reader, after
// the label beside it, its own caption, or the group box around it ('&' marks removed).
TEST_F(DialogTest, FieldsCheckBoxesAndListsAreNamedAfterTheirLabels) {
    const struct {
        const ui::DialogTemplate* dialog;
        std::vector<std::pair<int, const char*>> names;
    } cases[] = {
        {&resources::kMainDialog,
         {{IDC_TITLE, "Title"},
          {IDC_ARTIST, "Artist"},
          {IDC_ALBUM, "Album"},
          {IDC_YEAR, "Year"},
          {IDC_GENRE, "Genre"},
          {IDC_COMMENT, "Comment"},
          {IDC_TRACK, "Track"},
          {IDC_CHECK_TITLE, "Title"},
          {IDC_CHECK_YEAR, "Year"},
          {IDC_CHECK_GENRE, "Genre"},
          {IDC_CHECK_TRACK, "Track"},
          {IDC_CUSTOM_FORMAT, "Custom Format"},
          {IDC_FORMAT, "Choose the Tag Format for Write Tags / Rename Files"},
          {IDC_PATH, "File path"},
          {IDC_FILE_LIST, "File list"}}},
        {&resources::kCustomFormatDialog,
         {{IDC_CF_SEPARATOR, "Separator"},
          {IDC_CF_FORMAT, "Format"},
          {IDC_CF_ARTIST, "Artist"},
          {IDC_CF_TOKENS, "Naming Rules"},
          {IDC_CF_LEADING_ZEROS, "Use Leading Zeros For Track (ex: 007)"}}},
        {&resources::kOpenPanel,
         {{IDC_FOLDER_PATH, "Folder Path:"}, {IDC_RECURSE, "Recurse Subdirectories"}}},
    };
    for (const auto& c : cases) {
        RecordingDialog dialog(*c.dialog);
        twtest::RunModal(dialog, [&](ui::Dialog& d) {
            for (const auto& [id, name] : c.names)
                EXPECT_EQ(ScreenReaderName(twtest::Control(d, id)), name) << id;
            // Every one of them has a name, distinct among the controls of its role.
            std::set<std::pair<int, std::string>> seen;
            for (const ui::ControlTemplate& t : c.dialog->controls) {
                if (t.kind != ui::ControlKind::Edit && t.kind != ui::ControlKind::CheckBox &&
                    t.kind != ui::ControlKind::ComboBox && t.kind != ui::ControlKind::ListBox &&
                    t.kind != ui::ControlKind::ListView)
                    continue;
                QAccessibleInterface* a =
                    QAccessible::queryAccessibleInterface(twtest::Control(d, t.id));
                ASSERT_NE(a, nullptr) << t.id;
                const std::string name = ScreenReaderName(twtest::Control(d, t.id));
                EXPECT_FALSE(name.empty()) << t.id;
                EXPECT_TRUE(seen.insert({static_cast<int>(a->role()), name}).second)
                    << t.id << " " << name;
            }
            d.EndDialog(ui::IDCANCEL);
        });
    }
}

} // namespace
