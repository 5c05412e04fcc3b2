// The memory of the kiosk prints of one order: the prints go to the kiosk
// printer job by job (each rendered into its document, handed over to the
// print service and asked about), so an order of many prints should peak no
// higher than an order of one. Both are sent in this process, in rounds that
// alternate which goes first, through the kiosk's own print path
// (TPrintOrder::SendDirectPrint, then TPrintService::Print, as the send's
// kiosk printer step does for each job) onto the test's print service: a
// private cupsd with the "DNP DS620" queue (tests/support/ReceiptPrinter.h),
// found by the printer's name as the program finds it. Each print is a
// picture of a 10 x 15 print at 300 dpi (the test formats of the order's
// send tests; the photo's own rendering is not part of this). Printed: the
// median peak resident size above the size before the send, of each side,
// the ratio (aim at most 1.2), and the time.
//
//   bench_kiosk_prints [--prints=50] [--runs=3] [--width=1181] [--height=1772]
#include "BenchArgs.h"
#include "BenchPeak.h"
#include "ReceiptPrinter.h"
#include "SendFakes.h"

#include <QGuiApplication>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

using namespace sendfakes;

namespace {

using benchargs::argValue;

// One order of `prints` kiosk prints of distinct photos, sent to the kiosk
// printer job by job: the peak above the resident size before the first
// job, the time, and what the jobs came to ("printed N", or the first
// failure). The order itself is made before.
benchpeak::Run sendKioskPrints(int prints, QSize picture)
{
    SendEnv env;
    Tirage2* kiosk = env.addKioskTirage(7, QString::fromLatin1(testsupport::ReceiptPrinter::kKioskPrinter));
    for (int i = 0; i < prints; ++i)
        env.addPrint(env.order->TirageProductAdd(kiosk, 1), QStringLiteral("K%1.jpg").arg(i));
    env.useTestFormats(100);
    const std::vector<TDirectPrintJob> jobs = env.order->DirectPrintJobs();
    for (const TDirectPrintJob& job : jobs)
        static_cast<TestPrintFormat*>(job.format)->rendered = picture;
    // What earlier sends freed goes back to the system first: the peak is
    // then what this send holds at once, not what the allocator kept.
    malloc_trim(0);
    int printed = 0;
    return benchpeak::measure([&] {
               for (const TDirectPrintJob& job : jobs) {
                   const TPrintJobOutcome outcome = TPrintService::Print(env.order->SendDirectPrint(job, QString()));
                   if (outcome.fate != TPrintJobFate::pjfPrinted)
                       return QStringLiteral("job %1 not printed: %2").arg(printed).arg(outcome.why);
                   ++printed;
               }
               return QStringLiteral("printed %1").arg(printed);
           });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int prints = argValue("prints", 50);
    const int runs = std::max(1, argValue("runs", 3));
    const QSize picture(argValue("width", 1181), argValue("height", 1772));

    testsupport::ReceiptPrinter& service = testsupport::ReceiptPrinter::Instance();
    if (!service.ok()) {
        std::fprintf(stderr, "no print service: %s\n", qPrintable(service.error()));
        return 1;
    }

    // A first print outside the figures: the print service's first answers
    // and Qt's print support set up once per process.
    service.clear();
    std::printf("warm-up: %s\n", qPrintable(sendKioskPrints(1, picture).outcome));
    service.waitForKioskPrints(1, 120000);

    const int counts[2] = { 1, prints };
    std::vector<double> peak[2], ms[2];
    QString outcome[2];
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < 2; ++k) {
            const int side = (r % 2 == 0) ? k : 1 - k;
            service.clear();
            const benchpeak::Run run = sendKioskPrints(counts[side], picture);
            outcome[side] = run.outcome;
            ms[side].push_back(run.ms);
            peak[side].push_back(run.peakMib);
            // The prints come out before the next side starts (the
            // service's work is not this process's memory, but its time
            // would weigh on the next side).
            if (!service.waitForKioskPrints(counts[side], 600000))
                std::fprintf(stderr, "the %d prints did not all come out\n", counts[side]);
            std::printf("round %d, %d print(s): peak +%.1f MiB, %.0f ms, %s\n", r + 1, counts[side],
                        peak[side].back(), ms[side].back(), qPrintable(outcome[side]));
            std::fflush(stdout);
        }

    const double p1 = benchpairs::median(peak[0]), pn = benchpairs::median(peak[1]);
    std::printf("\nkiosk prints of %dx%d, %d round(s), medians\n", picture.width(), picture.height(), runs);
    std::printf("| order | peak above before | time | a print |\n|---|---|---|---|\n");
    std::printf("| 1 print | +%.1f MiB | %.0f ms | %.0f ms |\n", p1, benchpairs::median(ms[0]),
                benchpairs::median(ms[0]));
    std::printf("| %d prints | +%.1f MiB | %.0f ms | %.0f ms |\n", prints, pn, benchpairs::median(ms[1]),
                benchpairs::median(ms[1]) / prints);
    std::printf("ratio %d prints / 1 print: %.2f (aim at most 1.2)\n", prints, p1 > 0 ? pn / p1 : 0.0);
    return outcome[0].startsWith(QLatin1String("printed")) && outcome[1].startsWith(QLatin1String("printed")) ? 0 : 1;
}
