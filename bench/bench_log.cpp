// Cost of the global log: a line below the level, a written line, and the
// XOR scrambling of a picture-sized buffer.
//
// Printed first: a written line against its yardstick (the same bytes
// handed to a bare write() on a descriptor opened with O_APPEND: the least
// a line that reaches the file at once can cost), in rounds that alternate which goes first;
// the figure that counts is the median of the per-round ratios, with the
// load average of the machine.
//
//   bench_log [--pair_rounds=N] [benchmark options]
#include "BenchPairs.h"
#include "UDebug.h"
#include "UTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

void BM_LogBelowLevel(benchmark::State& state)
{
    QTemporaryDir dir;
    TLogFile::GlobalOpen(dir.path(), ll_info, 0, QStringLiteral("bench"), false);
    const QString msg = QStringLiteral("TBench.Run: never written");
    for (auto _ : state)
        LogDebug(msg);
    TLogFile::GlobalClose();
}
BENCHMARK(BM_LogBelowLevel);

void BM_LogFmtBelowLevel(benchmark::State& state)
{
    QTemporaryDir dir;
    TLogFile::GlobalOpen(dir.path(), ll_info, 0, QStringLiteral("bench"), false);
    for (auto _ : state)
        LogDebugFmt(QStringLiteral("TBench.Run: %s=%d"), { QStringLiteral("count"), 42 });
    TLogFile::GlobalClose();
}
BENCHMARK(BM_LogFmtBelowLevel);

void BM_LogLineWritten(benchmark::State& state)
{
    // One log for all threads: the first thread opens it before the timed
    // loop starts and closes it after every thread has left the loop.
    static QTemporaryDir* dir = nullptr;
    if (state.thread_index() == 0) {
        dir = new QTemporaryDir;
        TLogFile::GlobalOpen(dir->path(), ll_info, 0, QStringLiteral("bench"), false);
    }
    const QString msg = QStringLiteral("TBench.Run: a typical line of about sixty characters long");
    for (auto _ : state)
        LogInfo(msg);
    if (state.thread_index() == 0) {
        TLogFile::GlobalClose();
        delete dir;
    }
}
BENCHMARK(BM_LogLineWritten)->Threads(1)->Threads(8)->UseRealTime();

// The yardstick of a written line: the same bytes handed to write() on a
// descriptor opened for appending, nothing else.
int openAppend(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void BM_RawLineAppend(benchmark::State& state)
{
    QTemporaryDir dir;
    const int fd = openAppend(dir.filePath(QStringLiteral("raw.log")));
    if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    const QByteArray line = "INFO 2026-01-01 12:00:00.000:0000ABCD:TBench.Run: a typical line of about sixty characters long\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, line.constData(), size_t(line.size())));
    ::close(fd);
}
BENCHMARK(BM_RawLineAppend);

void BM_CryptXOR(benchmark::State& state)
{
    const QByteArray key = TAppTools::CryptKey();
    const QByteArray data(state.range(0), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(TAppTools::CryptXOR(data, key));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CryptXOR)->Arg(4 << 20);

void printPairs(int rounds)
{
    constexpr int kLines = 2000;
    const QString msg = QStringLiteral("TBench.Run: a typical line of about sixty characters long");
    const QByteArray raw = "INFO 2026-01-01 12:00:00.000:0000ABCD:TBench.Run: a typical line of about sixty characters long\r\n";
    QTemporaryDir dir;
    TLogFile::GlobalOpen(dir.path(), ll_info, 0, QStringLiteral("bench"), false);
    const int fd = openAppend(dir.filePath(QStringLiteral("raw.log")));
    if (fd < 0)
        std::abort();
    auto ours = [&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kLines; ++i)
            LogInfo(msg);
        return double(t.nsecsElapsed()) / kLines;
    };
    auto theirs = [&] {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kLines; ++i)
            if (::write(fd, raw.constData(), size_t(raw.size())) != raw.size())
                std::abort();
        return double(t.nsecsElapsed()) / kLines;
    };
    const benchpairs::Rounds r = benchpairs::run(rounds, { ours, theirs });
    TLogFile::GlobalClose();
    ::close(fd);
    std::printf("written line, %d rounds of %d lines: ours %.2f us, bare O_APPEND write() %.2f us (medians); "
                "ours / bare write(), median of the pair ratios: %.2f (aim: 1.3 at most); load average %.1f\n",
                rounds, kLines, r.medianTime(0) / 1000, r.medianTime(1) / 1000, r.medianRatio(0, 1),
                benchpairs::loadAverage());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    printPairs(benchpairs::takeRounds(argc, argv, 41));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
