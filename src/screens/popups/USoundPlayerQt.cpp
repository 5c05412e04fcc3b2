#include "USoundPlayerQt.h"

#include "IKioskSound.h"
#include "UAppExceptions.h"
#include "UDebug.h"
#include "UKioskModule.h"

namespace {

// The player of the module kiosk_sound.
class TSoundPlayerQt : public ISoundPlayer {
public:
    explicit TSoundPlayerQt(IKioskSound* sound)
        : fSound(sound)
    {
    }

    void Play() override
    {
        QString error;
        if (!fSound->Play(error))
            throw Exception(error);
    }

    void Stop() override { fSound->Stop(); }

    bool Playing() override { return fSound->Playing(); }

private:
    std::unique_ptr<IKioskSound> fSound;
};

} // namespace

std::unique_ptr<ISoundPlayer> SoundPlayerQtMake(const QString& filePath)
{
    // Loaded at the first sound, once.
    static const TKioskSoundEntry entry = [] {
        QString error;
        auto fn = reinterpret_cast<TKioskSoundEntry>(KioskModuleEntry(QStringLiteral("kiosk_sound"), KIOSK_SOUND_ENTRY, kKioskSoundInterface, error));
        if (!fn)
            LogErrorFmt(QStringLiteral("The sound module %s cannot be loaded: %s"),
                        { KioskModulePath(QStringLiteral("kiosk_sound")), error });
        return fn;
    }();
    IKioskSound* sound = entry ? entry(filePath) : nullptr;
    if (!sound)
        return nullptr;
    return std::make_unique<TSoundPlayerQt>(sound);
}
