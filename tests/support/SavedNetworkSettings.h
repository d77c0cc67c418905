// The engine's process-wide network settings put back as they were when a
// scope ends. Several cases of a program run in one process: a case that
// trusts its own test authority, sets a proxy or a language, leaves them to
// the next case otherwise (whose TLS context would then load an authority
// file removed with the first case's folder).
#pragma once

#include "net/NetworkSettings.h"

#include <Poco/Mutex.h>
#include <Poco/Timespan.h>
#include <Poco/Types.h>

#include <string>

namespace QeraTest {

class SavedNetworkSettings {
public:
    SavedNetworkSettings() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        _appId = settings.getAppId();
        _appVersion = settings.getAppVersion();
        _networkType = settings.getNetworkType();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        _allowMobileDownloads = settings.allowMobileDownloads;
        _useProxy = settings.useProxy;
        _caLocation = settings.caLocation;
        _proxyLogin = settings.proxyLogin;
        _proxyPassword = settings.proxyPassword;
        _proxyHost = settings.proxyHost;
        _language = settings.language;
        _proxyPort = settings.proxyPort;
        _connectTimeout = settings.connectTimeout;
        _receiveTimeout = settings.receiveTimeout;
        _screenSize = settings.screenSize;
    }

    ~SavedNetworkSettings() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        {
            Poco::FastMutex::ScopedLock lock(settings.mutex);
            settings.allowMobileDownloads = _allowMobileDownloads;
            settings.useProxy = _useProxy;
            settings.caLocation = _caLocation;
            settings.proxyLogin = _proxyLogin;
            settings.proxyPassword = _proxyPassword;
            settings.proxyHost = _proxyHost;
            settings.language = _language;
            settings.proxyPort = _proxyPort;
            settings.connectTimeout = _connectTimeout;
            settings.receiveTimeout = _receiveTimeout;
            settings.screenSize = _screenSize;
        }
        if (settings.getAppId() != _appId || settings.getAppVersion() != _appVersion) {
            settings.setAppInformation(_appId, _appVersion);
        }
        if (settings.getNetworkType() != _networkType) {
            settings.setNetworkType(_networkType);
        }
    }

    SavedNetworkSettings(const SavedNetworkSettings&) = delete;
    SavedNetworkSettings& operator=(const SavedNetworkSettings&) = delete;

private:
    std::string _appId;
    std::string _appVersion;
    YEX::NetworkSettings::NetworkType _networkType;
    bool _allowMobileDownloads;
    bool _useProxy;
    std::string _caLocation;
    std::string _proxyLogin;
    std::string _proxyPassword;
    std::string _proxyHost;
    std::string _language;
    Poco::UInt16 _proxyPort;
    Poco::Timespan _connectTimeout;
    Poco::Timespan _receiveTimeout;
    double _screenSize;
};

} // namespace QeraTest
