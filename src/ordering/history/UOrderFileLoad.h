#pragma once
// TOrderFileLoad: brings a saved order file (".qzo") back into the kiosk.
// The file replaces the automatic order backup (written to a temporary file
// and renamed, so a failed copy leaves the current backup whole), the main
// window reloads its order from that backup, and the cart opens only when
// the reload gave a usable order.
#include <QString>

class IMainFrame;
class TPrintOrder;

class TOrderFileLoad {
public:
    TOrderFileLoad() = delete;

    // Replaces backupPath with the bytes of orderFile; raises when the file
    // cannot be read or the backup cannot be written (backup unchanged).
    static void ReplaceBackup(const QString& orderFile, const QString& backupPath);
    // A reloaded order the customer can go on with: not empty, every picture
    // found, every product reloaded.
    static bool CartOpens(const TPrintOrder* order);
    // What the loaded order is to the kiosk: an order whose send was under
    // way (a saved backup: the retry resumes and posts nothing twice), or
    // an order sent earlier, ordered once more (the archive of the history:
    // what the lab already had of it is forgotten, else the new send would
    // post nothing and report success).
    enum class TKind { Resume, OrderAgain };
    // ReplaceBackup, the main window's reload, then the cart when CartOpens.
    // Returns whether the cart opens. Main thread.
    static bool Load(IMainFrame* main, const QString& orderFile, TKind kind);
};
