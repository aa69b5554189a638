#pragma once
// The settings app's remote configuration container: the identifier under which the
// app opens it (Platform/Services/RemoteConfig.h) and under which
// `zenvarin-device remote-config` writes it as the configuration server would
// (Platform/Services/RemoteConfigStore.h).

namespace QVRemoteConfig {

inline constexpr const char* kContainerId = "GTM-ZV7Q2K";

}  // namespace QVRemoteConfig
