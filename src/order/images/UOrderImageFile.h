#pragma once
// The order photo of one picture file: its size, date and Exif data, read
// once and cached; its pixels decoded at the size asked for and turned
// upright; its byte-for-byte copy. The file-backed pictures of every media
// source derive from it.
#include "UOrderImage.h"

#include <memory>
#include <mutex>

// A picture that cannot be read or decoded.
class EImgNotSupported : public Exception {
public:
    using Exception::Exception;
    KIOSK_EXCEPTION_CLASSNAME(EImgNotSupported)
};

class TOrderImageFile : public TOrderImageBase {
    KIOSK_SERIALIZABLE_CLASS(TOrderImageFile)
public:
    // imgid: the picture's virtual path; imgpath: the file. Nothing is read yet.
    TOrderImageFile(const QString& imgid, const QString& imgpath);
    ~TOrderImageFile() override;

    // Thumbnails smaller than this on both sides may come from the picture's
    // embedded thumbnail.
    static constexpr float ThumbnailThreshold = 200.0f;
    // An embedded thumbnail announcing more pixels on a side is not used.
    static constexpr int MaxEmbeddedThumbnailSide = 1024;

    QSizeF ImageSize() override;
    QString ImageID() override { return fimgid; }
    QString ImageUnicID() override { return ImagePath(); }
    QDateTime ImageDate() override;
    TSimplifiedExifData* ExifData() override;

    void LoadBitmap(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode) override;
    // Only the part is decoded, from a picture stored turned or mirrored
    // too: the part is carried into the file's orientation and decoded back
    // onto the upright picture.
    void LoadBitmapPart(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, const TImageCodec::TPartOf& partOf,
                        QRect& decoded) override;
    // Only a file that needs no turn: the grid is on the file's pixels.
    bool LoadBitmapOntoGrid(TImageCodec::TGridFrame& frame, const TImageCodec::TPixelGrid& grid) override;
    void CopyToFile(const QString& fname) override;
    void SortAndDesignInfoPreLoad() override;
    bool hasExifDate() override;
    void ClearImageDataCache() override;

    // The medium's name for error messages; empty for a plain file.
    virtual QString mediaLabelForError() { return QString(); }
    // Called before each access to the file: stops at once when the running
    // task is cancelled. Sources that fetch their files on demand fetch here.
    virtual void checkFile();
    // Whether a file that cannot be read is taken as away (its medium out,
    // its folder gone) rather than broken. The kiosk's own pictures (the
    // lab's catalogue pictures it downloads, its resources) are never on a
    // customer's medium: one that cannot be had shows the broken picture.
    virtual bool FileMayBeAway() { return true; }

    bool IsReadWhole(bool fileNow) override;
    void ReadWholeForget() override;
    TPhotoMedium Medium() override { return { TMediumKind::mk_unknown, mediaLabelForError() }; }
    bool FileChangedSinceBroken() override;
    bool onBitmapLoadError(IMainFrame* main, const std::exception& ex) override;

    // The photo's file now: a copy, as the kiosk's copy of a medium may
    // point the photo at its cached file while other threads read it.
    QString ImagePath() const
    {
        std::lock_guard lk(fPathSync);
        return fimgpath;
    }
    // Points the photo at another file (a cached copy of it).
    void SetImagePath(const QString& path)
    {
        std::lock_guard lk(fPathSync);
        fimgpath = path;
    }

    // Turns a decoded picture upright: quarter turns clockwise, then a left
    // to right mirror when the orientation asks for one.
    static QImage TurnUpright(const QImage& img, int quarterTurns, bool mirrored);
    // Where a pixel rectangle of a picture of size `stored` lies once the
    // picture is turned as TurnUpright turns it; StoredRect is the way back
    // (r on the upright picture, stored the size before the turn).
    static QRect UprightRect(const QRect& r, QSize stored, int quarterTurns, bool mirrored);
    static QRect StoredRect(const QRect& r, QSize stored, int quarterTurns, bool mirrored);

protected:
    // The class that decoding failures name ("<owner>.LoadFromFile failed"):
    // a source whose pictures are objects of its own names them.
    virtual QString decodeOwner() const { return QStringLiteral("TOrderImageFile"); }
    // The whole file at path can be read now (a regular file, every byte),
    // or it is larger than any picture file read (it is there all the
    // same): false when it is gone or a read fails.
    static bool FileReadable(const QString& path);

private:
    void dateCalc();
    // LoadBitmap, with partOf as LoadBitmapPart (null: the whole picture);
    // decoded is set where a part was asked for and may have been decoded.
    void load(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode,
              const TImageCodec::TPartOf* partOf, QRect& decoded);
    void loadRead(QImage& bmp, int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode,
                  const TImageCodec::TPartOf* partOf, QRect& decoded);
    // Decodes the whole file (only the part with partOf, see
    // TImageCodec::LoadPartFromFile); raises EImgNotSupported (or EImgTooBig).
    QImage decodeFull(const TImageCodec::TPartOf* partOf, QRect& decoded);
    // failure: the message after the owner's name.
    QImage decodeReduced(int w, int h, const char* failure, const TImageCodec::TPartOf* partOf, QRect& decoded);
    QImage decodeThumbnail();
    // The bytes of the thumbnail in the file's Exif block; empty when it
    // has none.
    QByteArray exifThumbnailBytes();
    void turn(QImage& bmp);

    // What a file looked like when it was read: a file cut, rewritten or
    // replaced since reads differently.
    struct TFileStamp {
        QString path;
        qint64 size = -1;
        qint64 modifiedMs = 0;
        friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
    };
    static TFileStamp stampOf(const QString& path);
    // A decode of all the file's data succeeded; stamp is the file as it
    // was before that decode started.
    void readWholeNoted(const TFileStamp& stamp);
    // Called in the handler of a failed read: when the failure was no
    // stop nor put-off and the file cannot be read to its end now (gone,
    // a read error), marks the picture's file away and raises
    // EMediaEjected naming its medium. Otherwise answers whether the file
    // reads to its end now: it may have been away during the failed read
    // (a medium pulled and put back meanwhile), and is read once more
    // before the failure counts against the picture.
    bool awayRaiseIfUnreadable();

    QString fimgid;
    // Read through ImagePath, set through SetImagePath only.
    mutable std::mutex fPathSync;
    QString fimgpath;
    // The file as it was read whole last, empty path when never: guarded by
    // fReadWholeSync, as builds on several workers note it.
    std::mutex fReadWholeSync;
    TFileStamp fReadWhole;
    // The file as it was when the picture was found broken (guarded by
    // fReadWholeSync).
    TFileStamp fBroken;
    QSizeF fSize { -1, -1 };
    bool fExifDataInit = false;
    std::unique_ptr<TSimplifiedExifData> fExifData;
    // What the read of the Exif block (of the file at path) learnt from a
    // JPEG's header besides it, for the reads that follow: the picture's
    // size (invalid when not learnt), and where the block's thumbnail lies.
    // The place is kept, not the thumbnail's bytes: those would be held for
    // every picture of a stick that has been listed and not yet shown.
    struct THeaderRead {
        QString path;
        QSize size;
        TSimplifiedExifData::TThumbnailPlace thumbnail;
    };
    THeaderRead fHeaderRead;
    QDateTime fDate;
    bool fDateInit = false;
    bool fDateExif = false;
};
