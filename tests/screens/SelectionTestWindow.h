#pragma once
// The choice window for the image selection steps: a real bitmap cache, the
// lab's resolution (300 dpi asked and printed), warnings and thumbnail
// factors recorded, and order changes raised to the observers.
#include "ChoiceTestWindow.h"

#include "UOrderBitmapCache.h"
#include "UWorkflowDataSource.h"

#include <QStringList>

// The choice window with a real bitmap cache.
class SelectionWindow : public ChoiceTestWindow {
public:
    explicit SelectionWindow(TZebdesign design)
        : ChoiceTestWindow(design)
    {
        Photographer.setResolutionDpi(300);
    }
    ~SelectionWindow() override
    {
        activeStepClose();
        setWorkflowData(typeid(TWorkflowDataSource), nullptr);
        // The order's pictures leave the cache before the cache goes.
        orderRelease();
    }
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        return Cache.Access(src, w, h, mode);
    }
    void BitmapCacheCtrlStartUse(QObject* c) override { Cache.controlStartUse(c); }
    void BitmapCacheCtrlEndUse(QObject* c, bool clean) override { Cache.controlEndUse(c, clean); }
    void BitmapCacheCtrlDestroyed(QObject* c) override { Cache.controlDestroyed(c); }
    void orderChanged() override
    {
        ChoiceTestWindow::orderChanged();
        EventObservedRaise(moe_orderChanged, nullptr);
    }
    void ShowWarning(const QString& text, TProc) override { Warnings << text; }
    // The lab asks 300 dpi and prints at 300 dpi.
    Photographe2* GetWebSvcPhotographer() override { return &Photographer; }
    TChannelList* GetWebSvcChannels() override { return &Channels; }
    QSizeF BitmapSizeMmToPixel(int, QSizeF mm, int* pdpi, bool) override
    {
        if (pdpi)
            *pdpi = 300;
        return QSizeF(mm.width() * 300 / 25.4, mm.height() * 300 / 25.4);
    }
    // What the image editor opened from a step asks of the window.
    bool isZebfeatureOk(const QString&) override { return true; }
    TImgRawMode ToTransferAsRowIfPossible(const QString&) override { return TImgRawMode::irm_noop; }
    bool FilesToCrypt() override { return false; }
    void setWorkflowBreadCrumbVisible(bool v) override { Breadcrumb = v; }
    bool getWorkflowBreadCrumbVisible() override { return Breadcrumb; }
    float GetThumbnailsFactor() override { return ThumbnailsFactor; }
    float GetZoomFactor() override { return 1; }
    float GetThumbnailsBigFactor() override { return ThumbnailsBigFactor; }
    void SetThumbnailsFactor(float v) override { ThumbnailsFactor = v; }
    void SetThumbnailsBigFactor(float v) override { ThumbnailsBigFactor = v; }
    TOrderBitmapCache Cache { this };
    QStringList Warnings;
    Photographe2 Photographer;
    TChannelList Channels { true };
    float ThumbnailsFactor = 100;
    float ThumbnailsBigFactor = 100;
    bool Breadcrumb = true;
};
