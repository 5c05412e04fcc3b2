// The variable-size list under a large feed: a list view of 1280 x 800
// (standard item size for its width) receives 10,000 and then 50,000 items,
// and its timer ticks lay them out in batches on the main thread.
//
// Printed for each size: the time to add the items to the tree; the layout
// ticks (how many, median and worst time of one tick: the worst stall of the
// screen) and the time from the first tick to the final content height; the
// resident memory per element (tree and layout); the paint of one scroll
// frame (the viewport rendered after a scroll of a third of a row, median and
// worst of 60 frames). The list paints each element as a filled rectangle
// with its title, as the test list view does: the thumbnails' own painting
// is not part of it. Each figure comes with the load average of the machine.
//
//   bench_widgets [sizes...]   (default 10000 50000)
#include "WidgetsFakes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

qint64 residentKb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double loadAverage()
{
    double load[3] = {};
    return getloadavg(load, 3) < 0 ? -1 : load[0];
}

void run(int count)
{
    const qint64 rssBefore = residentKb();
    TTestListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1280, 800);
    view.show();
    view.settle();

    QElapsedTimer t;
    t.start();
    addItems(view.RootFolder(), count);
    const double feedMs = t.nsecsElapsed() / 1e6;

    std::vector<double> ticks;
    QElapsedTimer total;
    total.start();
    do {
        QElapsedTimer one;
        one.start();
        view.onTimer();
        ticks.push_back(one.nsecsElapsed() / 1e6);
    } while ((view.isLayoutPending() || view.RootFolder()->isSizeToCalc()) && ticks.size() < 100000);
    const double layoutMs = total.nsecsElapsed() / 1e6;
    const qint64 rssAfter = residentKb();

    // Scroll frames: a third of a row each, from the middle of the list.
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    int y = bar->maximum() / 2;
    std::vector<double> paints;
    for (int i = 0; i < 60; ++i) {
        y = std::min(bar->maximum(), y + 70);
        view.setScrollOffset(QPointF(0, y));
        QElapsedTimer p;
        p.start();
        QPainter painter(&frame);
        view.viewport()->render(&painter);
        painter.end();
        paints.push_back(p.nsecsElapsed() / 1e6);
    }

    std::printf("%d items (load average %.1f):\n", count, loadAverage());
    std::printf("  feed into the tree: %.1f ms\n", feedMs);
    std::printf("  layout: %zu ticks, median %.2f ms, worst %.2f ms; final content height %.0f px after %.1f ms\n",
                ticks.size(), median(ticks), *std::max_element(ticks.begin(), ticks.end()), view.contentHeight(),
                layoutMs);
    std::printf("  memory: %.0f bytes per element (resident, tree and layout)\n",
                double(rssAfter - rssBefore) * 1024.0 / count);
    std::printf("  paint of one scroll frame (%dx%d): median %.2f ms, worst %.2f ms\n", frame.width(),
                frame.height(), median(paints), *std::max_element(paints.begin(), paints.end()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = { 10000, 50000 };
    for (int n : sizes)
        run(n);
    return 0;
}
