// The module kiosk_sound: the reminder sound behind IKioskSound, played by
// the GUI framework's media player. It links Qt Multimedia and nothing of
// the program.
#include "IKioskSound.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class TKioskSound final : public IKioskSound {
public:
    TKioskSound(const QString& filePath, const QAudioDevice& device)
        : fOutput(device)
    {
        fPlayer.setAudioOutput(&fOutput);
        fPlayer.setSource(QUrl::fromLocalFile(filePath));
    }

    bool Play(QString& error) override
    {
        if (fPlayer.error() != QMediaPlayer::NoError) {
            error = fPlayer.errorString();
            return false;
        }
        fPlayer.setPosition(0);
        fPlayer.play();
        return true;
    }

    void Stop() override { fPlayer.stop(); }

    bool Playing() override
    {
        if (fPlayer.playbackState() != QMediaPlayer::PlayingState)
            return false;
        // (the duration is 0 until the file is read)
        return fPlayer.duration() <= 0 || fPlayer.position() < fPlayer.duration();
    }

private:
    QAudioOutput fOutput;
    QMediaPlayer fPlayer;
};

} // namespace

KIOSK_MODULE_INTERFACE(kKioskSoundInterface)

extern "C" Q_DECL_EXPORT IKioskSound* KioskSoundMake(const QString& filePath)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    return new TKioskSound(filePath, device);
}
