#include "USoundPlayerQt.h"

#include "UAppExceptions.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class TSoundPlayerQt : public ISoundPlayer {
public:
    TSoundPlayerQt(const QString& filePath, const QAudioDevice& device)
        : fOutput(device)
    {
        fPlayer.setAudioOutput(&fOutput);
        fPlayer.setSource(QUrl::fromLocalFile(filePath));
    }

    void Play() override
    {
        if (fPlayer.error() != QMediaPlayer::NoError)
            throw Exception(fPlayer.errorString());
        fPlayer.setPosition(0);
        fPlayer.play();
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

std::unique_ptr<ISoundPlayer> SoundPlayerQtMake(const QString& filePath)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    return std::make_unique<TSoundPlayerQt>(filePath, device);
}
