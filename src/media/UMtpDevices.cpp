/*
 * Reads phones and cameras through libmtp for the device interfaces of the header. The factory
 * initialises the library, the manager finds a device by its USB id and opens it, and the device
 * object lists and transfers what is stored there. Object ids are strings made while listing;
 * parse turns them back into libmtp numbers and looks up the storage that an earlier listing
 * recorded. Lists and buffers handed out by libmtp are copied into Qt values and released here.
 */
#include "UMtpDevices.h"

#include "UMediaEjected.h"

#include <libmtp.h>
#include <map>
#include <mutex>

namespace {

// libmtp is not thread-safe per device: every call on one device is made
// under that device's lock.
class TLibmtpDevice : public IMtpDevice {
public:
    explicit TLibmtpDevice(LIBMTP_mtpdevice_t* dev) : fDev(dev) { }
    ~TLibmtpDevice() override { LIBMTP_Release_Device(fDev); }

    QString friendlyName() override { return take(LIBMTP_Get_Friendlyname(fDev)); }
    QString model() override { return take(LIBMTP_Get_Modelname(fDev)); }
    QString manufacturer() override { return take(LIBMTP_Get_Manufacturername(fDev)); }

    QList<TMtpObject> children(const QString& parentId) override
    {
        std::lock_guard<std::mutex> lock(fLock);
        QList<TMtpObject> out;
        if (parentId == QLatin1String("DEVICE")) {
            if (LIBMTP_Get_Storage(fDev, LIBMTP_STORAGE_SORTBY_NOTSORTED) != 0)
                throw EMediaEjected(QString(), QStringLiteral("LIBMTP_Get_Storage"));
            for (LIBMTP_devicestorage_t* s = fDev->storage; s; s = s->next) {
                TMtpObject o;
                // The hex form is what parse reads back: storage 0x10001 becomes "s10001".
                o.id = QStringLiteral("s%1").arg(s->id, 0, 16);
                o.name = QString::fromUtf8(s->StorageDescription ? s->StorageDescription : "");
                o.folder = true;
                out << o;
            }
            return out;
        }
        uint32_t storage = 0, parent = 0;
        if (!parse(parentId, storage, parent))
            return out;
        LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(fDev, storage, parent);
        while (files) {
            LIBMTP_file_t* f = files;
            // The next pointer is read first, since this entry is destroyed at the end of the
            // pass.
            files = files->next;
            TMtpObject o;
            o.id = QLatin1Char('o') + QString::number(f->item_id, 16).toUpper();
            {
                // parse needs the storage to list this object's children later, when it is given
                // only the id.
                std::lock_guard<std::mutex> mapLock(fMapLock);
                fStorageOf[f->item_id] = f->storage_id;
            }
            o.name = QString::fromUtf8(f->filename ? f->filename : "");
            o.folder = f->filetype == LIBMTP_FILETYPE_FOLDER;
            o.size = qint64(f->filesize);
            if (f->modificationdate > 0)
                o.created = QDateTime::fromSecsSinceEpoch(qint64(f->modificationdate));
            if (LIBMTP_FILETYPE_IS_IMAGE(f->filetype)) {
                o.width = int(LIBMTP_Get_u32_From_Object(fDev, f->item_id, LIBMTP_PROPERTY_Width, 0));
                o.height = int(LIBMTP_Get_u32_From_Object(fDev, f->item_id, LIBMTP_PROPERTY_Height, 0));
                o.hasThumbnail = true;
            }
            LIBMTP_destroy_file_t(f);
            out << o;
        }
        // An empty list may mean an empty folder or a failed read; the error stack tells them
        // apart. Entries that did arrive are returned even when an error was recorded.
        LIBMTP_error_t* err = LIBMTP_Get_Errorstack(fDev);
        if (err) {
            LIBMTP_Clear_Errorstack(fDev);
            if (out.isEmpty())
                throw EMediaEjected(QString(), QStringLiteral("LIBMTP_Get_Files_And_Folders"));
        }
        return out;
    }

    // Reads the whole listing through children, so it costs as much, raises the same exception and
    // must not be called with fLock held.
    QString firstChild(const QString& parentId) override
    {
        const QList<TMtpObject> c = children(parentId);
        return c.isEmpty() ? QString() : c.first().id;
    }

    // libmtp transfers with its own block size.
    quint32 optimalTransferSize() override { return 1024 * 1024; }

    TMtpTransfer download(const QString& objectId, int fd, quint32) override
    {
        uint32_t storage = 0, item = 0;
        if (!parse(objectId, storage, item))
            return TMtpTransfer::notFound;
        std::lock_guard<std::mutex> lock(fLock);
        // The metadata is fetched only to learn whether the object still exists, and is discarded
        // at once.
        if (LIBMTP_file_t* meta = LIBMTP_Get_Filemetadata(fDev, item)) {
            LIBMTP_destroy_file_t(meta);
        } else {
            LIBMTP_Clear_Errorstack(fDev);
            // The device still lists its storages: the object alone is gone.
            const bool answers = LIBMTP_Get_Storage(fDev, LIBMTP_STORAGE_SORTBY_NOTSORTED) == 0;
            LIBMTP_Clear_Errorstack(fDev);
            return answers ? TMtpTransfer::notFound : TMtpTransfer::failed;
        }
        // A failure here can come after part of the data was written to fd, which is not closed
        // here.
        const bool ok = LIBMTP_Get_File_To_File_Descriptor(fDev, item, fd, nullptr, nullptr) == 0;
        LIBMTP_Clear_Errorstack(fDev);
        return ok ? TMtpTransfer::ok : TMtpTransfer::failed;
    }

    QByteArray head(const QString& objectId, quint32 maxBytes) override
    {
        return bytesOf(objectId, [&](uint32_t item, unsigned char** data, unsigned int* size) {
            return LIBMTP_GetPartialObject(fDev, item, 0, maxBytes, data, size);
        });
    }

    QByteArray thumbnail(const QString& objectId) override
    {
        return bytesOf(objectId, [&](uint32_t item, unsigned char** data, unsigned int* size) {
            return LIBMTP_Get_Thumbnail(fDev, item, data, size);
        });
    }

private:
    // Bytes that a libmtp call hands over in a buffer of its own (0: done).
    template <class Call>
    QByteArray bytesOf(const QString& objectId, Call call)
    {
        uint32_t storage = 0, item = 0;
        if (!parse(objectId, storage, item))
            return QByteArray();
        std::lock_guard<std::mutex> lock(fLock);
        unsigned char* data = nullptr;
        unsigned int size = 0;
        QByteArray out;
        // The bytes are copied because the buffer is freed just below; free also accepts the null
        // pointer of a call that gave nothing.
        if (call(item, &data, &size) == 0 && data)
            out = QByteArray(reinterpret_cast<const char*>(data), int(size));
        free(data);
        LIBMTP_Clear_Errorstack(fDev);
        return out;
    }

    static QString take(char* s)
    {
        const QString out = QString::fromUtf8(s ? s : "");
        free(s);
        return out;
    }

    // "sXXXX": a storage (its root); "oXXXX": an object.
    bool parse(const QString& id, uint32_t& storage, uint32_t& item)
    {
        // "s10001" gives storage 0x10001 with the root as item. "o1A" gives item 26 and the
        // storage noted by children, or 0 if this device object has not listed it. Ids such as
        // "x1A" or "oZZ" are refused.
        bool ok = false;
        const uint32_t v = id.mid(1).toUInt(&ok, 16);
        if (!ok)
            return false;
        if (id.startsWith(QLatin1Char('s'))) {
            storage = v;
            item = LIBMTP_FILES_AND_FOLDERS_ROOT;
            return true;
        }
        if (!id.startsWith(QLatin1Char('o')))
            return false;
        std::lock_guard<std::mutex> lock(fMapLock);
        const auto it = fStorageOf.find(v);
        storage = it == fStorageOf.end() ? 0 : it->second;
        item = v;
        return true;
    }

    LIBMTP_mtpdevice_t* fDev;
    std::mutex fLock;
    // Guards fStorageOf alone. It is separate from fLock because children calls parse with fLock
    // held, and a std::mutex must not be locked twice by one thread. Where both are needed, fLock
    // is taken first.
    std::mutex fMapLock;
    std::map<uint32_t, uint32_t> fStorageOf;
};

class TLibmtpManager : public IMtpManager {
public:
    QStringList deviceIds() override
    {
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        QStringList out;
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) == LIBMTP_ERROR_NONE) {
            for (int i = 0; i < count; ++i)
                out << idOf(raw[i]);
        }
        free(raw);
        return out;
    }

    IMtpDeviceRef open(const QString& deviceId) override
    {
        LIBMTP_raw_device_t* raw = nullptr;
        int count = 0;
        IMtpDeviceRef out;
        // Detection runs again because no raw entries are kept between calls; a device unplugged
        // since deviceIds finds no match and gives null.
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) == LIBMTP_ERROR_NONE) {
            for (int i = 0; i < count && !out; ++i) {
                if (idOf(raw[i]) != deviceId)
                    continue;
                if (LIBMTP_mtpdevice_t* dev = LIBMTP_Open_Raw_Device_Uncached(&raw[i]))
                    out = std::make_shared<TLibmtpDevice>(dev);
            }
        }
        free(raw);
        return out;
    }

private:
    // Bus and device number tell two phones of the same model apart. Bus 1, device 5, vendor
    // 0x12ab, product 0x3c gives "usb-1-5-12ab-003c". The id describes the present connection, so
    // it can change when the device is plugged in again.
    static QString idOf(const LIBMTP_raw_device_t& r)
    {
        return QStringLiteral("usb-%1-%2-%3-%4")
            .arg(r.bus_location)
            .arg(r.devnum)
            .arg(r.device_entry.vendor_id, 4, 16, QLatin1Char('0'))
            .arg(r.device_entry.product_id, 4, 16, QLatin1Char('0'));
    }
};

} // namespace

IMtpManagerRef MtpCreateLibmtpManager()
{
    // The library is initialised once per process, even when several threads ask for a manager
    // together.
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
    return std::make_shared<TLibmtpManager>();
}
