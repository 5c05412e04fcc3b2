/*
 * Keeps a list of mounted volumes and serves it in the two forms a volume provider is asked for:
 * mount table text, and the device behind a node. Tests change the list with plug, pull and
 * setDevice, and the next MountInfo or Device call reads the new state. One mutex guards the list,
 * so a test may change it while another thread reads.
 */
#pragma once
// A mount table and udev answers of the tests' own: volumes are temporary
// folders, plugged and pulled by editing the list.
#include "UVolumeProvider.h"

#include <QMap>
#include <QStringList>
#include <mutex>

namespace mediafakes {

class FakeVolumes : public IQzfsVolumeProvider {
public:
    struct Volume {
        QString mountPoint;
        QString source;
        QString fsType = QStringLiteral("vfat");
        TDeviceInfo device;
        bool readOnly = false;
    };

    // A USB stick: on the USB bus, removable media.
    static TDeviceInfo stick(const QString& uuid, const QString& label = QStringLiteral("HOLIDAYS"))
    {
        TDeviceInfo d;
        d.known = true;
        d.bus = QStringLiteral("usb");
        d.removableMedia = true;
        d.fsUuid = uuid;
        d.fsLabel = label;
        d.serial = QStringLiteral("SN") + uuid;
        return d;
    }

    void plug(const QString& mountPoint, const QString& source, const TDeviceInfo& device,
              const QString& fsType = QStringLiteral("vfat"))
    {
        std::lock_guard lk(fLock);
        fVolumes.push_back({ mountPoint, source, fsType, device });
    }
    // A volume mounted read-only (a write-protected memory card).
    void plugReadOnly(const QString& mountPoint, const QString& source, const TDeviceInfo& device)
    {
        std::lock_guard lk(fLock);
        // The last value sets readOnly, which MountInfo prints as "ro" in the mount options; the
        // trailing "rw" of the line stays as it is.
        fVolumes.push_back({ mountPoint, source, QStringLiteral("vfat"), device, true });
    }
    void pull(const QString& mountPoint)
    {
        std::lock_guard lk(fLock);
        // Removes each entry with this mount point; an unknown one changes nothing.
        std::erase_if(fVolumes, [&](const Volume& v) { return v.mountPoint == mountPoint; });
    }
    void setDevice(const QString& source, const TDeviceInfo& device)
    {
        std::lock_guard lk(fLock);
        for (Volume& v : fVolumes)
            if (v.source == source)
                v.device = device;
    }

    QByteArray MountInfo() override
    {
        std::lock_guard lk(fLock);
        QByteArray text = "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                          "25 1 0:23 / /run rw,nosuid - tmpfs tmpfs rw,size=1g\n";
        int id = 40;
        for (const Volume& v : fVolumes) {
            QByteArray mp = v.mountPoint.toUtf8();
            // Blanks separate the fields of a mount table line, so "/tmp/a b" is written
            // "/tmp/a\040b".
            mp.replace(" ", "\\040");
            // Ids are numbered from 40 anew on each call, so they follow list order: pulling the
            // first volume moves the second from 41 to 40.
            text += QByteArray::number(id++) + " 1 8:1 / " + mp + (v.readOnly ? " ro" : " rw")
                + ",relatime shared:1 - " + v.fsType.toUtf8() + " " + v.source.toUtf8() + " rw\n";
        }
        return text;
    }
    TDeviceInfo Device(const QString& devNode) override
    {
        std::lock_guard lk(fLock);
        for (const Volume& v : fVolumes)
            if (v.source == devNode)
                return v.device;
        return TDeviceInfo();
    }

private:
    std::mutex fLock;
    std::vector<Volume> fVolumes;
};

} // namespace mediafakes
