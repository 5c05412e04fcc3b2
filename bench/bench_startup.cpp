// Start-up of the kiosk program to its home screen with the shop's catalogue
// already cached on disk (the common case: the kiosk is restarted in the
// morning). The lab is the simulator on 127.0.0.1; one warm-up start fills
// the caches, then each measured start builds the main window, shows it,
// and runs the event loop until the home screen shows the product families.
// Only that span is timed; the window's destruction is not.
//
// Run: build/release/bench/bench_startup [--benchmark_repetitions=N]
#include "ConfigTestSupport.h"
#include "LabServiceSim.h"
#include "LabSim.h"
#include "MainForm.h"
#include "UAppStyle.h"
#include "UConfig.h"
#include "UWorkflowSteps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct World {
    QTemporaryDir dir;
    testsupport::LabSim sim;
    std::unique_ptr<TTestConfig> cfg;
};

World* gWorld = nullptr;

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Starts the window and runs until its home screen offers the families;
// answers false when it did not get there within a minute.
bool startToHome(TMainNavi& w)
{
    w.ShowAtStart();
    const QString home = WorkflowSteps::TCtrlTileChoiceHomeProducts.TabName();
    return waitFor(
        [&] {
            QWidget* tab = w.TabControlMain()->currentWidget();
            return tab && tab->objectName() == home && w.getProductVisibility(pvt_all) == pvm_visible;
        },
        60000);
}

bool worldSetUp()
{
    gWorld = new World;
    if (!gWorld->sim.start()) {
        std::fprintf(stderr, "lab simulator: %s\n", qPrintable(gWorld->sim.error()));
        return false;
    }
    gWorld->cfg = std::make_unique<TTestConfig>(testConfigPlaces(gWorld->dir));
    TTestConfig& cfg = *gWorld->cfg;
    cfg.Init();
    cfg.SetServerUrl(gWorld->sim.baseUrl() + QLatin1Char('/'));
    cfg.SetLogin(QStringLiteral("kiosk-demo"));
    cfg.SetPassword(QStringLiteral("secret"));
    cfg.SetBluetoothMode(TBluetoothMode::BluetoothDisabled);
    cfg.SetBackupAutoDelayS(0);
    testsupport::labServiceControl(gWorld->sim, { { "cmd", "set" }, { "record", "zebconsumer" },
                                                  { "values", QJsonObject { { "BorneModeCommunication", "L" } } } });
    cfg.Save();
    // The first start loads the catalogue from the lab and caches it.
    TMainNavi first(&cfg);
    return startToHome(first);
}

void BM_StartToHomeWithCachedCatalogue(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto w = std::make_unique<TMainNavi>(gWorld->cfg.get());
        if (!startToHome(*w)) {
            state.SkipWithError("the home screen did not show within a minute");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        w.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartToHomeWithCachedCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAppStyle::Apply(app);
    benchmark::Initialize(&argc, argv);
    if (!worldSetUp())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gWorld;
    return 0;
}
