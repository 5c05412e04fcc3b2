#pragma once
#include "UOrderSendProgress.h"

#include <QByteArray>
#include <QString>

class TPrintOrder;

// The uploads' journal of an order's backup: one line appended per file
// named for or given to the lab's upload folder, beside the backup file, so
// that what the lab took reaches the disk as it happens without the whole
// order being written after each file. A backup written later holds it all
// and the journal goes (TPrintOrder::Save); the order read back from its
// backup takes the journal's lines after it (TPrintOrder::TryLoadCreate),
// each only for a sub-order of the same upload folder, not filed.
class TOrderSendJournal {
public:
    TOrderSendJournal() = delete;
    static QString PathOf(const QString& backupPath);
    // The line of that upload of the item (its name, and its size and
    // SHA-1 once confirmed).
    static QByteArray Line(const TPrintOrder& order, const TOrderSendProgressItem& item, const TOrderSendUpload& upload);
    // Appends and flushes; raises when it cannot be written.
    static void Append(const QString& backupPath, const QByteArray& line);
    // The lines taken into the order read back from that backup; how many
    // were. A line that does not read ends the reading (a stop while it was
    // written).
    static int Apply(TPrintOrder& order, const QString& backupPath);
    static void Remove(const QString& backupPath);
};
