/*
 * Defines the identity strings, which static initialisers in other units cannot rely on being
 * filled yet.
 */
#include "ui/common/ApplicationInfo.h"

const std::string ApplicationInfo::VERSION = "7.1.0";
// Starts with the text of VERSION, so the two change together.
const std::string ApplicationInfo::VERSION_LONG = "7.1.0.7004";
const std::string ApplicationInfo::APP_ID = "QERAPlayer";
// Also passed to SetAppName, from which the toolkit derives the configuration's name.
const std::string ApplicationInfo::DISPLAY_NAME = "QERA Player";
const std::string ApplicationInfo::COPYRIGHT = "Copyright (C) QERA. All rights reserved.";
const std::string ApplicationInfo::URL = "https://www.qera.example/player";
const std::string ApplicationInfo::ANDROID_PACKAGE_ID = "org.qera.player.companion";
const std::string ApplicationInfo::DESKTOP_FILE = "qera-player.desktop";
