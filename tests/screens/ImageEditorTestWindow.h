#pragma once
// A window and a host for the image editor: the choice window with a real
// bitmap cache, the shop's feature switches, a print resolution, and a host
// that walks the order's photos as the print selection list would (the
// current print of the current photo).
#include "ChoiceTestWindow.h"
#include "ScreensTestSupport.h"

#include "ICtrlImageEditor.h"
#include "UImageTirageData.h"
#include "UOrderBitmapCache.h"
#include "UPopupPanel.h"
#include "UWorkflowDataSource.h"

#include <QPainter>
#include <QSet>

// A photo with pixels: four coloured quarters and a gradient, so that a
// turn, a crop or a colour filter shows.
class PatternImage : public orderfakes::TestImage {
public:
    ~PatternImage() override { ImageCacheDetach(); }
    explicit PatternImage(const QString& id, QSize size = QSize(600, 400))
        : TestImage(id, QSizeF(size))
    {
    }
    void LoadBitmap(QImage& bmp, int, int, TOrderBitmapMode) override
    {
        const int w = int(fSize.width());
        const int h = int(fSize.height());
        bmp = QImage(w, h, QImage::Format_RGB32);
        QPainter p(&bmp);
        p.fillRect(0, 0, w / 2, h / 2, QColor(220, 40, 40));
        p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(40, 180, 60));
        p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 70, 220));
        p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 220, 60));
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(1, QColor(0, 0, 0, 120));
        p.fillRect(0, h / 3, w, h / 3, g);
        p.setPen(QPen(Qt::white, 8));
        p.drawEllipse(QPoint(w / 4, h / 4), w / 10, h / 10);
    }
};

// The cache outlives the order, whose prints detach from it when they go.
struct ImageEditorCacheHolder {
    std::unique_ptr<TOrderBitmapCache> CachePtr;
};

class ImageEditorWindow : private ImageEditorCacheHolder, public ChoiceTestWindow {
public:
    explicit ImageEditorWindow(TZebdesign design = zebd_kiosk)
        : ChoiceTestWindow(design)
        , Cache(*(CachePtr = std::make_unique<TOrderBitmapCache>(this)))
    {
    }
    ~ImageEditorWindow() override
    {
        popupCloseAllForTest();
        activeStepClose();
        setWorkflowData(typeid(TWorkflowDataSource), nullptr);
    }
    void popupCloseAllForTest()
    {
        for (int i = 0; i < 10; ++i) {
            IMainPopupControllerRef top = popupShownGet(0);
            if (!top)
                break;
            popupClose(top);
        }
    }
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return Cache.Access(src, w, h, mode);
    }
    void BitmapCacheCtrlStartUse(QObject* c) override { Cache.controlStartUse(c); }
    void BitmapCacheCtrlEndUse(QObject* c, bool clean) override { Cache.controlEndUse(c, clean); }
    void BitmapCacheCtrlDestroyed(QObject* c) override { Cache.controlDestroyed(c); }
    bool isZebfeatureOk(const QString& featId) override { return !FeaturesOff.contains(featId); }
    // 100 dpi prints: a 15 x 10 print is 591 x 394 pixels.
    QSizeF BitmapSizeMmToPixel(int, QSizeF mm, int* pdpi, bool) override
    {
        if (pdpi)
            *pdpi = 100;
        return QSizeF(std::round(mm.width() / 25.4 * 100), std::round(mm.height() / 25.4 * 100));
    }
    TImgRawMode ToTransferAsRowIfPossible(const QString&) override { return TImgRawMode::irm_noop; }
    float GetZoomFactor() override { return 1; }
    bool FilesToCrypt() override { return false; }
    void setWorkflowBreadCrumbVisible(bool v) override { Breadcrumb = v; }
    bool getWorkflowBreadCrumbVisible() override { return Breadcrumb; }

    bool Breadcrumb = true;

    TOrderBitmapCache& Cache;
    QSet<QString> FeaturesOff;
};

// A screenshot of the window for looking at it.
inline void ShotSave(QWidget* w, const char* name)
{
    QApplication::processEvents();
    w->grab().save(ScreenShotPath(QString::fromLatin1(name)));
}

// The host: the current print of the current photo, moving over the photos.
class TestEditorHost : public ICtrlImageEditor {
public:
    TestEditorHost(ImageEditorWindow* win, bool printMode = true)
        : fWin(win)
        , fPrint(printMode)
    {
    }
    TPopupPanel* getEditorPanel() override { return fWin->PopupPanel(QStringLiteral("PanelPopupImageEditor")); }
    TImageWithEffects* getCurrentImageData() override { return Current; }
    void setCurrentImageData(TImageWithEffects* data) override
    {
        ++Switches;
        Current = data;
    }
    TOrderImageBase* getCurrentImage() override
    {
        return Index >= 0 && Index < int(Photos.size()) ? Photos[size_t(Index)] : nullptr;
    }
    void currentImageDataChanged() override { ++DataChanges; }
    void currentImageSizeChanged() override { ++SizeChanges; }
    void currentImageQtyChanged() override { ++QtyChanges; }
    void goNextImageData() override { go(Index + 1); }
    void goPreviousImageData() override { go(Index - 1); }
    bool hasNextImageData() override { return Index + 1 < int(Photos.size()); }
    bool hasPreviousImageData() override { return Index > 0; }
    bool isPrintMode() override { return fPrint; }

    void go(int index)
    {
        Index = index;
        TImageTirageGroupData* g = fWin->GetOrder()->ImagesSelectionneesTirageFind(getCurrentImage());
        Current = g && g->LstFormats().Count() > 0 ? g->LstFormats().Items(0) : nullptr;
    }

    std::vector<TOrderImageBase*> Photos;
    int Index = -1;
    TImageWithEffects* Current = nullptr;
    int Switches = 0;
    int DataChanges = 0;
    int SizeChanges = 0;
    int QtyChanges = 0;

private:
    ImageEditorWindow* fWin;
    bool fPrint;
};
