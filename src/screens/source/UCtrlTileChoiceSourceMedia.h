#pragma once
// Where the customer's photos come from. The source step offers one tile per
// source the kiosk has (phone, USB key, memory card, disc, the shop's
// gallery, the demonstration pictures, the social network) and, once
// pictures were found, "Use Loaded Photos"; the phone step asks the kind of
// phone and then the way its photos travel (cable or Bluetooth). Each choice
// is written into the photo-source workflow data and leads to a guidance
// step, to the social-network log-in popup or on to the next step.
//
// While either screen is open it watches the devices: a new removable drive
// (or a new social-network log-in) in the media root moves the customer on
// without a touch; the pictures are browsed on the next step.
//
// The social-login step has no content of its own; no screen moves to it.
#include "UCtrlTileChoiceBase.h"
#include "UMainObservers.h"

#include <QPointer>
#include <QSizeF>

class QPushButton;
class QSvgRenderer;
class TTileButton;
class TWorkflowDataSource;

// The tiles the source step shows, in order: what the kiosk offers.
struct TSourceMediaOffer {
    bool galleryPro = false;
    bool demo = false;
    bool social = false;
};
enum class TSourceMediaTile { Phone, Usb, CameraCard, Disc, GalleryPro, Demo, Facebook };
std::vector<TSourceMediaTile> SourceMediaTiles(const TSourceMediaOffer& offer);

class TCtrlTileChoiceSourceMedia : public TCtrlTileChoiceBase, public IMainObserver {
public:
    TCtrlTileChoiceSourceMedia(IMainFrame* main, QWidget* stepTabItem);
    ~TCtrlTileChoiceSourceMedia() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;
    TTileButton* AddTileButton(const QString& caption, QSvgRenderer* svg) override;

    // The mobile design has no source step: the photo sources (the
    // demonstration set and the device's "pictures:" folder) are browsed
    // at once.
    static void StartMobileImageBrowse(IMainFrame* main);

    TTileButton* ButtonSourceMediaPhone = nullptr;
    TTileButton* ButtonSourceMediaUSB = nullptr;
    TTileButton* ButtonSourceMediaCameraCard = nullptr;
    TTileButton* ButtonSourceMediaFacebook = nullptr;
    TTileButton* ButtonSourceMediaInstagram = nullptr;
    TTileButton* ButtonSourceMediaDisc = nullptr;
    TTileButton* ButtonSourceMediaCloud = nullptr;
    TTileButton* ButtonSourceMediaGalleryPro = nullptr;
    TTileButton* ButtonSourceMediaDemoImages = nullptr;
    QWidget* BottomContainer() const { return fBottomContainer; }
    QPushButton* ButtonSkip() const { return fButtonSkip; }

    QSvgRenderer* svgDocMobile;
    QSvgRenderer* svgDocCamera;
    QSvgRenderer* svgDocCloud;
    QSvgRenderer* svgDocDisc;
    QSvgRenderer* svgDocFacebook;
    QSvgRenderer* svgDocInstagram;
    QSvgRenderer* svgDocPicture;
    QSvgRenderer* svgDocUsb;

protected:
    void createButtons() override;

private:
    IMainObserverRef observerRef();
    std::shared_ptr<TWorkflowDataSource> source() const;
    void tileClick(TSourceMediaTile tile);
    void bottomBarUpdate();

    QPointer<QWidget> fBottomContainer;
    QPointer<QPushButton> fButtonSkip;
    bool fObserving = false;
};

enum TTCSPPage { tcspHome, tcspIphone, tcspAndroid, tcspWindows };

class TCtrlTileChoiceSourcePhone : public TCtrlTileChoiceBase, public IMainObserver {
public:
    TCtrlTileChoiceSourcePhone(IMainFrame* main, QWidget* stepTabItem);

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnMainObservedEvent(TMainObservedEvent evtype, void* data) override;
    TTileButton* AddTileButton(const QString& caption, QSvgRenderer* svg) override;

    TTCSPPage lastPage() const { return flastPage; }

    TTileButton* ButtonSourcePhoneIphone = nullptr;
    TTileButton* ButtonSourcePhoneAndroid = nullptr;
    TTileButton* ButtonSourcePhoneWindows = nullptr;
    TTileButton* ButtonSourcePhoneApp = nullptr;
    TTileButton* ButtonSourcePhoneUsb = nullptr;
    TTileButton* ButtonSourcePhoneAirPrint = nullptr;
    TTileButton* ButtonSourcePhoneBluetooth = nullptr;

    QSvgRenderer* svgDocApple;
    QSvgRenderer* svgDocAndroid;
    QSvgRenderer* svgDocWindows;
    QSvgRenderer* svgDocVelmoraApp;
    QSvgRenderer* svgDocUsb;
    QSvgRenderer* svgDocCloudUpload;
    QSvgRenderer* svgDocBluetooth;

protected:
    void createButtons() override;

private:
    enum class TTile { Iphone, Android, Windows, App, Usb, AirPrint, Bluetooth };
    IMainObserverRef observerRef();
    void tileClick(TTile tile);
    // Builds the page's tile list and lays it out again.
    void pageShow(TTCSPPage page);
    void pageButtonsBuild(TTCSPPage page);

    TTCSPPage flastPage = tcspHome;
    bool fObserving = false;
};

// The social-network log-in step: no content; it follows the size of its
// parent.
class TCtrlSocialLogin : public TCtrlStepBase {
public:
    using TCtrlStepBase::TCtrlStepBase;
    void OnResize(QWidget* parent) override;

private:
    QSizeF fszFrm;
};
