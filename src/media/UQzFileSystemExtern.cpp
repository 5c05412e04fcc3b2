/*
 * Turns the path of a single file into a picture id and back, and opens the picture that an id
 * stands for. ImageFind takes the encoded part of an id, decodes it and checks first the form of
 * the path, then the file, then, in kiosk use, where the file really lies. The picture is built
 * only once these checks have passed; a refusal gives null.
 */
#include "UQzFileSystemExtern.h"

#include "UConfig.h"
#include "UDebug.h"
#include "UMainFrameIntf.h"
#include "UQzFileSystemRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TQzfsExternImage, TOrderImageFile, )

namespace {
const QString ExternPrefix = QStringLiteral("extern:");
}

TQzfsExternImage::TQzfsExternImage(const QString& imgpath)
    : TOrderImageFile(TQzfsFolderExternRoot::imgPathToImgId(imgpath), imgpath)
{
}

QString TQzfsExternImage::ImageLabel()
{
    return QFileInfo(ImagePath()).completeBaseName();
}

TQzfsFolderExternRoot::TQzfsFolderExternRoot(IMainFrame* main, IQzfsRoot* root)
    : TQzfsFolderDiskRoot(main, ExternPrefix, QString(), QStringLiteral("Extern files"), -1)
    , fRoot(root)
{
}

bool TQzfsFolderExternRoot::kioskAllows(const QString& path)
{
    // The real place of the file: a link inside a source that points
    // elsewhere leads out of it.
    const QString real = QFileInfo(path).canonicalFilePath();
    // Empty when the file is missing or a link leads nowhere: there is no place to judge, so it is
    // refused.
    if (real.isEmpty())
        return false;
    if (fRoot && !fRoot->OSpathToVpath(real).isEmpty())
        return true;
    QStringList own;
    if (fRoot)
        own << fRoot->ImageCachePath();
    if (TConfigInfo* cfg = mainFrame()->Config())
        own << cfg->CalcCachePath() << cfg->CalcTempPath() << cfg->CalcInternalResPath()
            << cfg->CalcGalleryProPath() << cfg->CalcDemoImagePath();
    for (const QString& folder : std::as_const(own)) {
        const QString realFolder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
        // The added slash keeps neighbours apart: "/data/cache" accepts "/data/cache/a.jpg" but
        // not "/data/cache2/a.jpg". An empty folder must be skipped, as its prefix would be a bare
        // "/", which begins any absolute Unix path.
        if (!realFolder.isEmpty() && realFolder != QLatin1String("/")
            && real.startsWith(realFolder + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString TQzfsFolderExternRoot::imgPathToImgId(const QString& imgPath)
{
    return ExternPrefix + QLatin1Char('\\') + QString::fromLatin1(QUrl::toPercentEncoding(imgPath));
}

QString TQzfsFolderExternRoot::imgIdToImgPath(const QString& imgId)
{
    QString part = imgId;
    // Only a full id carries the prefix and its backslash, 8 characters in all; an encoded part
    // alone is decoded as it is.
    if (part.startsWith(ExternPrefix + QLatin1Char('\\')))
        part = part.mid(ExternPrefix.size() + 1);
    return QUrl::fromPercentEncoding(part.toUtf8());
}

TOrderImageRef TQzfsFolderExternRoot::ImageFind(const QString& imgId, const QString&, const QString&)
{
    // Encoding writes a backslash of the path as %5C, so a raw one here means more than one part.
    if (imgId.isEmpty() || imgId.contains(QLatin1Char('\\')))
        return nullptr;
    const QString path = subPathMake(imgId);
    // "%2Fhome%2F..%2Fa.jpg" decodes to "/home/../a.jpg", which cleanPath shortens to "/a.jpg";
    // the two differ, so the id is refused.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path.contains(QChar(0)))
        return nullptr;
    const QFileInfo fi(path);
    if (!fi.isFile() || !QzfsNameMatchesMasks(fi.fileName(), QzfsImageMasks(mainFrame())))
        return nullptr;
    IMainFrame* main = mainFrame();
    if (main && main->IsKiosk() && !kioskAllows(path)) {
        LogWarn(QStringLiteral("TQzfsFolderExternRoot.ImageFind: [%1] lies outside the customer's media and the "
                               "kiosk's folders -> refused")
                    .arg(path));
        return nullptr;
    }
    return subImageCreate(imgId);
}

IQzfsFolderRef TQzfsFolderExternRoot::onFolderCreate(const QString&)
{
    throw Exception(QStringLiteral("TQzfsFolderExternRoot.onFolderCreate: not supported"));
}

TOrderImageRef TQzfsFolderExternRoot::subImageCreate(const QString& name)
{
    return std::make_unique<TQzfsExternImage>(subIdMake(name), subPathMake(name));
}
