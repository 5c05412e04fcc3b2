// Text frames in the design editors: the text popup of the mobile design
// (its scale on the window, its toggles, the text typed into the frame at
// once, the font-size range, OK and "Remove this Text") and the text tools
// of the tool column with the inline editor of the other designs (start and
// end of an edit, the font handlers, the alignment toggle), on the
// photo-book editor of a test window.
#include "AlbumDesignFixture.h"

#include "UCtrlPopupEditText.h"
#include "ULangTexts.h"
#include "UQzguiButton.h"
#include "UAppStyle.h"
#include "UDesignRules.h"
#include "UTextBloc.h"
#include "UZebguiColorPalette.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSvgRenderer>
#include <QTextEdit>

namespace {

using albumdesign::DesignAlbumFixture;

QString look(QPushButton* b)
{
    return b ? b->property("styleLookup").toString() : QString();
}

const QString kOn = QStringLiteral("btnfloatingblackimage");
const QString kOff = QStringLiteral("btnfloatinglowimage");

// ---------------------------------------------------------------------------
// The popup's scale on the window

TEST(TextPopupScale, TheContentShrinksUniformlyToTheUpperHalfOfTheWindow)
{
    struct Case {
        const char* name;
        double W, H, s;
        double top; // the content's top margin, in its own units at scale s
        int bottom; // the group box's bottom margin
        double roomV, roomH, k;
    };
    const double small = 200.0 / 350.0;
    const Case cases[] = {
        { "1920 x 1080 keeps the design size", 1920, 1080, 1, 40, 530, 500, 1900, 1 },
        { "1280 x 800 has room enough", 1280, 800, 1, 40, 390, 360, 1260, 1 },
        { "640 x 480 shrinks to 200 / 350", 640, 480, 1, 40, 230, 200, 620, small },
        { "640 x 480 at that scale stays there", 640, 480, small, 40 / small, 230, 200, 620, small },
        { "a window 300 wide shrinks by its width", 300, 1080, 1, 40, 530, 500, 280, 280.0 / 320.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TEditTextScale r = TCtrlPopupEditText::ScaleCalc(c.W, c.H, c.s, QMarginsF(0, c.top, 0, 0));
        EXPECT_EQ(r.marginLeft, 10);
        EXPECT_EQ(r.marginTop, 10);
        EXPECT_EQ(r.marginRight, 10);
        EXPECT_EQ(r.marginBottom, c.bottom);
        EXPECT_DOUBLE_EQ(r.roomV, c.roomV);
        EXPECT_DOUBLE_EQ(r.roomH, c.roomH);
        EXPECT_DOUBLE_EQ(r.scale, c.k);
        // The top margin and the text box's font keep their size on screen.
        EXPECT_DOUBLE_EQ(r.layoutTopMargin * r.scale, 40);
        EXPECT_DOUBLE_EQ(r.memoFontSize * r.scale, 12);
        EXPECT_DOUBLE_EQ(r.leftColumnWidth, (c.roomH / c.k - 10) / 2 - 20);
    }
}

TEST(TextRules, OneFontSizeRangeForThePopupAndTheTools)
{
    struct Case {
        double mm;
        bool allowed;
    } cases[] = { { 0, false }, { 0.5, false }, { 1, true }, { 10, true }, { 150, true }, { 500, true }, { 500.5, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mm);
        EXPECT_EQ(TDesignRules::fontSizeAllowed(c.mm), c.allowed);
    }
}

// ---------------------------------------------------------------------------
// The text popup of the mobile design

struct TextPopupTest : DesignAlbumFixture {
    TCtrlDesignAlbum* ed = nullptr;
    TCustomizedFrame* text = nullptr;

    void SetUp() override
    {
        win.SetDesign(zebd_mobile);
        ed = open();
        ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
        ed->goToPageIndex(2);
        ed->setFrameSelected(firstPhotoFrame(page(2)));
        // "Add Text" of the mobile tool bar: a new text frame and its popup.
        auto* add = win.findChild<QPushButton*>(QStringLiteral("ButtonAddTextMobile"));
        ASSERT_TRUE(add && add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        win.RunQueue();
        text = ed->frameSelected();
        ASSERT_TRUE(text && text->isText());
        ASSERT_NE(popup(), nullptr);
    }
    std::shared_ptr<TCtrlPopupEditText> popup()
    {
        return win.Popups().Count() ? std::dynamic_pointer_cast<TCtrlPopupEditText>(win.popupShownGet(0)) : nullptr;
    }
    void reopen()
    {
        popup()->Close();
        ASSERT_EQ(win.Popups().Count(), 0);
        ed->popupEditFrame(ed->pageControlSelected(), text);
        win.RunQueue();
        ASSERT_NE(popup(), nullptr);
    }
};

TEST_F(TextPopupTest, ANewTextIsSelectedWholeAndTheFirstKeyReplacesItOnThePage)
{
    auto p = popup();
    QTextEdit* memo = p->MemoEditText();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->toPlainText(), LangTexts::Order::ReplaceDefaultTextYours.Text());
    EXPECT_EQ(memo->textCursor().selectedText(), LangTexts::Order::ReplaceDefaultTextYours.Text())
        << "the default text is selected, so typing replaces it";
    const int changes = win.OrderChanges;
    QTest::keyClicks(memo, QStringLiteral("H"));
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("H")) << "written into the frame at once";
    EXPECT_GT(win.OrderChanges, changes) << "the page is drawn again and the order changed";
    QTest::keyClicks(memo, QStringLiteral("i"));
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("Hi"));

    // OK closes (after its click) and keeps what was typed.
    QTest::mouseClick(p->ButtonOK(), Qt::LeftButton);
    EXPECT_TRUE(p->Opened()) << "closed once the click has been handled";
    win.RunQueue();
    EXPECT_FALSE(p->Opened());
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("Hi"));

    // Opened again on a text the customer wrote: nothing is selected.
    ed->popupEditFrame(ed->pageControlSelected(), text);
    win.RunQueue();
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->MemoEditText()->textCursor().selectedText().isEmpty());
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(TextPopupTest, TheTogglesShowTheTextAndFollowWhatTheOwnerChanged)
{
    text->TextBloc()->SetFontStyle(fsBold | fsUnderline);
    text->TextBloc()->SetFontHorzPosition(TTextAlign::Trailing);
    ASSERT_NO_FATAL_FAILURE(reopen());
    auto p = popup();
    struct Look {
        QPushButton* button;
        const char* name;
    };
    auto expectLooks = [&](std::initializer_list<std::pair<QPushButton*, bool>> want) {
        for (const auto& [b, on] : want) {
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_EQ(look(b), on ? kOn : kOff);
        }
    };
    expectLooks({ { p->ButtonFontBold(), true }, { p->ButtonFontItalic(), false }, { p->ButtonFontUnderline(), true },
                  { p->ButtonFontPositionLeft(), false }, { p->ButtonFontPositionCenter(), false },
                  { p->ButtonFontPositionRight(), true } });
    // Each toggle shows its picture, no text.
    for (QPushButton* b : { p->ButtonFontBold(), p->ButtonFontItalic(), p->ButtonFontUnderline(),
                            p->ButtonFontPositionLeft(), p->ButtonFontPositionCenter(), p->ButtonFontPositionRight() }) {
        auto* img = dynamic_cast<TFloatingButtonImage*>(b);
        ASSERT_NE(img, nullptr);
        EXPECT_TRUE(b->text().isEmpty());
        ASSERT_NE(img->image(), nullptr);
        EXPECT_TRUE(img->image()->isValid());
    }

    QTest::mouseClick(p->ButtonFontItalic(), Qt::LeftButton);
    EXPECT_EQ(text->TextBloc()->FontStyle(), fsBold | fsItalic | fsUnderline);
    expectLooks({ { p->ButtonFontBold(), true }, { p->ButtonFontItalic(), true }, { p->ButtonFontUnderline(), true } });
    QTest::mouseClick(p->ButtonFontBold(), Qt::LeftButton);
    EXPECT_EQ(text->TextBloc()->FontStyle(), fsItalic | fsUnderline);
    expectLooks({ { p->ButtonFontBold(), false } });

    // The current alignment clicked again goes back to the left.
    QTest::mouseClick(p->ButtonFontPositionCenter(), Qt::LeftButton);
    EXPECT_EQ(text->TextBloc()->FontHorzPosition(), TTextAlign::Center);
    expectLooks({ { p->ButtonFontPositionCenter(), true }, { p->ButtonFontPositionRight(), false } });
    QTest::mouseClick(p->ButtonFontPositionCenter(), Qt::LeftButton);
    EXPECT_EQ(text->TextBloc()->FontHorzPosition(), TTextAlign::Leading);
    expectLooks({ { p->ButtonFontPositionLeft(), true }, { p->ButtonFontPositionCenter(), false } });

    // A control the router does not know is refused.
    QObject stranger;
    EXPECT_THROW(p->OnChangeRouter(&stranger), EToDo);
}

TEST_F(TextPopupTest, TheFontListSelectsTheTextsFamilyOnlyWhenInstalled)
{
    auto p = popup();
    ASSERT_GT(p->ComboBoxFontFamily()->count(), 0);
    const QString installed = p->ComboBoxFontFamily()->itemText(0);
    text->TextBloc()->SetFontFamily(installed);
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(popup()->ComboBoxFontFamily()->currentText(), installed);
    text->TextBloc()->SetFontFamily(QStringLiteral("No Such Family On This Kiosk"));
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(popup()->ComboBoxFontFamily()->currentIndex(), -1);
    EXPECT_EQ(text->TextBloc()->FontFamily(), QStringLiteral("No Such Family On This Kiosk")) << "opening changes nothing";

    // A family chosen in the list goes to the text.
    popup()->ComboBoxFontFamily()->setCurrentIndex(0);
    EXPECT_EQ(text->TextBloc()->FontFamily(), installed);
}

// The size box of the popup has the tool column's range, 1 to 500 mm: it
// neither lets a text shrink to nothing nor cuts a large one to 100.
TEST_F(TextPopupTest, TheFontSizeBoxKeepsToOneToFiveHundredMillimetres)
{
    text->TextBloc()->SetFontSize(150);
    ASSERT_NO_FATAL_FAILURE(reopen());
    QDoubleSpinBox* spin = popup()->SpinBoxFontSize();
    EXPECT_DOUBLE_EQ(spin->minimum(), TDesignRules::kFontSizeMinMm);
    EXPECT_DOUBLE_EQ(spin->maximum(), TDesignRules::kFontSizeMaxMm);
    EXPECT_DOUBLE_EQ(spin->value(), 150) << "shown as it is";
    EXPECT_DOUBLE_EQ(text->TextBloc()->FontSize(), 150) << "opening writes nothing";
    struct Case {
        double typed;
        double stored;
    } cases[] = { { 0, 1 }, { 250, 250 }, { 600, 500 }, { 12, 12 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        spin->setValue(c.typed);
        EXPECT_DOUBLE_EQ(text->TextBloc()->FontSize(), c.stored);
    }
    // The tool column's box has the same range.
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(TextPopupTest, RemoveAsksAndNoLeavesTheFrameAndThePopup)
{
    auto p = popup();
    TCustomizedPageBase* pg = text->Page();
    const int frames = int(pg->CustomizedFrameList().Count());
    QTest::mouseClick(p->ButtonRemoveText(), Qt::LeftButton);
    ASSERT_EQ(win.Questions.size(), 1);
    win.Answer(false);
    win.RunQueue();
    EXPECT_EQ(int(pg->CustomizedFrameList().Count()), frames);
    EXPECT_TRUE(p->Opened());

    QTest::mouseClick(p->ButtonRemoveText(), Qt::LeftButton);
    win.Answer(true);
    win.RunQueue();
    EXPECT_EQ(int(pg->CustomizedFrameList().Count()), frames - 1);
    EXPECT_FALSE(p->Opened()) << "the text is gone and so is its popup";
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

// The popup at the window's scale: the upper half of the window, the content
// scaled as a whole, its top margin and the text box's font as on a large
// window.
TEST_F(TextPopupTest, ASmallWindowScalesTheContentButNotItsTextBox)
{
    auto p = popup();
    QGroupBox* box = p->GroupBoxPopUpEditText.get();
    ASSERT_NE(box, nullptr);
    win.resize(1920, 1080);
    p->OnResize(&win);
    EXPECT_EQ(box->geometry(), QRect(10, 10, 1900, 540));
    EXPECT_DOUBLE_EQ(p->Scale(), 1);
    auto* line1 = box->findChild<QWidget*>(QStringLiteral("LayoutLine1"));
    ASSERT_NE(line1, nullptr);
    EXPECT_EQ(line1->height(), 60);
    const QFont memoFont = p->MemoEditText()->font();

    win.resize(640, 480);
    p->OnResize(&win);
    EXPECT_EQ(box->geometry(), QRect(10, 10, 620, 240));
    EXPECT_DOUBLE_EQ(p->Scale(), 200.0 / 350.0);
    EXPECT_DOUBLE_EQ(p->LayoutTopMargin(), 40 / p->Scale());
    EXPECT_DOUBLE_EQ(p->MemoFontSize(), 12 / p->Scale());
    EXPECT_EQ(line1->height(), 34);
    EXPECT_EQ(p->ButtonFontBold()->width(), 20);
    EXPECT_EQ(p->MemoEditText()->font().pixelSize(), memoFont.pixelSize()) << "the text box keeps its font on screen";
    QCoreApplication::processEvents();
    win.grab().save(QStringLiteral("/tmp/shots/text_popup_640x480.png"));
}

// The popup as a customer sees it, under the kiosk's style sheet: on the
// kiosk's two screens and on a phone, saved for review; every control lies
// inside the popup's box.
TEST_F(TextPopupTest, ThePopupOnTheKiosksScreensAndOnAPhone)
{
    TAppStyle::Apply(*qApp);
    const QSize sizes[] = { QSize(1920, 1080), QSize(1280, 800), QSize(480, 854) };
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        win.resize(size);
        QCoreApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(reopen());
        auto p = popup();
        p->OnResize(&win);
        QCoreApplication::processEvents();
        QGroupBox* box = p->GroupBoxPopUpEditText.get();
        const QRect inner = box->rect();
        for (QWidget* w : { static_cast<QWidget*>(p->MemoEditText()), static_cast<QWidget*>(p->ComboBoxFontFamily()),
                            static_cast<QWidget*>(p->SpinBoxFontSize()), static_cast<QWidget*>(p->ButtonFontBold()),
                            static_cast<QWidget*>(p->ButtonFontPositionRight()), static_cast<QWidget*>(p->ButtonOK()),
                            static_cast<QWidget*>(p->ButtonRemoveText()) }) {
            const QRect r(w->mapTo(box, QPoint(0, 0)), w->size());
            EXPECT_TRUE(inner.contains(r)) << w->objectName().toStdString();
            EXPECT_GT(r.width(), 0);
        }
        for (QPushButton* b : { p->ButtonOK(), p->ButtonRemoveText() })
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->contentsRect().width())
                << b->objectName().toStdString() << ": the caption fits";
        win.grab().save(QStringLiteral("/tmp/shots/text_popup_%1x%2.png").arg(size.width()).arg(size.height()));
    }
    qApp->setStyleSheet(QString());
}

// ---------------------------------------------------------------------------
// The text tools and the inline editor (kiosk design)

struct TextToolsTest : DesignAlbumFixture {
    TCtrlDesignAlbum* ed = nullptr;
    TCustomizedFrame* text = nullptr;

    void SetUp() override
    {
        ed = open();
        ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
        ed->goToPageIndex(2);
        ed->setFrameSelected(firstPhotoFrame(page(2)));
        ed->textAddOrEdit();
        text = ed->frameSelected();
        ASSERT_TRUE(text && text->isText());
    }
    template <class T>
    T* tool(const char* name)
    {
        return win.findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(TextToolsTest, TheInlineEditorTakesTheDefaultTextAndGivesItBackAtTheEnd)
{
    QTextEdit* memo = ed->memoText();
    ASSERT_NE(memo, nullptr);
    TZebguiCustomizedPage* canvas = ed->pageControlFromPage(text->Page());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(memo->parentWidget(), canvas) << "laid over the frame";
    EXPECT_TRUE(memo->isVisible());
    // Over the frame less its 5 mm margins.
    const QPointF origin = canvas->OffsetFrame();
    EXPECT_NEAR(memo->x(), origin.x() + canvas->MmToPx(5 + text->PositionX()), 1);
    EXPECT_NEAR(memo->width(), canvas->MmToPx(text->Width() - 10), 1);
    EXPECT_EQ(memo->textCursor().selectedText(), LangTexts::Order::ReplaceDefaultTextYours.Text());
    const int typing = win.OrderChanges;
    QTest::keyClicks(memo, QStringLiteral("Happy birthday"));
    // A kiosk that dies before the edit ends keeps what was typed: the
    // frame takes the text as it is typed, and the order is marked changed
    // for the timed backup.
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("Happy birthday")) << "the frame takes the text as it is typed";
    EXPECT_GT(win.OrderChanges, typing) << "the order is marked changed while the edit goes on";
    EXPECT_EQ(memo->parentWidget(), canvas) << "the edit goes on";
    const int changes = win.OrderChanges;
    ed->textEditEnd(text);
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("Happy birthday"));
    EXPECT_EQ(memo->parentWidget(), nullptr);
    EXPECT_GT(win.OrderChanges, changes);

    // Started again on the customer's text: nothing is selected.
    ed->textEditStart();
    EXPECT_EQ(memo->parentWidget(), canvas);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Happy birthday"));
    EXPECT_TRUE(memo->textCursor().selectedText().isEmpty());

    // A format change while the editor is open stores its text first.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("!"));
    auto* size = tool<QDoubleSpinBox>("SpinBoxFontSize");
    ASSERT_NE(size, nullptr);
    size->setValue(24);
    EXPECT_EQ(text->TextBloc()->Text(), QStringLiteral("Happy birthday!"));
    EXPECT_DOUBLE_EQ(text->TextBloc()->FontSize(), 24);
    EXPECT_EQ(memo->parentWidget(), nullptr) << "the edit ends with the change";
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

// The text tools built under the kiosk's own style sheet.
struct StyledTextToolsTest : TextToolsTest {
    void SetUp() override
    {
        TAppStyle::Apply(*qApp);
        TextToolsTest::SetUp();
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        TextToolsTest::TearDown();
    }
};

// The box of a row lies whole in its row (the font box was as high as the
// sheet's boxes and lost the lower half of its family name), and the
// caption stops before the box: it neither runs under it nor loses its end
// there (the French "Taille de police (mm)" read "Taille de police (mm").
TEST_F(StyledTextToolsTest, ARowsBoxLiesInItsRowAndItsCaptionEndsBeforeIt)
{
    for (const char* name :
         { "ComboBoxFontFamily", "SpinBoxFontSize", "ComboColorBoxFontColor", "ComboColorBoxFontBackgroundColor" }) {
        SCOPED_TRACE(name);
        auto* box = tool<QWidget>(name);
        ASSERT_TRUE(box && box->isVisible());
        EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry()))
            << box->geometry().height() << " px high in a row of " << box->parentWidget()->height();
        const auto captions = box->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(captions.size(), 1);
        const QLabel* caption = captions.first();
        EXPECT_LT(caption->geometry().right(), box->x()) << caption->objectName().toStdString();
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width())
            << caption->text().toStdString();
    }
}

TEST_F(TextToolsTest, EachHandlerStoresAChangedValueOnly)
{
    ed->textEditEnd(text);
    TTextBloc* t = text->TextBloc();
    auto* family = tool<QComboBox>("ComboBoxFontFamily");
    auto* size = tool<QDoubleSpinBox>("SpinBoxFontSize");
    auto* colour = tool<TColorPalette>("ComboColorBoxFontColor");
    auto* back = tool<TColorPalette>("ComboColorBoxFontBackgroundColor");
    ASSERT_TRUE(family && size && colour && back);
    ASSERT_GT(family->count(), 1);
    EXPECT_DOUBLE_EQ(size->minimum(), TDesignRules::kFontSizeMinMm);
    EXPECT_DOUBLE_EQ(size->maximum(), TDesignRules::kFontSizeMaxMm);

    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> stored;
        bool changes; // the order is told
    };
    const QString second = family->itemText(1);
    const std::vector<Case> cases = {
        { "a family", [&] { family->setCurrentIndex(1); }, [&] { return t->FontFamily() == second; }, true },
        { "the same family again", [&] { ed->fontFamilyChanged(family); }, [&] { return t->FontFamily() == second; }, false },
        { "a size", [&] { size->setValue(18); }, [&] { return t->FontSize() == 18; }, true },
        { "the same size again", [&] { ed->fontSizeChanged(size); }, [&] { return t->FontSize() == 18; }, false },
        { "a colour", [&] { colour->SetColor(0xFF2060A0); emit colour->Change(); },
          [&] { return t->FontAlphaColor() == 0xFF2060A0u; }, true },
        { "a background", [&] { back->SetColor(0xFFF0E0C0); emit back->Change(); },
          [&] { return t->BackAlphaColor() == 0xFFF0E0C0u; }, true },
        { "bold", [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontBold"), Qt::LeftButton); },
          [&] { return t->FontStyle() == fsBold; }, true },
        { "underline too", [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontUnderline"), Qt::LeftButton); },
          [&] { return t->FontStyle() == (fsBold | fsUnderline); }, true },
        { "bold off", [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontBold"), Qt::LeftButton); },
          [&] { return t->FontStyle() == fsUnderline; }, true },
        { "right", [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontPositionRight"), Qt::LeftButton); },
          [&] { return t->FontHorzPosition() == TTextAlign::Trailing; }, true },
        { "right again goes back to the left",
          [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontPositionRight"), Qt::LeftButton); },
          [&] { return t->FontHorzPosition() == TTextAlign::Leading; }, true },
        { "centre", [&] { QTest::mouseClick(tool<QPushButton>("ButtonFontPositionCenter"), Qt::LeftButton); },
          [&] { return t->FontHorzPosition() == TTextAlign::Center; }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int changes = win.OrderChanges;
        c.act();
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(win.OrderChanges > changes, c.changes);
    }
    // The toggles show what was stored.
    EXPECT_EQ(look(tool<QPushButton>("ButtonFontUnderline")), kOn);
    EXPECT_EQ(look(tool<QPushButton>("ButtonFontBold")), kOff);
    EXPECT_EQ(look(tool<QPushButton>("ButtonFontPositionCenter")), kOn);

    // A size out of the range from another control is refused.
    QDoubleSpinBox wide;
    wide.setRange(0, 1000);
    wide.setValue(0);
    ed->fontSizeChanged(&wide);
    EXPECT_DOUBLE_EQ(t->FontSize(), 18);
    wide.setValue(800);
    ed->fontSizeChanged(&wide);
    EXPECT_DOUBLE_EQ(t->FontSize(), 18);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(TextToolsTest, WithoutATextFrameTheTextToolsRestAndDoNothing)
{
    TCustomizedFrame* photo = firstPhotoFrame(page(2));
    ed->setFrameSelected(photo);
    QTest::mouseClick(tool<QPushButton>("ButtonOptionsCategoryText"), Qt::LeftButton);
    // The text category on a photo adds a text frame: the photo is
    // selected again to look at the tools without one.
    ed->textEditEnd(ed->frameSelected());
    ed->setFrameSelected(photo);
    ed->categoryToggle(tool<QPushButton>("ButtonOptionsCategoryText"), false);
    auto* size = tool<QDoubleSpinBox>("SpinBoxFontSize");
    ASSERT_NE(size, nullptr);
    EXPECT_FALSE(size->isEnabled());
    EXPECT_DOUBLE_EQ(size->value(), 5);
    EXPECT_EQ(tool<QComboBox>("ComboBoxFontFamily")->currentIndex(), -1);
    EXPECT_EQ(tool<TColorPalette>("ComboColorBoxFontColor")->Color(), 0xFF000000u);
    for (const char* n : { "ButtonFontBold", "ButtonFontItalic", "ButtonFontUnderline", "ButtonFontPositionLeft",
                           "ButtonFontPositionCenter", "ButtonFontPositionRight" }) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(tool<QPushButton>(n)->isEnabled());
        EXPECT_EQ(look(tool<QPushButton>(n)), kOff);
    }
    const int changes = win.OrderChanges;
    ed->fontBoldClick(nullptr);
    ed->alignCenterClick(nullptr);
    EXPECT_EQ(win.OrderChanges, changes);
}

// ---------------------------------------------------------------------------
// The border tools

TEST_F(DesignAlbumFixture, AThicknessOfZeroRemovesTheBorderAndAColourMakesOne)
{
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    TCustomizedFrame* photo = firstPhotoFrame(page(2));
    ed->setFrameSelected(photo);
    auto* category = win.findChild<QPushButton*>(QStringLiteral("ButtonOptionsCategoryBorder"));
    ASSERT_TRUE(category && category->isEnabled());
    QTest::mouseClick(category, Qt::LeftButton);
    QDoubleSpinBox* thickness = ed->borderThicknessBox();
    ASSERT_NE(thickness, nullptr);
    EXPECT_DOUBLE_EQ(thickness->value(), 0);
    ASSERT_EQ(photo->FrameBorder(), nullptr);

    thickness->setValue(3);
    ASSERT_NE(photo->FrameBorder(), nullptr);
    EXPECT_DOUBLE_EQ(photo->FrameBorder()->BorderThickness(), 3);
    thickness->setValue(0);
    EXPECT_EQ(photo->FrameBorder(), nullptr) << "thickness 0 removes the border";

    // A colour on a frame without border makes one of the default thickness.
    ed->borderPalette()->SetColor(0xFF20A060);
    emit ed->borderPalette()->Change();
    ASSERT_NE(photo->FrameBorder(), nullptr);
    EXPECT_EQ(photo->FrameBorder()->BorderAlphaColor(), 0xFF20A060u);
    EXPECT_GT(photo->FrameBorder()->BorderThickness(), 0);
    EXPECT_DOUBLE_EQ(thickness->value(), photo->FrameBorder()->BorderThickness());
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

} // namespace
