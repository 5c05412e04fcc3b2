#include "UOrderArchive.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace {

QString zipError(zip_t* za)
{
    return za ? QString::fromUtf8(zip_strerror(za)) : QStringLiteral("no archive");
}

} // namespace

QString TOrderArchive::FreeName(const QString& folder, const QDate& date)
{
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    const QDir dir(folder);
    QString name = QStringLiteral("Order%1.qzz").arg(day);
    for (int n = 1; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("Order%1(%2).qzz").arg(day).arg(n);
    return dir.filePath(name);
}

QByteArray TOrderArchive::EntryRead(const QString& archive, const QString& entryName)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray name = entryName.toUtf8();
    // An order file is small: anything claiming more is not one.
    constexpr zip_uint64_t kLimit = 64 * 1024 * 1024;
    if (zip_stat(za, name.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size <= kLimit) {
        if (zip_file_t* f = zip_fopen(za, name.constData(), 0)) {
            bytes.resize(qsizetype(st.size));
            if (zip_fread(f, bytes.data(), st.size) != zip_int64_t(st.size))
                bytes.clear();
            zip_fclose(f);
        }
    }
    zip_discard(za);
    return bytes;
}

TOrderArchive::TOrderArchive(const QString& folder, const QDate& date)
{
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("Directory %1 not found").arg(folder));
    fDate = date;
    fFinalPath = FreeName(folder, date);
    fTempPath = fFinalPath + QStringLiteral(".part");
    QFile::remove(fTempPath);
    // What a kiosk stopped while it wrote this name left (the zip library
    // writes beside the temporary file first) is no archive: it goes.
    const QDir dir(folder);
    for (const QString& left : dir.entryList({ QFileInfo(fTempPath).fileName() + QStringLiteral(".*") }, QDir::Files)) {
        QFile::remove(dir.filePath(left));
        LogInfo(QStringLiteral("TOrderArchive: removed what a stop left of ") + fFinalPath + QStringLiteral(": ") + left);
    }
    int err = 0;
    fZip = zip_open(QFile::encodeName(fTempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!fZip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString text = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw Exception(QStringLiteral("TOrderArchive: cannot create %1: %2").arg(fTempPath, text));
    }
    LogInfo(QStringLiteral("TOrderArchive: writing ") + fFinalPath);
}

TOrderArchive::~TOrderArchive()
{
    Discard();
}

void TOrderArchive::AddFile(const QString& entryName, const QString& filePath)
{
    if (!fZip)
        throw Exception(QStringLiteral("TOrderArchive.AddFile: the archive is closed"));
    // The entry is read from the file when the archive is written, one file
    // at a time: an order of any size needs no more memory than one read
    // buffer. The rendered files stay as they are until then; one that
    // changes or goes meanwhile fails the commit rather than slipping in.
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable())
        throw Exception(QStringLiteral("TOrderArchive.AddFile: %1: cannot read %2").arg(entryName, filePath));
    zip_source_t* src = zip_source_file(fZip, QFile::encodeName(filePath).constData(), 0, -1);
    if (!src)
        throw Exception(QStringLiteral("TOrderArchive.AddFile: %1: %2").arg(entryName, zipError(fZip)));
    const zip_int64_t idx = zip_file_add(fZip, entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        throw Exception(QStringLiteral("TOrderArchive.AddFile: %1: %2").arg(entryName, zipError(fZip)));
    }
    if (zip_set_file_compression(fZip, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0)
        throw Exception(QStringLiteral("TOrderArchive.AddFile: %1: %2").arg(entryName, zipError(fZip)));
    fFiles.push_back({ filePath, info.size(), info.lastModified() });
}

void TOrderArchive::Commit()
{
    if (!fZip)
        throw Exception(QStringLiteral("TOrderArchive.Commit: the archive is closed"));
    for (const TAdded& f : fFiles) {
        const QFileInfo now(f.path);
        if (!now.isFile() || now.size() != f.size || now.lastModified() != f.modified) {
            Discard();
            throw Exception(QStringLiteral("TOrderArchive.Commit: %1 changed before the archive was written").arg(f.path));
        }
    }
    if (zip_close(fZip) != 0) {
        const QString text = zipError(fZip);
        Discard();
        throw Exception(QStringLiteral("TOrderArchive.Commit: cannot write %1: %2").arg(fTempPath, text));
    }
    fZip = nullptr;
    // Another archive may have taken the name meanwhile (a second kiosk on
    // the same drive): the next free one is used.
    if (QFileInfo::exists(fFinalPath))
        fFinalPath = FreeName(QFileInfo(fFinalPath).path(), fDate);
    if (!QFile::rename(fTempPath, fFinalPath)) {
        QFile::remove(fTempPath);
        throw Exception(QStringLiteral("TOrderArchive.Commit: cannot rename %1 to %2").arg(fTempPath, fFinalPath));
    }
    LogInfo(QStringLiteral("TOrderArchive: written ") + fFinalPath);
}

void TOrderArchive::Discard()
{
    if (fZip) {
        zip_discard(fZip);
        fZip = nullptr;
    }
    if (!fTempPath.isEmpty() && QFileInfo::exists(fTempPath)) {
        QFile::remove(fTempPath);
        LogInfo(QStringLiteral("TOrderArchive: removed the incomplete ") + fTempPath);
    }
}
