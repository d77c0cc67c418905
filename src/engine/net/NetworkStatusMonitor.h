// Watches whether the distribution service's web host can be reached and
// keeps the network type of the settings up to date.
#pragma once

#include <memory>
#include <string>

namespace QeraPlatform {
class NetworkReachability;
}

namespace YEX {

class NetworkSettings;

class NetworkStatusMonitorBase {
public:
    virtual ~NetworkStatusMonitorBase();
    virtual bool start() = 0;
    virtual bool stop() = 0;
};

class NetworkStatusMonitor : public NetworkStatusMonitorBase {
public:
    // The host whose reachability decides the network type.
    static const std::string SERVICE_HOST;

    explicit NetworkStatusMonitor(NetworkSettings* settings, const std::string& host = SERVICE_HOST);
    ~NetworkStatusMonitor() override;

    NetworkStatusMonitor(const NetworkStatusMonitor&) = delete;
    NetworkStatusMonitor& operator=(const NetworkStatusMonitor&) = delete;

    // Installs the change callback, starts watching and applies the current
    // state; false when watching cannot start (the type then stays as it is).
    bool start() override;
    // Stops watching and joins the watcher thread; returns true.
    bool stop() override;

    // Applies reachability flags to the settings' network type.
    void updateStatus(unsigned flags);
    void logReachError();

    // The flag rule: reachable without both "transient connection" and
    // "connection required" is NETWORK_ONLINE; anything else NETWORK_OFFLINE.
    static int networkTypeForFlags(unsigned flags);

private:
    NetworkSettings* settings;
    std::unique_ptr<QeraPlatform::NetworkReachability> reachability;
    bool started;
};

} // namespace YEX
