#pragma once
// Peak memory of one side of a comparison, each side alone in a process of
// its own: the benchmark runs itself again with a child mode, the child
// notes its resident size once it is set up (the process base: libraries,
// the application object, the picture library's start), does the work, and
// prints its peak resident size above that base. Nothing that the parent
// made before (pictures, the other side's buffers) counts for the child.
//
//   parent: const QStringList words = benchchild::run({ "--child-ours", ... });
//   child : const long base = benchchild::statusKb("VmRSS:");
//           ...work...
//           std::printf("%ld\n", benchchild::statusKb("VmHWM:") - base);
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace benchchild {

// A "Vm...:" line of /proc/self/status, in KiB; -1 when missing.
inline long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the peak resident size of this process to its current size.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Runs this program with the arguments and answers the words it printed on
// its standard output (its error output passes through).
inline QStringList run(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    return QString::fromLatin1(p.readAllStandardOutput()).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace benchchild
