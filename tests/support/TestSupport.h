#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QProcessEnvironment>
#include <functional>
#include <utility>

namespace testsupport {

// The project's source folder and the calling test folder's fixture folder
// (tests/<folder>/data), generated for each test program.
QString sourceDir();
QString testDataDir();

// A file of the project's sources, e.g. sourcePath("fuzz/corpus/obex").
inline QString sourcePath(const QString& relative)
{
    return sourceDir() + QLatin1Char('/') + relative;
}

// A committed fixture of the calling test folder (tests/<folder>/data).
// Programs built outside the shared test set-up name their folder with
// KIOSK_TEST_DATA_DIR.
inline QString dataPath(const QString& relative)
{
#ifdef KIOSK_TEST_DATA_DIR
    return QStringLiteral(KIOSK_TEST_DATA_DIR "/") + relative;
#else
    return testDataDir() + QLatin1Char('/') + relative;
#endif
}

// Whole content of a file, empty when it cannot be read.
QByteArray readAll(const QString& path);

// The seed corpus of a fuzz target (fuzz/corpus/<name>): each file's name
// and bytes, in the order of the names.
// Inline, as the paths it needs are generated only for the programs that
// read the project's files.
inline QList<std::pair<QString, QByteArray>> fuzzCorpus(const QString& name)
{
    const QDir dir(sourcePath(QStringLiteral("fuzz/corpus/") + name));
    QList<std::pair<QString, QByteArray>> files;
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name))
        files.append({ file, readAll(dir.filePath(file)) });
    return files;
}

// Writes bytes to a file, creating its folder; returns false on failure.
bool writeAll(const QString& path, const QByteArray& bytes);

// Runs the Qt event loop until pred() holds or timeoutMs elapses; returns pred().
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000);

// The environment for a child run of this test program (one test chosen by
// --gtest_filter): this process's own, without the shard it was given, so
// that the child runs the chosen test whatever shard it would fall in.
QProcessEnvironment childProcessEnvironment();

// How far this process's peak resident memory rose (KiB) above its resident
// size just before while `work` ran; -1 when the peak cannot be reset here.
long peakRiseKiB(const std::function<void()>& work);

} // namespace testsupport
