#pragma once
// The order archive (".qzz", a zip file): the print files of one sub-order
// under "IMAGE/" and its lab order file as "DATA/order.xml", every entry
// deflated. Kiosks off line and orders saved on a removable drive leave
// this way.
//
// The archive is written under a temporary name beside its final one and
// renamed once complete, so that a reader of the folder (the shop's lab
// software, the customer's drive) never meets half an archive; an archive
// that is not completed is removed.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

struct zip;

class TOrderArchive {
public:
    // Opens a new archive in folder, named after the date: "Order<yyyymmdd>.qzz",
    // or "Order<yyyymmdd>(<n>).qzz" with the first n from 1 not in use.
    TOrderArchive(const QString& folder, const QDate& date);
    ~TOrderArchive();
    TOrderArchive(const TOrderArchive&) = delete;
    TOrderArchive& operator=(const TOrderArchive&) = delete;

    // The bytes of one entry of a written archive; empty when the archive or
    // the entry cannot be read.
    static QByteArray EntryRead(const QString& archive, const QString& entryName);

    // The first free archive name of that date in folder.
    static QString FreeName(const QString& folder, const QDate& date);

    // The name the archive takes once complete.
    const QString& FinalPath() const { return fFinalPath; }
    const QString& TempPath() const { return fTempPath; }
    // Adds a file as that entry. Its bytes are read by Commit: the file
    // must stay as it is until then.
    void AddFile(const QString& entryName, const QString& filePath);
    // Writes the archive, reading the files one after the other, and gives
    // it its final name. A file changed or gone since AddFile fails it.
    void Commit();
    // Drops the archive and its temporary file.
    void Discard();

private:
    QString fFinalPath;
    QString fTempPath;
    QDate fDate;
    zip* fZip = nullptr;
    struct TAdded {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<TAdded> fFiles;
};
