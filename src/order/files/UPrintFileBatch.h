#pragma once
// The print files of an order made several at once.
//
// Making a print is decoding its photo (on one thread for a camera file,
// which has no restart markers), drawing it and encoding it: an order of
// camera photos made one print after the other leaves most cores idle. The
// batch runs the jobs of an order on worker threads, as many at once as the
// cores and a memory budget allow, starts them in their order, and hands
// their ends to the calling thread in that order: the progress, the log and
// the list of files are those of one print after the other. What a print
// does on several threads of its own (decoding, drawing, encoding) only
// takes the cores the workers leave free.
//
// A failed job fails the run with its own exception once the jobs before it
// have ended (their ends handed over); the jobs after it are stopped through
// their cancellation checks or never started. A cancellation of the calling
// thread (its ThreadCancel source) reaches every running job the same way.
#include "UImageCodec.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class IMainFrame;
class TImageTirageData;
class TImageTirageGroupData;
class TPrintOrder;

class TPrintFileBatch {
public:
    TPrintFileBatch() = delete;

    struct TJob {
        // What the job may hold at once; a job larger than the budget runs
        // alone.
        qint64 memoryBytes = 0;
        // Runs on a worker thread, with a cancellation source of its own.
        std::function<void()> run;
    };

    // Memory the prints being made may hold together: the largest picture
    // one decode may take.
    static constexpr qint64 MemoryBudgetBytes = qint64(TImageCodec::AllocationLimitMb) << 20;

    // Memory one print of a photo of that many pixels may hold: the decoded
    // photo in 4-byte pixels and the bands of the print being encoded.
    static qint64 PrintMemoryEstimate(QSizeF photoPixels);

    // Runs the jobs, at most threads at once (0: the cores) and within the
    // budget; done(i) runs on the calling thread for each job in order once
    // it and the jobs before it have ended (for a failed job too, before its
    // failure is raised: what it made before it failed is told). Raises the
    // first failure in job order, or ECancel when the calling thread's task
    // is cancelled: from then on no job starts and done is called for no
    // more jobs (those told before count as made, whatever the workers
    // ended since). Every worker has ended when it returns or raises.
    static void Run(const std::vector<TJob>& jobs, const std::function<void(int index)>& done, int threads = 0,
                    qint64 budget = MemoryBudgetBytes);

    // How the sending step makes and tells the files of one kind of print.
    struct TPrintFileSteps {
        // A print group's turn (every group, in order, also one without a
        // print of the kind).
        std::function<void(TImageTirageGroupData& group)> groupReached;
        // Makes one print file and returns its path (on a worker thread).
        std::function<QString(TImageTirageData& format)> make;
        // A file made, and the number made so far. It runs on the calling
        // thread while the workers make the next files: a send delivers
        // the file here.
        std::function<void(const QString& file, int done)> fileMade;
    };

    // The print files of the order's direct or lab prints, in the order of
    // the print groups and their formats. Every file name is chosen first,
    // on the calling thread and in that order; then one job per photo makes
    // its formats' files, one after the other (a photo is never read by two
    // jobs at once).
    static QStringList OrderPrintFiles(IMainFrame* main, TPrintOrder& order, bool direct,
                                       const TPrintFileSteps& steps, int threads = 0);
};
