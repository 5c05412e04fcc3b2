// The program's window answers the drag tests of its screens: a picture
// dragged inside the program, files dragged from the desktop (kept in one set
// of dragged files for the window's life), or nothing it can use.
#include "AppTestSupport.h"
#include "UDragObject.h"

#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A picture of the program dragged from a list or a strip.
class ListPicture : public TDraggedImageBase {
public:
    using TDraggedImageBase::TDraggedImageBase;
    TOrderImageBase* DraggedImage() override { return nullptr; }
    void DraggedImageDetach(TOrderImageBase*) override { }
};

struct DragCase {
    const char* name;
    // Files of the desktop drag, by name in the test's folder ("a.jpg" and
    // "b.jpg" are pictures, "notes.txt" is not).
    QStringList files;
    bool isImage;
    bool isImagesSet;
    // dragObjectAsImagesSet hands the set out, and how many pictures it
    // yields then.
    bool asImagesSet;
    int setCount;
};

class MainNaviDragTest : public MainNaviTest {
protected:
    void SetUp() override
    {
        MainNaviTest::SetUp();
        ASSERT_TRUE(fDesk.isValid());
        for (const char* name : { "a.jpg", "b.jpg" }) {
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            ASSERT_TRUE(img.save(fDesk.filePath(QString::fromLatin1(name)), "JPG"));
        }
        QFile text(fDesk.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    }

    // The mime data of a drag from the desktop.
    std::unique_ptr<QMimeData> desktopDrag(const QStringList& names) const
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& n : names)
            urls << QUrl::fromLocalFile(fDesk.filePath(n));
        if (urls.isEmpty())
            mime->setText(QStringLiteral("some words"));
        else
            mime->setUrls(urls);
        return mime;
    }

    QTemporaryDir fDesk;
};

} // namespace

TEST_F(MainNaviDragTest, DesktopFilesArePicturesOfOneKeptSet)
{
    const DragCase cases[] = {
        { "one picture", { "a.jpg" }, true, true, true, 1 },
        { "two pictures", { "a.jpg", "b.jpg" }, false, true, true, 2 },
        { "a picture and a text", { "notes.txt", "b.jpg" }, true, true, true, 1 },
        { "a text alone: handed out, empty", { "notes.txt" }, false, false, true, 0 },
        { "no file at all", {}, false, false, false, 0 },
    };
    TMainNavi w(fCfg.get(), World());
    std::shared_ptr<IDragOrderImagesSet> firstSet;
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto mime = desktopDrag(c.files);
        const TDragObject data = TDragObjectMimeData::From(mime.get());
        EXPECT_EQ(w.dragObjectIsImage(data), c.isImage);
        EXPECT_EQ(w.dragObjectIsImagesSet(data), c.isImagesSet);

        std::shared_ptr<IDragOrderImagesSet> set;
        EXPECT_EQ(w.dragObjectAsImagesSet(data, set), c.asImagesSet);
        if (!c.asImagesSet) {
            EXPECT_EQ(set, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->DraggedImageCount(), c.setCount);
        for (int i = 0; i < c.setCount; ++i) {
            ASSERT_NE(set->DraggedImage(i), nullptr);
            EXPECT_TRUE(set->DraggedImage(i)->IsImageValid());
        }
        // Every drag of files reuses the window's one set.
        if (!firstSet)
            firstSet = set;
        EXPECT_EQ(set, firstSet);

        std::shared_ptr<IDragOrderImage> one;
        EXPECT_EQ(w.dragObjectAsImage(data, one), c.isImage);
        if (c.isImage) {
            ASSERT_NE(one, nullptr);
            EXPECT_EQ(std::dynamic_pointer_cast<IDragOrderImagesSet>(one), firstSet) << "the set answers as one picture";
            ASSERT_NE(one->DraggedImage(), nullptr);
            EXPECT_TRUE(one->DraggedImage()->IsImageValid());
        }
    }
}

TEST_F(MainNaviDragTest, TheSameFilesReportedAgainKeepThePicturesMadeBefore)
{
    TMainNavi w(fCfg.get(), World());
    auto mime = desktopDrag({ "a.jpg", "b.jpg" });
    const TDragObject data = TDragObjectMimeData::From(mime.get());
    std::shared_ptr<IDragOrderImagesSet> set;
    ASSERT_TRUE(w.dragObjectAsImagesSet(data, set));
    ASSERT_EQ(set->DraggedImageCount(), 2);
    TOrderImageBase* first = set->DraggedImage(0);
    auto* files = dynamic_cast<TDraggedFileSystemFiles*>(set.get());
    ASSERT_NE(files, nullptr);
    const int made = files->ExtractCount();

    // The drag moves over the page: the same list again and again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(w.dragObjectIsImagesSet(data));
        EXPECT_FALSE(w.dragObjectIsImage(data));
    }
    EXPECT_EQ(files->ExtractCount(), made);
    EXPECT_EQ(set->DraggedImage(0), first);
}

TEST_F(MainNaviDragTest, APictureDraggedInsideTheProgramIsTheAnswer)
{
    TMainNavi w(fCfg.get(), World());
    auto picture = std::make_shared<ListPicture>(&w);
    TDragObject own;
    own.image = picture;
    TDragObjectMimeData mime(own);
    const TDragObject data = TDragObjectMimeData::From(&mime);

    EXPECT_TRUE(w.dragObjectIsImage(data));
    std::shared_ptr<IDragOrderImage> one;
    ASSERT_TRUE(w.dragObjectAsImage(data, one));
    EXPECT_EQ(one, picture);
    std::shared_ptr<IDragOrderImagesSet> set;
    ASSERT_TRUE(w.dragObjectAsImagesSet(data, set));
    EXPECT_EQ(set, picture);
}
