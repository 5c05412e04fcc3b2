// Every caption of the photo-book editor reads in full under the kiosk's
// style sheet: the top bar ("Go Back", "Add Page", "Remove Page"), the
// options bar ("Remove All Photos", "Autofill"), "Add Photos" beside the
// strip and the completion button, on the kiosk's screen and a smaller one.
#include "AlbumDesignFixture.h"

#include "UAppStyle.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

using albumdesign::DesignAlbumFixture;

// What keeps a button's caption from showing in full; empty when its text
// fits the room the style leaves inside the button's border and padding.
QString captionCut(QPushButton* b)
{
    b->ensurePolished();
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    const QFontMetrics fm(b->font());
    const int w = fm.horizontalAdvance(b->text());
    if (w > room.width() || fm.height() > room.height())
        return QStringLiteral("\"%1\" needs %2x%3, has %4x%5 in a button of %6x%7")
            .arg(b->text())
            .arg(w)
            .arg(fm.height())
            .arg(room.width())
            .arg(room.height())
            .arg(b->width())
            .arg(b->height());
    return QString();
}

struct CaptionsCase {
    const char* name;
    QSize window;
};

class EditorCaptions : public DesignAlbumFixture, public ::testing::WithParamInterface<CaptionsCase> { };

TEST_P(EditorCaptions, EveryTextButtonShowsItsWholeCaption)
{
    const CaptionsCase& c = GetParam();
    win.setStyleSheet(TAppStyle::StyleSheet());
    win.resize(c.window);
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] {
        return ed->layoutOverviewNav() && ed->layoutOverviewNav()->isVisible() && ed->buttonRemoveAll()->isVisible()
            && ed->buttonAddPhoto()->isVisible();
    }));
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/design_album_captions_%1.png").arg(QLatin1String(c.name)));
    int checked = 0;
    for (QWidget* part : { ed->layoutOverviewNav(), ed->layoutContainer() }) {
        for (QPushButton* b : part->findChildren<QPushButton*>()) {
            // Plain text buttons; the image buttons show their texts beside
            // or under their pictures by their own rules.
            if (qstrcmp(b->metaObject()->className(), "QPushButton") != 0 || !b->isVisible() || b->text().isEmpty())
                continue;
            SCOPED_TRACE(b->objectName().toStdString());
            const QString cut = captionCut(b);
            EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
            ++checked;
        }
    }
    // The tool captions of the options column, left of its scroll bar.
    auto* box = ed->optionsList()->findChild<QScrollArea*>(QStringLiteral("VertScrollBoxPresentationFrameEffects"));
    ASSERT_NE(box, nullptr);
    int labels = 0;
    for (QLabel* l : box->widget()->findChildren<QLabel*>()) {
        if (!l->objectName().startsWith(QLatin1String("TextLabel")) || l->objectName().endsWith(QLatin1String("Tools")))
            continue;
        SCOPED_TRACE(l->objectName().toStdString());
        // Across: from the label's left to its right or the viewport's, whichever comes first.
        const int x = l->mapTo(box->viewport(), QPoint(0, 0)).x();
        const int shownWidth = std::min(x + l->width(), box->viewport()->width()) - x;
        const int need = l->fontMetrics().horizontalAdvance(l->text());
        EXPECT_LE(need, shownWidth) << l->text().toStdString();
        ++labels;
    }
    EXPECT_GE(labels, 6);
    for (QPushButton* b : { ed->buttonRemoveAll(), ed->buttonAddPhoto(), ed->buttonPageRemove() })
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_GE(checked, 6) << "Go Back, the page commands, Remove All Photos, Autofill, Add Photos";
}

// A font that reaches one page button alone, after the column was laid
// out (a style sheet of its own, as a zoom step gives), lays the column out
// again: both captions read whole, whichever button changed.
TEST_F(DesignAlbumFixture, APageButtonsOwnNewFontLaysTheColumnOutAgain)
{
    win.setStyleSheet(TAppStyle::StyleSheet());
    win.resize(1280, 800);
    TCtrlDesignAlbum* ed = open();
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_TRUE(testsupport::waitFor([&] { return ed->buttonPageRemove()->isVisible(); }));
    settle();
    for (QPushButton* changed : { ed->buttonPageRemove(), ed->buttonPageAdd() }) {
        SCOPED_TRACE(changed->objectName().toStdString());
        const int px = QFontInfo(changed->font()).pixelSize();
        const int larger = px * 4 / 3;
        changed->setStyleSheet(QStringLiteral("font-size: %1px;").arg(larger));
        ASSERT_TRUE(testsupport::waitFor([&] { return QFontInfo(changed->font()).pixelSize() >= larger; }));
        const bool fit = testsupport::waitFor([&] {
            return captionCut(ed->buttonPageAdd()).isEmpty() && captionCut(ed->buttonPageRemove()).isEmpty();
        });
        EXPECT_TRUE(fit) << captionCut(ed->buttonPageAdd()).toStdString() << " "
                         << captionCut(ed->buttonPageRemove()).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EditorCaptions,
                         ::testing::Values(CaptionsCase { "kiosk_1280x800", QSize(1280, 800) },
                                           CaptionsCase { "small_1024x768", QSize(1024, 768) }),
                         [](const ::testing::TestParamInfo<CaptionsCase>& info) { return std::string(info.param.name); });

} // namespace
