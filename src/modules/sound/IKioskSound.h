#pragma once
// The sound of the program's reminders, played by Qt Multimedia in a module
// of its own (kiosk_sound, a shared library beside the executable) that the
// program loads the first time it plays: the media libraries are not mapped
// at every start for a sound most customers never hear. The module depends
// on Qt only.
#include "../IKioskModule.h"

#include <QString>

class IKioskSound {
public:
    virtual ~IKioskSound() = default;
    // Plays from the start; false with the reason when the file cannot be
    // played.
    virtual bool Play(QString& error) = 0;
    virtual void Stop() = 0;
    virtual bool Playing() = 0;
};

// The module's entry: a player of the sound file on the machine's default
// sound output, or null when the machine has none. The caller owns it.
#define KIOSK_SOUND_ENTRY "KioskSoundMake"
extern "C" {
using TKioskSoundEntry = IKioskSound* (*)(const QString& filePath);
}
