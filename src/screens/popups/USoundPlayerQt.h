#pragma once
// The sound player of the program's reminders: the GUI framework's media
// player on the machine's default sound output.
#include "UQzFileSystemRes.h"

#include <memory>

// The player of the sound file; null when the machine has no sound output.
std::unique_ptr<ISoundPlayer> SoundPlayerQtMake(const QString& filePath);
