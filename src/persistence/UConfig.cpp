/*
 * Keeps the program's settings in one shared object and one XML file, and derives from that file's
 * place the folders and file names the rest of the program uses. The first call of Instance runs
 * Init: InitFilePath chooses the file, Load reads it, Save writes it if something is new.
 * fFilePath and fAllFilesNearCfgFile, set in that first step, decide where the path methods point,
 * so these need Init to have run. fDirty tells Save whether there is work. The marker files near
 * the end record, per program version, a first start and a run that did not finish.
 */
#include "UConfig.h"

#include "UDebug.h"
#include "URttiCache.h"
#include "UXmlSerializer.h"
#include "UkwvDOM.h"
#include "UFileName.h"
#include "UTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TConfig* TConfig::sInstance = nullptr;

namespace {

// One separator between the two parts, whatever the first one ends with.
QString combine(const QString& base, const QString& name)
{
    // Without this test an empty base would give "/name", a path at the root of the disk, instead
    // of a relative name.
    if (base.isEmpty())
        return name;
    if (base.endsWith(QLatin1Char('/')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

QString makeDir(const QString& path)
{
    return TFileTools::MakeDirRec(path);
}

// Blanks and control characters off both ends.
QString trimCtl(const QString& s)
{
    // b stops at the first character above 0x20 and e just after the last one. For a blank, a tab,
    // "abc" and a line feed, b is 2 and e is 5, so three characters are kept. A text of blanks
    // alone ends with b equal to e and gives an empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Deletes every file of the folder that matches the mask, logging each one
// under the operation's name; a file that cannot be deleted is logged and
// the clean-up goes on.
void deleteMatching(const QString& folder, const QString& mask, const QString& opName)
{
    QDir dir(folder);
    // The list is complete before the first deletion, so removing files does not disturb the walk.
    // Hidden and system files are asked for by name, since QDir leaves them out otherwise.
    // Subfolders are not entered.
    const QFileInfoList entries = dir.entryInfoList({ mask }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
        const QString path = fi.absoluteFilePath();
        if (QFile::remove(path))
            LogDebug(opName + QStringLiteral(": file ") + path + QStringLiteral(" deleted"));
        else
            LogError(opName + QStringLiteral(": Can't delete file ") + path);
    }
}

bool createEmptyFile(const QString& path)
{
    // The file's presence is the whole message, so it is opened and closed without a write. A file
    // already there is emptied, and a missing folder makes the open fail.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.close();
    return true;
}

// The file beside the executable can be used in place only when we can
// replace it: the file and its folder must be writable, since every save
// writes a temporary file there and renames it over the old one. A file
// without the owner's write bit counts as read-only even for a superuser.
bool isReadOnlyForUs(const QString& path)
{
    const QFileInfo fi(path);
    if (!(fi.permissions() & QFileDevice::WriteOwner))
        return true;
    if (!fi.isWritable())
        return true;
    return !QFileInfo(fi.absolutePath()).isWritable();
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

TConfig::TConfig()
{
    fServerUrl = QString::fromLatin1(kDefaultServerUrl);
    fLanguage = QStringLiteral("?") + TAppTools::getDeviceLanguage();
    // The defaults match no file yet, so the object starts out as needing a save. Load clears the
    // flag at the end of a full read; a load that fails leaves it set.
    fDirty = true;
}

TConfig::~TConfig() = default;

TConfig* TConfig::Instance()
{
    // sInstance is set before Init runs, so code that asks for the instance while Init is working
    // gets this same object rather than starting a second one.
    if (!sInstance) {
        sInstance = new TConfig();
        sInstance->Init();
    }
    return sInstance;
}

void TConfig::InstanceFree()
{
    // Nothing is saved here: changes since the last Save are lost unless the caller saves first.
    // Pointers obtained from Instance before this call are dead after it, and the next Instance
    // reads the file afresh.
    delete sInstance;
    sInstance = nullptr;
}

void TConfig::Init()
{
    fIOerrorMsg.clear();
    // The order matters: Load needs the path, and Save writes what a first start or an import has
    // put into the object. An exception from Load skips Save, so the file that could not be read
    // is not overwritten at this point. The error is kept as text, not raised, and Instance still
    // returns a usable object filled with defaults.
    try {
        InitFilePath();
        Load();
        Save();
    } catch (const std::exception& e) {
        fIOerrorMsg = TLogFile::exceptionToString(e, TQzLogDest::MsgBox, false);
    }
}

QString TConfig::ExeFolder()
{
    return TFileTools::AppExePath();
}

QString TConfig::UserDataFolder()
{
    return TFileTools::AppUserDataPathLow();
}

QString TConfig::UserCacheFolder()
{
    return TFileTools::AppCachePathLow();
}

QString TConfig::UserTempFolder()
{
    return TFileTools::AppTempPathLow();
}

QString TConfig::SiblingFixedPath()
{
    return QString::fromLatin1(kSiblingFixedPath);
}

QString TConfig::AppVersionStr()
{
    return TAppTools::GetAppVersionStr();
}

// ---------------------------------------------------------------------------
// Finding, importing, loading and saving the file

void TConfig::InitFilePath()
{
    // The places are tried in a fixed order: our own file beside the program, the sibling
    // program's file beside it, the sibling's file at its fixed path, and last the per-user file.
    // fAllFilesNearCfgFile is set together with the path, since it later sends the Temp and Cache
    // folders to the same place.
    fFilePath.clear();
    fAllFilesNearCfgFile = false;

    // A failure here (the per-user folder cannot be made) leaves no file.
    const QString userFile = combine(UserDataFolder(), QString::fromLatin1(kFileName));
    try {
        const QString exeFolder = ExeFolder();
        const QString exeFile = combine(exeFolder, QString::fromLatin1(kFileName));
        const QString siblingBeside = combine(exeFolder, QString::fromLatin1(kSiblingFileName));
        if (QFileInfo::exists(exeFile)) {
            if (isReadOnlyForUs(exeFile)) {
                // The read-only file serves as a first model. Once the per-user file exists it
                // wins, and later changes to the file beside the program are not taken over.
                if (!QFileInfo::exists(userFile)) {
                    if (!QFile::copy(exeFile, userFile))
                        throw Exception(QStringLiteral("TConfig.InitFilePath: can't copy ") + exeFile
                                        + QStringLiteral(" to ") + userFile);
                    // The copy holds the lab password: owner only, and
                    // writable, since we save it from now on.
                    QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                }
                fFilePath = userFile;
            } else {
                fFilePath = exeFile;
                fAllFilesNearCfgFile = true;
            }
        } else if (QFileInfo::exists(siblingBeside)) {
            // The import fills the object, while fFilePath names a file that does not exist yet.
            // Load then finds nothing to read and marks the object dirty, and Save creates the
            // file. The next start finds that file in the first test, so the import is not
            // repeated.
            LoadDotNetCfg(siblingBeside);
            fFilePath = exeFile;
            fAllFilesNearCfgFile = true;
        } else if (const QString fixed = SiblingFixedPath(); !fixed.isEmpty() && QFileInfo::exists(fixed)) {
            LoadDotNetCfg(fixed);
            fFilePath = exeFile;
            fAllFilesNearCfgFile = true;
        } else {
            fFilePath = userFile;
        }
    } catch (const std::exception& e) {
        // A failed copy or import ends up with the per-user file. The flag is reset as well, so
        // that the folders follow the path. Values an import had set before it failed stay in the
        // object.
        LogFatal(QStringLiteral("TConfig.InitFilePath"), e);
        fFilePath = userFile;
        fAllFilesNearCfgFile = false;
    }
}

// Takes over three settings from the sibling program's configuration: the server address, the
// login and the password. Each one is looked up separately, and one that is missing leaves the
// current value as it was. A file that cannot be parsed raises, which InitFilePath catches.
void TConfig::LoadDotNetCfg(const QString& path)
{
    LogDebug(QStringLiteral("TConfig.LoadDotNetCfg: path=") + path);
    TXMLSerializer ser;
    ser.LoadFromFile(path);
    ser.LoadXmlData();

    if (auto endpoint = ser.FindNodeByTagPath(nullptr, { QStringLiteral("system.serviceModel"), QStringLiteral("client"),
                                                         QStringLiteral("endpoint") })) {
        QString address;
        if (TXMLSerializer::GetNodeAttribute(endpoint, QStringLiteral("address"), address)) {
            const QString svc = QString::fromLatin1(kServiceFileName);
            // The sibling stores the address of the service file itself, while ours is kept
            // without that file name. An address made of a folder followed by kServiceFileName is
            // therefore cut back to the folder, its final slash included.
            if (address.contains(svc)) {
                address.remove(svc);
                address = trimCtl(address);
            }
            SetServerUrl(address);
        }
    }

    if (auto settings = ser.FindNodeByTagPath(
            nullptr, { QStringLiteral("applicationSettings"), QStringLiteral("Tallowfern.Properties.Settings") })) {
        // The settings are told apart by their name and not by their tag; the text sits one level
        // lower, in a "value" element.
        if (auto login = ser.FindNodeByName(settings, QStringLiteral("LOGIN"))) {
            if (auto value = ser.FindNodeByTag(login, QStringLiteral("value")))
                SetLogin(trimCtl(ser.GetNodeValue(value)));
        }
        if (auto pwd = ser.FindNodeByName(settings, QStringLiteral("PASSWORD"))) {
            if (auto value = ser.FindNodeByTag(pwd, QStringLiteral("value")))
                SetPassword(trimCtl(ser.GetNodeValue(value)));
        }
    }
    fDirty = true;
}

namespace {

// Load and Save share these registrations so that what one writes the other recognises.
// unreadableKeysDrop looks for the root tags "Config" and "TConfig" by itself: a change of name
// here has to be made there too.
void registerConfigNames(TXMLSerializer& ser)
{
    ser.ClassRegister(TConfig::StaticClassInfo(), QStringLiteral("Config"));
    ser.ClassRegister(TConfig::StaticClassInfo(), QString(), true);
}

// Why the element of a key holds no value that can be read, empty when it
// holds one (or when only reading the value can tell, which the
// serializer's property error then says). A key is one value: text, or
// nothing for a text key (an empty text is saved so). An element inside it,
// a value given in an attribute, or nothing for a number, a switch or a
// choice is none.
QString keyValueProblem(TkwvDOMElement* key, const TPropInfo* prop)
{
    // The whole list is walked even after text is found, because an element following the text
    // still makes the key unreadable. Comments are passed over. CDATA counts as text.
    bool hasText = false;
    for (const auto& child : key->ChildList()) {
        const DOMNodeType type = child->nodeType();
        if (type == TEXT_NODE || type == CDATA_SECTION_NODE)
            hasText = true;
        else if (type != COMMENT_NODE)
            return QStringLiteral("an element inside its value");
    }
    // Text settles the matter: attributes beside it are not looked at.
    if (hasText)
        return QString();
    // A "type" attribute, in upper or lower case, describes the value and is accepted. Another
    // attribute on an element without text suggests that the value was written there, where the
    // loader would not find it.
    for (const auto& attribute : key->AttributeMap().Nodes())
        if (attribute->nodeName().compare(QLatin1String("type"), Qt::CaseInsensitive) != 0)
            return QStringLiteral("its value in an attribute");
    // An empty element for Login passes as an empty text, while the same for LogFileMax, a number,
    // is reported. A key unknown to the class has no prop and is left to the serializer.
    if (prop && prop->Kind() != TPropKind::String)
        return QStringLiteral("no value");
    return QString();
}

} // namespace

QString TConfig::keyWarning(const QString& key, const QString& problem) const
{
    return QStringLiteral("TConfig.Load: %1 in %2 cannot be read, it keeps its default (%3)")
        .arg(key, fFilePath, problem);
}

// Removes from the document the keys whose element holds no value, with one warning for each, and
// changes the document in memory, not the file. The result tells Load whether the document now
// differs from the file. It must run before the object is loaded.
bool TConfig::unreadableKeysDrop(TXMLSerializer& doc)
{
    TkwvDOMElement* cfg = doc.FindNodeByTagPath(nullptr, { QStringLiteral("Config") });
    if (!cfg)
        cfg = doc.FindNodeByTagPath(nullptr, { QStringLiteral("TConfig") });
    if (!cfg)
        return false; // the serializer says what the file is
    // The prefix comes from the root tag actually found, so both spellings work. Under "Config" it
    // is "Config.", seven characters, and the element "Config.Login" gives the key "Login".
    const QString prefix = cfg->NodeNameRef() + QLatin1Char('.');
    const TRttiCache& props = TRttiCache::Get(*this);
    bool dropped = false;
    const auto& list = cfg->ChildList();
    // removeChild changes the list that is being walked, so the loop runs over a copy. The shared
    // pointers in it also keep a removed node alive until the loop is done.
    const std::vector<std::shared_ptr<TkwvDOMNodeBase>> children(list.begin(), list.end());
    for (const auto& child : children) {
        TkwvDOMElement* e = child->asElement();
        // Comments, blank text and elements without the prefix are not keys of this object; they
        // stay in the document for the serializer to judge.
        if (!e || !e->NodeNameRef().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString key = e->NodeNameRef().mid(prefix.size()).trimmed();
        const QString problem = keyValueProblem(e, props.PropInfoForWrite(key));
        if (problem.isEmpty())
            continue;
        loadWarning(keyWarning(key, problem));
        cfg->removeChild(child);
        dropped = true;
    }
    return dropped;
}

void TConfig::Load()
{
    if (fFilePath.isEmpty())
        return;
    LogDebug(QStringLiteral("TConfig.Load: path=") + fFilePath);
    // The list describes the latest load alone, so warnings from an earlier one are dropped.
    fLoadWarnings.clear();
    // A missing file is a normal first start, not an error. The object keeps its defaults or
    // imported values, and the flag makes the following Save create the file.
    if (!QFileInfo::exists(fFilePath)) {
        fDirty = true;
        return;
    }
    try {
        // Every key is one value, set whole or not at all: one that cannot
        // be read keeps its default, with one warning that names it, and
        // the rest of the file loads. The file is first read as a document:
        // a key whose element holds no value (an element inside it, say)
        // leaves it before the objects are loaded, since the loader would
        // take such an element for an object of its own.
        TXMLSerializer doc;
        doc.LoadFromFile(fFilePath);
        doc.LoadXmlData();
        const bool dropped = unreadableKeysDrop(doc);
        TXMLSerializer ser;
        registerConfigNames(ser);
        // This catches the second kind of bad key: one that holds text the property cannot take,
        // such as letters for a number. The test on obj limits the leniency to the keys of this
        // object; for another object the answer false leaves the error to the serializer.
        ser.OnPropertyLoadError = [this](TXMLSerializer*, TRemotable* obj, const QString& key,
                                         const EXSSetPropertyException& error) {
            if (obj != this)
                return false;
            loadWarning(keyWarning(key, error.InnerText()));
            return true;
        };
        // The file on disk still contains the dropped elements, so after a removal the loader must
        // be given the text of the corrected document. Otherwise the file is simply read again.
        if (dropped)
            ser.LoadFromBytes(doc.XMLString().toUtf8());
        else
            ser.LoadFromFile(fFilePath);
        ser.LoadObject(this);
    } catch (...) {
        // The copy is made before the exception leaves, because fDirty is still set and a later
        // Save would replace the file. The rethrow lets Init record the message.
        keepUnreadableFile();
        throw;
    }
    // This comes last because loading goes through the setters. It is cleared even when keys were
    // dropped: their elements stay in the file until a later change leads to a save.
    fDirty = false;
}

void TConfig::keepUnreadableFile()
{
    // The next save writes the defaults over the file: a copy keeps the
    // store's login and settings for someone to look at.
    const QString bad = fFilePath + QStringLiteral(".bad");
    // QFile::copy refuses to overwrite, so an older ".bad" file has to go first. One copy is kept,
    // that of the latest failure; if the old one cannot be removed it stays and the new one is not
    // made.
    if (QFileInfo::exists(bad) && !QFile::remove(bad)) {
        loadWarning(QStringLiteral("TConfig.Load: unreadable file not kept, cannot replace ") + bad);
        return;
    }
    if (QFile::copy(fFilePath, bad))
        loadWarning(QStringLiteral("TConfig.Load: unreadable file kept as ") + bad);
    else
        loadWarning(QStringLiteral("TConfig.Load: unreadable file could not be kept as ") + bad);
}

void TConfig::loadWarning(const QString& text)
{
    fLoadWarnings.append(text);
    // Written only where the log is open already (not at the program's
    // start, which logs the list once it has opened it).
    LogWarn(text);
}

void TConfig::Save()
{
    // Code that changes a setting without marking the object dirty gets no save from this call. An
    // empty path, left when no place for the file was found, turns saving off quietly.
    if (!fDirty || fFilePath.isEmpty())
        return;
    LogDebug(QStringLiteral("TConfig.Save: path=") + fFilePath);
    TXMLSerializer ser;
    registerConfigNames(ser);
    ser.SaveObject(this);
    // The file holds the lab password: readable by its owner only.
    ser.SaveToFile(fFilePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Reached when the file has been written. If writing raises, the flag stays set and the next
    // Save tries again.
    fDirty = false;
}

// ---------------------------------------------------------------------------
// Keys

QString TConfig::PopupHelpOpened() const
{
    return fPopupHelpOpenedList.join(QLatin1Char(';'));
}

void TConfig::SetPopupHelpOpened(const QString& v)
{
    // Splitting an empty text with KeepEmptyParts would give a list of one empty key, so an empty
    // value is handled apart. "a;b" gives two keys, which PopupHelpOpened joins back to the same
    // text. A key must therefore not contain a semicolon itself.
    if (v.isEmpty())
        fPopupHelpOpenedList.clear();
    else
        fPopupHelpOpenedList = v.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

void TConfig::popupHelpOpenedListAdd(const QString& key)
{
    // The key goes to the end without a search for an equal one, so callers that want it once have
    // to check first. It reaches the file at the next Save.
    fPopupHelpOpenedList.append(key);
    fDirty = true;
}

bool TConfig::IsLoginOrPasswordFilled()
{
    // Both must be filled, despite the "Or" in the name: a login without a password gives false.
    return !fLogin.isEmpty() && !fPassword.isEmpty();
}

// ---------------------------------------------------------------------------
// Base folders

QString TConfig::ConfigFolder()
{
    // The path methods that build on this folder raise too when no file was chosen, rather than
    // return a path relative to the current folder. PathOrDefault tests for this case beforehand.
    if (fFilePath.isEmpty())
        throw Exception(QStringLiteral("TConfig: invalid argument, no configuration file path"));
    return QFileInfo(fFilePath).absolutePath();
}

QString TConfig::CalcTempPath()
{
    // With the configuration file beside the program, temporary files stay there as well and the
    // installation forms one folder. With the per-user file, or after a failure in InitFilePath,
    // the user's temporary folder is used.
    if (fAllFilesNearCfgFile)
        return makeDir(combine(ConfigFolder(), QStringLiteral("Temp")));
    return makeDir(UserTempFolder());
}

QString TConfig::CalcCachePath()
{
    // The same choice as in CalcTempPath, so that both folders move together. Version markers,
    // shop information and the picture caches all hang below this one.
    if (fAllFilesNearCfgFile)
        return makeDir(combine(ConfigFolder(), QStringLiteral("Cache")));
    return makeDir(UserCacheFolder());
}

QString TConfig::CalcInternalResPath()
{
    return makeDir(combine(CalcCachePath(), QStringLiteral("internalRes")));
}

// ---------------------------------------------------------------------------
// Folders and files

QString TConfig::PathOrDefault(const QString& key, const char* defaultName)
{
    // Never raises: the log folder is computed before the log exists, and a
    // failure is kept for the start-up message instead.
    try {
        QString result = key;
        // A path set by the user is returned as it is. With neither a key nor a configuration file
        // the result is empty, which callers must be ready for. The folder is not created here.
        if (result.isEmpty() && !fFilePath.isEmpty())
            result = combine(ConfigFolder(), QString::fromLatin1(defaultName));
        return result;
    } catch (const std::exception& e) {
        // The first failure is kept, since a later one is often just its consequence.
        if (fIOerrorMsg.isEmpty())
            fIOerrorMsg = TLogFile::exceptionToString(e, TQzLogDest::MsgBox, false);
        return QString();
    }
}

QString TConfig::CalcLogFilePath()
{
    return PathOrDefault(fLogFilePath, "Logs");
}

QString TConfig::CalcOrderArchivePath()
{
    return PathOrDefault(fOrderArchivePath, "Order Archive");
}

QString TConfig::CalcOrderBackupPath()
{
    return PathOrDefault(fOrderBackupPath, "Order Backup");
}

QString TConfig::CalcLocalOrdersPath()
{
    // Orders stay next to the configuration file even when Temp and Cache are in the user's own
    // folders, so clearing those does not touch them.
    return makeDir(combine(ConfigFolder(), QStringLiteral("Orders")));
}

QString TConfig::CalcDemoImagePath()
{
    return combine(ConfigFolder(), QStringLiteral("Demo Pictures"));
}

QString TConfig::CalcGalleryProPath()
{
    return combine(ConfigFolder(), QStringLiteral("Shop Pictures"));
}

QString TConfig::GetCalibrationPath()
{
    return combine(ConfigFolder(), QStringLiteral("calibration.jpg"));
}

QString TConfig::CalcLanguagesExportPath()
{
    return makeDir(combine(ConfigFolder(), QStringLiteral("LanguagesExport")));
}

QString TConfig::GetRuVodevadeExePath()
{
    // The companion program is a native program without extension here.
    return combine(ExeFolder(), QStringLiteral("RuVodevade"));
}

QString TConfig::GetRuVodevadeConfigPath()
{
    return combine(CalcTempPath(), QStringLiteral("RuVodevade.cfg"));
}

QString TConfig::GetUpdateTempPath()
{
    return combine(CalcTempPath(), QStringLiteral("Update temp"));
}

QString TConfig::GetUpdateInstallPathRoot()
{
    return combine(CalcTempPath(), QStringLiteral("Update install"));
}

QString TConfig::FolderUpdateInstallPathWithOS()
{
    return combine(GetUpdateInstallPathRoot(), QString::fromLatin1(kUpdatePlatformName));
}

QString TConfig::GetKioskInUsePath()
{
    return combine(CalcTempPath(), QStringLiteral("KioskInUse.qz"));
}

QString TConfig::GetKioskLockedPath()
{
    return combine(CalcTempPath(), QStringLiteral("KioskLocked.qz"));
}

QString TConfig::CalcBluetoothPath()
{
    // The configured folder is used exactly as written and is not created here. The default lies
    // under Temp and goes when that folder is emptied; CalcKioskOffLinePath follows the same
    // pattern.
    if (!fBluetoothPath.isEmpty())
        return fBluetoothPath;
    return combine(CalcTempPath(), QStringLiteral("Bluetooth"));
}

QString TConfig::CalcKioskOffLinePath()
{
    if (!fKioskOffLinePath.isEmpty())
        return fKioskOffLinePath;
    return combine(CalcTempPath(), QStringLiteral("KioskOffLine"));
}

QString TConfig::CalcImagesCachePath()
{
    return makeDir(combine(CalcTempPath(), QStringLiteral("ImagesCache")));
}

QString TConfig::GetFileOrderBackupPath()
{
    return combine(CalcCachePath(), QStringLiteral("OrderBackup.qzo"));
}

QString TConfig::CalcStyleInfoPath()
{
    return combine(CalcCachePath(), QStringLiteral("styleInfo.xml"));
}

QString TConfig::GetShopInfoBootPath()
{
    return combine(CalcCachePath(), QStringLiteral("ShopInfoBoot.qzinf"));
}

QString TConfig::GetShopInfoCommonPath()
{
    return combine(CalcCachePath(), QStringLiteral("ShopInfoCommon.qzinf"));
}

QString TConfig::GetShopInfoProdPrintPath()
{
    return combine(CalcCachePath(), QStringLiteral("ShopInfoPrint.qzinf"));
}

QString TConfig::GetShopInfoProdTplPath()
{
    return combine(CalcCachePath(), QStringLiteral("ShopInfoTpl.qzinf"));
}

QString TConfig::GetShopInfoProdBookPath()
{
    return combine(CalcCachePath(), QStringLiteral("ShopInfoBook.qzinf"));
}

QString TConfig::GetShopTplInfoPath(int themeId, int tplWidth, int tplHeight)
{
    // Builds one name for each theme and template size. Theme 5 with 200 by 150 gives
    // "ShopTplInfo-5-150-200.qzinf", and so does 150 by 200. With both sizes at 0 or below, the
    // size part is left out. Theme -1 puts "*" in place of the number, which makes the result a
    // file mask and not a file to open.
    QString part;
    if (themeId == -1)
        part = QStringLiteral("*");
    else if (themeId == -2)
        part = QStringLiteral("CM");
    else if (themeId == -3)
        part = QStringLiteral("CA");
    else if (themeId <= 1)
        throw Exception(QStringLiteral("TConfig.GetShopTplInfoPath: invalid theme id"));
    else
        part = QString::number(themeId);
    // The smaller side first, so that the orientation of the template does
    // not matter.
    if (tplWidth > 0 || tplHeight > 0)
        part = QStringLiteral("%1-%2-%3").arg(part).arg(qMin(tplWidth, tplHeight)).arg(qMax(tplWidth, tplHeight));
    return combine(CalcCachePath(), QStringLiteral("ShopTplInfo-") + part + QStringLiteral(".qzinf"));
}

QStringList TConfig::GetShopTplInfoFiles()
{
    // The mask comes from the method that builds the names, so the two cannot drift apart. Three
    // times -1 gives "ShopTplInfo-*.qzinf", which matches names with and without a size.
    const QString pattern = QFileInfo(GetShopTplInfoPath(-1, -1, -1)).fileName();
    QStringList result;
    // Without the subdirectories flag the iterator stays in the cache folder itself. The entries
    // come as paths, in no particular order.
    QDirIterator it(CalcCachePath(), { pattern }, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        result.append(it.next());
    return result;
}

void TConfig::CleanShopTplInfoFiles()
{
    const QString pattern = QFileInfo(GetShopTplInfoPath(-1, -1, -1)).fileName();
    // Clears the template information of every theme and size at once. A file that cannot be
    // deleted is logged and stays, so the call does not promise an empty result.
    deleteMatching(CalcCachePath(), pattern, QStringLiteral("TConfig.CleanShopTplInfoFiles"));
}

QString TConfig::CalcCacheScrapPath()
{
    return makeDir(combine(CalcCachePath(), QStringLiteral("scrapPictures")));
}

QString TConfig::CalcCacheScrapFilePath(const QString& id)
{
    // The id is text and might hold characters that mean something in a path, so it goes through
    // SafeFileNamePart before it becomes a name. The numeric id in CalcCacheVisualsFilePath needs
    // no such step.
    return combine(CalcCacheScrapPath(), TFileName::SafeFileNamePart(id));
}

QString TConfig::CalcCacheVisualsPath()
{
    return makeDir(combine(CalcCachePath(), QStringLiteral("visuals")));
}

QString TConfig::CalcCacheVisualsFilePath(int vignetteId)
{
    return combine(CalcCacheVisualsPath(), QString::number(vignetteId) + QStringLiteral(".jpg"));
}

QString TConfig::GetPriceFilePath()
{
    // Despite its name this is the beginning of a file name, not a file or a folder.
    // CalcFilePricePath appends the rest directly; joining with combine would put a slash in
    // between and point into a folder that nothing here creates.
    return combine(CalcInternalResPath(), QStringLiteral("price-file-"));
}

QString TConfig::CalcFilePricePath(const QString& fileName)
{
    return GetPriceFilePath() + TFileName::SafeFileNamePart(fileName);
}

QString TConfig::GetReceiptLogoPath()
{
    const QString base = combine(CalcInternalResPath(), QStringLiteral("receipt-logo"));
    // The order sets the priority: with both a ".jpg" and a ".png" present, the first is taken.
    // The last entry accepts a file without extension. The empty result means that there is no
    // logo, so callers need no test of their own on the disk.
    for (const char* ext : { ".jpg", ".png", "" }) {
        const QString candidate = base + QString::fromLatin1(ext);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

QString TConfig::CalcLogoPath()
{
    return combine(CalcInternalResPath(), QStringLiteral("zeb-logo.png"));
}

QString TConfig::CalcFrontPrintImgWithDate()
{
    return combine(CalcInternalResPath(), QStringLiteral("ImgWithDate.jpg"));
}

QString TConfig::CalcFrontPrintImgWithDateTime()
{
    return combine(CalcInternalResPath(), QStringLiteral("ImgWithDateTime.jpg"));
}

QString TConfig::CalcFrontPrintImgWithoutDate()
{
    return combine(CalcInternalResPath(), QStringLiteral("ImgWithoutDate.jpg"));
}

QString TConfig::SoftCrashFilePath()
{
    // This marker, the hard crash marker and the version marker all end in ".vers" and start with
    // the version. The clean-up in DoOpOnFirstAppVersionBoot relies on that common ending.
    return combine(CalcCachePath(), AppVersionStr() + QStringLiteral(".crash.vers"));
}

QString TConfig::HardCrashFilePath()
{
    return combine(CalcCachePath(), AppVersionStr() + QStringLiteral(".crash2.vers"));
}

QString TConfig::VersionMarkerFilePath()
{
    return combine(CalcCachePath(), AppVersionStr() + QStringLiteral(".vers"));
}

// ---------------------------------------------------------------------------
// Version and crash markers

bool TConfig::DoOpOnFirstAppVersionBoot()
{
    // Answers true once for each version in a given cache folder, and does the clean-up that goes
    // with a new version. Since the markers of other versions are deleted, going back to an
    // earlier version counts as a first start again.
    const QString marker = VersionMarkerFilePath();
    if (QFileInfo::exists(marker))
        return false;
    const QString cache = CalcCachePath();
    // The mask also takes crash markers, those of the running version included. Crash detection
    // started before this call would lose its marker here, so this call belongs first.
    deleteMatching(cache, QStringLiteral("*.vers"), QStringLiteral("TConfig.CleanVersionFile"));
    // Language files extracted from the program's resources: the next
    // language load compares the cache with this version's dictionaries.
    deleteMatching(cache, QStringLiteral("*.xmlres"), QStringLiteral("TLangTools.CleanLangFileFromRes"));
    // The marker is made last: the sweep above would delete it, and if the clean-up is interrupted
    // the next start repeats it.
    if (!createEmptyFile(marker))
        throw Exception(QStringLiteral("TConfig.DoOpOnFirstAppVersionBoot: can't create file ") + marker);
    return true;
}

void TConfig::SoftCrashDetectionEnd()
{
    // -1 stands for a detection already ended, which spares repeated calls the disk access.
    if (fSoftCrashStatus == -1)
        return;
    try {
        const QString marker = SoftCrashFilePath();
        // A marker that is not there is as good as one removed. The exception does not leave the
        // method: it is logged just below, and as the status is unchanged the next call tries
        // again.
        if (QFileInfo::exists(marker) && !QFile::remove(marker))
            throw Exception(QStringLiteral("TConfig.SoftCrashDetectionEnd: can't delete file ") + marker);
        fSoftCrashStatus = -1;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TConfig.SoftCrashDetectionEnd"), e);
    }
}

void TConfig::HardCrashDetectionStart()
{
    if (fHardCrashStatus == 1)
        return;
    try {
        const QString marker = HardCrashFilePath();
        // The marker stays on disk until HardCrashDetectionEnd removes it. A run that stops before
        // reaching that call leaves it behind, and this is what the next start finds. A marker
        // already there is kept as it is.
        if (!QFileInfo::exists(marker) && !createEmptyFile(marker))
            throw Exception(QStringLiteral("TConfig.HardCrashDetectionStart: can't create file ") + marker);
        fHardCrashStatus = 1;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TConfig.HardCrashDetectionStart"), e);
    }
}

bool TConfig::IsHardCrashDetected()
{
    // Ask once per run. When no marker is found the answer is false and detection starts, which
    // creates the marker, so a second call would answer true about the present run. When one is
    // found, it stays and the answer remains true until HardCrashDetectionEnd removes it.
    if (QFileInfo::exists(HardCrashFilePath()))
        return true;
    HardCrashDetectionStart();
    return false;
}

void TConfig::HardCrashDetectionEnd()
{
    // The test is for -1 and not for 1, so that a marker left by an earlier run is removed even if
    // detection was not started in this one.
    if (fHardCrashStatus == -1)
        return;
    try {
        const QString marker = HardCrashFilePath();
        if (QFileInfo::exists(marker) && !QFile::remove(marker))
            throw Exception(QStringLiteral("TConfig.HardCrashDetectionEnd: can't delete file ") + marker);
        // Set after the removal has succeeded. If it fails, the status keeps its value and a later
        // call makes another attempt; until then the next start would still see a crash.
        fHardCrashStatus = -1;
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TConfig.HardCrashDetectionEnd"), e);
    }
}

// ---------------------------------------------------------------------------
// Stored keys, in the order they are written

KIOSK_ENUM_DEFINE(TQzUseMode, QStringLiteral("TQzUseMode"), QString(), "Std", "TouchScreen", "FullScreen",
                  "FullTouchScreen", "Kiosk", "Mobile")
KIOSK_ENUM_DEFINE(TBluetoothMode, QStringLiteral("TBluetoothMode"), QString(), "BluetoothAuto", "BluetoothEnabled",
                  "BluetoothDisabled", "BluetoothExtern")

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TConfigInfo, TXMLSerializable, )

#define CFG_KEY(Type, Name) \
    b.Property<Type>(#Name, [](const TConfig& c) { return c.Name(); }, [](TConfig& c, Type v) { c.Set##Name(v); }, nullptr);
#define CFG_FLOAT_KEY(Name)                                                                                 \
    b.Property<double>(                                                                                    \
        #Name, [](const TConfig& c) { return double(c.Name()); }, [](TConfig& c, double v) { c.Set##Name(float(v)); }, \
        nullptr);

KIOSK_SERIALIZABLE_DESCRIBE(TConfig, TConfigInfo,
    CFG_KEY(QString, ServerUrl)
    CFG_KEY(bool, ServerOffline)
    CFG_KEY(TQzUseMode, QzuseMode)
    CFG_KEY(QString, Login)
    CFG_KEY(QString, Password)
    CFG_KEY(bool, AutoLogin)
    CFG_KEY(QString, Language)
    CFG_KEY(bool, DebugMode)
    CFG_KEY(bool, DevMode)
    CFG_KEY(QString, LogFilePath)
    CFG_KEY(QString, OrderArchivePath)
    CFG_KEY(QString, OrderBackupPath)
    CFG_KEY(qint32, LogFileMax)
    b.Property<qint32>(
        "LogFileLevel", [](const TConfig& c) { return qint32(c.LogFileLevel()); },
        [](TConfig& c, qint32 v) { c.SetLogFileLevel(v); }, nullptr);
    CFG_KEY(QString, LastUsedByApp)
    CFG_KEY(bool, ShowScreenTel)
    CFG_KEY(bool, ShowScreenNameRef)
    CFG_KEY(TBluetoothMode, BluetoothMode)
    CFG_KEY(QString, BluetoothPath)
    CFG_KEY(QString, BluetoothDeviceId)
    CFG_KEY(QString, BluetoothDevicePwd)
    CFG_KEY(QString, KioskOffLinePath)
    CFG_FLOAT_KEY(ZoomFactor)
    CFG_FLOAT_KEY(ThumbnailsFactor)
    CFG_FLOAT_KEY(ThumbnailsBigFactor)
    CFG_FLOAT_KEY(ThumbnailsOvwFactor)
    CFG_KEY(qint32, BackupAutoDelayS)
    CFG_FLOAT_KEY(KioskReceiptWidth)
    CFG_KEY(qint32, KioskReceiptCopyNumber)
    CFG_KEY(qint32, KioskTurnOverTimer)
    CFG_KEY(bool, AutoHideKeyboard)
    CFG_KEY(double, GalleryProCoeff)
    CFG_KEY(bool, UpdateAppOnLoad)
    CFG_KEY(QString, PopupHelpOpened)
    CFG_KEY(bool, FacebookDisabled)
    CFG_KEY(QString, FacebookGraphUrl)
    CFG_KEY(QString, FacebookDialogUrl)
    CFG_KEY(QString, FacebookApiVersion)
    CFG_KEY(qint32, LabIdleTimeoutS)
    CFG_KEY(qint32, LabRequestMaxS)
)

#undef CFG_KEY
#undef CFG_FLOAT_KEY
