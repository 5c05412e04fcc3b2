#pragma once
// The sound player of the program's reminders: the GUI framework's media
// player on the machine's default sound output, in the module kiosk_sound
// (loaded at the first sound).
#include "UQzFileSystemRes.h"

#include <memory>

// The player of the sound file; null when the machine has no sound output
// (or the module cannot be loaded: logged once).
std::unique_ptr<ISoundPlayer> SoundPlayerQtMake(const QString& filePath);
