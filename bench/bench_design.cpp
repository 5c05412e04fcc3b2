// The page designer's per-pointer-move costs: the snapping search on a
// spread of 100 frames, and one full repaint of a page canvas at 1920 x 1080.
#include "DesignTestSupport.h"
#include "UFrameGeometry.h"
#include "UPageDrawing.h"
#include "UQzguiCustomizedPage.h"
#include "UQzguiMagnetTarget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace designtest;

namespace {

// A page of a spread, one millimetre per pixel.
class BenchCanvas : public IQzguiMagnetTargetNotif {
public:
    explicit BenchCanvas(TestPage* p) : page(p) { }
    void OnMagnetTargetRepaint(IQzguiMagnetTarget*) override { }
    std::vector<TCustomizedFrame*> OnMagnetTargetFrameList(IQzguiMagnetTarget*) override { return page->frames(); }
    TCustomizedPageBase* OnMagnetTargetPage(IQzguiMagnetTarget*) override { return page; }
    void OnMagnetTargetMoveCorrec(IQzguiMagnetTarget*, const TPointClickInfo& info, QPointF delta) override
    {
        // At one pixel to the millimetre the page rectangle in pixels is simply its width and
        // height, so delta passes through unscaled.
        TFrameGeometry::MoveCorrec(info.frame, QRectF(0, 0, page->fW, page->fH), info.loc, delta);
    }
    QRectF OnMagnetTargetUpdateLocMatrix(IQzguiMagnetTarget*, TCustomizedFrame* frame) override
    {
        const QRectF r = frame->RectInMm();
        // Rebuilt from the frame's current angle and rectangle, so that the matrix follows a frame
        // that has just moved.
        frame->setLocMatrix(TPageRenderTools::FrameMatrix(frame->RotationAngle(), r));
        return r;
    }
    TestPage* page;
};

// Repeatable layout without a random generator: 37 and 97 share no factor, so k differs for each
// of the first 97 frames. With seed 1, i = 1 gives k = 38: position (41, 39), size 28 x 28.
// Unrotated frames end at 283 x 273 at most, inside both page sizes used here.
void fill(TestPage& page, int n, int seed)
{
    for (int i = 0; i < n; ++i) {
        const int k = (i * 37 + seed) % 97;
        page.add(TTypeFrame::FrameUser, QRectF(5 + (k * 7) % 230, 5 + (k * 13) % 230, 20 + k % 30, 15 + k % 25),
                 float(i % 5 == 0 ? 10 * (k % 4) : 0));
    }
}

void BM_SnapSearchSpread100Frames(benchmark::State& state)
{
    TestPage left(300, 300);
    TestPage right(300, 300);
    fill(left, 50, 1);
    fill(right, 50, 2);
    BenchCanvas l(&left);
    BenchCanvas r(&right);
    TQzguiMagnetTarget target;
    target.registerNotif(&l);
    target.registerNotif(&r);
    TCustomizedFrame* moving = right.frames()[10];
    int step = 0;
    for (auto _ : state) {
        // One pointer move: the frame shifts a little, then is snapped.
        moving->SetPositionX(float(100 + (step % 40)));
        // Positions are absolute, so the correction of one snap does not carry into the next move.
        // The cycles of 40 and 23 steps share no factor: a pair returns only after 920 moves.
        moving->SetPositionY(float(80 + (step % 23)));
        ++step;
        target.targetMove(&r, { moving, TPointClickLocation::Border }, true);
        benchmark::DoNotOptimize(target.Points().size());
    }
    target.unregisterNotif(&l);
    target.unregisterNotif(&r);
}
BENCHMARK(BM_SnapSearchSpread100Frames)->Unit(benchmark::kMicrosecond);

void BM_CanvasRepaint1920x1080(benchmark::State& state)
{
    DesignMainFrame main;
    RecordingOwner owner(&main);
    TestPage page(420, 297);
    page.add(TTypeFrame::FrameBackground, QRectF(0, 0, 420, 297));
    fill(page, 30, 3);
    TZebguiCustomizedPage canvas;
    canvas.SetNotif(&owner);
    canvas.MagnetTargetCreate();
    canvas.resize(1920, 1080);
    canvas.SetCurrentPage(&page);
    canvas.SetFrameSelected(page.frames()[5]);
    // Allocated once outside the loop, so that only painting is timed.
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        // render() paints at once into the image, so the widget needs neither to be shown nor an
        // event loop.
        canvas.render(&p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    canvas.SetCurrentPage(nullptr);
}
BENCHMARK(BM_CanvasRepaint1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
