/*
 * Turns the reachability flags of one host into the network type of a settings object: each
 * callback goes through updateStatus to setNetworkType, which drops repeats.
 */
#include "net/NetworkStatusMonitor.h"

#include "net/NetworkSettings.h"
#include "platform/NetworkReachability.h"

namespace YEX {

const std::string NetworkStatusMonitor::SERVICE_HOST = "www.qera-player.example";

NetworkStatusMonitorBase::~NetworkStatusMonitorBase() = default;

NetworkStatusMonitor::NetworkStatusMonitor(NetworkSettings* settings_, const std::string& host)
    : settings(settings_), reachability(new QeraPlatform::NetworkReachability(host)), started(false) {}

NetworkStatusMonitor::~NetworkStatusMonitor() { stop(); }

bool NetworkStatusMonitor::start() {
    if (started)
        return true;
    // The callback must be in place before scheduling, which reports the current state through it.
    // If scheduling fails it is removed again, so a later start() begins afresh.
    if (!reachability->setCallback([this](unsigned flags) { updateStatus(flags); }))
        return false;
    if (!reachability->schedule()) {
        reachability->setCallback(nullptr);
        logReachError();
        return false;
    }
    // Scheduling has applied the current state through the callback.
    started = true;
    return true;
}

// Runs its steps even when nothing was started, so the destructor can call it after an explicit
// stop.
bool NetworkStatusMonitor::stop() {
    reachability->unschedule();
    reachability->setCallback(nullptr);
    started = false;
    return true;
}

// Reachable counts as online unless the transient and the connection-required flags are both set:
// reachable with transient alone is online, with both it is offline.
int NetworkStatusMonitor::networkTypeForFlags(unsigned flags) {
    const unsigned transientAndRequired =
        QeraPlatform::ReachabilityTransientConnection | QeraPlatform::ReachabilityConnectionRequired;
    bool reachable = (flags & QeraPlatform::ReachabilityReachable) != 0;
    if (reachable && (flags & transientAndRequired) != transientAndRequired)
        return NetworkSettings::NETWORK_ONLINE;
    return NetworkSettings::NETWORK_OFFLINE;
}

void NetworkStatusMonitor::updateStatus(unsigned flags) {
    settings->setNetworkType(static_cast<NetworkSettings::NetworkType>(networkTypeForFlags(flags)));
}

void NetworkStatusMonitor::logReachError() {}

} // namespace YEX
