/*
 * Reads, caches and writes translation dictionaries as XML files and merges an application and a
 * common dictionary into one lookup. LoadLangFromXmlFile decides between the working .xml file and
 * the .xmlres copy taken out of the program's resources; XmlLoadLang does the reading and keeps
 * recent results in gLangFiles, a list shared between threads under gLangFilesSync. ReadAhead
 * fills that list in the background. Code that writes a dictionary file calls langFileForget for
 * it first. PrepareLangDico comes after loading: it cleans both dictionaries in place and lets the
 * application's texts win over the common ones.
 */
#include "UlangDico.h"

#include "UAppExceptions.h"
#include "UDebug.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

namespace {

const QString kRoot = QStringLiteral("XmlSerializerV1_0");
const QString kDico = QStringLiteral("LangDico2");
const QString kItem = QStringLiteral("Translation2");

// Drops what is kept of a dictionary file about to be written (below).
void langFileForget(const QString& path);

[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw Exception(QStringLiteral("TLangTools.XmlLoadLang: %1: %2").arg(where, what));
}

// Works unit by unit, so an "&" it has just written is not escaped again: a<b&c becomes
// a&lt;b&amp;c. CR is written as a reference because an XML reader turns a raw CR into a line
// feed. Quotes are left as they are, so the result fits element text but not an attribute value.
QString dicoEsc(const QString& s)
{
    QString out;
    out.reserve(s.size() + 16);
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        default:
            // Other C0 control characters cannot be written in an XML 1.0
            // document at all, not even as references; the reader would
            // refuse the whole file, so they are left out.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                out += c;
        }
    }
    return out;
}

QString dateToXml(const QDateTime& dt)
{
    return dt.toUTC().toString(Qt::ISODateWithMs);
}

// Reads the text of the current element; nested elements are an error.
QString readText(QXmlStreamReader& r, const QString& where)
{
    const QString t = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r.hasError())
        fail(where, r.errorString());
    return t;
}

} // namespace

QString TLangTools::GetLangFileID(const QString& iso, int kind)
{
    QString code = iso.toLower();
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return (kind == KindCommon ? QStringLiteral("langcom_") : QStringLiteral("langapp_")) + code;
}

QLocale TLangTools::LocaleOf(const QString& iso)
{
    QString code = iso.trimmed().toLower();
    code.remove(QLatin1Char('?'));
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    // The lab's own names for a few languages are country codes.
    static const QHash<QString, QString> labNames = {
        { QStringLiteral("en"), QStringLiteral("en_GB") }, { QStringLiteral("dk"), QStringLiteral("da_DK") },
        { QStringLiteral("gr"), QStringLiteral("el_GR") }, { QStringLiteral("jp"), QStringLiteral("ja_JP") },
        { QStringLiteral("pt"), QStringLiteral("pt_PT") }, { QStringLiteral("ms"), QStringLiteral("ms_MY") },
    };
    // A code without an entry is used as it stands: en becomes en_GB, while fr stays fr.
    const QString name = labNames.value(code, code);
    if (name.isEmpty())
        return QLocale::c();
    return QLocale(name); // the C locale for a name Qt does not know
}

void TLangTools::QtTextsUse(const QString& iso)
{
    static QTranslator* installed = nullptr;
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // The old translator goes first, ahead of the early returns below, so a change to English
    // leaves Qt with its own source texts, which are English. It is removed from the application
    // before it is deleted.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QLocale locale = LocaleOf(iso);
    if (locale.language() == QLocale::English || locale == QLocale::c())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        LogDebug(QStringLiteral("TLangTools.QtTextsUse(%1): no Qt texts in this language").arg(iso));
        return;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
}

QString TLangTools::GetLangFilePath(const QString& folder, const QString& iso, int kind, bool res)
{
    // The parts are joined without a separator, so folder has to end with one: "lang/" and "fr"
    // give lang/langapp_fr.xml for the application part.
    return folder + GetLangFileID(iso, kind) + (res ? QStringLiteral(".xmlres") : QStringLiteral(".xml"));
}

QString TLangTools::ResourcePath(const QString& id)
{
    // The resources of a static library are registered explicitly: nothing
    // else would pull their object file into the program.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(lang); });
    // Built-in documents are stored under their lower-case id.
    const QString path = QStringLiteral(":/lang/") + id.toLower();
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !QFile::exists(path))
        return QString();
    return path;
}

bool TLangTools::GetLangFileFromRes(const QString& folder, const QString& iso, int kind)
{
    const QString res = ResourcePath(GetLangFileID(iso, kind));
    if (res.isEmpty())
        return false;
    QFile in(res);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    langFileForget(GetLangFilePath(folder, iso, kind, true));
    QSaveFile out(GetLangFilePath(folder, iso, kind, true));
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
        throw EFCreateError(QStringLiteral("TLangTools.GetLangFileFromRes: cannot write ") + out.fileName());
    return true;
}

void TLangTools::CleanLangFileFromRes(const QString& folder)
{
    const QDir dir(folder);
    // LoadLangFromXmlFile compares the application's working file with the built-in one only while
    // no .xmlres copy exists, so removing the copies brings that comparison back. A file that
    // cannot be deleted is logged and the loop goes on.
    for (const QString& name : dir.entryList({ QStringLiteral("*.xmlres") }, QDir::Files)) {
        if (!QFile::remove(dir.filePath(name)))
            LogWarn(QStringLiteral("TLangTools.CleanLangFileFromRes: cannot delete ") + dir.filePath(name));
    }
}

namespace {

// A dictionary file as last read: its bytes and what they held. Read ahead
// at start-up (on another core while the window is built) and read again by
// the check against the lab, a file is parsed once while its bytes stay the
// same; reading and comparing them costs little beside the parse.
struct TLangFileRead {
    QString path;
    QByteArray bytes;
    // A future, since the entry is listed before its parse has finished: a second reader of the
    // same bytes waits for the first one instead of parsing again.
    std::shared_future<std::shared_ptr<const TLangDico>> dico;
};

// The last few files read (one language's two parts, and the language
// before): a dictionary holds thousands of texts.
constexpr std::size_t kLangFilesKept = 4;
// Guards the list alone and is not held during a parse or a wait. It is not recursive, so
// langFileForget must not be called with it held.
std::mutex gLangFilesSync;
std::deque<TLangFileRead> gLangFiles;

void langFileForget(const QString& path)
{
    std::lock_guard lk(gLangFilesSync);
    std::erase_if(gLangFiles, [&](const TLangFileRead& r) { return r.path == path; });
}

} // namespace

// Reads the file on each call and compares its bytes with the kept entry, so a file changed on
// disk is parsed anew. The first thread registers a future and parses; others that meet the same
// path and bytes wait for it. The caller owns the result and may change it without touching the
// kept dictionary, which is a separate copy.
std::unique_ptr<TLangDico> TLangTools::XmlLoadLang(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("TLangTools.XmlLoadLang: cannot open ") + path);
    const QByteArray bytes = f.readAll();
    std::shared_future<std::shared_ptr<const TLangDico>> earlier;
    std::promise<std::shared_ptr<const TLangDico>> mine;
    {
        std::lock_guard lk(gLangFilesSync);
        const auto it = std::find_if(gLangFiles.begin(), gLangFiles.end(),
                                     [&](const TLangFileRead& r) { return r.path == path && r.bytes == bytes; });
        if (it != gLangFiles.end()) {
            earlier = it->dico;
        } else {
            // An entry for the same path with other bytes is out of date and is replaced. New
            // entries go to the back, so a fifth file pushes out the oldest; threads already
            // waiting on that one's future are not affected.
            std::erase_if(gLangFiles, [&](const TLangFileRead& r) { return r.path == path; });
            gLangFiles.push_back({ path, bytes, mine.get_future().share() });
            while (gLangFiles.size() > kLangFilesKept)
                gLangFiles.pop_front();
        }
    }
    if (earlier.valid()) {
        // Read by another thread (or being read): a copy of its result. A
        // parse that failed there is made again here, for its own error.
        try {
            if (const std::shared_ptr<const TLangDico> dico = earlier.get())
                return std::make_unique<TLangDico>(*dico);
        } catch (...) {
        }
        return XmlLoadLangBytes(bytes, path);
    }
    try {
        std::unique_ptr<TLangDico> dico = XmlLoadLangBytes(bytes, path);
        mine.set_value(std::make_shared<const TLangDico>(*dico));
        return dico;
    } catch (...) {
        mine.set_exception(std::current_exception());
        langFileForget(path);
        throw;
    }
}

void TLangTools::ReadAhead(const QString& folder, const QString& iso)
{
    if (iso.isEmpty())
        return;
    const QString paths[] = { GetLangFilePath(folder, iso, KindCommon, false), GetLangFilePath(folder, iso, KindApp, false) };
    // The dictionaries returned are thrown away; the gain is the entries XmlLoadLang leaves in
    // gLangFiles. The paths are captured by value because the task may run after this function has
    // returned.
    QThreadPool::globalInstance()->start([paths] {
        for (const QString& path : paths) {
            try {
                if (QFile::exists(path))
                    XmlLoadLang(path);
            } catch (const std::exception& e) {
                // Its reader meets the same fault and reports it.
                LogDebug(QStringLiteral("TLangTools.ReadAhead"), e);
            }
        }
    });
}

std::unique_ptr<TLangDico> TLangTools::XmlLoadLangBytes(const QByteArray& bytes, const QString& where)
{
    QXmlStreamReader r(bytes);
    auto dico = std::make_unique<TLangDico>();
    if (!r.readNextStartElement() || r.name() != kRoot)
        fail(where, QStringLiteral("not a serializer document"));
    if (!r.readNextStartElement() || r.name() != kDico)
        fail(where, QStringLiteral("no LangDico2 object"));
    // readNextStartElement gives false both at the end of the enclosing element and on malformed
    // XML, so a file cut short simply ends the loops. The hasError test after them tells the two
    // cases apart. Attributes such as type and name are not looked at.
    while (r.readNextStartElement()) {
        const QStringView n = r.name();
        if (n == QLatin1String("LangDico2.IsoCode")) {
            dico->IsoCode = readText(r, where);
        } else if (n == QLatin1String("LangDico2.LastUpdate")) {
            const QString t = readText(r, where);
            QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!dt.isValid())
                fail(where, QStringLiteral("invalid date ") + t);
            dico->LastUpdate = dt;
        } else if (n == QLatin1String("LangDico2.Translations")) {
            while (r.readNextStartElement()) {
                if (r.name() != kItem)
                    fail(where, QStringLiteral("unexpected element ") + r.name().toString());
                TLangTranslation t;
                while (r.readNextStartElement()) {
                    if (r.name() == QLatin1String("Translation2.InitialString"))
                        t.InitialString = readText(r, where);
                    else if (r.name() == QLatin1String("Translation2.TranslatedString"))
                        t.TranslatedString = readText(r, where);
                    else
                        fail(where, QStringLiteral("unexpected element ") + r.name().toString());
                }
                dico->Translations.push_back(std::move(t));
            }
        } else {
            fail(where, QStringLiteral("unexpected element ") + n.toString());
        }
    }
    if (r.hasError())
        fail(where, r.errorString());
    return dico;
}

QByteArray TLangTools::XmlLangToBytes(const TLangDico& dico)
{
    QString s;
    s += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XmlSerializerV1_0>\n<LangDico2>\n");
    // Each template gets a single arg call, so a %1 inside a translated text is not taken for a
    // placeholder. The element names have to match those XmlLoadLangBytes compares.
    s += QStringLiteral("  <LangDico2.IsoCode type=\"UString\">%1</LangDico2.IsoCode>\n").arg(dicoEsc(dico.IsoCode));
    if (dico.LastUpdate)
        s += QStringLiteral("  <LangDico2.LastUpdate type=\"XSDateTime\">%1</LangDico2.LastUpdate>\n").arg(dateToXml(*dico.LastUpdate));
    s += QStringLiteral("  <LangDico2.Translations type=\"Array\">\n");
    int i = 0;
    for (const auto& t : dico.Translations) {
        s += QStringLiteral("      <Translation2 name=\"%1\">\n").arg(i++);
        s += QStringLiteral("        <Translation2.InitialString type=\"UString\">%1</Translation2.InitialString>\n").arg(dicoEsc(t.InitialString));
        s += QStringLiteral("        <Translation2.TranslatedString type=\"UString\">%1</Translation2.TranslatedString>\n").arg(dicoEsc(t.TranslatedString));
        s += QStringLiteral("      </Translation2>\n");
    }
    s += QStringLiteral("  </LangDico2.Translations>\n</LangDico2>\n</XmlSerializerV1_0>\n");
    return QByteArray("\xEF\xBB\xBF") + s.toUtf8();
}

void TLangTools::XmlSaveLang(const TLangDico& dico, const QString& path)
{
    langFileForget(path);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(XmlLangToBytes(dico)) < 0 || !out.commit())
        throw EFCreateError(QStringLiteral("TLangTools.XmlSaveLang: cannot write ") + path);
}

// Gives null when there is neither a working file nor a built-in one. Without a working file, the
// built-in document is copied to become it. With one, an application dictionary may be compared by
// date with the built-in one and the newer is returned; a common dictionary is taken from the
// working file as it is.
std::unique_ptr<TLangDico> TLangTools::LoadLangFromXmlFile(const QString& folder, const QString& iso, int kind)
{
    const QString cache = GetLangFilePath(folder, iso, kind, false);
    const QString copy = GetLangFilePath(folder, iso, kind, true);
    std::unique_ptr<TLangDico> candidate;
    if (QFile::exists(cache)) {
        // The test for the copy has to come before GetLangFileFromRes, which creates it.
        if (kind != KindCommon && !QFile::exists(copy) && GetLangFileFromRes(folder, iso, kind)) {
            LogDebug(QStringLiteral("TLangTools.LoadLangFromXmlFile: file retrieved from res: ") + copy + QStringLiteral(" for comparison"));
            candidate = XmlLoadLang(copy);
        }
    } else {
        if (!GetLangFileFromRes(folder, iso, kind))
            return nullptr;
        LogDebug(QStringLiteral("TLangTools.LoadLangFromXmlFile: file retrieved from res: ") + copy);
        langFileForget(cache);
        QFile::copy(copy, cache);
    }
    auto cached = XmlLoadLang(cache);
    if (!candidate)
        return cached;
    // Used where a date is missing, so a dictionary with a later date beats an undated one. The
    // comparison is strict: with equal dates, or none on both sides, the working file wins.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    if (candidate->LastUpdate.value_or(zero) > cached->LastUpdate.value_or(zero)) {
        LogDebug(QStringLiteral("TLangTools.LoadLangFromXmlFile: ") + copy + QStringLiteral(" is newer than cache"));
        XmlSaveLang(*candidate, cache);
        return candidate;
    }
    LogDebug(QStringLiteral("TLangTools.LoadLangFromXmlFile: ") + copy + QStringLiteral(" is older than cache"));
    return cached;
}

void TLangTools::SaveLangToXmlFile(const TLangDico& dico, const QString& folder, const QString& iso, int kind)
{
    XmlSaveLang(dico, GetLangFilePath(folder, iso, kind, false));
}

void TLangTools::AddTranslation(TLangDico& dico, const TLangTranslation& item)
{
    dico.Translations.push_back(item);
}

QString TLangTools::trPrepare(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    // Only trailing spaces go: "  Open  " becomes "  Open", while a TAB or line feed at the end
    // stops the trimming.
    int end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    if (end == 0)
        return s; // blanks alone stay as they are
    s.truncate(end);
    return s;
}

bool TLangTools::trEqual(const QString& a, const QString& b)
{
    QString x = a, y = b;
    x.remove(DupMarker);
    y.remove(DupMarker);
    QCollator c;
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c.compare(x, y) == 0;
}

bool TLangTools::trEmpty(const QString& text)
{
    QString s = text;
    // The markers and U+3000, the ideographic space, are removed wherever they stand; units up to
    // 0x20 are only trimmed from both ends. A marker followed by a TAB therefore counts as empty,
    // and so does a null string.
    s.remove(DupMarker);
    s.remove(QChar(0x3000));
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) { return c.unicode() <= 0x20; };
    while (b < e && blank(s.at(b)))
        ++b;
    while (e > b && blank(s.at(e - 1)))
        --e;
    return b == e;
}

// Changes both dictionaries in place and makes the translations of distinct sources distinct
// across the two. app is handled first, so a source found in both is logged as a duplicate when
// com is read. Saving a dictionary afterwards writes the appended markers too.
void TLangTools::ChecklangDico(TLangDico* app, TLangDico* com)
{
    QSet<QString> seenTranslations;
    QSet<QString> seenSources;
    for (TLangDico* d : { app, com }) {
        if (!d)
            continue;
        for (auto& t : d->Translations) {
            t.InitialString = trPrepare(t.InitialString);
            t.TranslatedString = trPrepare(t.TranslatedString);
            if (seenSources.contains(t.InitialString)) {
                LogError(QStringLiteral("TLangTools.CheckLangDico: duplicated id in translations: ") + t.InitialString
                         + QStringLiteral("=>") + t.TranslatedString);
                continue;
            }
            seenSources.insert(t.InitialString);
            // If three sources share the translation Open, the first keeps it, the second gets one
            // marker and the third two, because Open with one marker is then already in the set.
            while (seenTranslations.contains(t.TranslatedString))
                t.TranslatedString += DupMarker;
            seenTranslations.insert(t.TranslatedString);
        }
    }
}

TLangLookup TLangTools::PrepareLangDico(TLangDico* app, TLangDico* com)
{
    // The check has to come first: it strips CR and trailing spaces, and the keys of the lookup
    // are the cleaned sources. For a repeated source the first entry met is kept, so app wins over
    // com.
    ChecklangDico(app, com);
    TLangLookup out;
    for (TLangDico* d : { app, com }) {
        if (!d)
            continue;
        for (const auto& t : d->Translations) {
            if (out.contains(t.InitialString))
                continue;
            out.insert(t.InitialString, t.TranslatedString.isEmpty() ? t.InitialString : t.TranslatedString);
        }
    }
    return out;
}

QStringList TLangTools::GetLangStrings(const TLangDico* app, const TLangDico* com)
{
    QStringList out;
    QSet<QString> seen;
    for (const TLangDico* d : { app, com }) {
        if (!d)
            continue;
        for (const auto& t : d->Translations) {
            if (seen.contains(t.InitialString))
                continue;
            seen.insert(t.InitialString);
            // The unit 0x01 separates the source from its text, as in Open, 0x01, Ouvrir. It
            // cannot come from a loaded file, since XML 1.0 does not allow that character. An
            // empty translation repeats the source.
            out << t.InitialString + QChar(0x01) + (t.TranslatedString.isEmpty() ? t.InitialString : t.TranslatedString);
        }
    }
    return out;
}
