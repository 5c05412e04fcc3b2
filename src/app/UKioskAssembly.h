#pragma once
// The one place where the kiosk is put together. KioskAssemble fills, around
// a main window, everything that the libraries leave to the program: the
// controllers of the workflow steps, the popups opened by class name, the
// sources of the media root, the providers and hooks of the lower libraries
// and the clean-up between two customers. The window's creation calls it
// before anything starts, then checks that no named hook stayed empty
// (TKioskHooks::Check): the program and every road test run exactly this.
//
// What differs between the program and a test is only the outside world,
// given as TKioskWorld: the volumes of the machine, the phones over MTP...
// A test fakes these and nothing else.
#include "UKioskFileDialog.h"
#include "UMtpDevices.h"
#include "UQzFileSystemRoot.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class TBluetoothServiceBase;
class TMainNavi;
class TReceipt;
enum class TBluetoothMode;

// The world outside the program. Every empty member means the real thing.
struct TKioskWorld {
    // The volumes behind the media root's "root:" (the mount table and
    // udev).
    std::shared_ptr<IQzfsVolumeProvider> volumes;
    // Phones and cameras over MTP (libmtp).
    std::function<IMtpManagerRef()> mtpManager;
    // The desktop's save dialog of the store's maintenance tools.
    std::function<QStringList(const TFileDialogAsk& ask)> saveFileDialog;
    // The command line, without the program's name (the process's own).
    std::optional<QStringList> arguments;
    // How other programs are started: the companion program, the
    // downloaded update (detached processes).
    std::function<qint64(const QString& program, const QStringList& args)> processStarter;
    // Opens a "file://" address with the desktop's default handler.
    std::function<void(const QString& url)> shellOpen;
    // The Bluetooth receiver of a mode (BlueZ over D-Bus, or the folder of
    // an outside receiver).
    std::function<std::unique_ptr<TBluetoothServiceBase>(TBluetoothMode mode)> bluetoothService;
    // The PC's pictures folder that the media root offers (the desktop's
    // own).
    QString picturesFolder;
    // The folder of the on-screen keyboard programs (the desktop's keyboard
    // in /usr/bin, the maker's beside the executable).
    QString keyboardFolder;
    // The kernel's list of the machine's input devices
    // (/proc/bus/input/devices): whether the machine has a physical
    // keyboard.
    std::function<QByteArray()> inputDevices;
    // Whether the machine has a disc recorder (the disc burner's own drive
    // listing; called on a thread of its own).
    std::function<bool()> discRecorderScan;
    // The maker's regional labs from which the languages export loads every
    // dictionary (the production endpoints of Asia and of Europe).
    QString languagesExportServerAsia;
    QString languagesExportServerEurope;
};

// Assembles the kiosk around main (once, from the window's creation).
void KioskAssemble(TMainNavi& main, const TKioskWorld& world);
