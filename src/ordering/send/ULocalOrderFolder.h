#pragma once
// The kiosk's own order folders in local mode (Ready/<n>, Direct/<n> below
// the local orders folder). A send resumed after a stop writes again in the
// folder its record names, clearing what an earlier attempt left there: it
// may do so only in a folder of the kiosk's own naming that this very send
// made. The send writes a mark into each folder it makes, before anything
// else, naming the order (a token kept in the send's record); a folder
// whose mark names another, or that holds files and no mark, or a link, is
// never cleared nor written into.
#include <QSet>
#include <QString>
#include <QStringList>

class TLocalOrderFolder {
public:
    TLocalOrderFolder() = delete;

    // The mark's file in an order folder.
    static const QString& MarkName();
    // A name of the form the kiosk gives its order folders: one plain name,
    // "<5 digits>-<computer>-<yymmdd>" or "o<kiosk id><number>".
    static bool NameValid(const QString& name);

    // What a folder is to the send whose mark token is given.
    enum class State {
        sAbsent,    // no such folder: the send makes it
        sOwn,       // its mark names this send
        sEmpty,     // a folder without mark that holds no file (only empty IMAGE, DATA)
        sForeign,   // another order's: a mark naming another, or files without mark
        sLink,      // it, its mark, IMAGE or DATA is a symbolic link
        sNotFolder, // a file, or IMAGE or DATA is no folder
    };
    static State StateOf(const QString& folder, const QString& token);
    // Why a folder in that state is not written into, for the store's log.
    static QString StateSaid(State state);
    // Makes the folder (with its parents) and writes the mark into it
    // (a temporary file renamed into place); a folder it made is removed
    // again when the mark cannot be written, and the error goes on.
    static void Make(const QString& folder, const QString& token, const QString& number, const QString& label);

    // The local order numbers the send records of those order files name
    // (kept orders: the backup, the ones set aside or held for the staff).
    // A file that cannot be read names none.
    static QSet<QString> NumbersKept(const QStringList& orderFiles);
};
