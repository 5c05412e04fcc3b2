#include "ULocalOrderFolder.h"

#include "UDebug.h"
#include "UTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// What a mark holds is a few short lines: a longer file is no mark of ours.
constexpr qint64 kMarkMax = 4096;

QByteArray markLine(const QString& token)
{
    return QByteArrayLiteral("order ") + token.toUtf8();
}

// The first line of the mark file; empty when it is none the kiosk wrote.
QByteArray markRead(const QString& path)
{
    QFile f(path);
    if (f.size() > kMarkMax || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(kMarkMax);
    return bytes.left(bytes.indexOf('\n'));
}

} // namespace

const QString& TLocalOrderFolder::MarkName()
{
    static const QString name = QStringLiteral(".kiosk-order");
    return name;
}

bool TLocalOrderFolder::NameValid(const QString& name)
{
    // The two namings of the shop: the number, the computer's short name
    // (its '-' made '_') and the day; or the kiosk's id and the number.
    static const QRegularExpression byComputer(QStringLiteral("^\\d{5}-[^-/\\\\\\x00-\\x1f]+-\\d{6}$"));
    static const QRegularExpression byKiosk(QStringLiteral("^o\\d{7,12}$"));
    return byComputer.match(name).hasMatch() || byKiosk.match(name).hasMatch();
}

TLocalOrderFolder::State TLocalOrderFolder::StateOf(const QString& folder, const QString& token)
{
    const QFileInfo self(folder);
    if (self.isSymLink())
        return State::sLink;
    if (!self.exists())
        return State::sAbsent;
    if (!self.isDir())
        return State::sNotFolder;
    const QDir dir(folder);
    for (const char* name : { "IMAGE", "DATA" }) {
        const QFileInfo sub(dir.filePath(QString::fromLatin1(name)));
        if (sub.isSymLink())
            return State::sLink;
        if (sub.exists() && !sub.isDir())
            return State::sNotFolder;
    }
    const QFileInfo mark(dir.filePath(MarkName()));
    if (mark.isSymLink())
        return State::sLink;
    if (mark.exists())
        return !token.isEmpty() && mark.isFile() && markRead(mark.filePath()) == markLine(token) ? State::sOwn
                                                                                                  : State::sForeign;
    // No mark: only a folder where nothing was written yet (an attempt cut
    // before its first file, or a version that wrote no mark) is free.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : dir.entryInfoList(all)) {
        const bool sub = entry.fileName() == QLatin1String("IMAGE") || entry.fileName() == QLatin1String("DATA");
        if (!sub || entry.isSymLink() || !entry.isDir() || !QDir(entry.filePath()).entryList(all).isEmpty())
            return State::sForeign;
    }
    return State::sEmpty;
}

QString TLocalOrderFolder::StateSaid(State state)
{
    switch (state) {
    case State::sLink: return QStringLiteral("a symbolic link, not followed");
    case State::sNotFolder: return QStringLiteral("not a folder");
    case State::sForeign: return QStringLiteral("another order's: this send did not make it");
    case State::sAbsent:
    case State::sEmpty:
    case State::sOwn: break;
    }
    return QString();
}

void TLocalOrderFolder::Make(const QString& folder, const QString& token, const QString& number, const QString& label)
{
    const bool made = !QFileInfo::exists(folder);
    TFileTools::MakeDirRec(folder);
    const QString text = QString::fromUtf8(markLine(token)) + QStringLiteral("\nnumber ") + number
        + QStringLiteral("\npart ") + label + QLatin1Char('\n');
    try {
        TAppTools::WriteByteArrayToFile(text.toUtf8(), QDir(folder).filePath(MarkName()));
    } catch (...) {
        // An empty folder without mark is free again for the next try.
        if (made)
            QDir().rmdir(folder);
        throw;
    }
}

QSet<QString> TLocalOrderFolder::NumbersKept(const QStringList& orderFiles)
{
    QSet<QString> numbers;
    for (const QString& path : orderFiles) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Read as it streams: an order file may be large, only its send
        // records are wanted.
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement
                || xml.name() != QLatin1String("SendProgressItem.LocalNumber"))
                continue;
            const QString n = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            if (!n.isEmpty())
                numbers.insert(n);
        }
        if (xml.hasError())
            LogDebugFmt(QStringLiteral("TLocalOrderFolder.NumbersKept: %s read up to an error: %s"),
                        { path, xml.errorString() });
    }
    return numbers;
}
