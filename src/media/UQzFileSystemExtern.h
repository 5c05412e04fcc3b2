#pragma once
// The "extern:" source: pictures of files that belong to no source (dropped
// on the window or chosen in the open dialog). The id holds the file's full
// path, percent-encoded into one part ("extern:\%2Fhome%2Fu1%2Fa.jpg"), so a
// saved order finds the file again. The folder is never listed.
//
// A lookup accepts only an absolute, clean path (no "." or ".." component)
// to a regular picture file. In kiosk use, where nobody drops or chooses
// files, the file must besides lie in the customer's media (a folder of a
// source of the media root) or in the kiosk's own folders (its cache,
// temporary, resource, gallery and demonstration folders), so that an order
// file cannot name any picture of the machine.
#include "UQzFileSystemDisk.h"

class IQzfsRoot;

class TQzfsExternImage : public TOrderImageFile {
    KIOSK_SERIALIZABLE_CLASS(TQzfsExternImage)
public:
    using TOrderImageFile::TOrderImageFile;
    ~TQzfsExternImage() override { ImageCacheDetach(); }
    // The id made from the path.
    explicit TQzfsExternImage(const QString& imgpath);
    // The file name of the path without extension.
    QString ImageLabel() override;
    // Told by where the file lies (a volume mounted by the desktop, else
    // its folder).
    TPhotoMedium Medium() override { return TPhotoMedium::OfPath(ImagePath()); }
};

class TQzfsFolderExternRoot : public TQzfsFolderDiskRoot {
public:
    // root: the media root whose sources are the customer's media (null:
    // no source counts as such).
    explicit TQzfsFolderExternRoot(IMainFrame* main, IQzfsRoot* root = nullptr);

    bool IsVisible() override { return false; }
    IQzfsFolderRef FolderFind(const QString&) override { return nullptr; }
    TOrderImageRef ImageFind(const QString& imgId, const QString& imglabel, const QString& imgdata) override;
    QString subPathMake(const QString& name) override { return imgIdToImgPath(name); }
    IQzfsFolderRef onFolderCreate(const QString& name) override;
    TOrderImageRef subImageCreate(const QString& name) override;

    static QString imgPathToImgId(const QString& imgPath);
    // The path of an id, or of its encoded part alone.
    static QString imgIdToImgPath(const QString& imgId);

private:
    // In kiosk use: the file lies in the customer's media or the kiosk's
    // own folders.
    bool kioskAllows(const QString& path);

    IQzfsRoot* fRoot;
};
