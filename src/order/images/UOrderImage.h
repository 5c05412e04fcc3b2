#pragma once
// Image sources and the customer photos of an order.
//
// An image source is anything the bitmap cache can render (an order photo,
// a print format of a photo, a frame or a page): the cache asks it for a
// bitmap no larger than a box and in a rendering mode, and the source tells
// the cache when its bitmaps are out of date. TOrderImageBase is the photo
// of an order; the picture classes of the media sources derive from it and
// supply the picture itself (size, date, Exif data, decoding, copy).
//
// A photo whose load failed is "replaced": a placeholder of the main frame
// (the "image not found" or the "file too big" picture) stands for it, it
// reports itself invalid, and the cache shows the placeholder's bitmaps
// until the error is cleared.
#include "UMainFrameIntf.h"
#include "UImageCodec.h"
#include "UImageSource.h"
#include "UImageTransfer.h"
#include "USimplifiedExifData.h"
#include "UXmlSerializer.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <exception>

// What the kiosk knows of the medium a photo's file is on, to ask the
// customer for it by name: its kind (a removable drive: a USB stick, a
// memory card in a reader's slot, or either when the device did not tell; a
// phone or camera, a folder of the PC; unknown for anything else) and its
// label (the volume's or the device's name; for a folder, its path). The
// label may be empty or "?" when the kiosk could not read it.
enum class TMediumKind { mk_unknown, mk_drive, mk_stick, mk_card, mk_phone, mk_folder };

struct TPhotoMedium {
    TMediumKind kind = TMediumKind::mk_unknown;
    QString label;

    bool operator==(const TPhotoMedium&) const = default;
    // The word an order file keeps for a drive whose kind is known ("stick",
    // "card"); empty for any other kind, which the file does not need.
    static QString KindWord(TMediumKind kind);
    // The kind of such a word; mk_unknown for anything else (a file that
    // has none, or a word this program does not know).
    static TMediumKind KindOfWord(const QString& word);
    // The medium of a file of the PC, told by where it lies: below the
    // folders where the desktop mounts removable media (/media/<user>/<label>,
    // /run/media/<user>/<label>, /media/<label>, /mnt/<label>) it is the
    // volume of that label; elsewhere it is the file's folder.
    static TPhotoMedium OfPath(const QString& path);
};

// The photos are stored in order files: they are documents of the
// serializer as well as image sources of the bitmap cache.

class TOrderImageBase : public TXMLSerializableNeedParent, public TImageSource {
    KIOSK_SERIALIZABLE_CLASS(TOrderImageBase)
public:
    TOrderImageBase();
    ~TOrderImageBase() override;

    // --- properties (the picture classes provide the abstract ones)
    virtual QString ImageID() = 0;
    // Tells two photos apart (two ids of one file are one photo).
    virtual QString ImageUnicID() { return ImageID(); }
    // The file name of the id, without folder and extension.
    virtual QString ImageLabel();
    // What a subclass needs to find the photo again after a reload.
    virtual QString ImageData() { return QString(); }
    virtual QDateTime ImageDate() = 0;
    // Clockwise turn in degrees from the Exif orientation (0 without data).
    virtual float ImageOrientationFull();
    // The turn rounded to a quarter (halves to even), in degrees.
    virtual int ImageOrientationBase();
    virtual float ImageOrientationWisp();
    // The picture is also mirrored left to right after the turn (Exif
    // orientations 2, 4, 5 and 7).
    virtual bool ImageOrientationMirrored();
    // Null when the picture has none; owned by the photo.
    virtual TSimplifiedExifData* ExifData() = 0;
    virtual bool IsImageValid() { return fErrorImage.load(std::memory_order_acquire) == nullptr; }
    virtual bool IsImageGalleryPro() { return false; }
    virtual bool IsImageScrap() { return false; }
    virtual bool IsImageSizeReady() { return IsImageValid(); }
    // Every byte of the picture's data has been decoded without error (a
    // reduced decode for a thumbnail reads them all): the picture can be
    // printed. With fileNow, only when its file has not changed since (the
    // caller may wait for a look at the file). A picture with no file of
    // its own is read whole by nature.
    virtual bool IsReadWhole(bool fileNow) { return true; }
    // What the reads knew of the picture no longer counts: it is unknown
    // until read whole again (its file kept changing while it was read).
    virtual void ReadWholeForget() { }
    virtual float DpiX();
    virtual float DpiY();
    // Printed size at the picture's own resolution, in millimetres.
    QSizeF ImageSizeMm();

    // --- operations
    // Decodes the picture into bmp, upright, no larger than the box (0 and
    // 0: the whole picture). Runs on worker threads; raises on any failure.
    virtual void LoadBitmap(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode) = 0;
    // The same decoding (obm_sizeMax) for a print file that reads only a
    // part of the picture (TImageCodec::LoadPartFromFile): partOf answers
    // that part for the size the picture is loaded at, decoded receives the
    // rectangle of bmp that holds the picture's pixels. By default the
    // whole picture is decoded.
    virtual void LoadBitmapPart(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax,
                                const TImageCodec::TPartOf& partOf, QRect& decoded);
    // A print's decoding straight onto its pixel grid
    // (TImageCodec::LoadOntoGrid; the grid on the upright picture): false
    // when this picture cannot be decoded so (frame untouched), and the print
    // is then made from LoadBitmapPart.
    virtual bool LoadBitmapOntoGrid(TImageCodec::TGridFrame& frame, const TImageCodec::TPixelGrid& grid);
    // Copies the picture file byte for byte to fname.
    virtual void CopyToFile(const QString& fname) = 0;
    // Reads ahead what sorting and the page designer need (date, size).
    virtual void SortAndDesignInfoPreLoad() = 0;
    // The order takes the photo.
    virtual void UsedPrepare(IMainFrame* main) { }
    // Writes the capture date into a picture file produced from this photo
    // when the order prints dates; never raises (errors are logged).
    virtual void SaveExifDataToFile(IMainFrame* main, const QString& imgpath);
    virtual bool hasExifDate() = 0;
    // The order is destroyed and the photo's waiting load tasks cancelled.
    virtual void waitingTasksCancelled() { }
    // Drops the photo's cached bitmaps (and, in subclasses, what it read).
    virtual void ClearImageDataCache();

    // --- image source
    QSizeF ImageSizeForMax(int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode) override;
    TImageSource* GetImageCacheRef() override;
    void CacheInvalidate(IOrderBitmapRef exceptBmp) override;
    void onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode,
                            QImage& bitmapSurface) override;
    void onBitmapLoadErrorClear(IMainFrame* main) override;
    bool onBitmapLoadError(IMainFrame* main, const std::exception& ex) override;
    // The placeholder shown for a picture that failed to load: "too big" when
    // memory ran out, "not found" otherwise; null without a main frame.
    static TOrderImageBase* LoadErrorPlaceholder(IMainFrame* main, const std::exception& ex);
    QString DebugLabel() override;

    // A photo needs no owner: any parent is accepted.
    const TClassInfo* GiveParent(TRemotable* parent) override { return nullptr; }

    // The placeholder standing for the photo, null while it loads normally.
    TOrderImageBase* ErrorImage() const { return fErrorImage.load(std::memory_order_acquire); }

    // The picture's file could not be read at its last read (its medium
    // out, its folder gone, a read error): it is not broken, and it is read
    // again when asked; a read that gets its data clears the mark.
    bool IsFileAway() const { return fFileAway.load(std::memory_order_acquire); }
    void FileAwaySet(bool away) { fFileAway.store(away, std::memory_order_release); }
    // The medium the picture's file is on, as the customer knows it.
    virtual TPhotoMedium Medium() { return {}; }
    // The order file said which kind of drive the picture's file was on (a
    // stick or a card, TPhotoMedium::KindWord): a photo that cannot tell it
    // itself now (a stand-in, a copy in the kiosk's cache) names its medium
    // so. Called before the photo is shared with any other thread.
    virtual void MediumKindRestore(TMediumKind kind) { }
    // The photo stands for a picture the kiosk could not find when the order
    // came back (its medium out, its folder gone): nothing of it can be read,
    // its file counts as away, and the picture is looked for again where it
    // was (TPrintOrder::StandInsFindAgain) when the customer says its medium
    // is back.
    virtual bool IsStandIn() { return false; }
    // The picture was found broken and its file changed since: the mark no
    // longer says anything of it. False for a picture without a file.
    virtual bool FileChangedSinceBroken() { return false; }
    // The customer has been told (or is about to be, in a box on its way)
    // that this picture cannot be read: whoever finds it broken next does
    // not name it again. Main thread.
    bool BrokenTold() const { return fBrokenTold; }
    void BrokenToldSet() { fBrokenTold = true; }

    // The Exif software name written into print files.
    static QString ExifSoftwareName();

private:
    std::atomic<TOrderImageBase*> fErrorImage { nullptr };
    std::atomic<bool> fFileAway { false };
    bool fBrokenTold = false;
};
