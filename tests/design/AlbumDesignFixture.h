#pragma once
// A test window whose catalogue knows one photo-book size with its
// backgrounds and page models, pictures of one colour each, and a fixture
// that puts a book with photos in the order and opens one of its steps.
#include "ChoiceTestWindow.h"
#include "TestSupport.h"

#include "UAlbumProduct.h"
#include "UAlbumSize.h"
#include "UConfig.h"
#include "UAppExceptions.h"
#include "UCtrlDesignAlbum.h"
#include "UCustomizedFrame.h"
#include "UCustomizedPage.h"
#include "UDesignedProducts.h"
#include "UImageEffects.h"
#include "ULabAlbumContracts.h"
#include "ULabPartyContracts.h"
#include "UOrderBitmapCache.h"
#include "UPageModeleZeb.h"
#include "UTemplatesInfo.h"
#include "UWorkflowDataProductAlbum.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace albumdesign {

// A picture of one colour.
class ColourImage : public orderfakes::TestImage {
public:
    ~ColourImage() override { ImageCacheDetach(); }
    ColourImage(const QString& id, QColor c, QSizeF size = QSizeF(600, 400)) : TestImage(id, size), fColour(c) { }
    void LoadBitmap(QImage& bmp, int, int, TOrderBitmapMode) override
    {
        bmp = QImage(int(fSize.width()), int(fSize.height()), QImage::Format_RGB32);
        bmp.fill(fColour);
    }
    QColor fColour;
};

// A decoration picture of the shop (a clip-art or a clip-art border).
class ScrapColourImage : public ColourImage {
public:
    ~ScrapColourImage() override { ImageCacheDetach(); }
    using ColourImage::ColourImage;
    bool IsImageScrap() override { return true; }
};

// The bitmap cache and the pictures outlive the window's order: its pages
// and frames let go of both when they are freed.
struct DesignCacheHolder {
    std::unique_ptr<TOrderBitmapCache> cache;
};
struct DesignPictureHolder {
    std::vector<std::unique_ptr<ColourImage>> photos;
    ColourImage drop { QStringLiteral("res\\drop.png"), QColor(220, 220, 220) };
    TAlbumSizeList Sizes { true };
    TPhotographerAlbumList Albums { true };
    TBackgroundRangeList Ranges { true };
    TMaterColorList Materials { true };
    TAlbumCoverList Covers { true };
    Photographe2 photographer;
};

class AlbumDesignWindow : public DesignCacheHolder, public DesignPictureHolder, public ChoiceTestWindow {
public:
    AlbumDesignWindow()
    {
        resize(1280, 800);
        photographer.setMargeSecu(0);
        // As the program's own placeholder: no picture of the customer.
        drop.fValid = false;
        cache = std::make_unique<TOrderBitmapCache>(this);
    }
    // The editor closes while this window still answers for itself.
    ~AlbumDesignWindow() override
    {
        activeStepClose();
        // Emptied while this window still hears of the cache's size.
        cache->ClearAll();
    }
    TAlbumSizeList* GetWebSvcAlbumSize() override { return &Sizes; }
    TPhotographerAlbumList* GetWebSvcAlbumProducts() override { return &Albums; }
    TBackgroundRangeList* GetWebSvcBackgroundRange() override { return &Ranges; }
    TMaterColorList* GetWebSvcMaterColor() override { return &Materials; }
    TAlbumCoverList* GetWebSvcAlbumCover() override { return &Covers; }
    TOrderImageBase* GetDropImgExample(float, float) override { return &drop; }
    bool Is2DrenderingReady() override { return true; }
    Photographe2* GetWebSvcPhotographer() override { return &photographer; }
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return cache->Access(src, w, h, mode);
    }
    void ConfirmOkCancel(const QString& text, TProc ok, TProc cancel) override { ConfirmYesNo(text, ok, cancel); }
    float GetThumbnailsOvwFactor() override { return ThumbOvw; }
    // The thumbnail size of the picture lists (the image-select popup).
    float GetThumbnailsFactor() override { return Thumb; }
    void SetThumbnailsFactor(float f) override { Thumb = std::clamp(f, 50.0f, 400.0f); }
    void SetThumbnailsOvwFactor(float f) override { ThumbOvw = std::clamp(f, 50.0f, 400.0f); }
    TQzUseMode QzUseMode() override { return UseMode; }
    // The shop's decoration pictures, one colour each, unless the test
    // gives them itself.
    TOrderImageBase* ScrapImageLoad(const QString& name, bool& toFree) override
    {
        toFree = true;
        if (ScrapFactory)
            return ScrapFactory(name);
        const QColor colour = name.startsWith(QLatin1String("heart")) ? QColor(220, 20, 60) : QColor(255, 215, 0);
        return new ScrapColourImage(QStringLiteral("scrap:\\") + name, colour, QSizeF(200, 200));
    }
    // A test may give the window a configuration of its own folders.
    TConfigInfo* Config() override { return ConfigOverride ? ConfigOverride : ChoiceTestWindow::Config(); }
    // The window system's side of a drag, played by the test: DragPlay gets
    // what the drag carries and moves it and drops it where the test wants;
    // the drag is over when DragPlay returns.
    void BeginDrag(QObject* source, std::unique_ptr<QMimeData> data, const QImage& image, Qt::DropActions,
                   Qt::DropAction) override
    {
        ++DragsBegun;
        DragSource = source;
        DragImage = image;
        if (DragPlay && data)
            DragPlay(*data);
    }

    std::function<void(QMimeData&)> DragPlay;
    int DragsBegun = 0;
    QPointer<QObject> DragSource;
    QImage DragImage;

    TConfigInfo* ConfigOverride = nullptr;
    std::function<TOrderImageBase*(const QString& name)> ScrapFactory;
    float ThumbOvw = 100;
    float Thumb = 100;
    TQzUseMode UseMode = TQzUseMode::Std;
};

// The window system's drag events over a widget: the drag enters and moves
// to at, and is dropped there when drop; whether the widget took the last
// event.
inline bool dragEventsTo(QWidget* target, QMimeData& mime, QPoint at, bool drop)
{
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!drop)
        return move.isAccepted();
    QDropEvent dropped(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

inline QColor bgColour(qint32 id)
{
    return QColor::fromHsv((id * 47) % 360, 60, 235);
}

struct DesignAlbumFixture : ::testing::Test {
    AlbumDesignWindow win;
    StepRegistration<TCtrlDesignAlbum> reg { S::TCtrlDesignAlbum };
    AlbumPhotographe2* book = nullptr;
    GammeFond2* range = nullptr;
    std::vector<std::unique_ptr<ColourImage>>& photos = win.photos;
    TAlbumProductImpl* product = nullptr;

    DesignAlbumFixture()
    {
        TAlbumProductImpl::InstallFactory();
        TBgAlbumData::SetImageFactory([](IMainFrame*, FondAlbum2* bg) -> std::unique_ptr<TOrderImageBase> {
            return std::make_unique<ColourImage>(QStringLiteral("bg%1").arg(bg->Id()), bgColour(bg->Id()),
                                                 QSizeF(400, 400));
        });
        // The lab's pictures (cover materials) in one colour.
        TTemplatesInfo::SetVignetteFactory([](IMainFrame*, qint32 id) -> std::unique_ptr<TOrderImageBase> {
            return std::make_unique<ColourImage>(QStringLiteral("v%1").arg(id), QColor(120, 90, 60), QSizeF(400, 400));
        });
        auto size = std::make_unique<TAlbumSize>(200, 200);
        for (qint32 id : { 301, 302, 303 }) {
            auto* bg = new FondAlbum2();
            bg->setId(id);
            bg->setDescription(QStringLiteral("Background %1").arg(id));
            size->BackgroundList().Add(bg);
        }
        size->PageModelListStr({
            "0;2|10;10;180;80#10;100;180;80",
            "0;1|10;10;180;120",
            "2;0|10;10;80;180#100;10;80;180",
        });
        win.Sizes.Add(size.release());
        auto* m = new CouleurMatiere2();
        m->setId(401);
        win.Materials.Add(m);
        auto* cover = new Couverture2();
        cover->setId(7);
        win.Covers.Add(cover);
        range = new GammeFond2();
        range->setId(60);
        range->setFondAlbumIds({ 301, 302, 303 });
        win.Ranges.Add(range);
        book = new AlbumPhotographe2();
        book->setAlbumPhotographeId(1);
        book->setLargeurPage(200);
        book->setHauteurPage(200);
        book->setNombrePagesMini(4);
        book->setNombrePagesMaxi(6);
        book->setRectoVerso(true);
        book->setCouleurMatiereId(401);
        book->setCouvertureId(7);
        book->setGammeFondId(60);
        win.Albums.Add(book);
        win.show();
        win.setWorkflowType(TWorkflowAlbum);
    }
    ~DesignAlbumFixture() override
    {
        TBgAlbumData::SetImageFactory(nullptr);
        TTemplatesInfo::SetVignetteFactory(nullptr);
    }

    std::shared_ptr<TWorkflowDataProductAlbum> data()
    {
        return TCtrlScreenBase::WorkflowData<TWorkflowDataProductAlbum>(&win);
    }
    // The book with that many photos, then the step (the editor unless
    // told otherwise).
    TCtrlDesignAlbum* open(int photoCount = 8, TWorkflowStep step = &S::TCtrlDesignAlbum)
    {
        product = dynamic_cast<TAlbumProductImpl*>(win.GetOrder()->AlbumProductAdd(book, 1));
        product->SetBackgroundRange(range);
        const QColor colours[] = { QColor(200, 60, 60), QColor(60, 140, 200), QColor(240, 180, 40), QColor(90, 170, 90) };
        for (int i = 0; i < photoCount; ++i) {
            photos.push_back(std::make_unique<ColourImage>(QStringLiteral("p%1").arg(i), colours[i % 4]));
            product->ImgsAvailableList()->Add(photos.back().get());
        }
        data()->setCurrentAlbumProduct(product);
        win.goWorkflowStep(step, false, true);
        win.RunQueue();
        return editor();
    }
    TCtrlDesignAlbum* editor() { return dynamic_cast<TCtrlDesignAlbum*>(win.ActiveStep().get()); }
    int pageCount() { return product->GetPagesList()->GetCount(); }
    TCustomizedPageBase* page(int i) { return product->GetPagesList()->GetItem(i); }
    TCustomizedFrame* firstPhotoFrame(TCustomizedPageBase* p)
    {
        for (TCustomizedFrame* f : p->CustomizedFrameList())
            if (f->isImageCustomizable() && f->Image() && f->Image()->IsImageValid())
                return f;
        return nullptr;
    }
    // Waits until the shown canvases have drawn their pictures.
    void settle()
    {
        QTest::qWait(0);
        win.RunQueue();
    }
};
} // namespace albumdesign
