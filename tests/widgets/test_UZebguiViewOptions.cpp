// The view-options button: its panel lists what the host offers, lays the
// entries out from the top, acts through the host and closes; the file
// names entry follows the host's setting.
#include "LogCapture.h"
#include "UZebguiViewOptions.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the real host: the setters and openers only store what they receive, so a test can
// read the effect straight from the fields. Entries in calls pile up in order and are not cleared
// between clicks.
class Host : public IViewOptionsNotif {
public:
    bool gotoDateAvailable() override { return gotoDate; }
    bool GetShowFileNames() override { return fileNames; }
    void SetShowFileNames(bool value) override { fileNames = value; }
    void changeViewOpen(QObject* sender) override { calls << QStringLiteral("changeView"); }
    void gotoDateOpen(QObject* sender) override { calls << QStringLiteral("gotoDate"); }
    bool gotoDate = false;
    bool fileNames = false;
    QStringList calls;
};

// Members are destroyed in reverse order, so host, declared first, outlives window while the
// button still holds a pointer to it.
struct ViewOptions : ::testing::Test {
    Host host;
    QWidget window;
    TViewOptionsButton* button = nullptr;
    void SetUp() override
    {
        window.resize(800, 600);
        button = new TViewOptionsButton(&host, nullptr, QStringLiteral("btnfloatingblackimage"), &window);
        // The top at 500 leaves room for the panel to open upwards inside the 600 high window.
        button->setGeometry(300, 500, 200, 60);
        window.show();
    }
    // Gives null when no entry has the option. The tests use the result unchecked, so a hidden
    // entry must still be listed in Items().
    TViewOptionsItemButton* item(TViewOptionsItem opt) const
    {
        for (TViewOptionsItemButton* b : button->Items())
            if (b->Option() == opt)
                return b;
        return nullptr;
    }
};

TEST_F(ViewOptions, WithoutGoToDateTwoEntriesMakeThePanel152High)
{
    // Must exist before the click, since the resize message is logged while the panel opens.
    LogCapture log;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->PopupOpen());
    EXPECT_TRUE(item(voi_gotoDate)->isHidden());
    EXPECT_EQ(button->Popup()->height(), 5 + 70 + 2 + 70 + 5);
    EXPECT_EQ(item(voi_changeView)->geometry(), QRect(5, 5, 190, 70));
    // 77 = 5 + 70 + 2: the hidden entry leaves no gap between the two shown.
    EXPECT_EQ(item(voi_showFileNames)->geometry(), QRect(5, 77, 190, 70));
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("TViewOptionsButton.ResizePopup: FPopup: old height=290.0, new height=152.0")))
        << log.Text().toStdString();
    EXPECT_LE(button->Popup()->geometry().bottom(), button->geometry().top()) << "above the button";
    window.grab().save(QStringLiteral("/tmp/shots/view_options.png"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->PopupOpen()) << "a second press closes it";

    // Changed on the same button after its first opening, so the next DropDown has to ask the host
    // again. The height becomes 5 + 210 + 4 + 5 = 224.
    host.gotoDate = true;
    button->DropDown();
    EXPECT_FALSE(item(voi_gotoDate)->isHidden());
    EXPECT_EQ(button->Popup()->height(), 5 + 3 * 70 + 2 * 2 + 5);
}

TEST_F(ViewOptions, EachEntryActsThroughTheHostAndClosesThePanel)
{
    host.gotoDate = true;
    // The rows depend on their order, as one host serves them all: the first two switch file names
    // on and off again, and the last expects the earlier "changeView" ahead of its own "gotoDate".
    struct Case {
        TViewOptionsItem opt;
        QStringList calls;
        bool fileNames;
    } cases[] = {
        { voi_showFileNames, {}, true },
        { voi_showFileNames, {}, false },
        { voi_changeView, { "changeView" }, false },
        { voi_gotoDate, { "changeView", "gotoDate" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.opt));
        button->DropDown();
        ASSERT_TRUE(button->PopupOpen());
        // Checked before the click, so the caption names what the click will do: "Show Filenames"
        // in the first row, "Hide Filenames" in the second.
        EXPECT_EQ(item(voi_showFileNames)->text(), host.fileNames ? QStringLiteral("Hide Filenames")
                                                                  : QStringLiteral("Show Filenames"));
        QTest::mouseClick(item(c.opt), Qt::LeftButton);
        EXPECT_FALSE(button->PopupOpen());
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(host.fileNames, c.fileNames);
        EXPECT_EQ(button->ShowFileNames(), c.fileNames) << "read through the host";
    }
}

} // namespace
