#include "UVolumeProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <libudev.h>

namespace {

QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QString::fromUtf8(out);
}

QString prop(udev_device* dev, const char* name)
{
    const char* v = udev_device_get_property_value(dev, name);
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray& text)
{
    QList<TMountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const int dash = f.indexOf("-");
        if (f.size() < 10 || dash < 6 || dash + 2 >= f.size())
            continue;
        TMountEntry e;
        e.mountPoint = unescapeMountField(f[4]);
        e.readOnly = f[5].split(',').contains("ro");
        e.fsType = unescapeMountField(f[dash + 1]);
        e.source = unescapeMountField(f[dash + 2]);
        if (e.mountPoint.isEmpty())
            continue;
        out << e;
    }
    return out;
}

bool IsCardReaderModel(const QString& model)
{
    // Words of the readers' own names only: a stick's model is its brand's
    // (Cruzer, DataTraveler, Flash Drive), never these.
    static const QStringList words = { QStringLiteral("reader"), QStringLiteral("crw"),  QStringLiteral("mmc"),
                                       QStringLiteral("sd"),     QStringLiteral("sdhc"), QStringLiteral("sdxc"),
                                       QStringLiteral("cf"),     QStringLiteral("xd"),   QStringLiteral("compact") };
    const QString lower = model.toLower();
    if (lower.contains(QLatin1String("card")))
        return true;
    static const QRegularExpression notWord(QStringLiteral("[^a-z0-9]+"));
    for (const QString& token : lower.split(notWord, Qt::SkipEmptyParts))
        if (words.contains(token))
            return true;
    return false;
}

bool IsNetworkFsType(const QString& fsType)
{
    static const QStringList net = { QStringLiteral("nfs"),   QStringLiteral("nfs4"),      QStringLiteral("cifs"),
                                     QStringLiteral("smb3"),  QStringLiteral("smbfs"),     QStringLiteral("sshfs"),
                                     QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),   QStringLiteral("afs"),
                                     QStringLiteral("ceph"),  QStringLiteral("glusterfs"), QStringLiteral("davfs") };
    return net.contains(fsType);
}

QByteArray TLinuxVolumeProvider::MountInfo()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

TDeviceInfo TLinuxVolumeProvider::Device(const QString& devNode)
{
    TDeviceInfo info;
    udev* ctx = udev_new();
    if (!ctx)
        return info;
    const QString sysname = QFileInfo(QFileInfo(devNode).canonicalFilePath()).fileName();
    udev_device* dev = sysname.isEmpty()
        ? nullptr
        : udev_device_new_from_subsystem_sysname(ctx, "block", QFile::encodeName(sysname).constData());
    if (dev) {
        info.known = true;
        info.bus = prop(dev, "ID_BUS");
        info.serial = prop(dev, "ID_SERIAL_SHORT");
        if (info.serial.isEmpty())
            info.serial = prop(dev, "ID_SERIAL");
        info.vendor = prop(dev, "ID_VENDOR");
        info.model = prop(dev, "ID_MODEL");
        info.fsUuid = prop(dev, "ID_FS_UUID");
        info.fsLabel = prop(dev, "ID_FS_LABEL");
        info.thumbDrive = prop(dev, "ID_DRIVE_THUMB") == QLatin1String("1");
        // The reader's slots are told by udev's flash-media properties (a
        // slot's kind, or the kind of card in it); a built-in slot sits on
        // the MMC bus.
        for (udev_list_entry* e = udev_device_get_properties_list_entry(dev); e; e = udev_list_entry_get_next(e)) {
            const char* name = udev_list_entry_get_name(e);
            const char* value = udev_list_entry_get_value(e);
            if (name && value && qstrcmp(value, "1") == 0
                && (qstrncmp(name, "ID_DRIVE_FLASH_", 15) == 0 || qstrncmp(name, "ID_DRIVE_MEDIA_FLASH_", 21) == 0))
                info.cardSlot = true;
        }
        if (udev_device_get_parent_with_subsystem_devtype(dev, "mmc", nullptr))
            info.cardSlot = true;
        // The removable flag belongs to the whole disk, the partition's parent.
        udev_device* disk = dev;
        const char* devtype = udev_device_get_devtype(dev);
        if (devtype && qstrcmp(devtype, "partition") == 0)
            disk = udev_device_get_parent_with_subsystem_devtype(dev, "block", "disk");
        if (disk) {
            const char* removable = udev_device_get_sysattr_value(disk, "removable");
            info.removableMedia = removable && qstrcmp(removable, "1") == 0;
        }
        udev_device_unref(dev);
    }
    udev_unref(ctx);
    return info;
}
