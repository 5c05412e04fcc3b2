/*
 * Keeps a line-by-line record of a send's uploads next to the order's backup and plays it back
 * into the order. Line turns one upload into a line of JSON, Append puts it at the end of the
 * file, and Apply later matches each line to a sub-order by kind, product position and upload
 * folder. Lines are applied in file order, so a later line for the same place overrides an earlier
 * one. Apply needs the order's products and send progress loaded first, as it adds uploads but
 * never sub-orders.
 */
#include "UOrderSendJournal.h"

#include "UAlbumProduct.h"
#include "UDebug.h"
#include "UPrintOrder.h"
#include "UTemplateProduct.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// ------------------------------------------------------ TOrderSendJournal

namespace {

// A pointer means nothing after a restart, so a product is named by its position in the order's
// list: the second template product gives 1. Prints have no product and give -1; their kind alone
// tells them apart.
qint32 journalProductIndex(const TPrintOrder& order, const TSubOrder& sub)
{
    if (sub.kind == TSubOrderKind::sokTemplate)
        return order.TemplatesProducts().IndexOf(static_cast<TTemplateProduct*>(sub.product));
    if (sub.kind == TSubOrderKind::sokAlbum)
        return order.AlbumsProducts().IndexOf(static_cast<TAlbumProduct*>(sub.product));
    return -1;
}

} // namespace

QString TOrderSendJournal::PathOf(const QString& backupPath)
{
    return backupPath + QStringLiteral(".uploads");
}

QByteArray TOrderSendJournal::Line(const TPrintOrder& order, const TOrderSendProgressItem& item,
                                   const TOrderSendUpload& upload)
{
    QJsonObject o { { QStringLiteral("kind"), qint32(item.sub.kind) },
                    { QStringLiteral("product"), journalProductIndex(order, item.sub) },
                    { QStringLiteral("folder"), item.uploadFolder },
                    { QStringLiteral("place"), upload.place },
                    { QStringLiteral("name"), upload.name } };
    if (upload.confirmed) {
        // Written as text because a JSON number may be read as a double, which is not exact for
        // every 64-bit size.
        o.insert(QStringLiteral("size"), QString::number(upload.size));
        o.insert(QStringLiteral("digest"), upload.digest);
    }
    // Compact JSON holds no line break, so the closing one marks a line written whole; Apply
    // relies on it.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

void TOrderSendJournal::Append(const QString& backupPath, const QByteArray& line)
{
    QFile f(PathOf(backupPath));
    // A short write counts as a failure too, and the flush brings a write error out here instead
    // of leaving it unseen at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size() || !f.flush())
        throw Exception(QStringLiteral("TOrderSendJournal.Append: cannot write ") + f.fileName());
}

int TOrderSendJournal::Apply(TPrintOrder& order, const QString& backupPath)
{
    QFile f(PathOf(backupPath));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return 0;
    int taken = 0;
    // A journal is a few lines a picture: one larger than any order's is
    // not read past its bound.
    constexpr qint64 kJournalMost = 64 * 1024 * 1024;
    while (!f.atEnd() && f.pos() < kJournalMost) {
        const QByteArray raw = f.readLine(64 * 1024);
        if (!raw.endsWith('\n'))
            break;
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(raw, &error).object();
        if (error.error != QJsonParseError::NoError)
            break;
        const int kind = o.value(QStringLiteral("kind")).toInt(-1);
        const qint32 product = o.value(QStringLiteral("product")).toInt(-1);
        const QString folder = o.value(QStringLiteral("folder")).toString();
        const qint32 place = o.value(QStringLiteral("place")).toInt(-1);
        const QString name = o.value(QStringLiteral("name")).toString();
        // A line that parses but lacks a usable field is skipped, and reading goes on.
        if (kind < 0 || kind > qint32(TSubOrderKind::sokAlbum) || place < 0 || name.isEmpty() || folder.isEmpty())
            continue;
        TOrderSendProgressItem* item = nullptr;
        for (TOrderSendProgressItem* i : order.SendProgress().Items())
            if (qint32(i->sub.kind) == kind && journalProductIndex(order, i->sub) == product)
                item = i;
        if (!item || item->filed || item->uploadFolder != folder)
            continue;
        TOrderSendUpload* u = item->UploadAt(place);
        if (!u) {
            item->uploads.push_back(std::make_unique<TOrderSendUpload>());
            u = item->uploads.back().get();
            u->place = place;
        }
        // Another name at this place means another file, so the earlier file's confirmation, size
        // and digest no longer hold.
        if (u->name != name) {
            u->name = name;
            u->confirmed = false;
            u->size = -1;
            u->digest.clear();
        }
        bool sized = false;
        const qint64 size = o.value(QStringLiteral("size")).toString().toLongLong(&sized);
        const QString digest = o.value(QStringLiteral("digest")).toString();
        if (sized && size >= 0 && !digest.isEmpty()) {
            u->confirmed = true;
            u->size = size;
            u->digest = digest;
        } else if (o.contains(QStringLiteral("digest")) || o.contains(QStringLiteral("size"))) {
            // A size or digest that came without a usable partner withdraws the confirmation; a
            // line with the name alone leaves it as it was.
            u->confirmed = false;
        }
        // Counts lines, not files: one file named and then confirmed adds 2.
        ++taken;
    }
    if (taken > 0) {
        order.SetDirty();
        LogInfoFmt(QStringLiteral("TOrderSendJournal.Apply: %d upload lines taken from %s"), { taken, f.fileName() });
    }
    return taken;
}

void TOrderSendJournal::Remove(const QString& backupPath)
{
    const QString path = PathOf(backupPath);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        LogWarnFmt(QStringLiteral("TOrderSendJournal.Remove: cannot remove %s"), { path });
}
