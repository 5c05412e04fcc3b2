#pragma once
// TOrderFileLoad: brings a saved order file (".qzo") back into the kiosk.
// The file is read whole first: one that cannot be read is refused and the
// current order, its backup and the saved orders stay as they are. A file
// that reads replaces the automatic order backup (written to a temporary
// file and renamed, so a failed copy leaves the current backup whole), the
// main window reloads its order from that backup, and the cart opens only
// when the reload gave a usable order.
#include <QString>

class IMainFrame;
class TPrintOrder;

class TOrderFileLoad {
public:
    TOrderFileLoad() = delete;

    // Reads orderFile as the reload would; raises EUser, with the file's
    // name in the customer's language, when it cannot be read (the reason
    // goes to the log).
    static void Check(IMainFrame* main, const QString& orderFile);
    // Replaces backupPath with the bytes of orderFile; raises when the file
    // cannot be read or the backup cannot be written (backup unchanged).
    static void ReplaceBackup(const QString& orderFile, const QString& backupPath);
    // A reloaded order the customer can go on with: not empty, every picture
    // found, every product reloaded.
    static bool CartOpens(const TPrintOrder* order);
    // A send held a part of the order: nothing of it is lost when another
    // order is loaded (Load keeps it among the saved orders first), so the
    // customer is not warned that it would be.
    static bool HeldKept(TPrintOrder* order);
    // Check, the current order let go when HeldKept (kept as when its
    // customer leaves it), ReplaceBackup, the main window's reload, then the cart when
    // CartOpens. An order whose send ended, loaded again (a saved order or
    // the archive of one sent), is a new order: what its file recorded of
    // that send is forgotten. The record of a send that stopped midway is
    // kept, as a backup's is: the next send checks it at the lab and neither
    // posts again what the lab holds nor takes up another order's folder or
    // number. Returns whether the cart opens. Main thread.
    static bool Load(IMainFrame* main, const QString& orderFile);
};
