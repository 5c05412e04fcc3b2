/*
 * Checks the TPageDrawing functions by painting into small QImages and reading single pixels back.
 * A fake main frame supplies a real bitmap cache, and picture sources with flat colours count how
 * often they are built. A draw looks its pictures up in that cache; a missing one is built within
 * the call when the force flag is set, handed to a task queue when there is one, or left out. The
 * sizes are chosen so that positions in millimetres become whole pixels, which lets the expected
 * coordinates be worked out by hand.
 */
#include "FakeMainFrame.h"
#include "TestSupport.h"
#include "UAppExceptions.h"
#include "UOrderBitmapCache.h"
#include "UPageDrawing.h"
#include "UThreadTaskQueue.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>

namespace {

// DrawFrame asks for a frame's own rendering and for a border picture in this mode, so hasKey
// finds them only with it. An order image shown in place of a rendering is keyed with
// obm_sizeMinForCrop instead.
constexpr auto kDrawMax = TOrderBitmapMode::obm_sizeMax;

// A main frame with a bitmap cache, a switch for 2D readiness and print
// sizes of 2 pixels per millimetre.
class DrawMainFrame : public RecordingMainFrame {
public:
    IOrderBitmapRef BitmapCache(TImageSource* src, int w, int h, TOrderBitmapMode mode) override
    {
        // Drawing code reaches the cache through this call and the tests inspect fCache directly,
        // so both must use the same object for the hasKey checks to mean anything.
        return fCache.Access(src, w, h, mode);
    }
    bool Is2DrenderingReady() override { return f2DReady.load(); }
    bool GetDebugMode() override { return true; }
    // Stands in for the print resolution: 100 x 50 mm becomes 200 x 100 pixels, whatever the
    // channel. The dpi of 51 is the same scale, 2 x 25.4 = 50.8 rounded, and is written only if
    // the caller passed a pointer.
    QSizeF BitmapSizeMmToPixel(int channelId, QSizeF sizeInMm, int* pdpi, bool bGpuLimit) override
    {
        record(QStringLiteral("BitmapSizeMmToPixel"));
        fLastChannel = channelId;
        if (pdpi)
            *pdpi = 51;
        return sizeInMm * 2;
    }

    TOrderBitmapCache fCache { this };
    std::atomic<bool> f2DReady { true };
    // Stays at -1 until a print size is asked for, so a test can tell the print path from the
    // screen path even when both give the same picture size.
    std::atomic<int> fLastChannel { -1 };
};

// A source whose pictures are a given picture scaled to the asked box (or
// the picture itself at full size).
class PictureSource : public TImageSource {
public:
    explicit PictureSource(QImage picture, QString name = QStringLiteral("pic"))
        : fPicture(std::move(picture)), fName(std::move(name))
    {
    }
    // The body of the destructor runs before fPicture and fName are destroyed, so the source
    // leaves the cache while it is still complete.
    ~PictureSource() override { ImageCacheDetach(); }

    QSizeF ImageSize() override { return QSizeF(fPicture.size()); }
    QSizeF ImageSizeForMax(int w, int h, TOrderBitmapMode) override
    {
        // A width of 0 stands for full size, here and in onAsyncBitmapBuild; the two must agree on
        // that.
        return w == 0 ? QSizeF(fPicture.size()) : QSizeF(w, h);
    }
    // A bitmap for cropping keeps the picture's ratio and covers the box.
    void onAsyncBitmapBuild(IMainFrame*, int w, int h, TOrderBitmapMode mode, QImage& surface) override
    {
        // Counted before the failure check, so a build that throws counts as well.
        ++fBuilds;
        if (fFail.load())
            throw Exception(QStringLiteral("PictureSource: decode failed"));
        // For a crop the result may be larger than the box: 400 x 300 asked for at 100 x 100
        // becomes 133 x 100. In the other modes the picture is stretched to exactly the box. The
        // fast transformation blends no neighbouring pixels, so the flat colours survive and can
        // be compared exactly.
        const Qt::AspectRatioMode ratio = mode == TOrderBitmapMode::obm_sizeMinForCrop ? Qt::KeepAspectRatioByExpanding
                                                                                        : Qt::IgnoreAspectRatio;
        surface = w == 0 ? fPicture : fPicture.scaled(w, h, ratio, Qt::FastTransformation);
    }
    QString DebugLabel() override { return fName; }

    QImage fPicture;
    QString fName;
    std::atomic<int> fBuilds { 0 };
    std::atomic<bool> fFail { false };
};

QImage solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// 400 x 300: black outer eighths, red and green halves in between.
QImage stripes()
{
    QImage img = solid(400, 300, Qt::black);
    QPainter p(&img);
    p.fillRect(50, 0, 150, 300, Qt::red);
    p.fillRect(200, 0, 150, 300, Qt::green);
    return img;
}

// A clip-art picture W x H with bands L, T, R, B: corners red, edges green,
// centre white.
QImage clipart(int W, int H, int L, int T, int R, int B)
{
    // The order of painting matters: green covers everything, white then takes the centre, and the
    // corners come last. What stays green is just the four edges between the corners.
    QImage img = solid(W, H, Qt::green);
    QPainter p(&img);
    p.fillRect(L, T, W - L - R, H - T - B, Qt::white);
    for (QRect c : { QRect(0, 0, L, T), QRect(W - R, 0, R, T), QRect(0, H - B, L, B), QRect(W - R, H - B, R, B) })
        p.fillRect(c, Qt::red);
    return img;
}

// An opaque white target, so a pixel that is still white after a draw was not painted on.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Tells whether the cache holds an entry for exactly this source, box and mode. The box is the one
// asked for, not the size of the finished picture, and an entry is found even if its bitmap has
// not been built.
bool hasKey(TOrderBitmapCache& cache, TImageSource* src, int w, int h, TOrderBitmapMode mode)
{
    for (const auto& k : cache.LruKeys())
        if (k.imageSource == src && k.bitmapWidthMax == w && k.bitmapHeightMax == h && k.bitmapMode == int(mode))
            return true;
    return false;
}

QString drawMessageOf(const std::exception& e)
{
    // Prefers the QString message of the program's own exception class and falls back to what()
    // for other exceptions.
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    return QString::fromUtf8(e.what());
}

// A page editor control: told of bitmaps on the main thread, draws its marks
// over every frame.
class MarkingControl : public QObject, public IOrderBitmapNotif, public ICustomizedFrameDraw {
public:
    void OnOrderBitmapLoaded(const IOrderBitmapRef&) override { ++fNotified; }
    void drawFrameSwapMark(TCustomizedFrame* frame, IMainFrame*, QPainter& canvas, const QRectF& frameRect,
                           TThreadTaskQueueBase*, bool bForce) override
    {
        ++fMarks;
        fFrame = frame;
        fRect = frameRect;
        // Copied during the call, because DrawFrame puts the canvas matrix back before it returns
        // and the test could not read it afterwards.
        fTransform = canvas.transform();
        fForce = bForce;
    }
    // Atomic because the test polls it while the queue is at work; the other members are written
    // during a direct DrawFrame call and read after it.
    std::atomic<int> fNotified { 0 };
    int fMarks = 0;
    TCustomizedFrame* fFrame = nullptr;
    QRectF fRect;
    QTransform fTransform;
    bool fForce = false;
};

// A queue for the tests that build in the background. The page preview needs a second attempt, so
// both retry delays are zero to keep that test short.
std::unique_ptr<TThreadTaskQueue> drawWorkerQueue()
{
    auto q = std::make_unique<TThreadTaskQueue>(QCoreApplication::instance(), nullptr, QStringLiteral("Img Queue"));
    q->SetRetryDelays(0, 0);
    return q;
}

class PageDrawingTest : public ::testing::Test {
protected:
    // Runs after the test body, when the sources local to the test are already gone and have
    // detached themselves. fMain is still alive here, since members are destroyed after the
    // destructor's body.
    ~PageDrawingTest() override { fMain.fCache.ClearAll(); }
    DrawMainFrame fMain;
};

// The page of these tests: 100 x 80 mm drawn at 2 pixels per millimetre.
const QRectF kPageRect(0, 0, 200, 160);
// Millimetres per pixel, 100 mm / 200 pixels. Drawing divides by it: 10 mm / 0.5 = 20 pixels.
constexpr double kR = 0.5;

} // namespace

// ---------------------------------------------------------------------------
// Frames

TEST_F(PageDrawingTest, AFrameShowsItsOwnRenderingOnceBuilt)
{
    PictureSource own(solid(10, 10, Qt::blue), QStringLiteral("frame"));
    TFrameDrawInfo f;
    f.rectMm = QRectF(10, 20, 50, 40);
    f.ownPicture = &own;

    QImage img = canvas(200, 160);
    {
        QPainter p(&img);
        TPageDrawing::DrawFrame(&fMain, p, kPageRect, kR, f, nullptr, nullptr, false);
    }
    // Not built yet, and without a queue nothing is built: the frame stays empty.
    EXPECT_EQ(img.pixelColor(70, 80), QColor(Qt::white));
    EXPECT_EQ(own.fBuilds.load(), 0);
    // The first draw showed nothing but still left an entry behind. Its box is the frame's size in
    // pixels, 50 / 0.5 by 40 / 0.5.
    EXPECT_TRUE(hasKey(fMain.fCache, &own, 100, 80, kDrawMax));

    {
        QPainter p(&img);
        TPageDrawing::DrawFrame(&fMain, p, kPageRect, kR, f, nullptr, nullptr, true);
    }
    // (10, 20) mm of 50 x 40 mm at 2 px/mm: (20, 40) to (120, 120).
    EXPECT_EQ(img.pixelColor(21, 41), QColor(Qt::blue));
    // The samples lie one or two pixels inside or outside the frame's edges, so a shift or a wrong
    // scale of a few pixels is noticed.
    EXPECT_EQ(img.pixelColor(118, 118), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(18, 80), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(122, 80), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(70, 122), QColor(Qt::white));
    // One build over both draws: the first, unforced draw added none.
    EXPECT_EQ(own.fBuilds.load(), 1);
}

TEST_F(PageDrawingTest, AFrameWithoutItsOwnRenderingShowsTheMiddleOfTheOrderImage)
{
    PictureSource photo(stripes(), QStringLiteral("photo"));
    TFrameDrawInfo f;
    f.rectMm = QRectF(10, 10, 50, 50); // a square frame, 100 x 100 pixels
    f.orderImage = &photo;
    QImage img = canvas(200, 160);
    {
        QPainter p(&img);
        TPageDrawing::DrawFrame(&fMain, p, kPageRect, kR, f, nullptr, nullptr, true);
    }
    // The shared bitmap of the photo is asked for cropping at the frame's size.
    EXPECT_TRUE(hasKey(fMain.fCache, &photo, 100, 100, TOrderBitmapMode::obm_sizeMinForCrop));
    // Of the 4:3 picture the middle three quarters of its width show: no
    // black edge, red on the left half, green on the right half.
    EXPECT_EQ(img.pixelColor(21, 60), QColor(Qt::red));
    // The frame covers x from 20 to 120, so its middle is at 70. Pixels 68 and 72 on either side
    // of it show that the crop is centred.
    EXPECT_EQ(img.pixelColor(68, 60), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(72, 60), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(118, 60), QColor(Qt::green));
}

// Draws the same frame with each kind of border. Both borders are magenta, so the same two pixel
// checks serve for both cases.
TEST_F(PageDrawingTest, BordersAroundAFrame)
{
    struct Case {
        const char* name;
        bool clipart;
        double thickness;
        QPoint border;  // a pixel of the border
        QPoint outside; // a pixel just outside it
    };
    // Frame (20, 40) to (120, 120) in pixels.
    const Case cases[] = {
        // Bands of 5 mm = 10 pixels on every side.
        { "clip-art picture stretched over the bands", true, 100, QPoint(12, 80), QPoint(8, 80) },
        // Thickness 20: a 2 mm = 4 pixel line lying just outside the frame.
        { "plain line outside the frame edge", false, 20, QPoint(17, 80), QPoint(14, 80) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSource own(solid(10, 10, Qt::blue), QStringLiteral("frame"));
        PictureSource art(solid(10, 10, Qt::magenta), QStringLiteral("border"));
        TFrameDrawInfo f;
        f.rectMm = QRectF(10, 20, 50, 40);
        f.ownPicture = &own;
        f.borderThickness = c.thickness;
        f.borderColor = qRgba(255, 0, 255, 255);
        if (c.clipart) {
            f.borderPicture = &art;
            f.borderBandsMm = { 5, 5, 5, 5 };
        }
        QImage img = canvas(200, 160);
        {
            QPainter p(&img);
            TPageDrawing::DrawFrame(&fMain, p, kPageRect, kR, f, nullptr, nullptr, true);
        }
        EXPECT_EQ(img.pixelColor(c.border), QColor(Qt::magenta));
        EXPECT_EQ(img.pixelColor(c.outside), QColor(Qt::white));
        // A clip-art border has its own cache entry, sized for the frame and the bands on both
        // sides: 100 + 2 x 10 by 80 + 2 x 10 pixels. The plain line is checked by the blue pixel
        // two pixels inside the frame's left edge.
        if (c.clipart)
            EXPECT_TRUE(hasKey(fMain.fCache, &art, 120, 100, kDrawMax)); // frame plus bands
        else
            EXPECT_EQ(img.pixelColor(22, 80), QColor(Qt::blue)); // the line leaves the picture whole
        // Cache keys hold the address of the source, and the sources of the next pass may get the
        // same addresses. Clearing the cache keeps entries of this pass from being taken for
        // theirs.
        fMain.fCache.ClearAll();
    }
}

TEST_F(PageDrawingTest, AControlDrawsItsMarksInTheFramesTurnedCoordinates)
{
    PictureSource own(solid(10, 10, Qt::blue));
    TFrameDrawInfo f;
    f.frame = reinterpret_cast<TCustomizedFrame*>(quintptr(0x1000)); // only compared
    f.rectMm = QRectF(10, 20, 50, 40);
    f.rotationAngle = 30;
    f.ownPicture = &own;
    MarkingControl ctrl;
    QImage img = canvas(200, 160);
    QTransform matrix;
    {
        QPainter p(&img);
        // The matrix DrawFrame returns is the one that was active while the control drew its
        // marks. A caller needs it to place things in the turned frame after the canvas has been
        // restored.
        matrix = TPageDrawing::DrawFrame(&fMain, p, kPageRect, kR, f, nullptr, &ctrl, true);
        EXPECT_EQ(p.transform(), QTransform()); // the canvas matrix is restored
    }
    EXPECT_EQ(ctrl.fMarks, 1);
    EXPECT_EQ(ctrl.fFrame, f.frame);
    // The rectangle reaches the control unturned, in page pixels; the 30 degrees are only in the
    // canvas matrix. A control that turned the rectangle itself would apply the angle twice.
    EXPECT_EQ(ctrl.fRect, QRectF(20, 40, 100, 80));
    EXPECT_EQ(ctrl.fTransform, matrix);
    EXPECT_TRUE(ctrl.fForce);
    // The matrix turns about the frame's centre.
    EXPECT_NEAR(matrix.map(QPointF(70, 80)).x(), 70, 1e-6);
    EXPECT_NEAR(matrix.map(QPointF(70, 80)).y(), 80, 1e-6);
    // The cache belongs to the fixture and outlives this local control, so it is told before the
    // control goes out of scope.
    fMain.fCache.controlDestroyed(&ctrl);
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(PageDrawingTest, PageDrawingKeepsTheCanvasAndStopsOnlyForARetry)
{
    // Each case draws one page with a callback that may throw. An ordinary exception ends inside
    // DrawPage, while ETaskRetry must get out, so that whoever runs the task can repeat it.
    struct Case {
        const char* name;
        QSizeF pageMm;
        std::function<void()> failure;
        bool retryReachesCaller;
        bool framesCalled;
    };
    const Case cases[] = {
        { "a page drawn normally", QSizeF(100, 150), nullptr, false, true },
        { "a failing frame is swallowed", QSizeF(100, 150), [] { throw Exception(QStringLiteral("broken")); }, false,
          true },
        { "a retry goes on to the caller", QSizeF(100, 150),
          [] { throw ETaskRetry(QStringLiteral("High priority tasks requested")); }, true, true },
        { "a page without size draws nothing", QSizeF(0, 150), nullptr, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img = canvas(400, 300);
        QPainter p(&img);
        bool called = false;
        QRectF seen;
        auto run = [&] {
            TPageDrawing::DrawPage(p, QRectF(0, 0, 400, 300), c.pageMm, TPagePlacement::PageLeft,
                                   [&](const QRectF& pageRect) {
                                       called = true;
                                       seen = pageRect;
                                       // Changes the matrix on purpose and does not undo it, so
                                       // the checks after the draw show that DrawPage itself
                                       // restores the canvas, also when the callback throws right
                                       // afterwards.
                                       p.translate(5, 5);
                                       if (c.failure)
                                           c.failure();
                                   });
        };
        if (c.retryReachesCaller)
            EXPECT_THROW(run(), ETaskRetry);
        else
            EXPECT_NO_THROW(run());
        EXPECT_EQ(called, c.framesCalled);
        if (c.framesCalled)
            EXPECT_EQ(seen, QRectF(200, 0, 200, 300)); // a left page at the right end
        EXPECT_FALSE(p.hasClipping());
        EXPECT_EQ(p.transform(), QTransform());
    }
}

namespace {

// A page of two frames whose preview is drawn through the cache.
class PreviewPage : public TImageSource {
public:
    explicit PreviewPage(std::vector<TFrameDrawInfo> frames) : fFrames(std::move(frames)) { }
    ~PreviewPage() override { ImageCacheDetach(); }

    // Both size queries throw, so the preview must get by with the page size in millimetres that
    // is passed to BuildPagePreview.
    QSizeF ImageSize() override { throw Exception(QStringLiteral("TCustomizedPage.GetImageSize: not implemented")); }
    QSizeF ImageSizeForMax(int, int, TOrderBitmapMode) override
    {
        throw Exception(QStringLiteral("TCustomizedPage.ImageSizeForMax: not implemented"));
    }
    void onAsyncBitmapBuild(IMainFrame* main, int w, int h, TOrderBitmapMode mode, QImage& surface) override
    {
        ++fBuilds;
        // BuildPagePreview supplies the painter, the area and the queue, and the callback draws
        // the frames with them. The frames are drawn unforced, so one that is missing from the
        // cache is left to the queue instead of being built inside the page's own build.
        surface = TPageDrawing::BuildPagePreview(
            main, DebugLabel(), QSizeF(100, 80), w, h, mode,
            [&](QPainter& p, const QRectF& local, TThreadTaskQueueBase* queue) {
                TPageDrawing::DrawPage(p, local, QSizeF(100, 80), TPagePlacement::PageCenter,
                                       [&](const QRectF& pageRect) {
                                           // Taken from the rectangle DrawPage really gave the
                                           // page, so the frames follow the scale of the preview:
                                           // 100 mm / 200 pixels = 0.5.
                                           const double r = 100 / pageRect.width();
                                           for (const auto& f : fFrames)
                                               TPageDrawing::DrawFrame(main, p, pageRect, r, f, queue, nullptr,
                                                                       false);
                                       });
            });
    }
    QString DebugLabel() override { return QStringLiteral("page"); }

    std::atomic<int> fBuilds { 0 };

private:
    std::vector<TFrameDrawInfo> fFrames;
};

} // namespace

// Follows a preview through the queue: the page is built while its frames are missing, the frames
// are built, and the page is built again. The control hears of the finished picture only.
TEST_F(PageDrawingTest, APagePreviewBuiltBeforeItsFramesIsDrawnAgainWithThem)
{
    auto q = drawWorkerQueue();
    PictureSource f1(solid(4, 4, Qt::blue)), f2(solid(4, 4, Qt::red));
    TFrameDrawInfo a, b;
    a.rectMm = QRectF(10, 10, 30, 30);
    a.ownPicture = &f1;
    b.rectMm = QRectF(60, 10, 30, 30);
    b.ownPicture = &f2;
    PreviewPage page({ a, b });
    MarkingControl ctrl;
    auto bmp = fMain.fCache.Access(&page, 200, 200, kDrawMax);
    // Nothing is ready yet, so the answer is false; the call passes the work to the queue and
    // names the control to be told.
    EXPECT_FALSE(bmp->IsBitmapLoaded(q.get(), &ctrl, false));
    ASSERT_TRUE(testsupport::waitFor([&] { return ctrl.fNotified.load() == 1; }));
    // The first picture lacked both frames and was thrown away.
    EXPECT_EQ(page.fBuilds.load(), 2);
    EXPECT_EQ(f1.fBuilds.load(), 1);
    EXPECT_EQ(f2.fBuilds.load(), 1);
    const QImage shown = bmp->BitmapSurface();
    EXPECT_EQ(shown.size(), QSize(200, 160)); // the box fitted to the 100 x 80 mm page
    // At 2 pixels per millimetre the frames cover x from 20 to 80 and from 120 to 180, both with y
    // from 20 to 80. The two samples are their centres.
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(150, 50), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(100, 140).alpha(), 0); // no frame there: transparent
    fMain.fCache.controlDestroyed(&ctrl);
    // The page and its pictures are destroyed before the queue, which was declared first. The
    // queue is therefore waited for while they still exist.
    q->waitEnd();
}

// Page, text and border pictures all refuse to be built with ETaskNotReady while 2D rendering is
// not ready. The message begins with the label passed in, which tells which picture was waiting.
TEST_F(PageDrawingTest, OffScreenPicturesWaitFor2DRendering)
{
    fMain.f2DReady = false;
    TTextBloc text;
    try {
        TPageDrawing::BuildPagePreview(&fMain, QStringLiteral("page"), QSizeF(100, 80), 200, 160, kDrawMax,
                                       [](QPainter&, const QRectF&, TThreadTaskQueueBase*) {});
        ADD_FAILURE() << "no exception";
    } catch (const ETaskNotReady& e) {
        EXPECT_EQ(drawMessageOf(e), QStringLiteral("page.onAsyncBitmapBuild: 2D rendering not ready"));
    }
    EXPECT_THROW(TPageDrawing::BuildTextPicture(&fMain, QStringLiteral("text"), text, QSizeF(100, 50), 0, 200, 100,
                                                kDrawMax),
                 ETaskNotReady);
    PictureSource art(clipart(30, 30, 10, 10, 10, 10));
    EXPECT_THROW(TPageDrawing::BuildBorderPicture(&fMain, QStringLiteral("border"), &art, 10, 10, 10, 10,
                                                  { 2, 2, 2, 2 }, QSizeF(50, 40), 0, 100, 100, kDrawMax),
                 ETaskNotReady);
}

// Both cases give 200 x 100, so the size alone does not show which way it was found. The recorded
// channel does: it is 7 for a print size and stays -1 for a screen box.
TEST_F(PageDrawingTest, TextPictureSizes)
{
    struct Case {
        const char* name;
        int maxW, maxH;
        QSize expected;
        bool printSize;
    };
    const Case cases[] = {
        { "screen box fitted to the frame", 300, 100, QSize(200, 100), false },
        { "print size from the channel's resolution", 0, 0, QSize(200, 100), true },
    };
    TTextBloc text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, or a channel left by an earlier one could be mistaken for a new
        // request.
        fMain.fLastChannel = -1;
        const TZebbitmap bmp = TPageDrawing::BuildTextPicture(&fMain, QStringLiteral("text"), text, QSizeF(100, 50),
                                                              7, c.maxW, c.maxH, kDrawMax);
        EXPECT_EQ(bmp.size(), c.expected);
        EXPECT_EQ(fMain.fLastChannel.load(), c.printSize ? 7 : -1);
    }
}

TEST_F(PageDrawingTest, BorderPictureTakesTheClipartFromTheCache)
{
    // Clip-art 40 x 40 with bands of 10 pixels; bands of 10 mm around a
    // 40 x 20 mm frame, drawn into a box of 90 x 40 pixels: 1 px/mm.
    PictureSource art(clipart(40, 40, 10, 10, 10, 10), QStringLiteral("clipart"));
    const TZebbitmap bmp = TPageDrawing::BuildBorderPicture(&fMain, QStringLiteral("border"), &art, 10, 10, 10, 10,
                                                            { 10, 10, 10, 10 }, QSizeF(40, 20), 0, 90, 40, kDrawMax);
    // Frame plus bands measure 60 x 40 mm. The box would allow 90 / 60 = 1.5 pixels per millimetre
    // across but only 40 / 40 = 1 down, and the smaller scale wins.
    EXPECT_EQ(bmp.size(), QSize(60, 40));
    EXPECT_TRUE(hasKey(fMain.fCache, &art, 0, 0, kDrawMax)); // the clip-art at full size
    EXPECT_EQ(bmp.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(bmp.pixelColor(30, 2), QColor(Qt::green));
    EXPECT_EQ(bmp.pixelColor(57, 37), QColor(Qt::red));
    // The clip-art has a white centre, so a transparent pixel here shows that only its bands are
    // copied. Otherwise the border would cover the picture it surrounds.
    EXPECT_EQ(bmp.pixelColor(30, 20).alpha(), 0); // the frame's area stays transparent

    // Print size: the channel's pixel size of frame plus bands.
    const TZebbitmap print = TPageDrawing::BuildBorderPicture(&fMain, QStringLiteral("border"), &art, 10, 10, 10,
                                                              10, { 10, 10, 10, 10 }, QSizeF(40, 20), 3, 0, 0, kDrawMax);
    // (40 + 2 x 10) by (20 + 2 x 10) mm at 2 pixels per millimetre.
    EXPECT_EQ(print.size(), QSize(120, 80));
    EXPECT_EQ(fMain.fLastChannel.load(), 3);
}

// Two failures with different outcomes: no clip-art at all is a plain Exception, while clip-art
// that cannot be decoded ends in ETaskNotReady. The source's own "decode failed" message is not
// the one the caller sees.
TEST_F(PageDrawingTest, BorderPictureErrors)
{
    try {
        TPageDrawing::BuildBorderPicture(&fMain, QStringLiteral("border"), nullptr, 10, 10, 10, 10, { 1, 1, 1, 1 },
                                         QSizeF(40, 20), 0, 120, 80, kDrawMax);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ClipartFrame must not be nil here!"));
    }
    PictureSource art(clipart(40, 40, 10, 10, 10, 10));
    art.fFail = true;
    try {
        TPageDrawing::BuildBorderPicture(&fMain, QStringLiteral("border"), &art, 10, 10, 10, 10, { 1, 1, 1, 1 },
                                         QSizeF(40, 20), 0, 120, 80, kDrawMax);
        ADD_FAILURE() << "no exception";
    } catch (const ETaskNotReady& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("border.onAsyncBitmapBuild: bmpBorderCache not ready"));
    }
}

// Page 3 has a red ground and a yellow lower right quarter. The two colours show that the window
// reveals the part of the page lying behind it, not the whole page shrunk to fit.
TEST_F(PageDrawingTest, TheFrontCoverShowsPageThreeThroughItsWindow)
{
    QImage quarters = solid(200, 200, Qt::red);
    {
        QPainter p(&quarters);
        p.fillRect(100, 100, 100, 100, Qt::yellow);
    }
    PictureSource page3(quarters, QStringLiteral("page 3"));
    const QRectF rect(0, 0, 200, 200);
    const QRectF photoMm(30, 40, 100, 80); // on a 200 mm page: 1 px/mm
    auto draw = [&](int pageNum) {
        QImage img = solid(200, 200, QColor(0x80, 0x20, 0x20));
        QPainter p(&img);
        TPageDrawing::DrawCoverWindow(&fMain, p, rect, 200, photoMm, pageNum, &page3, nullptr, nullptr);
        return img;
    };
    // Page 3 not built yet: the window is white.
    EXPECT_EQ(draw(1).pixelColor(35, 45), QColor(Qt::white));
    // DrawCoverWindow is given no queue and has no force flag, so the test builds page 3
    // beforehand. Box and mode must match those the window asks for, or its lookup would miss this
    // entry.
    ASSERT_TRUE(fMain.fCache.Access(&page3, 200, 200, kDrawMax)->IsBitmapLoaded(nullptr, nullptr, true));
    const QImage front = draw(1);
    EXPECT_EQ(front.pixelColor(35, 45), QColor(Qt::red));
    // The window covers x from 30 to 130 and y from 40 to 120. Its far corner lies past (100,
    // 100), in the yellow quarter.
    EXPECT_EQ(front.pixelColor(125, 115), QColor(Qt::yellow));
    EXPECT_EQ(front.pixelColor(25, 45), QColor(0x80, 0x20, 0x20));
    // Page 2: the window mirrored and white; page 3 is not asked for.
    const int before = fMain.fCache.ItemCountActual();
    const QImage back = draw(2);
    // Mirrored on the 200 pixel page, the window runs from 200 - 130 = 70 to 200 - 30 = 170. So x
    // = 75 is inside it and x = 65, which was inside on page 1, is now cover.
    EXPECT_EQ(back.pixelColor(75, 45), QColor(Qt::white));
    EXPECT_EQ(back.pixelColor(65, 45), QColor(0x80, 0x20, 0x20));
    EXPECT_EQ(fMain.fCache.ItemCountActual(), before);
}
