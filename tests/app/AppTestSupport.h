#pragma once
// The program's window on a configuration in a temporary folder, in a world
// made of fakes: volumes the test plugs, no phone, no Bluetooth radio
// (unless the test gives one), programs started and files opened only
// recorded, a save dialog answered by the test, an on-screen keyboard that
// records how it was started. Everything else is the program's own
// assembly.
#include "ConfigTestSupport.h"
#include "DriveFakes.h"
#include "MainForm.h"
#include "UKioskAssembly.h"
#include "UMtpDevices.h"
#include "UQzbluetoothServer.h"


#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <vector>
#include <gtest/gtest.h>

namespace testworld {

// A machine without phones or cameras.
class NoPhones : public IMtpManager {
public:
    QStringList deviceIds() override { return {}; }
    IMtpDeviceRef open(const QString&) override { return nullptr; }
};

// A Bluetooth service without radio: the adapter answers as told.
class FakeBtService : public TBluetoothServiceBase {
public:
    explicit FakeBtService(bool connected)
        : TBluetoothServiceBase({ QStringLiteral("*.jpg") })
        , fConnected(connected)
    {
    }
    QString AdapterName() override { return QStringLiteral("KIOSK-BT"); }
    QString AdapterPwd() override { return QStringLiteral("4321"); }
    bool AdapterConnected() override { return fConnected; }

private:
    bool fConnected;
};

// What the program did to the outside world, and what the world answers.
// The kernel's lists of a machine's input devices (/proc/bus/input/devices):
// a desk (a keyboard and a mouse), and a kiosk whose touch screen is its
// only input (beside its power button).
inline const QByteArray kInputDevicesDesk = "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
                                            "N: Name=\"Logitech USB Keyboard\"\n"
                                            "H: Handlers=sysrq kbd leds event3\n"
                                            "B: EV=120013\n"
                                            "B: KEY=1000000000007 ff800000000007ff febeffdff3cfffff fffffffffffffffe\n"
                                            "\n"
                                            "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
                                            "N: Name=\"Logitech USB Optical Mouse\"\n"
                                            "H: Handlers=mouse0 event4\n"
                                            "B: EV=17\n"
                                            "B: KEY=70000 0 0 0 0\n"
                                            "\n";
inline const QByteArray kInputDevicesTouchOnly = "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
                                                 "N: Name=\"Power Button\"\n"
                                                 "H: Handlers=kbd event0\n"
                                                 "B: EV=3\n"
                                                 "B: KEY=10000000000000 0\n"
                                                 "\n"
                                                 "I: Bus=0003 Vendor=222a Product=0001 Version=0110\n"
                                                 "N: Name=\"ILITEK ILITEK-TP\"\n"
                                                 "H: Handlers=mouse0 event5\n"
                                                 "B: EV=1b\n"
                                                 "B: KEY=400 0 0 0 0 0\n"
                                                 "B: ABS=260800000000003\n"
                                                 "\n";

struct Record {
    struct Start {
        QString program;
        QStringList args;
    };
    std::vector<Start> started;
    QStringList opened;
    std::vector<TFileDialogAsk> saveAsked;
    // The save dialog's next answers, first first (none left: cancelled).
    QStringList saveAnswers;
    // The Bluetooth services the program asked for; none given: no radio.
    std::function<std::unique_ptr<TBluetoothServiceBase>(TBluetoothMode)> bluetooth;
    int bluetoothAsked = 0;
    // The machine's input devices: a desk's unless the test says.
    QByteArray inputDevices = kInputDevicesDesk;
};

// A world of fakes around volumes; what happens is written to record.
// The on-screen keyboards in folder: programs that note their arguments
// and stay until they are closed. False if one could not be written.
inline bool keyboardsFake(const QString& folder)
{
    for (const char* name : { "onboard", "ScreenKeyboard" }) {
        QFile f(folder + QLatin1Char('/') + QString::fromLatin1(name));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray("#!/bin/sh\necho \"$0 $*\" >> \"$(dirname \"$0\")/started.txt\"\nexec sleep 60\n"));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}

inline TKioskWorld World(std::shared_ptr<mediafakes::FakeVolumes> volumes, std::shared_ptr<Record> record,
                         const QString& keyboardFolder, const QString& picturesFolder)
{
    TKioskWorld w;
    w.volumes = std::move(volumes);
    w.mtpManager = [] { return std::make_shared<NoPhones>(); };
    w.arguments = QStringList();
    w.processStarter = [record](const QString& program, const QStringList& args) {
        record->started.push_back({ program, args });
        return qint64(4242);
    };
    w.shellOpen = [record](const QString& url) { record->opened << url; };
    w.saveFileDialog = [record](const TFileDialogAsk& ask) {
        record->saveAsked.push_back(ask);
        if (record->saveAnswers.isEmpty())
            return QStringList();
        return QStringList { record->saveAnswers.takeFirst() };
    };
    w.bluetoothService = [record](TBluetoothMode mode) -> std::unique_ptr<TBluetoothServiceBase> {
        ++record->bluetoothAsked;
        if (record->bluetooth)
            return record->bluetooth(mode);
        return std::make_unique<FakeBtService>(false);
    };
    w.keyboardFolder = keyboardFolder;
    w.inputDevices = [record] { return record->inputDevices; };
    w.picturesFolder = picturesFolder;
    // The printers are the program's own: the installed ones of the test
    // program's print service (tests/support/ReceiptPrinter), whose default
    // queue takes the receipts.
    return w;
}

} // namespace testworld

class MainNaviTest : public ConfigTestBase {
protected:
    std::unique_ptr<TTestConfig> fCfg;
    std::shared_ptr<mediafakes::FakeVolumes> fVolumes = std::make_shared<mediafakes::FakeVolumes>();
    std::shared_ptr<testworld::Record> fWorld = std::make_shared<testworld::Record>();
    QTemporaryDir fKeyboards;
    // The PC's pictures folder: empty, whatever the machine running the
    // test keeps in its own.
    QTemporaryDir fPictures;

    void SetUp() override
    {
        ConfigTestBase::SetUp();
        fCfg = start();
        fCfg->SetBackupAutoDelayS(0);
        QDir().mkpath(QStringLiteral("/tmp/shots"));
        ASSERT_TRUE(testworld::keyboardsFake(fKeyboards.path()));
    }

    // The world of the program's window in this test.
    TKioskWorld World() { return testworld::World(fVolumes, fWorld, fKeyboards.path(), fPictures.path()); }

public:
    // The visible button of that name (a closed box's buttons go later).
    static QPushButton* visibleButton(QWidget* win, const char* name)
    {
        for (auto* b : win->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisible())
                return b;
        return nullptr;
    }
};
